#include <gtest/gtest.h>

#include "editor/CorrelationMeter.h"
#include <kx/lookandfeel/Colours.h>
#include <support/CaseName.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <functional>
#include <random>
#include <vector>

namespace
{

//==============================================================================
/** A meter that ticks only when the test says. */
class ManualCorrelationMeter  : public CorrelationMeter
{
public:
    ManualCorrelationMeter() : CorrelationMeter (ManualTicks{}, [this] { return nowMs; }) {}

    using CorrelationMeter::timerCallback;

    /** The time the next tick sees, in milliseconds. */
    juce::uint64 nowMs = 1000;
    using CorrelationMeter::getLastRepaintedArea;
};

using Signal = std::function<float (int channel, int index)>;

/** Pushes one block made of the signal and ticks once, `ticks` times over. */
void run (ManualCorrelationMeter& meter, const Signal& signal, int ticks, int numChannels = 2, int blockSize = 4096)
{
    static int start = 0;
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int tick = 0; tick < ticks; ++tick)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, signal (ch, start + i));

        start += blockSize;
        meter.pushBuffer (block);
        meter.timerCallback();
    }
}

float sine (int index, double frequency = 440.0, float amplitude = 0.5f)
{
    return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * index / 48000.0);
}

/** Two unrelated zero-mean unit-variance noises, the same every run. */
struct Noise
{
    float get (int which, int index)
    {
        while ((int) values[0].size() <= index)
            for (auto& v : values)
                v.push_back (distribution (engine));

        return values[which][(size_t) index];
    }

    std::mt19937 engine { 12345 };
    std::normal_distribution<float> distribution { 0.0f, 1.0f };
    std::vector<float> values[2];
};

//==============================================================================
TEST (CorrelationMeter, IdenticalChannelsApproachOneByATenthPerTick)
{
    ManualCorrelationMeter meter;
    const Signal same = [] (int, int i) { return sine (i); };

    // The shown value moves 10 % of the way to 1 per tick: 1 - 0.9^k.
    run (meter, same, 1);
    EXPECT_NEAR (meter.getCorrelation(), 0.1f, 1.0e-5f);
    run (meter, same, 1);
    EXPECT_NEAR (meter.getCorrelation(), 0.19f, 1.0e-5f);
    run (meter, same, 1);
    EXPECT_NEAR (meter.getCorrelation(), 0.271f, 1.0e-5f);
}

namespace
{

struct SignalCase
{
    const char* name;
    std::function<Signal()> makeSignal;
    float expected;
    float tolerance;
};

class CorrelationMeterSignals : public ::testing::TestWithParam<SignalCase> {};

} // namespace

TEST_P (CorrelationMeterSignals, SettleOn)
{
    ManualCorrelationMeter meter;
    run (meter, GetParam().makeSignal(), 90);

    EXPECT_TRUE (std::isfinite (meter.getCorrelation()));
    EXPECT_NEAR (meter.getCorrelation(), GetParam().expected, GetParam().tolerance);
}

Signal noisePair (float mix, float offset)
{
    auto noise = std::make_shared<Noise>();
    return [noise, mix, offset] (int ch, int i)
    {
        const auto a = noise->get (0, i);
        const auto b = noise->get (1, i);
        return (ch == 0 ? a : mix * a + std::sqrt (1.0f - mix * mix) * b) + offset;
    };
}

