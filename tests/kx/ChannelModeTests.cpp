/*
 * Checks the channel-mode reduction that turns one sample per channel into a single value. A table
 * fixes getChannelModeValue's result for each mode, for one, two, three or no channels, and for
 * unknown modes. The block form getChannelModeValues and every entry of getChannelModeConversions
 * must then match that single-sample result bit for bit. The per-sample function is therefore the
 * reference for all faster paths, and the cases for the block tests come from
 * makeModeChannelsCases.
 */
#include <gtest/gtest.h>
#include <kx/audio/ChannelMode.h>
#include <support/AwkwardSamples.h>
#include <support/CaseName.h>

#include "SpectrumAnalyserTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

using kxtest::caseName;

//==============================================================================
struct ModeCase
{
    const char* name;
    int mode;
    std::vector<float> channels;    // one sample per channel
    float expected;
};

class ChannelModeValue : public ::testing::TestWithParam<ModeCase> {};

TEST_P (ChannelModeValue, TakesTheModesValueWithMissingChannelsSilent)
{
    const auto& c = GetParam();
    // Each sample gets its own pointer, so every channel array is one float long and sample index
    // 0 is the only valid read.
    std::vector<const float*> pointers;

    for (auto& sample : c.channels)
        pointers.push_back (&sample);

    EXPECT_FLOAT_EQ (kx::getChannelModeValue (static_cast<kx::ChannelMode> (c.mode), pointers.data(),
                                              (int) pointers.size(), 0),
                     c.expected);
}

// Mid is (L + R) / 2 and side is (L - R) / 2, so 0.5 and 0.25 give 0.375 and 0.125. A mono input
// reads as if the right channel were 0, which makes right 0 and mid and side both 0.25. The
// average of no channels is 0, and modes 7 and -2 also give 0.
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
    // Starting at sample 3 checks that the block form offsets into each channel rather than
    // reading from index 0.
    constexpr int startSample = 3;

    for (auto numSamples : { 1, 17, 511, 4096 })
    {
        SCOPED_TRACE (numSamples);
        // The block holds startSample + numSamples samples so the last index read, startSample +
        // numSamples - 1, is in range.
        const auto block = kxtest::makeAwkwardBlock (c.numChannels, startSample + numSamples, numSamples);
        const auto* const* channels = block.getArrayOfReadPointers();

        std::vector<float> expected ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            expected[(size_t) i] = kx::getChannelModeValue (c.mode, channels, c.numChannels, startSample + i);

        // Prefilling with 1.0 makes any value the block call fails to write show up as a mismatch.
        std::vector<float> values ((size_t) numSamples, 1.0f);
        kx::getChannelModeValues (c.mode, channels, c.numChannels, startSample, values.data(), numSamples);

        // Comparing bit patterns rather than float values also tells apart results such as +0 and
        // -0, which compare equal as floats.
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
    // Sixteen four-byte floats fill one 64-byte line.
    constexpr int floatsPerLine = 16;
    constexpr int maxSamples = 300;

    // Storage for a float array that can start at any offset from a 64-byte boundary.
    struct LineOffsetArray
    {
        // Two lines of slack cover up to 15 floats to reach a boundary plus up to 15 of offset,
        // and still leave room for maxSamples values and one sentinel: 15 + 15 + 300 + 1 = 331 of
        // 332.
        explicit LineOffsetArray (int offset) : storage ((size_t) (maxSamples + 2 * floatsPerLine))
        {
            // If storage starts 3 floats past a boundary, misalignment is 3 and (16 - 3) % 16 = 13
            // floats forward reaches the next boundary, with offset added on top. When storage is
            // already aligned, the % 16 turns 16 into 0.
            const auto misalignment = (int) ((reinterpret_cast<std::uintptr_t> (storage.data()) / sizeof (float))
                                             % floatsPerLine);
            data = storage.data() + (floatsPerLine - misalignment) % floatsPerLine + offset;
        }

        std::vector<float> storage;
        float* data = nullptr;
    };

    const auto source = kxtest::makeAwkwardBlock (c.numChannels, maxSamples, 11);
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
                // For destination offset 0, channels 0, 1 and 2 start at offsets 3, 10 and 1.
                // Stepping by 7 modulo 16 gives distinct offsets for up to 16 channels.
                auto& array = channelStorage.emplace_back ((destOffset * 5 + ch * 7 + 3) % floatsPerLine);
                std::copy_n (source.getReadPointer (ch), maxSamples, array.data);
            }

            for (auto& array : channelStorage)
                channels.push_back (array.data);

            // Zero checks that an empty call writes nothing, and 15 stays within the values made
            // one by one. The rest straddle 16 and its multiples so head, unrolled body and tail
            // all get exercised.
            for (auto numSamples : { 0, 1, 7, 15, 16, 17, 31, 63, 64, 65, 127, 128, 129, 255, 257, 300 })
            {
                SCOPED_TRACE (::testing::Message() << "build " << build << ", destination offset " << destOffset
                                                   << ", " << numSamples << " samples");

                std::vector<float> expected ((size_t) numSamples);

                for (int i = 0; i < numSamples; ++i)
                    expected[(size_t) i] = kx::getChannelModeValue (c.mode, channels.data(), c.numChannels, i);

                // A fresh destination for each length keeps an earlier run from leaving matching
                // values behind.
                LineOffsetArray dest (destOffset);
                // Every float in storage starts at 1.0, including the one just past numSamples
                // that serves as the sentinel.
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

} // namespace
