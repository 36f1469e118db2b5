/*
 * Tests the numeric helpers behind the spectrum display. They cover bin ranges from FFT order and
 * rate, log-spaced points and their bins, tilt in dB and as gain, and magnitude to dB with a
 * floor. They also cover peak-hold decay, label texts and channel-mode mixing. Most tests are
 * tables of parameter structs, named per row by caseName. The block channel-mode tests compare
 * getChannelModeValues and every entry of getChannelModeConversions bit for bit against the
 * single-sample getChannelModeValue, which serves as the reference. Ring buffer tests close the
 * file.
 */
#include <gtest/gtest.h>
#include <support/AwkwardSamples.h>
#include <support/CaseName.h>

#include <kx/ChannelMode.h>
#include <kx/SampleRingBuffer.h>
#include <kx/SpectrumMaths.h>

#include "SpectrumAnalyserTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{

using kxtest::caseName;

//==============================================================================
struct BinCase
{
    const char* name;
    int order;
    double sampleRate;
    // Expected bins of 20 Hz and 20 kHz. Every row fits frequency times FFT size over rate,
    // rounded to nearest. At order 12 and 48 kHz, 20 * 4096 / 48000 = 1.71 gives 2, and 20000 *
    // 4096 / 48000 = 1706.7 gives 1707.
    int minBin, maxBin;
};

class SpectrumBinRange : public ::testing::TestWithParam<BinCase> {};

TEST_P (SpectrumBinRange, MapsEndFrequenciesToTheirBins)
{
    const auto& c = GetParam();
    // 1 << order is the FFT size, so order 12 means 4096 samples.
    const auto bins = kx::spectrum::computeBinRange (1 << c.order, c.sampleRate, 20.0f, 20000.0f);
    EXPECT_EQ (bins.minBin, c.minBin);
    EXPECT_EQ (bins.maxBin, c.maxBin);
}

// The last four rows check that zero, negative, NaN and infinite rates all collapse to the range 0
// to 0.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumBinRange, ::testing::Values (
    BinCase { "Order12At48k",       12, 48000.0, 2, 1707 },
    BinCase { "Order16At44k1",      16, 44100.0, 30, 29722 },
    BinCase { "Order10At96k",       10, 96000.0, 0, 213 },
    // Below 40 kHz, 20 kHz lies above Nyquist: its bin lies past the data (bin 512 here),
    // where it keeps the points between the two on the bins of their own frequencies.
    BinCase { "Order10At8kPastTheData", 10, 8000.0, 3, 2560 },
    BinCase { "RateZero",           12, 0.0, 0, 0 },
    BinCase { "RateNegative",       12, -48000.0, 0, 0 },
    BinCase { "RateNaN",            12, std::numeric_limits<double>::quiet_NaN(), 0, 0 },
    BinCase { "RateInfinite",       12, std::numeric_limits<double>::infinity(), 0, 0 }),
    caseName<BinCase>);

TEST (SpectrumPoints, SpanTwentyHertzToTwentyKilohertzAndStayInsideTheBins)
{
    // Point i of 256 sits at 20 * 1000^(i / 255), so the first and last points land on the end
    // frequencies. Point 144 comes out at about 988.8 Hz.
    EXPECT_NEAR (kx::spectrum::getPointFrequency (0, 256, 20.0f, 20000.0f), 20.0f, 1.0e-3f);
    // The top tolerance is wider because float error grows with a value a thousand times larger.
    EXPECT_NEAR (kx::spectrum::getPointFrequency (255, 256, 20.0f, 20000.0f), 20000.0f, 0.1f);

    const kx::spectrum::BinRange bins { 2, 1707 };
    // The end points map exactly onto the range's own bins, whatever their frequencies round to.
    EXPECT_EQ (kx::spectrum::getPointBin (0, 256, 20.0f, 20000.0f, bins), 2);
    EXPECT_EQ (kx::spectrum::getPointBin (255, 256, 20.0f, 20000.0f, bins), 1707);

    // 988.8 Hz lies between bins 2 and 1707 at bin 84.67.
    EXPECT_EQ (kx::spectrum::getPointBin (144, 256, 20.0f, 20000.0f, bins), 85);

    // All 256 point bins must never decrease, so points stay in frequency order even where several
    // share a bin.
    int previous = 0;

    for (int i = 0; i < 256; ++i)
    {
        const auto bin = kx::spectrum::getPointBin (i, 256, 20.0f, 20000.0f, bins);
        EXPECT_GE (bin, previous) << "point " << i;
        previous = bin;
    }
}