/*  The raw value is the correlation coefficient, with or without DC: 1, -1, 0 and 0.6
    for a and 0.6 a + 0.8 b (unit-variance a and b).
*/
INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterSignals, ::testing::Values (
    SignalCase { "Identical",  [] { return Signal ([] (int, int i) { return sine (i); }); },                        1.0f,  1.0e-3f },
    SignalCase { "Inverted",   [] { return Signal ([] (int ch, int i) { return ch == 0 ? sine (i) : -sine (i); }); }, -1.0f, 1.0e-3f },
    SignalCase { "InvertedWithDC", [] { return Signal ([] (int ch, int i) { return ch == 0 ? sine (i) + 0.3f : -sine (i) - 0.3f; }); }, -1.0f, 1.0e-3f },
    SignalCase { "Unrelated",  [] { return noisePair (0.0f, 0.0f); },                                               0.0f,  0.05f },
    SignalCase { "PartlyRelated", [] { return noisePair (0.6f, 0.0f); },                                            0.6f,  0.03f },
    SignalCase { "PartlyRelatedWithDC", [] { return noisePair (0.6f, 0.5f); },                                      0.6f,  0.02f },
    SignalCase { "PartlyRelatedWithLargeDC", [] { return noisePair (0.6f, 4.0f); },                                 0.6f,  0.02f },
    // One channel silent: no quotient, so the raw value is 0 and the bar stays finite.
    SignalCase { "HardPanned", [] { return Signal ([] (int ch, int i) { return ch == 0 ? sine (i) : 0.0f; }); },     0.0f,  1.0e-3f }),
    kxtest::caseName<SignalCase>);

/** Plays two channels at 48 kHz in blocks of blockSize, ticking the meter every 16 ms of
    audio on its clock; afterTick runs after each tick.
*/
void playInBlocks (ManualCorrelationMeter& meter, int blockSize, int numSamples, const Signal& signal,
                   const std::function<void()>& afterTick = {})
{
    juce::AudioBuffer<float> block (2, blockSize);
    const auto startMs = meter.nowMs;

    for (int position = 0; position < numSamples; position += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, signal (ch, position + i));

        meter.pushBuffer (block);

        while (startMs + (juce::uint64) (position + blockSize) * 1000 / 48000 >= meter.nowMs + 16)
        {
            meter.nowMs += 16;
            meter.timerCallback();

            if (afterTick != nullptr)
                afterTick();
        }
    }
}

/** Two unrelated noises, each low-passed by its own one-pole filter. */
Signal lowPassedNoises()
{
    auto noise = std::make_shared<Noise>();
    auto state = std::make_shared<std::array<float, 2>>();

    return [noise, state] (int ch, int i)
    {
        auto& y = (*state)[(size_t) ch];
        y += 0.05f * (noise->get (ch, i) - y);
        return y;
    };
}

TEST (CorrelationMeter, UnrelatedLowPassedNoisesAverageZeroAtSmallBlocks)
{
    ManualCorrelationMeter meter;
    double sum = 0.0;
    int ticks = 0;

    playInBlocks (meter, 64, 48000 * 10, lowPassedNoises(), [&]
    {
        sum += meter.getCorrelation();
        ++ticks;
    });

    EXPECT_NEAR (sum / ticks, 0.0, 0.05);
}

TEST (CorrelationMeter, FallsToZeroWhenTheBlocksStopAndRisesWithTheNext)
{
    ManualCorrelationMeter meter;
    const Signal same = [] (int, int i) { return sine (i); };
    playInBlocks (meter, 512, 48000, same);
    ASSERT_GT (meter.getCorrelation(), 0.99f);

    // Within 100 ms the last figures stand.
    for (int tick = 0; tick < 5; ++tick)
    {
        meter.nowMs += 16;
        meter.timerCallback();
    }

    EXPECT_GT (meter.getCorrelation(), 0.99f);

    // Then the level falls as for silence and the gate closes.
    for (int tick = 0; tick < 300; ++tick)
    {
        meter.nowMs += 16;
        meter.timerCallback();
    }

    EXPECT_EQ (meter.getCorrelation(), 0.0f);

    playInBlocks (meter, 512, 48000, same);
    EXPECT_GT (meter.getCorrelation(), 0.99f);
}

struct BadSampleCase
{
    const char* name;
    float value;
};

class CorrelationMeterBadSample : public ::testing::TestWithParam<BadSampleCase> {};

