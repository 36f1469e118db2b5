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

    // Absurdly low rates put the top bin far past the data; the bound keeps it an int and
    // the interpolation between the two bins free of overflow.
    constexpr auto highestMappedBin = (float) (1 << 28);

    const auto toBin = [&] (float frequency)
    {
        const auto bin = half * frequency / nyquist;

        if (! (bin < highestMappedBin))
            return (int) highestMappedBin;

        return juce::jmax (0, juce::roundToInt (bin));
    };

    return { toBin (minFrequency), toBin (maxFrequency) };
}

float getPointFrequency (int point, int numPoints, float minFrequency, float maxFrequency) noexcept
{
    const auto p = (float) point / (float) (numPoints - 1);
    return minFrequency * std::pow (maxFrequency / minFrequency, p);
}

FrequencyBins getFrequencyBins (int fftSize, double sampleRate,
                                float minFrequency, float maxFrequency) noexcept
{
    if (fftSize <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return {};

    const auto toBin = [&] (float frequency)
    {
        return juce::jlimit (0.0f, (float) (1 << 28), (float) fftSize * frequency / (float) sampleRate);
    };

    return { toBin (minFrequency), toBin (maxFrequency) };
}

int getPointBin (int point, int numPoints, float minFrequency, float maxFrequency, FrequencyBins bins) noexcept
{
    const auto f = getPointFrequency (point, numPoints, minFrequency, maxFrequency);
    const auto bin = bins.minBin + (bins.maxBin - bins.minBin) * (f - minFrequency) / (maxFrequency - minFrequency);
    const auto lowest = juce::roundToInt (juce::jmin (bins.minBin, bins.maxBin));
    const auto highest = juce::roundToInt (juce::jmax (bins.minBin, bins.maxBin));

    if (! std::isfinite (bin))
        return lowest;

    return juce::jlimit (lowest, highest, juce::roundToInt (bin));
}

void mapPointsToBins (PointBins* points, int numPoints, float minFrequency, float maxFrequency,
                      FrequencyBins bins, int highestBin) noexcept
{
    // The point's place between the bins, before rounding: the spans split halfway
    // between neighbouring points.
    const auto positionOf = [&] (int point)
    {
        const auto f = getPointFrequency (point, numPoints, minFrequency, maxFrequency);
        return bins.minBin + (bins.maxBin - bins.minBin) * (f - minFrequency) / (maxFrequency - minFrequency);
    };

    for (int i = 0; i < numPoints; ++i)
        points[i].bin = getPointBin (i, numPoints, minFrequency, maxFrequency, bins);

    // Bins rise with the points, so the points on one bin form a run. The run's first
    // point shows the peak of the bins from halfway to the point before the run up to
    // halfway to the point after it, with both bins either side of each halfway mark, so
    // that a tone near the mark shows at the nearer point whichever side it lies; it never
    // reaches the bins of the neighbouring runs. Where runs sit on adjacent bins, that
    // leaves only the run's own bin, which every other point of the run reads too.
    for (int first = 0; first < numPoints;)
    {
        const auto bin = points[first].bin;
        auto next = first + 1;

        while (next < numPoints && points[next].bin == bin)
            ++next;

        auto low = bin, high = bin;

        if (first > 0)
        {
            const auto halfway = 0.5f * (positionOf (first - 1) + positionOf (first));

            if (std::isfinite (halfway))
                low = juce::jlimit (points[first - 1].bin + 1, bin, (int) std::floor (halfway));
        }

        if (next < numPoints)
        {
            const auto halfway = 0.5f * (positionOf (next - 1) + positionOf (next));

            if (std::isfinite (halfway))
                high = juce::jlimit (bin, points[next].bin - 1, (int) std::ceil (halfway));
        }

        for (int i = first; i < next; ++i)
        {
            auto& point = points[i];
            point.startsBin = (i == first);
            point.firstBin = point.startsBin ? juce::jmax (0, low) : bin;
            point.lastBin = juce::jmin (highestBin, point.startsBin ? high : bin);

            if (bin > highestBin || bin < 0)
                point.lastBin = point.firstBin - 1;
        }

        first = next;
    }
}

float getSpanPeak (const float* magnitudes, const PointBins& point) noexcept
{
    auto peak = 0.0f;

    for (int bin = point.firstBin; bin <= point.lastBin; ++bin)
        if (magnitudes[bin] > peak)
            peak = magnitudes[bin];

    return peak;
}

float getTiltDb (int point, int numPoints, float tiltDb) noexcept
{
    if (numPoints <= 1)
        return tiltDb;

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
    if (holdSeconds > elapsedSeconds || holdSeconds == infiniteHoldSeconds)
        return 1.0f;

    if (! (decaySeconds > 0.0f))
        return 0.0f;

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

//==============================================================================
void closeCurveBelow (juce::Path& curve, float width, float height, float reach)
{
    const auto start = curve.getPointAlongPath (0.0f);
    const auto end = curve.getCurrentPosition();

    curve.lineTo (end.x + reach, end.y);
    curve.lineTo (width + reach, height + reach);
    curve.lineTo (-reach, height + reach);
    curve.lineTo (start.x - reach, start.y);
}

} // namespace kx::spectrum
