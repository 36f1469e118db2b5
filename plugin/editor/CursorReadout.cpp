/*
 * Maps a point in the analyser to the frequency and level under it, formats both, and places their
 * texts; the editor repaints exactly these rectangles too, so drawing and repainting stay in step.
 */
#include "CursorReadout.h"

#include <kx/analysis/SpectrumCurve.h>

namespace CursorReadout
{

float getFrequencyAt (int x, int width) noexcept
{
    return kx::SpectrumCurve::xToFrequency ((float) x, (float) juce::jmax (1, width));
}

float getLevelAt (int y, int height, float minDb, float maxDb) noexcept
{
    // E.g. y 50 of height 200 over -90..0 dB gives 0 - 0.25 × 90 = -22.5 dB; jmax keeps a zero
    // height from dividing by zero.
    return maxDb - ((float) y / (float) juce::jmax (1, height)) * (maxDb - minDb);
}

juce::String getFrequencyText (float frequency)
{
    if (frequency >= 1000.0f)
        return juce::String (frequency / 1000.0f, 2) + "kHz";

    return juce::String (frequency, 2) + "Hz";
}

juce::String getLevelText (float levelDb)
{
    return juce::String (levelDb, 1) + "dB";
}

juce::Rectangle<int> getFrequencyTextBounds (int x, int width) noexcept
{
    // Width 800: any x below 735 puts the box to the right of the line.
    if (x < width - flipDistance)
        return { x + 5, 0, 150, 25 };

    return { x - 155, 0, 150, 25 };
}

juce::Justification getFrequencyTextJustification (int x, int width) noexcept
{
    return x < width - flipDistance ? juce::Justification::centredLeft
                                    : juce::Justification::centredRight;
}

juce::Rectangle<int> getLevelTextBounds (int y, int width) noexcept
{
    return { width - 155, y + 5, 150, 25 };
}

} // namespace CursorReadout
