/*
 * Checks a fixed-capacity sample history against a model in which every sample ever pushed is kept
 * and the newest `capacity` of them are read, zero-padded at the end. One suite pushes two-channel
 * blocks of varied sizes and compares copyNewest with that model after every push. A second suite
 * checks, bit for bit, that each stored sample is the channel mean summed in channel order, with
 * blocks starting at chosen points of the history's cycle. A plain test covers a one-channel
 * block, a zero-channel block and clear().
 */
#include <gtest/gtest.h>
#include "snapshots/SampleHistory.h"
#include <support/AwkwardSamples.h>
#include <support/CaseName.h>

#include <vector>

namespace
{
    /** The recorder's history size: its frame of 16384 samples. */
    constexpr int fftSize = 1 << 14;

    /** The frame an unbounded recording gives: every sample since the start kept, the
        newest `size` read, zero-padded at the end while fewer have arrived.
    */
    std::vector<float> referenceFrame (const std::vector<float>& everything, int size)
    {
        // Starts at zero so that slots past the last arrived sample stay as the padding the
        // history must give.
        std::vector<float> frame ((size_t) size, 0.0f);
        const auto total = (int) everything.size();
        // Index of the oldest sample still in the frame, clamped at 0 while fewer than `size` have
        // arrived: 24 samples into 8 slots give first 16, while 5 samples give first 0 and three
        // zeros at the end.
        const auto first = juce::jmax (0, total - size);

        for (int i = first; i < total; ++i)
            frame[(size_t) (i - first)] = everything[(size_t) i];

        return frame;
    }
}

//==============================================================================
struct HistoryCase
{
    const char* name;
    int capacity;
    std::vector<int> blockSizes;
};

class SampleHistoryFrames : public ::testing::TestWithParam<HistoryCase> {};

TEST_P (SampleHistoryFrames, GiveTheNewestSamplesLikeAnUnboundedRecording)
{
    const auto& param = GetParam();
    SampleHistory history (param.capacity);
    std::vector<float> everything;
    // Each sample takes the next whole number, so a dropped, repeated or misordered sample changes
    // the frame.
    auto counter = 0.0f;

    for (auto blockSize : param.blockSizes)
    {
        // Two channels whose mean is the running counter.
        juce::AudioBuffer<float> block (2, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            counter += 1.0f;
            // The two channels sit half a unit either side of the counter and average to exactly
            // it; these values stay well inside float's exact integer range for the 39382 samples
            // of the largest case.
            block.setSample (0, i, counter - 0.5f);
            block.setSample (1, i, counter + 0.5f);
            everything.push_back (counter);
        }

        history.pushMeanOfChannels (block);

        // Filled with -1 so that a slot copyNewest fails to write cannot pass for zero padding.
        std::vector<float> frame ((size_t) param.capacity, -1.0f);
        history.copyNewest (frame.data());
        // A fatal assertion, so the first bad block ends the case; the message gives the sample
        // count at which it failed.
        ASSERT_EQ (frame, referenceFrame (everything, param.capacity)) << "after " << everything.size() << " samples";
    }

    // The stored count rises with the samples pushed until it reaches the capacity, then stays
    // there.
    EXPECT_EQ (history.getNumStored(), juce::jmin (param.capacity, (int) everything.size()));
}

INSTANTIATE_TEST_SUITE_P (SampleHistory, SampleHistoryFrames,
    ::testing::Values (
        HistoryCase { "NothingYet", 8, { 0 } },
        HistoryCase { "PartlyFilledIsZeroPaddedAtTheEnd", 8, { 3, 2 } },
        HistoryCase { "ExactlyFull", 8, { 5, 3 } },
        HistoryCase { "WrapsAcrossBlocks", 8, { 5, 5, 7, 1, 9 } },
        HistoryCase { "OneBlockLongerThanTheHistory", 8, { 3, 21 } },
        HistoryCase { "RecorderSizeWithHostBlocks", fftSize, { 512, 512, 4096, 480, 17000, 64, 1, 16384, 333 } }),
    kxtest::caseName<HistoryCase>);

