#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kx
{

//==============================================================================
/** The value with significantDigits significant digits: decimals while the digits
    before the point leave room for them, the whole number when they use them up, and
    the value rounded to that many leading digits beyond (in exponent form past six
    digits). Halves round to even. So with 4 digits 0.05 shows "0.05000", 123.456
    "123.5" and 12345 "12340".

    Infinities read "inf" and "-inf", a NaN "nan". A value whose fixed-point text would
    be longer than 48 characters (say 1e-100) is shown in exponent form ("1.000e-100").

    Pure; safe to call from any thread.
*/
juce::String formatSignificantDigits (double value, int significantDigits);

//==============================================================================
/**
    A slider that reads as a line of text, "name: value suffix", centred on a
    translucent dark panel, outlined while the mouse is over it.

    Dragging anywhere on it vertically changes the value linearly (the skew is not
    applied): dragPixelsForFullRange pixels upwards span the whole range, and the value
    is recomputed from the press point on every move. A double click returns the value
    to the slider's double-click return value, when one is set (or hands it to
    onDoubleClickReturn). Both notify listeners asynchronously. Range, interval and
    value are set through juce::Slider.

    Message thread only.
*/
class LabelOnlySlider : public juce::Slider
{
public:
    //==============================================================================
    /** Colour of the name; the value and suffix are drawn brighter. Green by default.
        The id's bit pattern is 0x84938400; JUCE's colour ids are ints.
    */
    static constexpr int textColourId = (int) 0x84938400u;

    //==============================================================================
    /** A slider with no text box, four significant digits and an up-down cursor. */
    LabelOnlySlider();
    ~LabelOnlySlider() override;

    //==============================================================================
    /** Unit text drawn right after the value; it carries its own leading blank. Repaints. */
    void setSuffix (const juce::String& newSuffix);

    /** Significant digits of the value shown; see formatSignificantDigits(). Repaints. */
    void setSignificantDigits (int newDigits);

    /** When on, the value text takes more digits than the significant digits wherever
        those would round the value away, up to the slider's own decimal places: so
        neighbouring steps never read alike and the text names the value (104 reads
        "104" with two digits, 2.05 reads "2.05"), while a value the digits already show
        exactly keeps its text ("2.0", "0.50"). Off by default. Repaints.
    */
    void setShowsValueInFull (bool shouldShowInFull);

    /** The value as drawn: first rounded as the slider itself shows it, then to the
        significant digits (or more, see setShowsValueInFull()).
    */
    juce::String getValueText();

    /** When set, a double click with a return value enabled calls this instead of setting
        the value: the owner stores the return value where it keeps it and shows it. So
        the double click acts even when the slider already shows the return value.
    */
    std::function<void()> onDoubleClickReturn;

    //==============================================================================
    /** Font height of the whole text. */
    float textHeight = 14.0f;

    /** Vertical mouse travel, in pixels, that spans the whole range. */
    double dragPixelsForFullRange = 250.0;

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    juce::String suffix;
    int significantDigits = 4;
    bool showsValueInFull = false;
    double valueOnMouseDown = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelOnlySlider)
};

} // namespace kx
