#include <gtest/gtest.h>

#include "editor/CorrelationMeter.h"
#include <kx/lookandfeel/Colours.h>
#include <support/CaseName.h>
#include <support/HostDelivery.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <functional>
#include <random>
#include <utility>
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

/** Noise a of the given deviation and noise a mixed with unrelated noise b, both of the
    same power, plus an offset; within full scale.
*/
Signal noisePair (float mix, float offset, float deviation = 0.1f)
{
    auto noise = std::make_shared<Noise>();
    return [noise, mix, offset, deviation] (int ch, int i)
    {
        const auto a = noise->get (0, i);
        const auto b = noise->get (1, i);
        return (ch == 0 ? a : mix * a + std::sqrt (1.0f - mix * mix) * b) * deviation + offset;
    };
}

/*  The raw value is the correlation coefficient, with or without DC: 1, -1, 0 and 0.6
    for a and 0.6 a + 0.8 b (a and b of equal power).
*/
INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterSignals, ::testing::Values (
    SignalCase { "Identical",  [] { return Signal ([] (int, int i) { return sine (i); }); },                        1.0f,  1.0e-3f },
    SignalCase { "Inverted",   [] { return Signal ([] (int ch, int i) { return ch == 0 ? sine (i) : -sine (i); }); }, -1.0f, 1.0e-3f },
    SignalCase { "InvertedWithDC", [] { return Signal ([] (int ch, int i) { return ch == 0 ? sine (i) + 0.3f : -sine (i) - 0.3f; }); }, -1.0f, 1.0e-3f },
    SignalCase { "Unrelated",  [] { return noisePair (0.0f, 0.0f); },                                               0.0f,  0.05f },
    SignalCase { "PartlyRelated", [] { return noisePair (0.6f, 0.0f); },                                            0.6f,  0.03f },
    SignalCase { "PartlyRelatedWithDC", [] { return noisePair (0.6f, 0.05f); },                                     0.6f,  0.02f },
    SignalCase { "PartlyRelatedWithLargeDC", [] { return noisePair (0.6f, 0.8f, 0.02f); },                          0.6f,  0.02f },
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
    bool leftOut;
};

class CorrelationMeterBadSample : public ::testing::TestWithParam<BadSampleCase> {};

// One sample of any kind on one channel of identical ones, a second in: a frame holding no
// number is left out, so the value never leaves +1; an infinite or huge sample counts (as
// the largest float, or as it is) and pulls the value toward 0 while the window holds it,
// then the value is back within a second. Nothing reads infinite or not a number.
TEST_P (CorrelationMeterBadSample, NeverSticks)
{
    ManualCorrelationMeter meter;
    const auto& c = GetParam();
    const Signal signal = [&c] (int ch, int i) { return i == 48000 && ch == 1 ? c.value : sine (i); };

    auto lowest = 1.0f, lowestAfterASecond = 1.0f;
    const auto badMs = meter.nowMs + 1000;

    playInBlocks (meter, 512, 48000 * 3, signal, [&]
    {
        ASSERT_TRUE (std::isfinite (meter.getCorrelation()));

        if (meter.nowMs >= badMs - 100)
            lowest = juce::jmin (lowest, meter.getCorrelation());

        if (meter.nowMs >= badMs + 1000)
            lowestAfterASecond = juce::jmin (lowestAfterASecond, meter.getCorrelation());
    });

    if (c.leftOut)
        EXPECT_GT (lowest, 0.99f);
    else
        EXPECT_LT (lowest, 0.9f);

    EXPECT_GT (lowestAfterASecond, 0.99f);
}

INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterBadSample, ::testing::Values (
    BadSampleCase { "NotANumber", std::numeric_limits<float>::quiet_NaN(), true },
    BadSampleCase { "Infinity", std::numeric_limits<float>::infinity(), false },
    BadSampleCase { "MinusInfinity", -std::numeric_limits<float>::infinity(), false },
    BadSampleCase { "HugeEnoughToOverflowSquares", 1.0e30f, false },
    BadSampleCase { "LargestFloat", 3.0e38f, false }),
    kxtest::caseName<BadSampleCase>);