TEST (SampleHistory, BlocksWithoutChannelsAddNothing)
{
    SampleHistory history (4);
    juce::AudioBuffer<float> mono (1, 2);
    mono.setSample (0, 0, 0.25f);
    mono.setSample (0, 1, 0.5f);

    history.pushMeanOfChannels (mono);
    // A buffer with no channels but 512 samples; the count of 2 afterwards shows none of its
    // samples were stored.
    history.pushMeanOfChannels (juce::AudioBuffer<float> (0, 512));

    std::vector<float> frame (4);
    history.copyNewest (frame.data());
    // With one channel the mean is the sample itself, so the two values come back in order, then
    // padding.
    EXPECT_EQ (frame, (std::vector<float> { 0.25f, 0.5f, 0.0f, 0.0f }));
    EXPECT_EQ (history.getNumStored(), 2);

    // After clear() the frame is all padding again.
    history.clear();
    history.copyNewest (frame.data());
    EXPECT_EQ (frame, (std::vector<float> (4, 0.0f)));
}

//==============================================================================
struct MeanCase
{
    const char* name;
    int numChannels;
};

// Lets the test framework print the case by its name rather than as raw bytes.
[[maybe_unused]] static void PrintTo (const MeanCase& c, std::ostream* os) { *os << c.name; }

class SampleHistoryMean : public ::testing::TestWithParam<MeanCase> {};

TEST_P (SampleHistoryMean, EqualsTheMeanSummedInChannelOrderBitForBit)
{
    const auto numChannels = GetParam().numChannels;
    SampleHistory history (fftSize);
    std::vector<float> everything;
    auto seed = 1;

    const auto push = [&] (int numSamples)
    {
        // A new seed per block so no two blocks share contents.
        const auto block = kxtest::makeAwkwardBlock (numChannels, numSamples, seed++);
        history.pushMeanOfChannels (block);

        for (int i = 0; i < numSamples; ++i)
        {
            // The model sums in float, channel by channel from 0, then divides once; bit-for-bit
            // equality demands the history use that same order and precision.
            auto sum = 0.0f;

            for (int ch = 0; ch < numChannels; ++ch)
                sum += block.getSample (ch, i);

            everything.push_back (sum / (float) numChannels);
        }
    };

    for (auto blockSize : { 1, 17, 511, 4096, fftSize + 5000 })
    {
        for (auto position : { 0, 1, 16000, fftSize - 1 })
        {
            SCOPED_TRACE ("block of " + std::to_string (blockSize) + " from " + std::to_string (position));
            // Where in a cycle of fftSize samples the next sample falls, counted from the very
            // first one pushed.
            const auto written = (int) (everything.size() % (size_t) fftSize);
            // Pushes just enough samples to bring that count to `position`: with 100 written and
            // position 1 it pushes (1 - 100 + 16384) % 16384 = 16285, so 16385 have arrived; equal
            // values push nothing.
            push ((position - written + fftSize) % fftSize);
            // The measured block then starts at the cycle's start, just after it, late in it or at
            // its last slot; fftSize + 5000 is longer than the whole history.
            push (blockSize);

            // Filled with 1.0 so an unwritten slot differs from zero padding.
            std::vector<float> frame ((size_t) fftSize, 1.0f);
            history.copyNewest (frame.data());
            EXPECT_EQ (kxtest::bitsOf (frame), kxtest::bitsOf (referenceFrame (everything, fftSize)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (SampleHistory, SampleHistoryMean,
    ::testing::Values (MeanCase { "OneChannel", 1 },
                       MeanCase { "TwoChannels", 2 },
                       MeanCase { "ThreeChannels", 3 },
                       MeanCase { "FourChannels", 4 }),
    kxtest::caseName<MeanCase>);
