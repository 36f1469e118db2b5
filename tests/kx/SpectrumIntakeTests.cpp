#include <gtest/gtest.h>
#include <kx/analysis/SpectrumIntake.h>
#include <support/AwkwardSamples.h>
#include <support/CaseName.h>

#include "SpectrumAnalyserTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{

using kx::SpectrumIntake;
using kxtest::caseName;

//==============================================================================
class SpectrumIntakeRing : public ::testing::TestWithParam<kx::test::ModeChannelsCase> {};

TEST_P (SpectrumIntakeRing, HoldsTheModesValueOfEverySampleBitForBit)
{
    const auto& c = GetParam();
    SpectrumIntake intake;
    intake.setFFTOrder (10);
    intake.setChannelMode (c.mode);

    const auto ringSize = 1 << intake.getFFTOrder();
    std::vector<float> everything ((size_t) ringSize, 0.0f);   // what a fresh ring holds first
    auto seed = 1;

    const auto push = [&] (int numSamples)
    {
        const auto block = kxtest::makeAwkwardBlock (c.numChannels, numSamples, seed++);
        intake.pushBuffer (block);

        for (int i = 0; i < numSamples; ++i)
            everything.push_back (kx::getChannelModeValue (c.mode, block.getArrayOfReadPointers(), c.numChannels, i));
    };

    // 2500 spans more than one chunk of the analyser's scratch.
    for (auto blockSize : { 1, 17, 511, 2500, 4096 })
    {
        for (auto position : { 0, 1, 1000, ringSize - 1 })
        {
            SCOPED_TRACE ("block of " + std::to_string (blockSize) + " from " + std::to_string (position));
            const auto written = (int) (everything.size() % (size_t) ringSize);
            push ((position - written + ringSize) % ringSize);
            push (blockSize);

            std::vector<float> ring ((size_t) ringSize, 1.0f);
            intake.copyNewestSamples (ring.data());
            EXPECT_EQ (kxtest::bitsOf (ring), kxtest::bitsOf (everything.data() + everything.size() - (size_t) ringSize, ringSize));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumIntakeRing, ::testing::ValuesIn (kx::test::makeModeChannelsCases()),
                          caseName<kx::test::ModeChannelsCase>);

//==============================================================================
/** A block of a sine of the given amplitude, `cycles` whole periods in numSamples. */
juce::AudioBuffer<float> makeSine (double cycles, float amplitude, int numSamples)
{
    juce::AudioBuffer<float> block (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        block.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * cycles * i / numSamples));

    return block;
}

struct OrderCase
{
    const char* name;
    int requested;
    int used;
};

class SpectrumIntakeOrder : public ::testing::TestWithParam<OrderCase> {};

// A sine of 85 whole periods in the frame, through a Hann window normalised to a mean of
// one, puts half its amplitude times the size into bin 85 and a quarter into each
// neighbour, and next to nothing two bins away or more.
TEST_P (SpectrumIntakeOrder, IsBoundedAndTransformsTheNewestFrame)
{
    const auto& c = GetParam();
    SpectrumIntake intake;
    intake.setFFTOrder (c.requested);
    EXPECT_EQ (intake.getFFTOrder(), c.used);

    const auto size = 1 << c.used;
    intake.pushBuffer (makeSine (85.0, 0.8f, size));
    intake.copyFrame();
    ASSERT_EQ (intake.transform(), size);

    const auto* magnitudes = intake.getMagnitudes();
    EXPECT_NEAR (magnitudes[85] / (float) size, 0.4f, 1.0e-3f);
    EXPECT_NEAR (magnitudes[84] / (float) size, 0.2f, 1.0e-3f);
    EXPECT_NEAR (magnitudes[86] / (float) size, 0.2f, 1.0e-3f);
    EXPECT_LT (magnitudes[83] / (float) size, 2.0e-3f);
    EXPECT_LT (magnitudes[size / 2] / (float) size, 2.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumIntakeOrder, ::testing::Values (
    OrderCase { "Negative",    -3, 10 },
    OrderCase { "Ten",         10, 10 },
    OrderCase { "Thirteen",    13, 13 },
    OrderCase { "Sixteen",     16, 16 },
    OrderCase { "Huge",      1000, 16 }),
    caseName<OrderCase>);

TEST (SpectrumIntakeOrder, AFrameKeepsTheSizeItWasCopiedAtWhenTheOrderChanges)
{
    // The copied frame is transformed by the FFT of the moment, padded or cut to its size,
    // and nothing is read past the copy.
    SpectrumIntake intake;
    intake.setFFTOrder (10);
    intake.pushBuffer (makeSine (85.0, 0.8f, 1024));
    intake.copyFrame();

    intake.setFFTOrder (16);
    EXPECT_EQ (intake.transform(), 1 << 16);
    EXPECT_TRUE (std::isfinite (intake.getMagnitudes()[100]));
}

} // namespace
