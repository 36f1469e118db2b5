#include "SnapshotCurve.h"
#include "Snapshot.h"

#include <array>
#include <cmath>

namespace
{
    using kx::SpectrumCurve;

    constexpr float floorDb = -120.0f;

    /** Where each display position reads a frame of fftSize samples at the given rate:
        the analyser's mapping between the recorder's own end bins, and only up to the
        Nyquist bin (the mean's upper half mirrors the lower one).
    */
    std::array<kx::spectrum::PointBins, SnapshotCurve::numPoints> mapPoints (int fftSize, double sampleRate) noexcept
    {
        std::array<kx::spectrum::PointBins, SnapshotCurve::numPoints> points;
        kx::spectrum::mapPointsToBins (points.data(), SnapshotCurve::numPoints,
                                       SpectrumCurve::minFrequency, SpectrumCurve::maxFrequency,
                                       SnapshotCurve::getBinRange (fftSize, sampleRate), fftSize / 2);
        return points;
    }

    /** The loudest bin of a position's span; bins past the mean read as silence. */
    float peakAt (const std::vector<float>& mean, const kx::spectrum::PointBins& point) noexcept
    {
        auto span = point;
        span.lastBin = juce::jmin (span.lastBin, (int) mean.size() - 1);
        return kx::spectrum::getSpanPeak (mean.data(), span);
    }
}

//==============================================================================
kx::spectrum::BinRange SnapshotCurve::getBinRange (int fftSize, double sampleRate) noexcept
{
    // Stored snapshots hold points mapped with the rate in single precision, where a
    // positive rate too small for a float is no rate (both bins 0) rather than one that
    // puts every bin past the data.
    return kx::spectrum::computeBinRange (fftSize, (double) (float) sampleRate,
                                          SpectrumCurve::minFrequency, SpectrumCurve::maxFrequency);
}

juce::Array<juce::Point<int>> SnapshotCurve::createPoints (const std::vector<float>& mean, int fftSize, double sampleRate)
{
    const auto bins = mapPoints (fftSize, sampleRate);

    // The stored points weigh magnitudes by a quarter of the frame size.
    const auto quarterSize = (float) fftSize * 0.25f;

    juce::Array<juce::Point<int>> points;
    points.ensureStorageAllocated (numPoints);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto& point = bins[(size_t) i];

        if (! point.startsBin && i != numPoints - 1)
            continue;

        const auto level = kx::spectrum::magnitudeToLevelDb (peakAt (mean, point) / quarterSize);
        auto y = 1.0f - (level - floorDb) / -floorDb;

        if (std::isnan (y))
            y = 1.0f;

        points.add ({ juce::roundToInt (SpectrumCurve::getPointPosition (i) * 1000.0f), juce::roundToInt (y * 1000.0f) });
    }

    return points;
}

float SnapshotCurve::getTiltAt (int position, double tilt) noexcept
{
    return kx::spectrum::getTiltDb (position, numPoints, (float) tilt);
}

juce::Path SnapshotCurve::createLiveCurve (const std::vector<float>& mean, int fftSize, double sampleRate,
                                           double tilt, double range)
{
    const auto bins = mapPoints (fftSize, sampleRate);

    // The live curve weighs magnitudes by half the frame size, where the stored points take
    // a quarter: a finished snapshot lies 6.02 dB above the curve it was recorded as.
    const auto halfSize = (float) fftSize * 0.5f;

    juce::Path curve;

    for (int j = 0; j < numPoints; ++j)
    {
        const auto& point = bins[(size_t) j];

        if (! point.startsBin)
            continue;

        const auto gain = kx::spectrum::getTiltGain (getTiltAt (j, tilt));
        const auto level = kx::spectrum::magnitudeToLevelDb (peakAt (mean, point) / halfSize * gain);

        auto y = 1.0 - ((double) level + range) / std::abs (range);

        // Deeper than the analysers' floor (kx::SpectrumCurve::offScreenY), and tested in
        // double precision: the line falling to a point at the floor is visible, its slope
        // set by this depth.
        if (std::isnan (y) || y >= 0.99)
            y = 1.1;

        const auto p = SpectrumCurve::getPointPosition (j);

        if (j == 0)
            curve.startNewSubPath (p, (float) y);
        else
            curve.lineTo (p, (float) y);
    }

    return curve;
}

juce::Point<float> SnapshotCurve::getDisplayPosition (juce::Point<int> storedPoint, float width, float height,
                                                      double tilt, double range) noexcept
{
    // Whatever a file holds, a point lies in the plotting range, and at most a few heights
    // from the area, so no line of a curve runs off towards infinity.
    const auto point = Snapshot::clampToPlottingRange (storedPoint);
    const auto x = (float) point.x * 0.001f * width;
    const auto t = tilt * (1.0 - 2.0 * (double) point.x / 1000.0);
    auto y = (float) ((double) height * (((double) point.y * 0.001 * 120.0 - t) / range));

    if (! std::isfinite (y))
        y = height;

    y = juce::jlimit (-4.0f * height, 5.0f * height, y);

    if (y >= height - 1.0f)
        y += 1.5f;

    return { x, y };
}