TEST_P (CorrelationMeterBadSample, IsLeftOutAndNeverSticks)
{
    ManualCorrelationMeter meter;
    const auto bad = GetParam().value;
    const Signal signal = [bad] (int ch, int i) { return i == 24000 && ch == 1 ? bad : sine (i); };

    playInBlocks (meter, 512, 48000, signal, [&] { ASSERT_TRUE (std::isfinite (meter.getCorrelation())); });
    EXPECT_GT (meter.getCorrelation(), 0.99f);
}

INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterBadSample, ::testing::Values (
    BadSampleCase { "NotANumber", std::numeric_limits<float>::quiet_NaN() },
    BadSampleCase { "Infinity", std::numeric_limits<float>::infinity() },
    BadSampleCase { "HugeEnoughToOverflowSquares", 1.0e30f }),
    kxtest::caseName<BadSampleCase>);

TEST (CorrelationMeter, SilenceAfterASignalGoesToExactlyZero)
{
    ManualCorrelationMeter meter;
    run (meter, [] (int, int i) { return sine (i); }, 30);
    ASSERT_GT (meter.getCorrelation(), 0.9f);

    // The level envelope (release 250 ms at 60 steps a second) falls below -80 dB within
    // a few dozen ticks; until then the value keeps heading for 0 / 0's stand-in, 0.
    run (meter, [] (int, int) { return 0.0f; }, 120);
    EXPECT_EQ (meter.getCorrelation(), 0.0f);
}

TEST (CorrelationMeter, OneChannelBlocksAreNotMeasured)
{
    ManualCorrelationMeter meter;
    run (meter, [] (int, int i) { return sine (i); }, 5);
    const auto before = meter.getCorrelation();

    // An inverted mono block is no measurement: the value keeps heading for +1.
    run (meter, [] (int, int i) { return -sine (i); }, 5, 1);
    EXPECT_GT (meter.getCorrelation(), before);
}

TEST (CorrelationMeter, BlocksLargerThanPreparedAreMeasuredWhole)
{
    ManualCorrelationMeter meter;
    meter.prepare ({ 48000.0, 256, 2 });

    // The first half of each block is inverted, the second identical: together, nothing.
    run (meter, [] (int ch, int i) { return (i % 512) < 256 && ch == 1 ? -sine (i) : sine (i); }, 60, 2, 512);
    EXPECT_NEAR (meter.getCorrelation(), 0.0f, 0.02f);
}

struct SumsCase
{
    const char* name;
    std::vector<float> left, right;
    float expected;
};

class CorrelationMeterSums : public ::testing::TestWithParam<SumsCase> {};

TEST_P (CorrelationMeterSums, GiveTheCoefficient)
{
    const auto& c = GetParam();
    CorrelationMeter::Sums sums;
    sums.add (c.left.data(), c.right.data(), (int) c.left.size());
    EXPECT_EQ (sums.getCorrelation(), c.expected);
}

// Exact by hand: identical or inverted channels give exactly +-1 whatever their offset;
// a constant or silent channel, or nothing, has no quotient.
INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterSums, ::testing::Values (
    SumsCase { "Identical",          { 0.1f, -0.7f, 0.3f, 0.9f }, { 0.1f, -0.7f, 0.3f, 0.9f }, 1.0f },
    SumsCase { "InvertedWithOffset", { 0.6f, -0.2f, 0.8f, 0.5f }, { -0.6f, 0.2f, -0.8f, -0.5f }, -1.0f },
    SumsCase { "ConstantChannel",    { 0.5f, 0.5f, 0.5f },        { 0.2f, -0.2f, 0.1f },        0.0f },
    SumsCase { "SilentChannels",     { 0.0f, 0.0f },              { 0.0f, 0.0f },               0.0f },
    SumsCase { "Nothing",            {},                          {},                           0.0f }),
    kxtest::caseName<SumsCase>);

//==============================================================================
namespace
{

struct BarCase
{
    const char* name;
    float value;
    float x, width;   // expected, height always the meter's
};

class CorrelationMeterBar : public ::testing::TestWithParam<BarCase> {};

} // namespace

