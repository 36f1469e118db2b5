#include <kx/LevelSums.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx
{

namespace
{

/** The figures of a run, one value at a time in double: the fallback for runs whose
    fast sums came out non-finite, where each non-finite value counts as full scale.
*/
LevelSums::Run measureRunSafely (const float* values, int numSamples) noexcept
{
    LevelSums::Run run;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = values[i];
        const auto magnitude = std::isfinite (v) ? std::abs (v) : 1.0f;
        run.peak = std::max (run.peak, magnitude);
        run.sumOfSquares += (double) magnitude * (double) magnitude;
    }

    return run;
}

} // namespace

//==============================================================================
LevelSums::Run LevelSums::measureRun (const float* values, int numSamples) noexcept
{
    // Eight independent lanes held in two vector registers per figure: lane j sums the
    // squares and keeps the peak of the values at j, j + 8, ... (a plain array of lanes
    // would live in memory, each addition waiting for the store of the one before).
    constexpr int lanes = 8;
    using Quad = float __attribute__ ((vector_size (4 * sizeof (float))));
    using QuadBits = juce::uint32 __attribute__ ((vector_size (4 * sizeof (float))));

    const auto load = [] (const float* source)
    {
        Quad q;
        std::memcpy (&q, source, sizeof (q));
        return q;
    };

    // std::max of each lane with the magnitude of the value
    const auto withPeak = [] (Quad peaks, Quad v)
    {
        const auto magnitude = (Quad) ((QuadBits) v & 0x7fffffffu);
        return peaks < magnitude ? magnitude : peaks;
    };

    Quad squaresLow {}, squaresHigh {}, peaksLow {}, peaksHigh {};
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
    {
        const auto low = load (values + i), high = load (values + i + 4);
        squaresLow += low * low;
        squaresHigh += high * high;
        peaksLow = withPeak (peaksLow, low);
        peaksHigh = withPeak (peaksHigh, high);
    }

    float squareLanes[lanes], peakLanes[lanes];
    std::memcpy (squareLanes, &squaresLow, sizeof (squaresLow));
    std::memcpy (squareLanes + 4, &squaresHigh, sizeof (squaresHigh));
    std::memcpy (peakLanes, &peaksLow, sizeof (peaksLow));
    std::memcpy (peakLanes + 4, &peaksHigh, sizeof (peaksHigh));

    for (int j = 0; i < numSamples; ++i, ++j)
    {
        const auto v = values[i];
        squareLanes[j] += v * v;
        peakLanes[j] = std::max (peakLanes[j], std::abs (v));
    }

    Run run;

    for (int j = 0; j < lanes; ++j)
    {
        run.sumOfSquares += (double) squareLanes[j];
        run.peak = std::max (run.peak, peakLanes[j]);
    }

    // A NaN may slip past the comparisons, but never past the sum; an infinite or huge
    // value makes the single-precision squares overflow.
    if (! std::isfinite (run.sumOfSquares))
        return measureRunSafely (values, numSamples);

    return run;
}

//==============================================================================
void LevelSums::prepare (int maxChannels)
{
    sumsOfSquares.assign ((size_t) std::max (1, maxChannels), 0.0);
    reset();
}

void LevelSums::reset() noexcept
{
    std::fill (sumsOfSquares.begin(), sumsOfSquares.end(), 0.0);
    numChannelsAdded = 0;
    numSamples = 0;
    peak = 0.0f;
}

void LevelSums::add (const float* const* channels, int numChannels, int numFrames, ChannelMode newMode) noexcept
{
    if (numFrames <= 0)
        return;

    if (numSamples > 0 && newMode != mode)
        reset();

    mode = newMode;
    numSamples += numFrames;

    const auto channelsToUse = juce::jlimit (0, (int) sumsOfSquares.size(), numChannels);

    const auto addValues = [this] (const Run& run, bool withSquares)
    {
        peak = std::max (peak, run.peak);

        if (withSquares)
            sumsOfSquares[0] += run.sumOfSquares;
    };

    // The mean of one channel is that channel; a mode taking a channel as it is reads it
    // straight from the block.
    auto source = getChannelTakenUnchanged (mode, channelsToUse);

    if (mode == ChannelMode::average && channelsToUse == 1)
        source = 0;

    if (source >= 0)
    {
        addValues (measureRun (channels[source], numFrames), true);
        numChannelsAdded = std::max (numChannelsAdded, 1);
        return;
    }

    const auto worksValuesOut = mode == ChannelMode::average || mode == ChannelMode::mid || mode == ChannelMode::side;

    if (! worksValuesOut || channelsToUse == 0)
        return;   // a channel the block lacks, or no mode: silence

    // The values the mode works out, a stack-sized run at a time.
    constexpr int runLength = 256;
    float values[runLength];

    for (int start = 0; start < numFrames; start += runLength)
    {
        const auto count = std::min (runLength, numFrames - start);
        getChannelModeValues (mode, channels, channelsToUse, start, values, count);
        addValues (measureRun (values, count), mode != ChannelMode::average);
    }

    if (mode != ChannelMode::average)
    {
        numChannelsAdded = std::max (numChannelsAdded, 1);
        return;
    }

    for (int ch = 0; ch < channelsToUse; ++ch)
        sumsOfSquares[(size_t) ch] += measureRun (channels[ch], numFrames).sumOfSquares;

    numChannelsAdded = std::max (numChannelsAdded, channelsToUse);
}

void LevelSums::add (const LevelSums& other) noexcept
{
    if (other.numSamples <= 0)
        return;

    if (numSamples > 0 && other.mode != mode)
        reset();

    mode = other.mode;
    numSamples += other.numSamples;
    peak = std::max (peak, other.peak);

    const auto channels = std::min (other.numChannelsAdded, (int) sumsOfSquares.size());

    for (int ch = 0; ch < channels; ++ch)
        sumsOfSquares[(size_t) ch] += other.sumsOfSquares[(size_t) ch];

    numChannelsAdded = std::max (numChannelsAdded, channels);
}

float LevelSums::getRms() const noexcept
{
    if (numSamples <= 0 || numChannelsAdded <= 0)
        return 0.0f;

    const auto rmsOf = [this] (int ch) { return (float) std::sqrt (sumsOfSquares[(size_t) ch] / (double) numSamples); };

    if (mode != ChannelMode::average)
        return rmsOf (0);

    // The mean of the channels' RMS levels, summed in channel order.
    auto sum = 0.0f;

    for (int ch = 0; ch < numChannelsAdded; ++ch)
        sum += rmsOf (ch);

    return sum / (float) numChannelsAdded;
}

} // namespace kx
