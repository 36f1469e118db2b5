#include "LabelOnlySlider.h"

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>

#include <cmath>

namespace kx
{

namespace
{
    /** The framework's double-to-text writes at most this many characters and silently
        cuts off the rest.
    */
    constexpr int maxDoubleTextLength = 48;

    /** Decimals of the exponent form that always fit: sign, digit, point and "e-308". */
    constexpr int maxExponentDecimals = 40;

    /** Nearest whole number, halves to even (as juce::roundToInt, without its int limit). */
    double roundHalfEven (double x)
    {
        return std::nearbyint (x);
    }
}

juce::String formatSignificantDigits (double value, int significantDigits)
{
    if (std::isnan (value))
        return "nan";

    if (std::isinf (value))
        return value > 0.0 ? "inf" : "-inf";

    const auto n = significantDigits;
    const auto d = value == 0.0 ? 1 : (int) std::floor (std::log10 (std::abs (value))) + 1;

    if (n < d)
    {
        const auto r = roundHalfEven (value * std::pow (10.0, (double) (n - d)));
        return juce::String (r * std::pow (10.0, (double) (d - n)), 0);
    }

    if (n == d)
    {
        const auto r = roundHalfEven (value);

        if (std::abs (r) < 1.0e18)
            return juce::String ((juce::int64) r);

        return juce::String (r, 0);
    }

    const auto decimals = n - d;
    const auto fixedLength = (value < 0.0 ? 1 : 0) + juce::jmax (d, 1) + 1 + decimals;

    if (fixedLength > maxDoubleTextLength)
        return juce::String (value, juce::jlimit (0, maxExponentDecimals, n - 1), true);

    return juce::String (value, decimals);
}

//==============================================================================
LabelOnlySlider::LabelOnlySlider()
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setColour (textColourId, Colours::green);
}

LabelOnlySlider::~LabelOnlySlider() = default;

void LabelOnlySlider::setSuffix (const juce::String& newSuffix)
{
    suffix = newSuffix;
    repaint();
}

void LabelOnlySlider::setSignificantDigits (int newDigits)
{
    significantDigits = newDigits;
    repaint();
}

void LabelOnlySlider::setShowsValueInFull (bool shouldShowInFull)
{
    showsValueInFull = shouldShowInFull;
    repaint();
}

juce::String LabelOnlySlider::getValueText()
{
    const auto value = getTextFromValue (getValue()).getDoubleValue();
    auto text = formatSignificantDigits (value, significantDigits);

    // The slider's own text holds at most its decimal places, so a text that reads back
    // as that value is reached after a few more digits; the limit only guards the loop.
    if (showsValueInFull && std::isfinite (value))
        for (auto digits = significantDigits + 1; text.getDoubleValue() != value && digits <= 17; ++digits)
            text = formatSignificantDigits (value, digits);

    return text;
}

//==============================================================================
void LabelOnlySlider::mouseDown (const juce::MouseEvent&)
{
    // The base's press handling (drag start, velocity mode, popup) is deliberately skipped.
    valueOnMouseDown = getValue();
}

void LabelOnlySlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto start = getMinimum();
    const auto length = juce::jmax (getMaximum(), start) - start;

    // An empty range has nowhere to go, and dividing by its length would give NaN.
    if (! (length > 0.0))
        return;

    const auto dy = (double) e.getDistanceFromDragStartY();
    const auto proportion = juce::jlimit (0.0, 1.0, (valueOnMouseDown - start) / length - dy / dragPixelsForFullRange);

    setValue (start + length * proportion, juce::sendNotificationAsync);
}

void LabelOnlySlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isDoubleClickReturnEnabled())
        return;

    if (onDoubleClickReturn != nullptr)
        onDoubleClickReturn();
    else
        setValue (getDoubleClickReturnValue(), juce::sendNotificationAsync);
}

//==============================================================================
void LabelOnlySlider::paint (juce::Graphics& g)
{
    g.fillAll (Colours::idleBlack);

    if (isMouseOverOrDragging())
    {
        g.setColour (findColour (juce::Slider::textBoxOutlineColourId));
        g.drawRect (getLocalBounds().toFloat(), 1.0f);
    }

    auto colour = findColour (textColourId);

    if (! isEnabled())
        colour = colour.interpolatedWith (juce::Colours::black, 0.6f);

    const auto font = getOpenSansFont (14.0f).withHeight (textHeight);

    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);

    if (getName().isNotEmpty())
        text.append (getName() + ": ", font, colour);

    text.append (getValueText(), font, colour.interpolatedWith (juce::Colours::white, 0.4f));
    text.append (suffix, font, colour.interpolatedWith (juce::Colours::white, 0.2f));

    text.draw (g, getLocalBounds().toFloat());
}

void LabelOnlySlider::resized()
{
}

} // namespace kx
