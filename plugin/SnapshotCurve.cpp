/*
 * Converts an averaged magnitude spectrum into curve points on a logarithmic 20 Hz to 20 kHz axis:
 * createPoints rounds them into the snapshot file's 0–1000 grid, createLiveCurve builds a tilted
 * path in 0–1 coordinates, and getDisplayPosition maps stored points to pixels under the current
 * tilt and range. Both builders skip axis positions that repeat the previous bin.
 */
#include "SnapshotCurve.h"

#include <cmath>

namespace
{
    constexpr float minFrequency = 20.0f;
    constexpr float frequencySpan = 19980.0f;   // 20 kHz - 20 Hz
    constexpr float floorDb = -120.0f;

    /** The bin of a frame position, rounded as the analyser rounds it. Past the data the
        mean reads as silence.
    */
    float magnitudeAt (const std::vector<float>& mean, int bin) noexcept
    {
        return (bin >= 0 && bin < (int) mean.size()) ? mean[(size_t) bin] : 0.0f;
    }

    float toDecibels (float gain) noexcept
    {
        // Zero, negative and NaN gains all give the -120 dB floor.
        return gain > 0.0f ? juce::jmax (20.0f * std::log10 (gain), floorDb) : floorDb;
    }

    /** p = i / (numPoints - 1), in single precision as the analyser takes it. */
    float axisPosition (int i) noexcept
    {
        return (float) i / (float) (SnapshotCurve::numPoints - 1);
    }

    /** 20 * 1000^p - 20: the frequency of an axis position above 20 Hz. */
    float frequencyAbove20Hz (float p) noexcept
    {
        return minFrequency * std::pow (1000.0f, p) - minFrequency;
    }
}

//==============================================================================
SnapshotCurve::BinRange SnapshotCurve::getBinRange (int fftSize, double sampleRate) noexcept
{
    const auto rate = (float) sampleRate;

    if (! (rate > 0.0f) || ! std::isfinite (rate))
        return {};

    // The bound only keeps absurdly low rates from overflowing an int.
    const auto toBin = [&] (float frequency)
    {
        // Example: fftSize 8192 at 48000 Hz puts 20 Hz at 3.41, bin 3, and 20 kHz at 3413.3, bin
        // 3413.
        return juce::roundToInt (juce::jlimit (0.0f, (float) (1 << 28), (float) fftSize * frequency / rate));
    };

    return { toBin (20.0f), toBin (20000.0f) };
}

juce::Array<juce::Point<int>> SnapshotCurve::createPoints (const std::vector<float>& mean, int fftSize, double sampleRate)
{
    const auto bins = getBinRange (fftSize, sampleRate);
    const auto quarterSize = (float) fftSize * 0.25f;

    juce::Array<juce::Point<int>> points;
    points.ensureStorageAllocated (numPoints);

    auto previous = bins.start;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto p = axisPosition (i);
        // p 0 gives bins.start and p 1 gives bins.end, since 20 · 1000 − 20 equals frequencySpan.
        const auto bin = bins.start + juce::roundToInt ((frequencyAbove20Hz (p) / frequencySpan) * (float) (bins.end - bins.start));

        // The first and last positions are kept even on a repeated bin, so the stored curve spans
        // the whole axis.
        if (bin == previous && i != 0 && i != numPoints - 1)
            continue;

        const auto level = toDecibels (magnitudeAt (mean, bin) / quarterSize);
        // Example: −60 dB gives y 0.5, stored as 500; the −120 dB floor gives 1000.
        auto y = 1.0f - (level - floorDb) / -floorDb;

        if (std::isnan (y))
            y = 1.0f;

        points.add ({ juce::roundToInt (p * 1000.0f), juce::roundToInt (y * 1000.0f) });
        previous = bin;
    }

    return points;
}

float SnapshotCurve::getTiltAt (int position, double tilt) noexcept
{
    // Linear from +tilt at position 0 to −tilt at the last; tilt −12 gives −12 dB at 20 Hz and +12
    // dB at 20 kHz.
    return (float) (tilt + ((double) position / (double) (numPoints - 1)) * (-2.0 * tilt));
}

juce::Path SnapshotCurve::createLiveCurve (const std::vector<float>& mean, int fftSize, double sampleRate,
                                           double tilt, double range)
{
    const auto bins = getBinRange (fftSize, sampleRate);
    const auto halfSize = (float) fftSize * 0.5f;

    juce::Path curve;
    auto previous = bins.start;
    auto started = false;

    for (int j = 0; j < numPoints; ++j)
    {
        const auto p = axisPosition (j);
        const auto bin = juce::roundToInt (frequencyAbove20Hz (p) * (float) (bins.end - bins.start) / frequencySpan
                                           + (float) bins.start);

        // Here the last position is dropped too when it repeats the previous bin.
        if (bin == previous && j != 0)
            continue;

        const auto t = getTiltAt (j, tilt);
        const auto gain = t > floorDb ? std::pow (10.0f, t * 0.05f) : 0.0f;
        const auto level = toDecibels (magnitudeAt (mean, bin) / halfSize * gain);

        // Range 96 maps 0 dB to y 0 and −96 dB to 1; −48 dB gives 0.5.
        auto y = 1.0 - ((double) level + range) / std::abs (range);

        if (std::isnan (y) || y >= 0.99)
            y = 1.1;

        if (started)
            curve.lineTo (p, (float) y);
        else
            curve.startNewSubPath (p, (float) y);

        started = true;
        previous = bin;
    }

    return curve;
}

juce::Point<float> SnapshotCurve::getDisplayPosition (juce::Point<int> storedPoint, float width, float height,
                                                      double tilt, double range) noexcept
{
    const auto x = (float) storedPoint.x * 0.001f * width;
    const auto t = tilt * (1.0 - 2.0 * (double) storedPoint.x / 1000.0);
    // Example: stored y 500 is 60 dB down; with tilt 0, range 96 and height 300 it lands at 187.5.
    auto y = (float) ((double) height * (((double) storedPoint.y * 0.001 * 120.0 - t) / range));

    if (! std::isfinite (y))
        y = height;

    if (y >= height - 1.0f)
        y += 1.5f;

    return { x, y };
}