//==============================================================================
TEST (SpectrumTilt, RunsFromPlusTiltAtTheFirstPointToMinusTiltAtTheLast)
{
    // With tilt -12, point i reads -12 * (1 - 2i / 255), so the ends are -12 and +12. Point 127
    // gives -12 / 255 = -0.047 and point 128 its negative, so zero falls between the two middle
    // points.
    EXPECT_FLOAT_EQ (kx::spectrum::getTiltDb (0, 256, -12.0f), -12.0f);
    EXPECT_FLOAT_EQ (kx::spectrum::getTiltDb (255, 256, -12.0f), 12.0f);
    EXPECT_NEAR (kx::spectrum::getTiltDb (127, 256, -12.0f), -0.047f, 0.001f);
    EXPECT_NEAR (kx::spectrum::getTiltDb (128, 256, -12.0f), 0.047f, 0.001f);
    EXPECT_FLOAT_EQ (kx::spectrum::getTiltDb (100, 256, 0.0f), 0.0f);
}

TEST (SpectrumTilt, GainIsTheDecibelRatioWithAFloor)
{
    // The rows fit 10^(dB / 20): -6.0206 dB is one half and +20 dB is ten.
    EXPECT_FLOAT_EQ (kx::spectrum::getTiltGain (0.0f), 1.0f);
    EXPECT_NEAR (kx::spectrum::getTiltGain (-6.0206f), 0.5f, 1.0e-5f);
    EXPECT_NEAR (kx::spectrum::getTiltGain (20.0f), 10.0f, 1.0e-4f);
    // -120 dB gives exactly zero, not the 1.0e-6 the formula alone would.
    EXPECT_EQ (kx::spectrum::getTiltGain (-120.0f), 0.0f);
}

//==============================================================================
struct LevelCase
{
    const char* name;
    float magnitude;
    float levelDb;
};

class SpectrumMagnitudeLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P (SpectrumMagnitudeLevel, ConvertsToDecibelsWithAFloor)
{
    const auto& c = GetParam();
    EXPECT_NEAR (kx::spectrum::magnitudeToLevelDb (c.magnitude), c.levelDb, 0.01f);
}

// Positive finite magnitudes read 20 log10 (m): 0.5 gives -6.02 and 0.1 gives -20. 1e-9 would be
// -180 and clamps to the -120 floor. Zero, negative, NaN and even infinite magnitudes all read the
// floor as well.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumMagnitudeLevel, ::testing::Values (
    LevelCase { "FullScale",  1.0f, 0.0f },
    LevelCase { "Half",       0.5f, -6.02f },
    LevelCase { "Tenth",      0.1f, -20.0f },
    LevelCase { "BelowFloor", 1.0e-9f, -120.0f },
    LevelCase { "Zero",       0.0f, -120.0f },
    LevelCase { "Negative",   -1.0f, -120.0f },
    LevelCase { "NaN",        std::numeric_limits<float>::quiet_NaN(), -120.0f },
    LevelCase { "Infinite",   std::numeric_limits<float>::infinity(), -120.0f }),
    caseName<LevelCase>);

//==============================================================================
struct HoldCase
{
    const char* name;
    // Seconds since the peak, the hold length, the hold length treated as endless, and the time to
    // fall from full to nothing.
    float elapsed, hold, infinite, decay;
    float factor;
};

class SpectrumHoldFactor : public ::testing::TestWithParam<HoldCase> {};

TEST_P (SpectrumHoldFactor, HoldsThenFallsLinearly)
{
    const auto& c = GetParam();
    EXPECT_NEAR (kx::spectrum::getHoldFactor (c.elapsed, c.hold, c.infinite, c.decay), c.factor, 1.0e-6f);
}

