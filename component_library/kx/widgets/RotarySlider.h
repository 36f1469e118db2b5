#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

//==============================================================================
/**
    A knob: a juce::Slider drawn as a 270-degree arc open at the bottom, a thinner value
    arc over it, the slider's name with a second line of text under it in the middle, and
    the value at the height of the arc's open ends.

    Value handling, dragging and notifications are juce::Slider's; this class lays out and
    paints. The outline arc is drawn in rotarySliderOutlineColourId, the value arc in
    rotarySliderFillColourId (darkened while the slider is disabled) and the texts in that
    colour brightened.

    Message thread only.
*/
class RotarySlider : public juce::Slider
{
public:
    //==============================================================================
    /** Where the value arc starts. */
    enum class ArcMode
    {
        fromStart = 0,  /**< at the beginning of the scale (lower left) */
        fromTop   = 1,  /**< at 12 o'clock, so values below the middle draw anticlockwise */
        none      = 2   /**< no value arc */
    };

    /** An arc from start to end in radians, clockwise from 12 o'clock. */
    struct Arc
    {
        float start = 0.0f;
        float end = 0.0f;
    };

    /** The scale's ends (-3pi/4 and +3pi/4, lower left and lower right) and its sweep. */
    static constexpr float scaleStart = -2.3561945f;
    static constexpr float scaleEnd   =  2.3561945f;
    static constexpr float scaleSweep =  4.712389f;

    //==============================================================================
    /** A knob dragged up and down or sideways, with no text box: arcs 4 px thick, the
        value arc from the start of the scale, four digits of value, the name in Open Sans
        14, the second line in Open Sans 12 and the value in Montserrat 14.
    */
    RotarySlider();
    ~RotarySlider() override;

    //==============================================================================
    /** Stroke width of the outline arc; the value arc is 2 px thinner. Lays out again. */
    void setArcThickness (float newThickness);

    /** The fonts of the name, the second line and the value. Lays out again. */
    void setFonts (const juce::Font& newNameFont, const juce::Font& newSubTextFont, const juce::Font& newValueFont);

    /** The second line of text, drawn under the name. */
    void setSubText (const juce::String& newSubText);

    /** The digit budget of the value text; see formatValue(). */
    void setValueDigits (int newValueDigits);

    /** Where the value arc starts. */
    void setArcMode (ArcMode newArcMode);

    //==============================================================================
    /** The knob's square, centred in the component. */
    juce::Rectangle<float> getKnobArea() const noexcept     { return knobArea; }

    /** The box the name is drawn in, centred in the knob just above its middle. */
    juce::Rectangle<float> getNameArea() const noexcept     { return nameArea; }

    /** The box of the second line, under the name. */
    juce::Rectangle<float> getSubTextArea() const noexcept  { return subTextArea; }

    /** The box of the value, the component's width, level with the arc's open ends. */
    juce::Rectangle<float> getValueArea() const noexcept    { return valueArea; }

    //==============================================================================
    /** Where value lies in minimum .. maximum, raised to the power skew; not clamped. An
        empty range gives 0, so a knob with nowhere to go shows its start.
    */
    static float getValueProportion (double value, double minimum, double maximum, double skew) noexcept;

    /** The value arc for a value at proportion of the scale. An arc that would have no
        length (fromStart at the minimum, fromTop in the exact middle) gets a sliver of
        0.001 radians, so it still shows as a dot.
    */
    static Arc getValueArc (float proportion, ArcMode mode) noexcept;

    /** The value as the knob shows it: decimals are valueDigits less the digits before the
        point (1 below 10, 2 below 100, 3 below 1000, 4 below 10000), none from 10000 up
        and never fewer than none. With none, the whole number nearest to the value, halves
        to even. So with 4 digits 0.05 shows "0.050", 12.3456 "12.35" and 1234.5 "1234".
    */
    static juce::String formatValue (double value, int valueDigits);

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    float arcThickness = 4.0f;
    juce::Font nameFont, subTextFont, valueFont;
    juce::String subText;
    int valueDigits = 4;
    ArcMode arcMode = ArcMode::fromStart;

    juce::Rectangle<float> knobArea, nameArea, valueArea, subTextArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotarySlider)
};

} // namespace kx