//==============================================================================
using kxtest::HostDelivery;

/** A meter played to by a host of the given delivery, on the meter's clock. */
struct DeliveredMeter
{
    explicit DeliveredMeter (const HostDelivery& delivery)
        : player (delivery,
                  [this] (const juce::AudioBuffer<float>& block) { meter.pushBuffer (block); },
                  [this] (juce::uint64 now)
                  {
                      meter.nowMs = now;
                      meter.timerCallback();

                      if (afterTick)
                          afterTick (now);
                  })
    {
    }

    ManualCorrelationMeter meter;
    std::function<void (juce::uint64)> afterTick;
    kxtest::HostPlayer player;
};

float sineAt (int index, double frequency, double phaseDegrees)
{
    return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * index / 48000.0
                                    + juce::degreesToRadians (phaseDegrees));
}

class CorrelationMeterDelivery : public ::testing::TestWithParam<HostDelivery> {};

// Two equal channels keep +1 after the first second, however the host spaces its blocks.
TEST_P (CorrelationMeterDelivery, EqualChannelsKeepPlusOne)
{
    DeliveredMeter delivered (GetParam());
    auto ticksChecked = 0;
    auto last = 0.0f;

    delivered.afterTick = [&] (juce::uint64 now)
    {
        if (now < 2000)
            return;

        ASSERT_GE (delivered.meter.getCorrelation(), 0.99f) << "at " << now << " ms";
        ASSERT_GE (delivered.meter.getCorrelation(), last) << "at " << now << " ms";
        last = delivered.meter.getCorrelation();
        ++ticksChecked;
    };

    delivered.player.play (48000 * 5, [] (int, int i) { return sineAt (i, 1000.0, 0.0); });
    EXPECT_GT (ticksChecked, 180);
}

// When the host stops, the bar goes to 0 once nothing has come for twice its longest wait
// and the level has fallen through the gate, and comes back with the next blocks.
TEST_P (CorrelationMeterDelivery, AStoppedHostGoesToZeroAndBack)
{
    const auto& delivery = GetParam();
    DeliveredMeter delivered (delivery);
    const auto same = [] (int, int i) { return sineAt (i, 1000.0, 0.0); };

    delivered.player.play (48000 * 3, same);
    ASSERT_GT (delivered.meter.getCorrelation(), 0.99f);

    delivered.player.wait ((juce::uint64) (2.0 * delivery.getLongestGapMs()) + 1000);
    EXPECT_EQ (delivered.meter.getCorrelation(), 0.0f);

    delivered.player.play (48000 * 2, same);
    EXPECT_GT (delivered.meter.getCorrelation(), 0.99f);
}

INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterDelivery, ::testing::Values (
    HostDelivery { "Evenly64", 64 },
    HostDelivery { "Evenly512", 512 },
    HostDelivery { "Bursts16Of512In20ms", 512, 16, 20.0 },
    HostDelivery { "Bursts32Of512In40ms", 512, 32, 40.0 },
    HostDelivery { "Blocks8192", 8192 },
    HostDelivery { "Blocks65536", 65536 }),
    kxtest::caseName<HostDelivery>);

namespace
{

struct ToneCase
{
    const char* name;
    double frequency, phaseDegrees;
    float expected, tolerance;   // expected: cos (phase)
    HostDelivery delivery;
};

class CorrelationMeterTone : public ::testing::TestWithParam<ToneCase> {};

} // namespace