// The rows fit a factor of 1 while elapsed <= hold, then 1 - (elapsed - hold) / decay, clamped at
// 0. With hold 0.2 and decay 2, elapsed 1.2 gives 1 - 1.0 / 2 = 0.5, and 2.2 reaches 0. A hold
// equal to the endless value never falls. A zero decay gives 0 even at the end of the hold, where
// a non-zero decay still gives 1.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumHoldFactor, ::testing::Values (
    HoldCase { "DuringHold",        0.1f, 0.2f, 10.0f, 2.0f, 1.0f },
    HoldCase { "EndOfHold",         0.2f, 0.2f, 10.0f, 2.0f, 1.0f },
    HoldCase { "HalfwayDown",       1.2f, 0.2f, 10.0f, 2.0f, 0.5f },
    HoldCase { "AtTheBottom",       2.2f, 0.2f, 10.0f, 2.0f, 0.0f },
    HoldCase { "LongAfter",         100.0f, 0.2f, 10.0f, 2.0f, 0.0f },
    HoldCase { "InfiniteHold",      1.0e6f, 10.0f, 10.0f, 2.0f, 1.0f },
    HoldCase { "NoDecayTime",       0.5f, 0.2f, 10.0f, 0.0f, 0.0f },
    HoldCase { "NoDecayAtHoldEnd",  0.2f, 0.2f, 10.0f, 0.0f, 0.0f }),
    caseName<HoldCase>);

TEST (SpectrumHoldFactor, AClockSteppingBackDropsHeldPeaksAtOnce)
{
    // The arguments fit the current time then the earlier one, in milliseconds: 3500 after 1000 is
    // 2.5 s. If the earlier stamp is later, the result is over 1e9 seconds instead of negative.
    // The hold factor then reaches zero at once.
    const auto elapsed = kx::spectrum::getElapsedSeconds (1000, 2000);
    EXPECT_GT (elapsed, 1.0e9f);
    EXPECT_EQ (kx::spectrum::getHoldFactor (elapsed, 0.2f, 10.0f, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ (kx::spectrum::getElapsedSeconds (3500, 1000), 2.5f);
}

//==============================================================================
struct RangeLabelCase
{
    const char* name;
    float minDb, maxDb;
    std::vector<const char*> texts;
};

class SpectrumLevelLabels : public ::testing::TestWithParam<RangeLabelCase> {};

TEST_P (SpectrumLevelLabels, ReadTheLevelAtEachEighth)
{
    const auto& c = GetParam();

    for (int j = 1; j <= 7; ++j)
    {
        const auto l = (float) j * 0.125f;
        // Label j sits j eighths down from the top, so its level is maxDb minus j/8 of the range.
        // For -60 to 0, j = 3 gives -22.5.
        const auto level = (1.0f - l) * (c.maxDb - c.minDb) + c.minDb;
        EXPECT_EQ (kx::spectrum::getLevelLabelText (level), juce::String (c.texts[(size_t) j - 1])) << "label " << j;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumLevelLabels, ::testing::Values (
    RangeLabelCase { "Minus96To0", -96.0f, 0.0f,
                     { "-12dB", "-24dB", "-36dB", "-48dB", "-60dB", "-72dB", "-84dB" } },
    RangeLabelCase { "Minus60To0", -60.0f, 0.0f,
                     { "-7.5dB", "-15dB", "-22dB", "-30dB", "-37.5dB", "-45dB", "-52dB" } }),
    caseName<RangeLabelCase>);

struct TextCase
{
    const char* name;
    float value;
    const char* text;
};

class SpectrumLevelLabelText : public ::testing::TestWithParam<TextCase> {};

TEST_P (SpectrumLevelLabelText, UsesOneDecimalOnlyWhenTruncatingAndRoundingDisagree)
{
    EXPECT_EQ (kx::spectrum::getLevelLabelText (GetParam().value), juce::String (GetParam().text));
}

// The expected texts fit rounding half to even. -22.5 rounds to -22, the same as truncation, so it
// shows no decimal. -37.5 rounds to -38 while truncation gives -37, so it shows -37.5. Likewise
// -12.3 agrees at -12, and -12.7 differs.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumLevelLabelText, ::testing::Values (
    TextCase { "Minus12Point3", -12.3f, "-12dB" },
    TextCase { "Minus12Point7", -12.7f, "-12.7dB" },
    TextCase { "Minus22Point5", -22.5f, "-22dB" },
    TextCase { "Minus37Point5", -37.5f, "-37.5dB" },
    TextCase { "Zero",          0.0f, "0dB" },
    TextCase { "Positive6",     6.0f, "6dB" }),
    caseName<TextCase>);

class SpectrumFrequencyLabelText : public ::testing::TestWithParam<TextCase> {};

TEST_P (SpectrumFrequencyLabelText, ReadsHertzOrKilohertzWithoutASpace)
{
    EXPECT_EQ (kx::spectrum::getFrequencyLabelText (GetParam().value), juce::String (GetParam().text));
}

// Below 1 kHz labels read whole hertz. From 1 kHz they read kilohertz, with a decimal only when
// the value is not whole: 1500 reads 1.5kHz and 10000 reads 10kHz.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumFrequencyLabelText, ::testing::Values (
    TextCase { "Fifty",       50.0f, "50Hz" },
    TextCase { "FiveHundred", 500.0f, "500Hz" },
    TextCase { "OneThousand", 1000.0f, "1kHz" },
    TextCase { "Fifteen100",  1500.0f, "1.5kHz" },
    TextCase { "Eleven100",   1100.0f, "1.1kHz" },
    TextCase { "TenThousand", 10000.0f, "10kHz" },
    TextCase { "Eight",       8.0f, "8Hz" }),
    caseName<TextCase>);

