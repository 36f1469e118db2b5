/*
 * Allocation-free maths that maps log-spaced display points to FFT bins, tilt gains and dB levels,
 * times the fall of held peaks, and formats grid labels. computeBinRange gives the end bins that
 * getPointBin interpolates between, and getPointBin uses getPointFrequency for each point's
 * frequency.
 */
#include "SpectrumMaths.h"

#include <cmath>

namespace kx::spectrum
{

BinRange computeBinRange (int fftSize, double sampleRate,
                          float minFrequency, float maxFrequency) noexcept
{
    if (fftSize <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return {};

    const auto half = (float) fftSize / 2.0f;
    const auto nyquist = (float) sampleRate * 0.5f;
    const auto lastBin = fftSize / 2;

    // Below about 10 kHz the top frequency lies past the transform's data: bound it.
    const auto toBin = [&] (float frequency)
    {
        // With fftSize 2048 at 48 kHz, 1000 Hz gives 1024 * 1000 / 24000 = 42.67, which rounds to
        // bin 43.
        const auto bin = half * frequency / nyquist;

        // The negated comparison also sends a NaN bin to lastBin, and no value too large for an
        // int reaches roundToInt.
        if (! (bin < (float) lastBin))
            return lastBin;

        return juce::jlimit (0, lastBin, juce::roundToInt (bin));
    };

    return { toBin (minFrequency), toBin (maxFrequency) };
}

float getPointFrequency (int point, int numPoints, float minFrequency, float maxFrequency) noexcept
{
    // Point 1 of 3 on 20..20000 Hz gives p = 0.5 and 20 * 1000^0.5, about 632 Hz.
    const auto p = (float) point / (float) (numPoints - 1);
    return minFrequency * std::pow (maxFrequency / minFrequency, p);
}

int getPointBin (int point, int numPoints, float minFrequency, float maxFrequency, BinRange bins) noexcept
{
    const auto f = getPointFrequency (point, numPoints, minFrequency, maxFrequency);
    const auto bin = (float) bins.minBin
                   + (float) (bins.maxBin - bins.minBin) * (f - minFrequency) / (maxFrequency - minFrequency);

    // Equal end frequencies divide by zero here, so the point reads the lower end bin.
    if (! std::isfinite (bin))
        return bins.minBin;

    // The bounds are taken in either order, so a range whose maxBin lies below minBin still
    // clamps.
    return juce::jlimit (juce::jmin (bins.minBin, bins.maxBin),
                         juce::jmax (bins.minBin, bins.maxBin),
                         juce::roundToInt (bin));
}

float getTiltDb (int point, int numPoints, float tiltDb) noexcept
{
    if (numPoints <= 1)
        return tiltDb;

    // With 5 points and tiltDb 3, point 2 gives 0.5 * -6 + 3 = 0 dB.
    return (float) point / (float) (numPoints - 1) * (tiltDb * -2.0f) + tiltDb;
}

float getTiltGain (float tiltDb) noexcept
{
    return tiltDb > -120.0f ? std::pow (10.0f, tiltDb * 0.05f) : 0.0f;
}

float magnitudeToLevelDb (float magnitude) noexcept
{
    if (! (magnitude > 0.0f) || ! std::isfinite (magnitude))
        return -120.0f;

    return juce::jmax (-120.0f, 20.0f * std::log10 (magnitude));
}

float getHoldFactor (float elapsedSeconds, float holdSeconds,
                     float infiniteHoldSeconds, float decaySeconds) noexcept
{
    // An endless hold is marked by equality with the sentinel, not by the hold's size.
    if (holdSeconds > elapsedSeconds || holdSeconds == infiniteHoldSeconds)
        return 1.0f;

    if (! (decaySeconds > 0.0f))
        return 0.0f;

    // With a hold of 1 s, a decay of 2 s and 2 s elapsed, this gives 1 - 1 / 2 = 0.5 of the peak.
    const auto factor = 1.0f - (elapsedSeconds - holdSeconds) / decaySeconds;

    if (! (factor > 0.0f))
        return 0.0f;

    return juce::jmin (1.0f, factor);
}

float getElapsedSeconds (juce::uint64 nowMs, juce::uint64 thenMs) noexcept
{
    return (float) (nowMs - thenMs) / 1000.0f;
}

//==============================================================================
juce::String getLevelLabelText (float levelDb)
{
    // The range setter only takes finite levels; this keeps the conversion below defined.
    if (! (std::abs (levelDb) < 1.0e9f))
        return juce::String ((double) levelDb, 1) + "dB";

    const auto rounded = juce::roundToInt (levelDb);

    if ((int) levelDb == rounded)
        return juce::String (rounded) + "dB";

    return juce::String ((double) levelDb, 1) + "dB";
}

juce::String getFrequencyLabelText (float frequency)
{
    if (frequency >= 1000.0f)
        return juce::String ((double) frequency / 1000.0, 0) + "kHz";

    return juce::String ((double) frequency, 0) + "Hz";
}

} // namespace kx::spectrum
