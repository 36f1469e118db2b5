#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

class PresetBar;

//==============================================================================
/**
    The list that a kx::PresetBar shows in its viewport: one row per preset, numbered,
    striped, with the row under the mouse and the selected row highlighted.

    It listens to the bar's four buttons and drives the bar's selection and the enabled
    state of its load, save and delete buttons. The new button shows a name editor in the
    first row (the presets move one row down); Return saves the current state under the
    typed name and selects it, Escape puts the editor away.

    Created and owned by its bar. Message thread only.
*/
class PresetList : public juce::Component,
                   public juce::Button::Listener,
                   public juce::TextEditor::Listener
{
public:
    //==============================================================================
    /** A list for the given bar, which owns it; the bar registers it with its buttons. */
    explicit PresetList (PresetBar& owner);
    ~PresetList() override;

    //==============================================================================
    /** When shown is 0, clears the bar's selection and disables its load, save and delete
        buttons; otherwise does nothing. The bar calls it with the number of presets after
        every scan.
    */
    void shownChanged (int shown);

    /** The preset index of the row at y (with the name editor's row counted out): may lie
        outside the presets, and is -1 for the editor's row.
    */
    int getPresetIndexAt (float y) const noexcept;

    /** The preset index of the row under the mouse, -1 for none. */
    int getHoveredRow() const noexcept                      { return hoveredRow; }

    juce::TextEditor& getNameEditor() noexcept              { return nameEditor; }

    //==============================================================================
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void buttonClicked (juce::Button*) override;
    /** @internal */
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    /** @internal */
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

private:
    //==============================================================================
    int getEditorRows() const noexcept;
    void hideNameEditor();

    PresetBar& bar;
    int hoveredRow = -1;
    juce::TextEditor nameEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetList)
};

} // namespace kx