//==============================================================================
struct ModeCase
{
    const char* name;
    // An int cast to kx::ChannelMode, so values outside the named modes, such as 7 and -2, can be
    // tried.
    int mode;
    std::vector<float> channels;    // one sample per channel
    float expected;
};

class ChannelModeValue : public ::testing::TestWithParam<ModeCase> {};

TEST_P (ChannelModeValue, TakesTheModesValueWithMissingChannelsSilent)
{
    const auto& c = GetParam();
    // Each pointer aims at one float and the call reads sample 0, so every channel holds exactly
    // one sample.
    std::vector<const float*> pointers;

    for (auto& sample : c.channels)
        pointers.push_back (&sample);

    EXPECT_FLOAT_EQ (kx::getChannelModeValue (static_cast<kx::ChannelMode> (c.mode), pointers.data(),
                                              (int) pointers.size(), 0),
                     c.expected);
}

// The rows fit -1 as the average of all channels, 0 and 1 as left and right, 2 as (L + R) / 2 and
// 3 as (L - R) / 2. A missing channel counts as 0, so mono mid and side are both 0.25 and mono
// right is 0. No channels averages to 0, and unknown modes give 0.
INSTANTIATE_TEST_SUITE_P (Table, ChannelModeValue, ::testing::Values (
    ModeCase { "AverageStereo",   -1, { 0.5f, 0.25f }, 0.375f },
    ModeCase { "AverageThree",    -1, { 0.3f, 0.6f, 0.9f }, (0.3f + 0.6f + 0.9f) / 3.0f },
    ModeCase { "AverageNone",     -1, {}, 0.0f },
    ModeCase { "LeftStereo",       0, { 0.5f, 0.25f }, 0.5f },
    ModeCase { "RightStereo",      1, { 0.5f, 0.25f }, 0.25f },
    ModeCase { "MidStereo",        2, { 0.5f, 0.25f }, 0.375f },
    ModeCase { "SideStereo",       3, { 0.5f, 0.25f }, 0.125f },
    ModeCase { "UnknownSeven",     7, { 0.5f, 0.25f }, 0.0f },
    ModeCase { "UnknownMinusTwo", -2, { 0.5f, 0.25f }, 0.0f },
    ModeCase { "AverageMono",     -1, { 0.5f }, 0.5f },
    ModeCase { "LeftMono",         0, { 0.5f }, 0.5f },
    ModeCase { "RightMono",        1, { 0.5f }, 0.0f },
    ModeCase { "MidMono",          2, { 0.5f }, 0.25f },
    ModeCase { "SideMono",         3, { 0.5f }, 0.25f },
    ModeCase { "LeftNone",         0, {}, 0.0f },
    ModeCase { "SideNone",         3, {}, 0.0f }),
    caseName<ModeCase>);

//==============================================================================
class ChannelModeValues : public ::testing::TestWithParam<kx::test::ModeChannelsCase> {};