// Two tones apart by a phase read its cosine on every tick after the first second: the
// window holds whole cycles of low notes too.
TEST_P (CorrelationMeterTone, ReadsTheCosineOfThePhaseOnEveryTick)
{
    const auto& c = GetParam();
    DeliveredMeter delivered (c.delivery);
    auto ticksChecked = 0;

    delivered.afterTick = [&] (juce::uint64 now)
    {
        if (now < 2000)
            return;

        ASSERT_NEAR (delivered.meter.getCorrelation(), c.expected, c.tolerance) << "at " << now << " ms";
        ++ticksChecked;
    };

    delivered.player.play (48000 * 4, [&] (int ch, int i) { return sineAt (i, c.frequency, ch == 0 ? 0.0 : c.phaseDegrees); });
    EXPECT_GT (ticksChecked, 120);
}

const HostDelivery evenly512 { "Evenly512", 512 };
const HostDelivery evenly64 { "Evenly64", 64 };
const HostDelivery bursts { "Bursts16Of512In20ms", 512, 16, 20.0 };

INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterTone, ::testing::Values (
    ToneCase { "LowAt45Degrees",        20.0,   45.0,  0.7071f,  0.05f,  evenly512 },
    ToneCase { "LowAt45DegreesSmall",   20.0,   45.0,  0.7071f,  0.05f,  evenly64 },
    ToneCase { "LowAt45DegreesBursts",  20.0,   45.0,  0.7071f,  0.05f,  bursts },
    ToneCase { "LowInQuadrature",       30.0,   90.0,  0.0f,     0.05f,  evenly512 },
    ToneCase { "LowInQuadratureSmall",  30.0,   90.0,  0.0f,     0.05f,  evenly64 },
    ToneCase { "LowInQuadratureBursts", 30.0,   90.0,  0.0f,     0.05f,  bursts },
    ToneCase { "KiloHertzAt45Degrees",  1000.0, 45.0,  0.7071f,  0.005f, evenly512 },
    ToneCase { "KiloHertzInQuadrature", 1000.0, 90.0,  0.0f,     0.005f, evenly512 },
    ToneCase { "KiloHertzInverted",     1000.0, 180.0, -1.0f,    0.005f, evenly512 }),
    kxtest::caseName<ToneCase>);

namespace
{

struct HugeCase
{
    const char* name;
    float huge, infinite;
    bool bothChannels;
};

class CorrelationMeterHugeSample : public ::testing::TestWithParam<HugeCase> {};

} // namespace

// A sample of any size reads, tick for tick, as an infinite one of its sign, which counts as
// the largest float: it passes as quickly; no reading becomes infinite or not a number.
TEST_P (CorrelationMeterHugeSample, PassesLikeAnInfiniteOne)
{
    const auto& c = GetParam();

    const auto readings = [&] (float bad)
    {
        DeliveredMeter delivered (evenly512);
        std::vector<float> values;
        delivered.afterTick = [&] (juce::uint64) { values.push_back (delivered.meter.getCorrelation()); };
        delivered.player.play (48000 * 2, [&] (int ch, int i)
        {
            return i == 24000 && (ch == 1 || c.bothChannels) ? bad : sineAt (i, 1000.0, 0.0);
        });
        return values;
    };

    const auto infinite = readings (c.infinite);
    const auto huge = readings (c.huge);
    ASSERT_EQ (huge.size(), infinite.size());

    for (size_t i = 0; i < huge.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (huge[i])) << "tick " << i;
        ASSERT_EQ (huge[i], infinite[i]) << "tick " << i;
    }

    EXPECT_GT (huge.back(), 0.99f);
}

INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterHugeSample, ::testing::Values (
    HugeCase { "OneChannel",           1.0e30f,  std::numeric_limits<float>::infinity(),  false },
    HugeCase { "LargestOneChannel",    3.0e38f,  std::numeric_limits<float>::infinity(),  false },
    HugeCase { "NegativeOneChannel",  -3.0e38f, -std::numeric_limits<float>::infinity(),  false },
    HugeCase { "BothChannels",         3.0e38f,  std::numeric_limits<float>::infinity(),  true }),
    kxtest::caseName<HugeCase>);

