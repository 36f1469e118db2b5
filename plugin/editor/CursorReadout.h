#pragma once

#include <juce_graphics/juce_graphics.h>

//==============================================================================
/**
    The maths of the cross-hair readout drawn over the analysers: the frequency and level
    under a point and where their texts sit. Positions are relative to the analyser.

    Pure functions, safe on any thread.
*/
namespace CursorReadout
{
    /** The analysers' axis (kx::SpectrumCurve): 20 Hz at x = 0, 20 kHz at x = width,
        logarithmic in between, in single precision. A width below 1 counts as 1.
    */
    float getFrequencyAt (int x, int width) noexcept;

    /** maxDb at y = 0, minDb at y = height, linear in between (single precision). */
    float getLevelAt (int y, int height, float minDb, float maxDb) noexcept;

    /** "632.46Hz" below 1 kHz, "19.76kHz" from 1 kHz up: two decimals, no space. */
    juce::String getFrequencyText (float frequency);

    /** "-48.0dB": one decimal, no space. */
    juce::String getLevelText (float levelDb);

    /** Within this many pixels of the right edge the frequency text flips to the left
        of the vertical line, so it stays inside the analyser.
    */
    constexpr int flipDistance = 65;

    /** The frequency text hangs at the top edge beside the vertical line at x. */
    juce::Rectangle<int> getFrequencyTextBounds (int x, int width) noexcept;
    juce::Justification getFrequencyTextJustification (int x, int width) noexcept;

    /** The level text sits just below the horizontal line at y, ending 5 px from the
        right edge; it is drawn top-right justified.
    */
    juce::Rectangle<int> getLevelTextBounds (int y, int width) noexcept;
}
