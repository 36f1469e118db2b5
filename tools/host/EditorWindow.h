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
class EditorWindow  : public juce::DocumentWindow,
                      private juce::ComponentListener
{
public:
    /** How the window holds an editor larger than the screen. */
    enum class LargeEditors
    {
        wholeWindow,    /**< the window takes the editor's size, as most hosts do */
        scrolled        /**< the window stays within the screen and scrolls the editor */
    };

    /** Opens the processor's editor in a new window on screen. onCloseButton runs when
        the user presses the window's close button. hasEditor() tells whether the
        processor gave one.
    */
    EditorWindow (juce::AudioProcessor&, std::function<void()> onCloseButton,
                  LargeEditors largeEditors = LargeEditors::wholeWindow);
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
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    std::function<void()> onCloseButton;
    juce::Viewport* viewport = nullptr;   // owned as the content, when scrolling

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWindow)
};

} // namespace kxhost
