#pragma once

#include <juce_core/juce_core.h>

namespace kx::spectrum
{

//==============================================================================
/** The FFT bins of the lowest and highest display frequency. */
struct BinRange
{
    int minBin = 0;
    int maxBin = 0;
};

/** Returns the bins of minFrequency and maxFrequency for an FFT of fftSize points at
    sampleRate: round (fftSize / 2 * f / nyquist), each bounded to 0 .. fftSize / 2 (the
    bins the transform fills). A sample rate that is 0, negative or not finite gives
    bin 0 for both. Cheap; any thread.
*/
BinRange computeBinRange (int fftSize, double sampleRate,
                          float minFrequency, float maxFrequency) noexcept;

/** Frequency of display point `point` of numPoints, spaced logarithmically from
    minFrequency (point 0) to maxFrequency (the last point).
*/
float getPointFrequency (int point, int numPoints, float minFrequency, float maxFrequency) noexcept;

/** The bin that display point `point` reads: the bin lying linearly between the two end
    bins at the point's frequency, bounded to bins.
*/
int getPointBin (int point, int numPoints, float minFrequency, float maxFrequency, BinRange bins) noexcept;

/** Tilt in dB at display point `point` of numPoints for a tilt of tiltDb: +tiltDb at the
    first point, -tiltDb at the last, linear in the point index (so in log frequency).
*/
float getTiltDb (int point, int numPoints, float tiltDb) noexcept;

/** Linear gain of a tilt in dB: 10^(dB / 20), or 0 at -120 dB and below. */
float getTiltGain (float tiltDb) noexcept;

/** Level in dB of a magnitude (1 = full scale): 20 log10 (m) with a floor of -120 dB;
    a magnitude that is 0, negative, infinite or not a number is at the floor.
*/
float magnitudeToLevelDb (float magnitude) noexcept;

/** The share of a held peak that is still shown elapsedSeconds after it was set:
    1 during holdSeconds (or for ever when holdSeconds equals infiniteHoldSeconds), then
    falling linearly to 0 over decaySeconds (at once when decaySeconds is not above 0).
*/
float getHoldFactor (float elapsedSeconds, float holdSeconds,
                     float infiniteHoldSeconds, float decaySeconds) noexcept;

/** Seconds between two wall-clock times in milliseconds, computed in unsigned 64-bit
    arithmetic: a clock that stepped backwards gives a huge value, so held peaks drop.
*/
float getElapsedSeconds (juce::uint64 nowMs, juce::uint64 thenMs) noexcept;

//==============================================================================
/** Text of a level label: the whole number when the level truncated toward zero equals
    the level rounded to nearest, else one decimal; then "dB". So -12.3 gives "-12dB",
    -12.7 "-12.7dB", -22.5 "-22dB" (ties to even) and -37.5 "-37.5dB".
*/
juce::String getLevelLabelText (float levelDb);

/** Text of a frequency label: f / 1000 followed by "kHz" from 1000 Hz up, else f followed
    by "Hz", both in JUCE's default number format (50Hz, 1kHz, 1.5kHz).
*/
juce::String getFrequencyLabelText (float frequency);

} // namespace kx::spectrum
