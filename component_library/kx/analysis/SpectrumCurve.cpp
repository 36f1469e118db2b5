/*
 * Maps FFT magnitudes onto the log-spaced display points and builds the curve's normalised path.
 * update() remaps points to bins only when the bin layout or highest bin changes. Then, for each
 * point, it takes the loudest bin of the point's span, scales it by the FFT size and tilt gain,
 * and converts it to dB. For points that start a bin, it also applies peak hold and decay before
 * adding a vertex. levels keeps each point's shown dB so the next frame can compare against it.
 */
#include "SpectrumCurve.h"

#include <cmath>

namespace kx
{

//==============================================================================
float SpectrumCurve::frequencyToX (float frequency, float width) noexcept
{
    // For example, 200 Hz on a width of 300 gives 300 * ln(10) / ln(1000) = 100.
    return width * std::log (frequency / minFrequency) / std::log (maxFrequency / minFrequency);
}

float SpectrumCurve::xToFrequency (float x, float width) noexcept
{
    return minFrequency * std::pow (maxFrequency / minFrequency, x / width);
}

//==============================================================================
SpectrumCurve::SpectrumCurve()
    : levels ((size_t) numPoints, -120.0f),
      peakHolds ((size_t) numPoints),
      pointBins ((size_t) numPoints)
{
}

spectrum::BinRange SpectrumCurve::getBinRange() const noexcept
{
    return spectrum::computeBinRange (lastFFTSize, lastSampleRate, minFrequency, maxFrequency);
}

void SpectrumCurve::update (const float* magnitudes, int fftSize, double sampleRate,
                            const Options& options, juce::uint64 nowMs)
{
    lastFFTSize = fftSize;
    lastSampleRate = sampleRate;
    path.clear();

    // Each point sits on the bin of its own frequency; the spans change only with the
    // FFT size and the sample rate.
    const auto exactBins = spectrum::getFrequencyBins (fftSize, sampleRate, minFrequency, maxFrequency);
    const auto highestBin = fftSize / 2;

    // Remapping is skipped while both match, so update() allocates nothing per frame.
    if (exactBins != mappedBins || highestBin != mappedHighestBin)
    {
        spectrum::mapPointsToBins (pointBins.data(), numPoints, minFrequency, maxFrequency, exactBins, highestBin);
        mappedBins = exactBins;
        mappedHighestBin = highestBin;
    }

    const auto range = options.maxDb - options.minDb;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto& point = pointBins[(size_t) i];
        const auto gain = spectrum::getTiltGain (spectrum::getTiltDb (i, numPoints, options.tilt));

        // A point shows the loudest bin of its span, so a tone between two points' bins
        // keeps its level.
        const auto magnitude = spectrum::getSpanPeak (magnitudes, point) / (float) fftSize * gain;
        auto level = spectrum::magnitudeToLevelDb (magnitude);

        auto& shown = levels[(size_t) i];

        // Points that share a bin with an earlier one take the raw level, with no hold and no
        // vertex.
        if (! point.startsBin)
        {
            shown = level;
            continue;
        }

        auto& hold = peakHolds[(size_t) i];

        if (shown > level)
        {
            const auto elapsed = spectrum::getElapsedSeconds (nowMs, hold.timeMs);
            const auto factor = spectrum::getHoldFactor (elapsed, options.holdTime, options.infiniteHoldTime,
                                                         options.decayTime);
            // A factor of 1 keeps the held level; 0 lands at -range. With the default -96..0
            // range, a -20 dB hold at factor 0.5 gives 76 * 0.5 - 96 = -58 dB.
            level = (hold.levelDb + range) * factor - range;
        }
        else
        {
            // A level at or above the shown one restarts the hold from now.
            hold = { nowMs, level };
        }

        // A level of minDb gives y = 1, which is at or past floorY, so the point moves off screen;
        // a zero range or -inf level gives a non-finite y.
        auto y = 1.0f - (level - options.minDb) / range;

        if (! std::isfinite (y) || y >= floorY)
            y = offScreenY;

        if (i == 0)
            path.startNewSubPath (getPointPosition (i), y);
        else
            path.lineTo (getPointPosition (i), y);

        shown = level;
    }
}

} // namespace kx