namespace
{

struct OverCase
{
    const char* name;
    std::function<Signal()> makeSignal;   // peaks about full scale
    float expected, tolerance;
};

class CorrelationMeterOvers : public ::testing::TestWithParam<OverCase> {};

} // namespace

// A signal 12 dB over full scale reads, tick for tick, as the same signal 12 dB under it:
// its samples count as they are. (Scaled by 4 and by 1/4, powers of two, every sum is the
// same but for its scale, so the readings are equal to the bit.)
TEST_P (CorrelationMeterOvers, ReadAsTheSameSignalBelowFullScale)
{
    const auto& c = GetParam();
    const auto signal = c.makeSignal();

    const auto readings = [&] (float scale)
    {
        DeliveredMeter delivered (evenly512);
        std::vector<float> values;
        delivered.afterTick = [&] (juce::uint64) { values.push_back (delivered.meter.getCorrelation()); };
        delivered.player.play (48000 * 3, [&] (int ch, int i) { return scale * signal (ch, i); });
        return values;
    };

    const auto over = readings (4.0f);
    const auto under = readings (0.25f);
    ASSERT_EQ (over.size(), under.size());

    for (size_t i = 0; i < over.size(); ++i)
        ASSERT_EQ (over[i], under[i]) << "tick " << i;

    EXPECT_NEAR (over.back(), c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Table, CorrelationMeterOvers, ::testing::Values (
    OverCase { "Identical",     [] { return Signal ([] (int, int i) { return sineAt (i, 1000.0, 0.0) * 2.0f; }); }, 1.0f,  1.0e-3f },
    OverCase { "Inverted",      [] { return Signal ([] (int ch, int i) { return sineAt (i, 1000.0, 0.0) * (ch == 0 ? 2.0f : -2.0f); }); },
               -1.0f, 1.0e-3f },
    OverCase { "LowAt45Degrees", [] { return Signal ([] (int ch, int i) { return sineAt (i, 20.0, ch == 0 ? 0.0 : 45.0) * 2.0f; }); },
               0.7071f, 0.05f },
    // The 0.6 case: a and 0.6 a + 0.8 b, a and b unrelated noises; at +12 dB, peaks of +6 dBFS
    // and more.
    OverCase { "PartlyRelatedNoise", [] { return noisePair (0.6f, 0.0f, 0.1f); }, 0.6f, 0.03f }),
    kxtest::caseName<OverCase>);

// Silence right after a sample of any size, a second in: the bar goes to 0, tick for tick
// as after an infinite sample, within a second (the gate's level counts at most +24 dBFS,
// and falls from there below -80 dB in 40 ticks).
TEST (CorrelationMeter, SilenceAfterAHugeSampleGoesToZeroInBoundedTime)
{
    const auto readings = [] (float bad)
    {
        DeliveredMeter delivered (evenly512);
        std::vector<std::pair<juce::uint64, float>> values;
        delivered.afterTick = [&] (juce::uint64 now) { values.emplace_back (now, delivered.meter.getCorrelation()); };
        delivered.player.play (48000 * 3, [&] (int, int i) { return i < 48000 ? sineAt (i, 1000.0, 0.0) : (i == 48000 ? bad : 0.0f); });
        return values;
    };

    const auto infinite = readings (std::numeric_limits<float>::infinity());

    for (auto bad : { std::numeric_limits<float>::infinity(), 1.0e30f, 3.0e38f, -3.0e38f })
    {
        const auto values = readings (bad);
        ASSERT_EQ (values.size(), infinite.size());

        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ (values[i].second, infinite[i].second) << bad << ", tick " << i;

        // The sample arrives with its block, about a second after the first.
        const auto zero = std::find_if (values.begin(), values.end(), [] (const auto& v) { return v.first > 2000 && v.second == 0.0f; });
        ASSERT_NE (zero, values.end()) << bad;
        EXPECT_LE (zero->first, (juce::uint64) 3000) << bad;
        EXPECT_TRUE (std::all_of (zero, values.end(), [] (const auto& v) { return v.second == 0.0f; })) << bad;
    }
}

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
    SumsCase { "Nothing",            {},                          {},                           0.0f },
    // Overs count as they are, in the vector lanes (eight) and after them: a channel twice
    // the other is exactly alike (limited at full scale it would not be) ...
    SumsCase { "OversAsTheyAre",     { 3.0f, -0.5f, 0.2f, 0.1f, 0.4f, -0.3f, 0.6f, 0.7f, -2.0f },
                                     { 6.0f, -1.0f, 0.4f, 0.2f, 0.8f, -0.6f, 1.2f, 1.4f, -4.0f },   1.0f },
    // ... huge ones too (the careful way, in double) ...
    SumsCase { "HugeAsTheyAre",      { 0x1p100f, -0.5f, 0.2f, 0.1f, 0.4f, -0.3f, 0.6f, 0.7f, -0x1p90f },
                                     { -0x1p101f, 1.0f, -0.4f, -0.2f, -0.8f, 0.6f, -1.2f, -1.4f, 0x1p91f }, -1.0f },
    // ... infinite ones as the largest float of their sign ...
    SumsCase { "InfiniteInverted",   { std::numeric_limits<float>::infinity(), -0.5f, 0.2f, 0.1f, 0.4f, -0.3f, 0.6f, 0.7f, 0.9f },
                                     { -std::numeric_limits<float>::infinity(), 0.5f, -0.2f, -0.1f, -0.4f, 0.3f, -0.6f, -0.7f, -0.9f }, -1.0f },
    // ... and a frame holding no number is left out.
    SumsCase { "NotANumberLeftOut",  { std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.2f, 0.3f },
                                     { 5.0f, -0.1f, -0.2f, -0.3f },                                 -1.0f }),
    kxtest::caseName<SumsCase>);