TEST_P (CorrelationMeterBar, InAMeterSixtyFiveWide)
{
    const auto& c = GetParam();
    const auto bar = CorrelationMeter::getBarBounds (c.value, 65, 15);

    EXPECT_NEAR (bar.getWidth(), c.width, 1.0e-4f);

    if (c.width > 0.0f)
    {
        EXPECT_NEAR (bar.getX(), c.x, 1.0e-4f);
        EXPECT_FLOAT_EQ (bar.getY(), 0.0f);
        EXPECT_FLOAT_EQ (bar.getHeight(), 15.0f);
    }
}

// Centre c = 32.5, position m = 64 (v + 1) / 2.
INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterBar, ::testing::Values (
    BarCase { "PlusOne",          1.0f,  32.5f, 31.5f },
    BarCase { "MinusOne",        -1.0f,  0.0f,  32.5f },
    BarCase { "Half",             0.5f,  32.5f, 15.5f },
    BarCase { "Zero",             0.0f,  0.0f,  0.0f },
    BarCase { "OnePixelBelowZero", -1.0f / 64.0f, 31.5f, 1.0f },
    BarCase { "JustBelowZero",   -1.0e-6f, 32.0f, 0.5f },
    BarCase { "BelowOnePixel",    0.5f / 64.0f, 0.0f, 0.0f }),
    kxtest::caseName<BarCase>);

TEST (CorrelationMeter, DrawsGreenRightAndRedLeftOfTheCentre)
{
    const auto draw = [] (const Signal& signal)
    {
        ManualCorrelationMeter meter;
        meter.setSize (65, 15);
        run (meter, signal, 90);

        juce::Image image (juce::Image::ARGB, 65, 15, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        meter.paintEntireComponent (g, true);
        return image;
    };

    const auto positive = draw ([] (int, int i) { return sine (i); });
    const auto tip = positive.getPixelAt (62, 7);
    EXPECT_GT (tip.getGreen(), 180);
    EXPECT_LT (tip.getRed(), 80);
    EXPECT_LT (positive.getPixelAt (20, 7).getGreen(), 30);

    const auto negative = draw ([] (int ch, int i) { return ch == 0 ? sine (i) : -sine (i); });
    const auto leftTip = negative.getPixelAt (1, 7);
    EXPECT_GT (leftTip.getRed(), 200);
    EXPECT_LT (leftTip.getGreen(), 120);
    EXPECT_LT (negative.getPixelAt (45, 7).getRed(), 30);
}

//==============================================================================
// The bar moves from unrelated channels toward +1, then swings across the centre to -1:
// every tick repaints every pixel it changed, and less than the whole meter.
TEST (CorrelationMeterRepaint, CoversEveryPixelATickChanges)
{
    ManualCorrelationMeter meter;
    meter.setSize (65, 15);
    meter.prepare ({ 48000.0, 4096, 2 });

    Noise noise;
    const std::vector<Signal> signals { [&] (int ch, int i) { return noise.get (ch, i); },
                                        [] (int, int i) { return sine (i); },
                                        [] (int ch, int i) { return ch == 0 ? sine (i) : -sine (i); } };

    auto before = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    int numChangingTicks = 0, numSmallerRepaints = 0;

    for (const auto& signal : signals)
    {
        for (int tick = 0; tick < 12; ++tick)
        {
            const auto value = meter.getCorrelation();
            run (meter, signal, 1);
            const auto after = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);

            if (meter.getCorrelation() == value)
                continue;

            ++numChangingTicks;
            const auto area = meter.getLastRepaintedArea();

            for (int y = 0; y < 15; ++y)
                for (int x = 0; x < 65; ++x)
                    if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    {
                        ASSERT_TRUE (area.contains (x, y)) << x << ", " << y << " after " << value;
                    }

            if (area.getWidth() < 65)
                ++numSmallerRepaints;

            before = after;
        }
    }

    EXPECT_GT (numChangingTicks, 20);
    EXPECT_GT (numSmallerRepaints, 0);
}

} // namespace
