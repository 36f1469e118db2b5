/*
 * Lays out and paints a juce::Slider as a knob; value handling stays with the base class.
 * resized() turns the component's size, the arc thickness and the three font heights into four
 * stored rectangles, and paint() only reads them. That is why the setters for thickness and fonts
 * call resized() before repainting, while the text, digit and arc-mode setters only repaint.
 * paint() maps the value to a proportion with getValueProportion(), then to an arc with
 * getValueArc(), and formats the slider's own text of the value with formatValue().
 */
#include <kx/widgets/RotarySlider.h>

#include <kx/lookandfeel/Fonts.h>

#include <cmath>

namespace kx
{

//==============================================================================
RotarySlider::RotarySlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      nameFont (getOpenSansFont (14.0f)),
      subTextFont (getOpenSansFont (12.0f)),
      valueFont (getMontserratFont (14.0f))
{
    // The same 270 degrees as the drawn scale, for anyone who switches to circular dragging.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
}

RotarySlider::~RotarySlider() = default;

//==============================================================================
void RotarySlider::setArcThickness (float newThickness)
{
    arcThickness = newThickness;
    // The name box's width depends on the thickness, so the areas must be recomputed before the
    // repaint uses them.
    resized();
    repaint();
}

void RotarySlider::setFonts (const juce::Font& newNameFont, const juce::Font& newSubTextFont, const juce::Font& newValueFont)
{
    nameFont = newNameFont;
    subTextFont = newSubTextFont;
    valueFont = newValueFont;
    // Every area's height comes from a font height, so a font change has to lay out again.
    resized();
    repaint();
}

void RotarySlider::setSubText (const juce::String& newSubText)
{
    subText = newSubText;
    repaint();
}

void RotarySlider::setValueDigits (int newValueDigits)
{
    valueDigits = newValueDigits;
    repaint();
}

void RotarySlider::setArcMode (ArcMode newArcMode)
{
    arcMode = newArcMode;
    repaint();
}

//==============================================================================
float RotarySlider::getValueProportion (double value, double minimum, double maximum, double skew) noexcept
{
    // jmax makes a maximum below the minimum give a length of 0, so such a range shows its start.
    const auto length = juce::jmax (maximum, minimum) - minimum;

    // Written as a negation so that a NaN length also returns 0. Example: 75 in 0..100 with skew 1
    // gives 0.75, and with skew 0.5 gives about 0.866.
    if (! (length > 0.0))
        return 0.0f;

    return std::pow ((float) ((value - minimum) / length), (float) skew);
}

RotarySlider::Arc RotarySlider::getValueArc (float proportion, ArcMode mode) noexcept
{
    // Proportion 0 lands on scaleStart, 1 on scaleEnd, and 0.5 on 0, which is 12 o'clock.
    const auto angle = proportion * scaleSweep + scaleStart;

    // JUCE strokes nothing for an arc of no length, so an arc that would have none gets a
    // sliver: its rounded caps then show the value as a dot.
    constexpr auto sliver = 0.001f;

    switch (mode)
    {
        case ArcMode::fromStart:    return { scaleStart, angle == scaleStart ? scaleStart + sliver : angle };
        // A proportion below 0.5 gives a negative end, so the arc runs from the top towards the
        // left.
        case ArcMode::fromTop:      return { 0.0f, angle == 0.0f ? sliver : angle };
        case ArcMode::none:         break;
    }

    // ArcMode::none returns a zero-length arc at 0, and JUCE strokes nothing for it.
    return {};
}

juce::String RotarySlider::formatValue (double value, int digits)
{
    const auto magnitude = std::abs (value);
    // From 10000 up this equals the digit budget, so the decimals below come out as zero.
    const auto digitsBeforePoint = magnitude < 10.0    ? 1
                                 : magnitude < 100.0   ? 2
                                 : magnitude < 1000.0  ? 3
                                 : magnitude < 10000.0 ? 4
                                                       : digits;
    // Example: with 3 digits, 123.4 gets 0 decimals and shows "123"; with 5 digits, 0.5 gets 4
    // decimals and shows "0.5000".
    const auto decimals = juce::jmax (0, digits - digitsBeforePoint);

    if (decimals > 0)
        return juce::String (value, decimals);

    // Rounded as roundToInt rounds (halves to even), but in double: a value past the range
    // of int still shows every digit. The sign of a rounded -0 is dropped.
    const auto whole = std::nearbyint (value);
    return juce::String::formatted ("%.0f", whole == 0.0 ? 0.0 : whole);
}

//==============================================================================
void RotarySlider::resized()
{
    juce::Slider::resized();

    const auto w = getWidth();
    const auto h = getHeight();
    const auto side = (float) juce::jmin (w, h);

    // The largest square, centred: a 200 x 120 component gets a 120 px knob at x 40, y 0.
    knobArea = { (float) (w - juce::jmin (w, h)) / 2.0f, (float) (h - juce::jmin (w, h)) / 2.0f, side, side };

    // Leaves room for the arc on both sides: 120 - 3.5 * 4 = 106 px.
    const auto nameWidth = juce::jmax (0.0f, knobArea.getWidth() - 3.5f * arcThickness);
    // Centred vertically in the knob, then raised 2 px.
    nameArea = { knobArea.getX() + (knobArea.getWidth() - nameWidth) / 2.0f,
                 knobArea.getY() + (knobArea.getHeight() - nameFont.getHeight()) / 2.0f - 2.0f,
                 nameWidth,
                 nameFont.getHeight() };

    // Sits directly under the name, with the same x position and width.
    subTextArea = { nameArea.getX(), nameArea.getBottom(), nameArea.getWidth(), subTextFont.getHeight() };

    // 0.707 is cos 45 degrees: the level of the scale's open ends.
    const auto endsLevel = knobArea.getY() + knobArea.getHeight() * 0.5f
                         + knobArea.getHeight() * 0.707f * 0.5f - valueFont.getHeight() * 0.5f;
    // Goes as low as the open ends, but never over the second line: 60 + 42.4 - 7 puts the top at
    // about 95.4 for a 120 px knob with a 14 px font.
    valueArea = { 0.0f,
                  juce::jmax (subTextArea.getBottom(), endsLevel),
                  (float) w,
                  juce::jmin ((float) h, valueFont.getHeight()) };
}

void RotarySlider::paint (juce::Graphics& g)
{
    const auto centre = knobArea.getCentre();
    // Half the side less a full thickness, so the stroke, centred on the radius, stays inside the
    // square.
    const auto radius = juce::jmin (knobArea.getWidth(), knobArea.getHeight()) * 0.5f - arcThickness;

    juce::Path outline;
    outline.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, scaleStart, scaleEnd, true);
    g.setColour (findColour (juce::Slider::rotarySliderOutlineColourId));
    // Rounded end caps give the scale round tips; the same caps turn a sliver of value arc into a
    // dot.
    g.strokePath (outline, juce::PathStrokeType (arcThickness, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));

