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
    them, else from JUCE's dark scheme, except that a rotary slider's value arc is drawn in
    the product's green.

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
    /** A flat dark panel with a 1-px outline. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    /** A flat row: white-tinted when ticked, darkened when highlighted (active items only),
        its text in Open Sans SemiBold at 0.7 of the row's height, 10 px from the left; a
        separator is a 1-px line across the middle. No tick, arrow, shortcut or icon.
    */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    /** The section name in Montserrat Medium 16, centred. */
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;

    //==============================================================================
    /** Fills the box's outline like a popup menu and strokes it 1 px thick; no shadow. */
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;

    //==============================================================================
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** Four thin diagonal lines, brighter while the mouse is over them without dragging. */
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    /** A plain track and thumb, the thumb darkened while pressed, else lightened while
        the mouse is over it.
    */
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    /** Horizontal sliders get a gradient track and a circular thumb with a halo under the
        mouse; every other style is JUCE's own drawing.
    */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    //==============================================================================
    /** Extra kerning factor of tooltip text. */
    float tooltipKerning = 0.1f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace kx
