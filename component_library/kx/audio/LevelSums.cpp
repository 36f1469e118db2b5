#include <kx/audio/LevelSums.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE__)
 #include <immintrin.h>
#endif

namespace kx
{

namespace
{

/** A value's magnitude as the meters count it: its own up to the ceiling, so that overs
    read true; a sample of any size beyond, infinite or not a number counts as the ceiling,
    and falls back as soon as a sample at the ceiling would.
*/
float toCeiling (float v) noexcept
{
    const auto magnitude = std::abs (v);
    return magnitude < LevelSums::ceiling ? magnitude : LevelSums::ceiling;   // false for NaN
}

// Eight independent lanes per figure, held in two vector registers each: lane j takes
// the values at j, j + 8, ... (a plain array of lanes would live in memory, each addition
// waiting for the store of the one before).
constexpr int lanes = 8;
using Quad = float __attribute__ ((vector_size (4 * sizeof (float))));
using QuadBits = juce::uint32 __attribute__ ((vector_size (4 * sizeof (float))));

Quad load (const float* source) noexcept
{
    Quad q;
    std::memcpy (&q, source, sizeof (q));
    return q;
}

void store (float* dest, Quad low, Quad high) noexcept
{
    std::memcpy (dest, &low, sizeof (low));
    std::memcpy (dest + 4, &high, sizeof (high));
}

/** toCeiling() of each lane, for values whose ceiling is the given one. */
Quad toCeiling (Quad v, float ceiling = LevelSums::ceiling) noexcept
{
    const auto magnitude = (Quad) ((QuadBits) v & 0x7fffffffu);
    const Quad limit { ceiling, ceiling, ceiling, ceiling };

   #if defined (__SSE__)
    return (Quad) _mm_min_ps ((__m128) magnitude, (__m128) limit);   // the second for NaN
   #else
    return magnitude < limit ? magnitude : limit;   // false for NaN
   #endif
}

/** The ceiling's square: exact, the ceiling being a power of two. */
constexpr float squaredCeiling = LevelSums::ceiling * LevelSums::ceiling;

/** The square of toCeiling() of each lane, or of a value: the square itself up to the
    ceiling's, which costs a comparison less.
*/
Quad squaredToCeiling (Quad v) noexcept
{
    const auto square = v * v;
    const Quad limit { squaredCeiling, squaredCeiling, squaredCeiling, squaredCeiling };

   #if defined (__SSE__)
    return (Quad) _mm_min_ps ((__m128) square, (__m128) limit);   // the second for NaN
   #else
    return square < limit ? square : limit;   // false for NaN
   #endif
}

float squaredToCeiling (float v) noexcept
{
    const auto square = v * v;
    return square < squaredCeiling ? square : squaredCeiling;   // false for NaN
}

/** std::max of each lane with a magnitude. */
Quad withPeak (Quad peaks, Quad magnitude) noexcept
{
    return peaks < magnitude ? magnitude : peaks;
}

/** The figures of eight lanes: the squares summed in double in lane order, the largest
    peak.
*/
LevelSums::Run combineLanes (const float (&squares)[lanes], const float (&peaks)[lanes]) noexcept
{
    LevelSums::Run run;

    for (int j = 0; j < lanes; ++j)
    {
        run.sumOfSquares += (double) squares[j];
        run.peak = std::max (run.peak, peaks[j]);
    }

    return run;
}

/** The sum of eight lanes, in lane order, in double. */
double sumOf (const float (&values)[lanes]) noexcept
{
    auto sum = 0.0;

    for (int j = 0; j < lanes; ++j)
        sum += (double) values[j];

    return sum;
}

/** The largest magnitude of the mean of two channels, and each channel's sum of squares,
    in one pass: the figures that measureRun() gives of the values mode average works out
    (kx::getChannelModeValues) and of each channel.
*/
struct MeanOfTwoRun
{
    float peak = 0.0f;
    double sumsOfSquares[2] {};
};

MeanOfTwoRun measureMeanOfTwo (const float* first, const float* second, int numSamples) noexcept
{
    // The peak is taken of the channels' sums, whose ceiling is twice the mean's, and
    // halved at the end: halving keeps the order, so the largest halved is the largest mean
    // (both exactly, in powers of two). The mean's sign of zero, which
    // kx::getChannelModeValues keeps, makes no magnitude.
    constexpr auto sumCeiling = 2.0f * LevelSums::ceiling;
    Quad peaksLow {}, peaksHigh {}, firstLow {}, firstHigh {}, secondLow {}, secondHigh {};
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
    {
        const auto aLow = load (first + i), aHigh = load (first + i + 4);
        const auto bLow = load (second + i), bHigh = load (second + i + 4);
        peaksLow = withPeak (peaksLow, toCeiling (aLow + bLow, sumCeiling));
        peaksHigh = withPeak (peaksHigh, toCeiling (aHigh + bHigh, sumCeiling));
        firstLow += squaredToCeiling (aLow);
        firstHigh += squaredToCeiling (aHigh);
        secondLow += squaredToCeiling (bLow);
        secondHigh += squaredToCeiling (bHigh);
    }

    float peakLanes[lanes], firstLanes[lanes], secondLanes[lanes];
    store (peakLanes, peaksLow, peaksHigh);
    store (firstLanes, firstLow, firstHigh);
    store (secondLanes, secondLow, secondHigh);

    for (int j = 0; i < numSamples; ++i, ++j)
    {
        const auto a = first[i], b = second[i];
        const auto sumMagnitude = std::abs (a + b);
        peakLanes[j] = std::max (peakLanes[j], sumMagnitude < sumCeiling ? sumMagnitude : sumCeiling);   // false for NaN
        firstLanes[j] += squaredToCeiling (a);
        secondLanes[j] += squaredToCeiling (b);
    }

    MeanOfTwoRun run;
    run.peak = *std::max_element (std::begin (peakLanes), std::end (peakLanes)) * 0.5f;
    run.sumsOfSquares[0] = sumOf (firstLanes);
    run.sumsOfSquares[1] = sumOf (secondLanes);
    return run;
}

} // namespace

//==============================================================================
LevelSums::Run LevelSums::measureRun (const float* values, int numSamples) noexcept
{
    Quad squaresLow {}, squaresHigh {}, peaksLow {}, peaksHigh {};
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
    {
        const auto low = toCeiling (load (values + i)), high = toCeiling (load (values + i + 4));
        squaresLow += low * low;
        squaresHigh += high * high;
        peaksLow = withPeak (peaksLow, low);
        peaksHigh = withPeak (peaksHigh, high);
    }

    float squareLanes[lanes], peakLanes[lanes];
    store (squareLanes, squaresLow, squaresHigh);
    store (peakLanes, peaksLow, peaksHigh);

    for (int j = 0; i < numSamples; ++i, ++j)
    {
        const auto magnitude = toCeiling (values[i]);
        squareLanes[j] += magnitude * magnitude;
        peakLanes[j] = std::max (peakLanes[j], magnitude);
    }

    return combineLanes (squareLanes, peakLanes);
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

    if (mode == ChannelMode::average && channelsToUse == 2)
    {
        // The stereo case, read once.
        const auto run = measureMeanOfTwo (channels[0], channels[1], numFrames);
        peak = std::max (peak, run.peak);
        sumsOfSquares[0] += run.sumsOfSquares[0];
        sumsOfSquares[1] += run.sumsOfSquares[1];
        numChannelsAdded = std::max (numChannelsAdded, 2);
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