    // The skew is applied here too, so the arc's position matches how the slider maps values.
    const auto proportion = getValueProportion (getValue(), getMinimum(), getMaximum(), getSkewFactor());
    const auto arc = getValueArc (proportion, arcMode);

    auto fill = findColour (juce::Slider::rotarySliderFillColourId);

    if (! isEnabled())
        fill = fill.interpolatedWith (juce::Colours::black, 0.6f);

    juce::Path valueArc;
    valueArc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, arc.start, arc.end, true);
    g.setColour (fill);
    // Two pixels thinner, so a rim of the outline stays visible around the value arc.
    g.strokePath (valueArc, juce::PathStrokeType (arcThickness - 2.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded));

    // The texts are progressively brighter blends of the fill colour: 0.4 for the name, 0.6 for
    // the second line and 0.8 for the value.
    g.setColour (fill.interpolatedWith (juce::Colours::white, 0.4f));
    g.setFont (nameFont);
    g.drawText (getName(), nameArea, juce::Justification::centred, false);

    g.setColour (fill.interpolatedWith (juce::Colours::white, 0.6f));
    g.setFont (subTextFont);
    g.drawText (subText, subTextArea, juce::Justification::centred, false);

    // The number the slider itself would show, so its own decimals and suffix rules apply first.
    const auto shown = getTextFromValue (getValue()).getDoubleValue();

    g.setColour (fill.interpolatedWith (juce::Colours::white, 0.8f));
    g.setFont (valueFont);
    // Drawn with no ellipsis, so text wider than the box is simply cut at its edge.
    g.drawText (formatValue (shown, valueDigits), valueArea, juce::Justification::centred, false);
}

} // namespace kx
