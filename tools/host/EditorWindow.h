#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kxhost
{

//==============================================================================
/**
    A desktop window showing a plug-in's editor, as a DAW opens it. The window follows
    the editor's size when the editor resizes itself, and deletes the editor when it
    goes, so it must be deleted before the processor.

    Message thread only.
*/
class EditorWindow  : public juce::DocumentWindow
{
public:
    /** Opens the processor's editor in a new window on screen. onCloseButton runs when
        the user presses the window's close button. hasEditor() tells whether the
        processor gave one.
    */
    EditorWindow (juce::AudioProcessor&, std::function<void()> onCloseButton);
    ~EditorWindow() override;

    /** The editor shown, or null when the processor has none. */
    juce::AudioProcessorEditor* getEditor() const;
    bool hasEditor() const      { return getEditor() != nullptr; }

    /** Asks the editor for a new size, as a DAW does when the user drags its window's
        corner, and keeps the window on screen. The editor may keep within its own
        limits: read its size afterwards.
    */
    void setEditorSize (int width, int height);

    void closeButtonPressed() override;

private:
    void keepOnScreen();

    std::function<void()> onCloseButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWindow)
};

} // namespace kxhost
