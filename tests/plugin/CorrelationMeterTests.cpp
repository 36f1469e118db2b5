#include <gtest/gtest.h>

#include <CorrelationMeter.h>
#include <kx/Colours.h>
#include <support/CaseName.h>

#include <cmath>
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
    ManualCorrelationMeter() : CorrelationMeter (ManualTicks{}) {}

    using CorrelationMeter::timerCallback;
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

/*  Without DC the raw value is the correlation coefficient: 1, -1, 0 and 0.6 for
    a and 0.6 a + 0.8 b. With 0.5 added to both unit-variance channels each sample loses
    its channel's RMS, sqrt (1.25), instead of its mean: the quotient becomes
    (0.6 + d^2) / (1 + d^2) with d = sqrt (1.25) - 0.5, so the value is 2 x 0.7106 - 1 = 0.421.
*/
INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterSignals, ::testing::Values (
    SignalCase { "Identical",  [] { return Signal ([] (int, int i) { return sine (i); }); },                        1.0f,  1.0e-3f },
    SignalCase { "Inverted",   [] { return Signal ([] (int ch, int i) { return ch == 0 ? sine (i) : -sine (i); }); }, -1.0f, 1.0e-3f },
    SignalCase { "InvertedWithDC", [] { return Signal ([] (int ch, int i) { return ch == 0 ? sine (i) + 0.3f : -sine (i) - 0.3f; }); }, -1.0f, 1.0e-3f },
    SignalCase { "Unrelated",  [] { return noisePair (0.0f, 0.0f); },                                               0.0f,  0.05f },
    SignalCase { "PartlyRelated", [] { return noisePair (0.6f, 0.0f); },                                            0.6f,  0.03f },
    SignalCase { "PartlyRelatedWithDC", [] { return noisePair (0.6f, 0.5f); },                                      0.421f, 0.03f },
    // One channel silent: no quotient, so the raw value is 0 and the bar stays finite.
    SignalCase { "HardPanned", [] { return Signal ([] (int ch, int i) { return ch == 0 ? sine (i) : 0.0f; }); },     0.0f,  1.0e-3f }),
    kxtest::caseName<SignalCase>);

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

TEST (CorrelationMeter, OneChannelChangesNothing)
{
    ManualCorrelationMeter meter;
    run (meter, [] (int, int i) { return sine (i); }, 5);
    const auto before = meter.getCorrelation();

    run (meter, [] (int, int i) { return -sine (i); }, 5, 1);
    EXPECT_EQ (meter.getCorrelation(), before);
}

TEST (CorrelationMeter, BlocksLargerThanPreparedAreMeasuredOnTheirNewestSamples)
{
    ManualCorrelationMeter meter;
    meter.prepare (2, 256);

    // The first half of each block is inverted, the newest 256 samples identical.
    run (meter, [] (int ch, int i) { return (i % 512) < 256 && ch == 1 ? -sine (i) : sine (i); }, 60, 2, 512);
    EXPECT_GT (meter.getCorrelation(), 0.99f);
}

TEST (CorrelationMeter, RawValueIsZeroWithoutAQuotient)
{
    const float left[] { 0.5f, 0.5f, 0.5f };
    const float right[] { 0.2f, -0.2f, 0.1f };
    EXPECT_EQ (CorrelationMeter::computeRawCorrelation (left, right, 3, 0.5f, 0.1732f), 0.0f);
    EXPECT_EQ (CorrelationMeter::computeRawCorrelation (left, right, 0, 0.0f, 0.0f), 0.0f);
}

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
    meter.prepare (2, 4096);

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