TEST_P (ChannelModeValues, EqualTheSingleSampleFormulaBitForBit)
{
    const auto& c = GetParam();
    // A non-zero start checks that the block call reads sample startSample + i exactly as the
    // per-sample reference does.
    constexpr int startSample = 3;

    for (auto numSamples : { 1, 17, 511, 4096 })
    {
        SCOPED_TRACE (numSamples);
        const auto block = kxtest::makeAwkwardBlock (c.numChannels, startSample + numSamples, numSamples);
        const auto* const* channels = block.getArrayOfReadPointers();

        std::vector<float> expected ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            expected[(size_t) i] = kx::getChannelModeValue (c.mode, channels, c.numChannels, startSample + i);

        // Prefilled with 1.0f so any element the block call leaves unwritten differs from the
        // expected value.
        std::vector<float> values ((size_t) numSamples, 1.0f);
        kx::getChannelModeValues (c.mode, channels, c.numChannels, startSample, values.data(), numSamples);

        // Comparing bit patterns makes even a sign-of-zero or last-bit rounding difference fail.
        EXPECT_EQ (kxtest::bitsOf (values), kxtest::bitsOf (expected));
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ChannelModeValues, ::testing::ValuesIn (kx::test::makeModeChannelsCases()),
                          caseName<kx::test::ModeChannelsCase>);

//==============================================================================
/*  The vector loops start where the destination reaches a 64-byte boundary, after up to
    15 values made one by one, and run unrolled. Every build the processor runs, with the
    destination and each channel at its own offset from such a boundary and lengths around
    the vector and unroll widths, must still give the single-sample formula's bits.
*/
class ChannelModeValuesAtOffsets : public ::testing::TestWithParam<kx::test::ModeChannelsCase> {};

TEST_P (ChannelModeValuesAtOffsets, EqualTheSingleSampleFormulaInEveryBuild)
{
    const auto& c = GetParam();
    // Sixteen four-byte floats make one 64-byte line.
    constexpr int floatsPerLine = 16;
    constexpr int maxSamples = 300;

    // Storage for a float array that can start at any offset from a 64-byte boundary.
    struct LineOffsetArray
    {
        // Room for up to 15 floats to reach a boundary, 15 more of offset, 300 samples and the one
        // float read past the end. That is 331 of the 332 floats.
        explicit LineOffsetArray (int offset) : storage ((size_t) (maxSamples + 2 * floatsPerLine))
        {
            // The address counted in floats, modulo 16, is how many floats the storage starts past
            // a 64-byte boundary.
            const auto misalignment = (int) ((reinterpret_cast<std::uintptr_t> (storage.data()) / sizeof (float))
                                             % floatsPerLine);
            // Skipping (16 - misalignment) % 16 floats reaches the next boundary, then offset
            // moves off it. Storage 5 floats past a boundary skips 11, and offset 3 puts data 3
            // floats past the following boundary.
            data = storage.data() + (floatsPerLine - misalignment) % floatsPerLine + offset;
        }

        std::vector<float> storage;
        float* data = nullptr;
    };

    const auto source = kxtest::makeAwkwardBlock (c.numChannels, maxSamples, 11);
    // Each entry takes the same arguments as getChannelModeValues, so every build is checked the
    // same way.
    const auto conversions = kx::getChannelModeConversions();
    ASSERT_FALSE (conversions.empty());

    for (size_t build = 0; build < conversions.size(); ++build)
    {
        for (int destOffset = 0; destOffset < floatsPerLine; ++destOffset)
        {
            // The channels' offsets differ from the destination's and from each other's.
            std::vector<LineOffsetArray> channelStorage;
            std::vector<const float*> channels;

            for (int ch = 0; ch < c.numChannels; ++ch)
            {
                // The offset is (destOffset * 5 + ch * 7 + 3) % 16. For destination offset 0,
                // channels 0, 1 and 2 start 3, 10 and 1 floats past a boundary.
                auto& array = channelStorage.emplace_back ((destOffset * 5 + ch * 7 + 3) % floatsPerLine);
                std::copy_n (source.getReadPointer (ch), maxSamples, array.data);
            }

            // Pointers are gathered only after channelStorage stops growing, because emplace_back
            // may move its elements.
            for (auto& array : channelStorage)
                channels.push_back (array.data);

            // Zero, short runs under 16, and lengths just below, at and above multiples of 16 and
            // 64 reach each point where the head, vector and unrolled parts hand over.
            for (auto numSamples : { 0, 1, 7, 15, 16, 17, 31, 63, 64, 65, 127, 128, 129, 255, 257, 300 })
            {
                SCOPED_TRACE (::testing::Message() << "build " << build << ", destination offset " << destOffset
                                                   << ", " << numSamples << " samples");

                std::vector<float> expected ((size_t) numSamples);

                // The reference reads the same offset channel copies the conversion sees, starting
                // at sample 0.
                for (int i = 0; i < numSamples; ++i)
                    expected[(size_t) i] = kx::getChannelModeValue (c.mode, channels.data(), c.numChannels, i);

                LineOffsetArray dest (destOffset);
                // All the storage, including floats around data, holds 1.0f, so a write past the
                // end trips the sentinel check.
                std::fill_n (dest.storage.begin(), dest.storage.size(), 1.0f);
                conversions[build] (c.mode, channels.data(), c.numChannels, 0, dest.data, numSamples);

                EXPECT_EQ (kxtest::bitsOf (dest.data, numSamples), kxtest::bitsOf (expected));

                // Nothing past the end is written.
                EXPECT_EQ (dest.data[numSamples], 1.0f);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ChannelModeValuesAtOffsets, ::testing::ValuesIn (kx::test::makeModeChannelsCases()),
                          caseName<kx::test::ModeChannelsCase>);

//==============================================================================
class SampleRingBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<float> storage (4, 0.0f);
        // swapStorage makes the four zeros the ring's samples and sets writeIndex to 0, so every
        // test starts the same way.
        ring.swapStorage (storage);
    }

    void write (std::vector<float> values)
    {
        ring.write (values.data(), (int) values.size());
    }

    std::vector<float> newest() const
    {
        // copyNewest writes one value per slot, oldest first, ending with the last sample written.
        std::vector<float> copy ((size_t) ring.getSize());
        ring.copyNewest (copy.data());
        return copy;
    }

    kx::SampleRingBuffer ring;
};

TEST_F (SampleRingBufferTest, WrapsAfterExactlyNSamples)
{
    ASSERT_EQ (ring.getSize(), 4);

    write ({ 1.0f, 2.0f, 3.0f });
    EXPECT_EQ (ring.writeIndex, 3);
    // Three of four slots hold samples, so the oldest value read back is the initial zero.
    EXPECT_EQ (newest(), (std::vector<float> { 0.0f, 1.0f, 2.0f, 3.0f }));

    write ({ 4.0f });
    // Filling index 3 wraps the index straight to 0.
    EXPECT_EQ (ring.writeIndex, 0);
    EXPECT_EQ (newest(), (std::vector<float> { 1.0f, 2.0f, 3.0f, 4.0f }));
}

TEST_F (SampleRingBufferTest, KeepsTheNewestSamplesOldestFirstAfterWrapping)
{
    write ({ 1.0f, 2.0f, 3.0f });
    write ({ 4.0f, 5.0f, 6.0f, 7.0f });     // wraps inside the block

    EXPECT_EQ (ring.writeIndex, 3);
    EXPECT_EQ (newest(), (std::vector<float> { 4.0f, 5.0f, 6.0f, 7.0f }));
    // Writing 4 to 7 from index 3 puts 4 in slot 3, then wraps and puts 5, 6 and 7 in slots 0 to
    // 2.
    EXPECT_EQ (ring.samples, (std::vector<float> { 5.0f, 6.0f, 7.0f, 4.0f }));
}

TEST_F (SampleRingBufferTest, ABlockLongerThanTheRingLeavesItsNewestWhereSingleWritesWould)
{
    write ({ 1.0f });
    write ({ 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f });

    // Eleven samples written one by one end at index 3.
    EXPECT_EQ (ring.writeIndex, 3);
    // Of 2 to 11 only the last four remain; the earlier ones are overwritten as if written singly.
    EXPECT_EQ (newest(), (std::vector<float> { 8.0f, 9.0f, 10.0f, 11.0f }));
    EXPECT_EQ (ring.samples, (std::vector<float> { 9.0f, 10.0f, 11.0f, 8.0f }));
}

TEST_F (SampleRingBufferTest, NewStorageRestartsEmptyAndHandsBackTheOld)
{
    write ({ 1.0f });

    std::vector<float> storage (2, 0.0f);
    ring.swapStorage (storage);

    EXPECT_EQ (ring.getSize(), 2);
    EXPECT_EQ (ring.writeIndex, 0);
    // The caller's vector now holds the old four-slot storage.
    EXPECT_EQ (storage.size(), 4u);
    // The two new slots are the caller's zeros; nothing written before carries over.
    EXPECT_EQ (newest(), (std::vector<float> { 0.0f, 0.0f }));
}

TEST (SampleRingBuffer, AnEmptyRingIgnoresSamples)
{
    // A default ring has no slots, and writing to it must change neither size nor index.
    kx::SampleRingBuffer ring;
    const float sample = 1.0f;
    ring.write (&sample, 1);
    EXPECT_EQ (ring.getSize(), 0);
    EXPECT_EQ (ring.writeIndex, 0);
}

} // namespace