// The rule for infinite samples: each counts as the largest finite float of its sign, the
// sums of such a run are those of the same run with those floats, and every figure stays
// finite.
TEST (CorrelationMeterSums, AnInfiniteSampleCountsAsTheLargestFloat)
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    constexpr auto largest = std::numeric_limits<float>::max();

    // Runs of every length up to two lanes and more, the infinite samples anywhere.
    for (int length = 1; length <= 19; ++length)
    {
        for (int at = 0; at < length; ++at)
        {
            std::vector<float> left ((size_t) length), right ((size_t) length);

            for (int i = 0; i < length; ++i)
            {
                left[(size_t) i] = sine (i, 3000.0);
                right[(size_t) i] = sine (i, 5000.0);
            }

            auto withLargest = left, otherWithLargest = right;
            left[(size_t) at] = infinity;
            right[(size_t) ((at + 3) % length)] = -infinity;
            withLargest[(size_t) at] = largest;
            otherWithLargest[(size_t) ((at + 3) % length)] = -largest;

            CorrelationMeter::Sums infinite, finite;
            infinite.add (left.data(), right.data(), length);
            finite.add (withLargest.data(), otherWithLargest.data(), length);

            EXPECT_EQ (infinite.count, finite.count);
            EXPECT_EQ (infinite.meanX, finite.meanX) << length << ", " << at;
            EXPECT_EQ (infinite.meanY, finite.meanY) << length << ", " << at;
            EXPECT_EQ (infinite.xx, finite.xx) << length << ", " << at;
            EXPECT_EQ (infinite.yy, finite.yy) << length << ", " << at;
            EXPECT_EQ (infinite.xy, finite.xy) << length << ", " << at;

            for (auto v : { infinite.meanX, infinite.meanY, infinite.xx, infinite.yy, infinite.xy })
                EXPECT_TRUE (std::isfinite (v)) << length << ", " << at;

            EXPECT_TRUE (std::isfinite (infinite.getCorrelation()));
            EXPECT_TRUE (std::isfinite (infinite.getLevel()));
        }
    }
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
