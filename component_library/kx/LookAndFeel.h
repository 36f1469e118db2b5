#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

//==============================================================================
/**
    The product's drawing style: JUCE's dark LookAndFeel_V4 with flat text buttons, a
    circular toggle switch, combo boxes with a thin chevron, and labels that wrap their
    own text.

    Combo boxes and text buttons take their font from the component properties "fontName",
    "fontHeight" and "fontKerning" that kx::applyComboBoxStyle() and
    kx::applyTextButtonStyle() write; a name containing "Open Sans" or "Montserrat" picks
    the embedded face. Colours come from the component itself where the style appliers set
    them, else from JUCE's dark scheme.

    Owned by a component that installs it with setLookAndFeel() and clears that before the
    look and feel is destroyed. Message thread only.
*/
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override = default;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //==============================================================================
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    //==============================================================================
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** Hides the box's label: drawComboBox() draws the box's text itself. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    //==============================================================================
    /** Draws the label's text word-wrapped onto as many lines as its height holds. */
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    //==============================================================================
    /** Extra kerning factor of tooltip text. */
    float tooltipKerning = 0.1f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace kx
