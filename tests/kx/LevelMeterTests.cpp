#include <gtest/gtest.h>

#include <kx/lookandfeel/Colours.h>
#include <kx/analysis/LevelMeter.h>
#include <kx/audio/LevelSums.h>
#include <support/CaseName.h>
#include <support/HostDelivery.h>
#include <support/MessageLoop.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using kx::ChannelMode;
using kx::LevelMeter;

//==============================================================================
/** The test's clock, built before the meter that reads it while it is constructed. */
struct TestClock
{
    juce::uint64 nowMs = 1000;
};

/** A meter without its timer: it ticks when the test says, on a clock the test sets. */
class ManualMeter  : private TestClock,
                     public LevelMeter
{
public:
    ManualMeter() : LevelMeter ([this] { return nowMs; }) {}

    /** One tick at the given time. */
    void tickAt (juce::uint64 timeMs)
    {
        nowMs = timeMs;
        timerCallback();
    }

    using LevelMeter::getLastRepaintedArea;
};

juce::AudioBuffer<float> constantBlock (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, numSamples);

    return block;
}

juce::AudioBuffer<float> silentBlock (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);
    block.clear();   // marked clear, as hosts hand silence
    return block;
}

//==============================================================================
struct MeasureCase
{
    const char* name;
    std::vector<std::vector<float>> channels;
    ChannelMode mode;
    float expectedPeak;
    float expectedRms;
};

class LevelMeterMeasure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P (LevelMeterMeasure, PeakAndRms)
{
    const auto& c = GetParam();
    std::vector<const float*> pointers;

    for (auto& channel : c.channels)
        pointers.push_back (channel.data());

    const auto numSamples = c.channels.empty() ? 1 : (int) c.channels[0].size();
    kx::LevelSums sums;
    sums.prepare (2);
    sums.add (pointers.data(), (int) pointers.size(), numSamples, c.mode);

    // A millionth, relative above 1.
    EXPECT_NEAR (sums.getPeak(), c.expectedPeak, 1.0e-6f * juce::jmax (1.0f, c.expectedPeak));
    EXPECT_NEAR (sums.getRms(), c.expectedRms, 1.0e-6f * juce::jmax (1.0f, c.expectedRms));
}

constexpr auto ceiling = kx::LevelSums::ceiling;
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinity = std::numeric_limits<float>::infinity();

// Expected values by hand: peaks are magnitudes of the mode's values, RMS as each mode defines it.
INSTANTIATE_TEST_SUITE_P (Table, LevelMeterMeasure, ::testing::Values (
    MeasureCase { "ConstantHalfAverage",     { { 0.5f, 0.5f }, { 0.5f, 0.5f } },    ChannelMode::average, 0.5f, 0.5f },
    MeasureCase { "AverageIsMeanOfChannelRms", { { 1.0f, -1.0f }, { 1.0f, 1.0f } }, ChannelMode::average, 1.0f, 1.0f },
    MeasureCase { "AllNegativeHasAPeak",     { { -0.3f, -0.2f } },                  ChannelMode::average, 0.3f, std::sqrt (0.065f) },
    MeasureCase { "Left",                    { { 0.6f, -0.6f }, { 0.2f, 0.2f } },   ChannelMode::left,    0.6f, 0.6f },
    MeasureCase { "Right",                   { { 0.6f, -0.6f }, { 0.2f, 0.2f } },   ChannelMode::right,   0.2f, 0.2f },
    MeasureCase { "Mid",                     { { 0.6f, 0.6f }, { 0.2f, 0.2f } },    ChannelMode::mid,     0.4f, 0.4f },
    MeasureCase { "Side",                    { { 0.6f, 0.6f }, { 0.2f, 0.2f } },    ChannelMode::side,    0.2f, 0.2f },
    MeasureCase { "MonoRightIsSilence",      { { 0.8f, 0.8f } },                    ChannelMode::right,   0.0f, 0.0f },
    MeasureCase { "MonoSideHalvesTheChannel", { { 0.8f, -0.8f } },                  ChannelMode::side,    0.4f, 0.4f },
    MeasureCase { "UnknownModeIsSilence",    { { 0.8f, 0.8f } },                    (ChannelMode) 9,      0.0f, 0.0f },
    MeasureCase { "NoChannels",              {},                                    ChannelMode::average, 0.0f, 0.0f },
    // Nine values: eight through the vector lanes, one after. Overs count as they are up to
    // the ceiling (16, +24 dBFS), in the lanes and after them ...
    MeasureCase { "OversReadTrue",           { { 2.0f, -3.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -15.5f },
                                               { 2.0f, -3.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -15.5f } },
                                             ChannelMode::average, 15.5f, std::sqrt ((4.0f + 9.0f + 1.5f + 240.25f) / 9.0f) },
    MeasureCase { "OversReadTrueInTheLanes", { { 15.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f } },
                                             ChannelMode::left, 15.5f, std::sqrt ((240.25f + 1.75f) / 9.0f) },
    MeasureCase { "MeanOfTwoOvers",          { { 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 6.0f },
                                               { 4.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 9.0f } },
                                             ChannelMode::average, 8.0f, (std::sqrt (180.0f / 10.0f) + std::sqrt (97.0f / 10.0f)) / 2.0f },
    MeasureCase { "MidOfOvers",              { { 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
                                               { 8.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
                                             ChannelMode::mid, 10.0f, 10.0f / 3.0f },
    // ... and anything beyond, of any size, infinite or not a number, counts as the ceiling.
    MeasureCase { "BeyondTheCeilingIsTheCeiling", { { 17.0f, -3.0e38f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0e30f },
                                                    { 17.0f, -3.0e38f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0e30f } },
                                                  ChannelMode::average, ceiling, std::sqrt ((3.0f * 256.0f + 1.5f) / 9.0f) },
    MeasureCase { "MeanOfTwoBeyondTheCeiling", { { 20.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
                                                 { 20.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
                                               ChannelMode::average, ceiling, ceiling / 3.0f },
    MeasureCase { "BeyondTheCeilingMid",     { { 3.0e38f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
                                               { 3.0e38f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
                                             ChannelMode::mid, ceiling, ceiling / 3.0f },
    MeasureCase { "InfiniteSide",            { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, infinity } },
                                             ChannelMode::side, ceiling, ceiling / 3.0f },
    MeasureCase { "NotANumberIsTheCeiling",  { { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, notANumber } },
                                             ChannelMode::left, ceiling, ceiling / 3.0f },
    MeasureCase { "NotANumberInTheLanes",    { { notANumber, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
                                               { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
                                             ChannelMode::average, ceiling, ceiling / 6.0f }),
    kxtest::caseName<MeasureCase>);

//==============================================================================
struct ProportionCase
{
    const char* name;
    float value;
    float rangeStart;
    float rangeEnd;
    float exponent;
    float expected;
};

class LevelMeterProportion : public ::testing::TestWithParam<ProportionCase> {};

TEST_P (LevelMeterProportion, OfTheMeterLength)
{
    const auto& c = GetParam();
    EXPECT_NEAR (LevelMeter::toProportion (c.value, { c.rangeStart, c.rangeEnd }, c.exponent), c.expected, 1.0e-4f);
}

// ((20 log10 v - start) / (end - start))^exponent, worked by hand.
INSTANTIATE_TEST_SUITE_P (Table, LevelMeterProportion, ::testing::Values (
    ProportionCase { "HalfOnDefaultScale",      0.5f,    -60.0f, 0.0f, 1.5f,  0.85333f },
    ProportionCase { "HalfOnPageScale",         0.5f,    -60.0f, 6.0f, 1.25f, 0.77778f },
    ProportionCase { "FullScaleOvershoots",     1.0f,    -60.0f, 6.0f, 1.25f, 1.1f },
    ProportionCase { "AboveFullScale",          2.0f,    -60.0f, 0.0f, 1.5f,  1.1f },
    ProportionCase { "BelowTheRange",           1.0e-5f, -60.0f, 0.0f, 1.5f,  0.0f },
    ProportionCase { "Silence",                 0.0f,    -60.0f, 0.0f, 1.5f,  0.0f },
    ProportionCase { "NotANumberIsSilence",     std::numeric_limits<float>::quiet_NaN(), -60.0f, 0.0f, 1.5f, 0.0f }),
    kxtest::caseName<ProportionCase>);

//==============================================================================
TEST (LevelMeter, ConstantHalfSettlesOnItsRms)
{
    ManualMeter meter;

    for (int tick = 0; tick < 20; ++tick)
    {
        meter.pushBuffer (constantBlock (2, 512, 0.5f));
        meter.tickAt (1000 + (juce::uint64) tick * 16);
    }

    EXPECT_NEAR (meter.getRms(), 0.5f, 1.0e-6f);
    EXPECT_NEAR (meter.getLevel(), 0.5f, 1.0e-5f);
    EXPECT_NEAR (meter.getHeldPeak(), 0.5f, 1.0e-6f);
}

TEST (LevelMeter, PeakHoldsThenDecaysOncePerTick)
{
    ManualMeter meter;
    meter.pushBuffer (constantBlock (2, 256, 0.8f));
    meter.tickAt (1000);
    ASSERT_FLOAT_EQ (meter.getHeldPeak(), 0.8f);

    // 750 ms of silence: the hold lasts while no more than 750 ms have passed.
    juce::uint64 now = 1000;

    while (now + 16 <= 1750)
    {
        now += 16;
        meter.pushBuffer (silentBlock (2, 256));
        meter.tickAt (now);
        ASSERT_FLOAT_EQ (meter.getHeldPeak(), 0.8f) << "at " << (now - 1000) << " ms";
    }

    meter.tickAt (1752);
    EXPECT_NEAR (meter.getHeldPeak(), 0.72f, 1.0e-6f);
    meter.tickAt (1768);
    EXPECT_NEAR (meter.getHeldPeak(), 0.648f, 1.0e-6f);
}

TEST (LevelMeter, ASilentBlockMetersSilence)
{
    ManualMeter meter;
    meter.pushBuffer (constantBlock (2, 512, 0.5f));
    meter.tickAt (1000);
    ASSERT_FLOAT_EQ (meter.getRms(), 0.5f);

    meter.pushBuffer (silentBlock (2, 512));
    meter.tickAt (1016);
    EXPECT_EQ (meter.getPeak(), 0.0f);

    // The RMS covers at least 100 ms of audio, 4800 samples at 48 kHz: (512 x 0.25) / 1024
    // samples, then none once 4800 silent samples have come in a tick.
    EXPECT_FLOAT_EQ (meter.getRms(), std::sqrt (0.125f));
    meter.pushBuffer (silentBlock (2, 4800));
    meter.tickAt (1032);
    EXPECT_EQ (meter.getRms(), 0.0f);
}

TEST (LevelMeter, WithoutNewBlocksTheLastBlockIsKept)
{
    ManualMeter meter;
    meter.pushBuffer (constantBlock (2, 512, 0.5f));
    meter.tickAt (1000);
    meter.pushBuffer (juce::AudioBuffer<float> (2, 0));   // no samples: ignored
    meter.tickAt (1016);
    meter.tickAt (1032);

    EXPECT_FLOAT_EQ (meter.getPeak(), 0.5f);
    EXPECT_FLOAT_EQ (meter.getRms(), 0.5f);
}

TEST (LevelMeter, ABlockLongerThanPreparedIsMeasuredWhole)
{
    ManualMeter meter;
    meter.prepare ({ 48000.0, 64, 2 });

    auto block = constantBlock (2, 128, 1.0f);

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch, 64), 0.25f, 64);

    meter.pushBuffer (block);
    meter.tickAt (1000);

    EXPECT_FLOAT_EQ (meter.getPeak(), 1.0f);
    EXPECT_NEAR (meter.getRms(), std::sqrt ((1.0f + 0.0625f) / 2.0f), 1.0e-6f);
}

TEST (LevelMeter, MoreChannelsThanPreparedAreDropped)
{
    ManualMeter meter;
    meter.prepare ({ 48000.0, 512, 1 });
    meter.channelMode = ChannelMode::right;

    meter.pushBuffer (constantBlock (2, 512, 0.5f));
    meter.tickAt (1000);

    EXPECT_EQ (meter.getRms(), 0.0f);
}

const juce::Colour testLevelColour (0xff00ff00);

//==============================================================================
/** Plays audio at 48 kHz into a meter in blocks of a fixed size, ticking it every 16 ms
    of audio (on the test's clock) as a display would while the blocks arrive.
*/
struct Player
{
    using Signal = std::function<float (int channel, int index)>;

    /** Plays numSamples samples; afterTick runs after each tick. */
    void play (ManualMeter& meter, int numSamples, const Signal& signal, const std::function<void()>& afterTick = {})
    {
        juce::AudioBuffer<float> block (2, blockSize);

        for (int end = position + numSamples; position < end; position += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, signal (ch, position + i));

            meter.pushBuffer (block);

            while (1000 + (juce::uint64) (position + blockSize) * 1000 / 48000 >= nextTickMs)
            {
                meter.tickAt (nextTickMs);
                nextTickMs += 16;

                if (afterTick != nullptr)
                    afterTick();
            }
        }
    }

    /** Ticks without blocks for the given time. */
    void wait (ManualMeter& meter, juce::uint64 ms, const std::function<void()>& afterTick = {})
    {
        for (const auto end = nextTickMs + ms; nextTickMs < end; nextTickMs += 16)
        {
            meter.tickAt (nextTickMs);

            if (afterTick != nullptr)
                afterTick();
        }

        position = (int) ((nextTickMs - 1000) * 48);
    }

    int blockSize = 512;
    int position = 0;
    juce::uint64 nextTickMs = 1016;
};

float decibels (float value)
{
    return 20.0f * std::log10 (value);
}

float sineAt (double frequency, float amplitude, int index)
{
    return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * index / 48000.0);
}

/** Set up as the Meters page sets up its peak and its level meters. */
void setUpAsPeakMeter (LevelMeter& meter)
{
    meter.meterStyle = LevelMeter::MeterStyle::peakOnly;
    meter.peakHoldTime = 250.0f;
    meter.peakDecayFactor = 0.95f;
}

void setUpAsLevelMeter (LevelMeter& meter)
{
    meter.meterStyle = LevelMeter::MeterStyle::levelOnly;
    meter.follower.setAttackTime (200.0f);
    meter.follower.setReleaseTime (1000.0f);
}

class LevelMeterClick : public ::testing::TestWithParam<int> {};

TEST_P (LevelMeterClick, ShowsAtFullScaleEveryTime)
{
    // Twelve clicks of four full-scale samples, each at another place in its block.
    for (int run = 0; run < 12; ++run)
    {
        ManualMeter meter;
        setUpAsPeakMeter (meter);
        Player player;
        player.blockSize = GetParam();

        const auto clickStart = 4800 + (run * 997) % 2400;
        auto highest = 0.0f;

        player.play (meter, 12000, [&] (int, int i) { return i >= clickStart && i < clickStart + 4 ? -1.0f : 0.01f; },
                     [&] { highest = juce::jmax (highest, meter.getHeldPeak()); });

        EXPECT_EQ (highest, 1.0f) << "click at sample " << clickStart;
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, LevelMeterClick, ::testing::Values (32, 64, 128, 256, 512, 1024),
                          [] (const auto& testInfo) { return "Of" + std::to_string (testInfo.param); });

TEST (LevelMeter, ALowSineReadsItsRmsAtSmallBlocks)
{
    ManualMeter meter;
    setUpAsLevelMeter (meter);
    Player player;
    player.blockSize = 64;

    // -6.02 dBFS peak: -9.03 dB RMS.
    const auto sine = [] (int, int i) { return sineAt (50.0, 0.5f, i); };
    player.play (meter, 3 * 48000, sine);

    player.play (meter, 48000, sine, [&]
    {
        ASSERT_NEAR (decibels (meter.getLevel()), -9.03f, 0.2f);
        ASSERT_NEAR (decibels (meter.getHeldPeak()), -6.02f, 0.01f);
    });
}

TEST (LevelMeter, ASteadyPeakHoldsStill)
{
    ManualMeter meter;
    setUpAsPeakMeter (meter);
    Player player;

    const auto sine = [] (int, int i) { return sineAt (1000.0, 0.5f, i); };
    player.play (meter, 4800, sine);
    const auto held = meter.getHeldPeak();
    ASSERT_NEAR (held, 0.5f, 0.001f);

    // Each tick's peak equals the held one: the hold starts again and the line never drops.
    player.play (meter, 48000, sine, [&] { ASSERT_EQ (meter.getHeldPeak(), held); });
}

TEST (LevelMeter, LargeBlocksDoNotFlicker)
{
    ManualMeter meter;
    Player player;
    player.blockSize = 8192;   // 171 ms: most ticks find no new samples

    const auto sine = [] (int, int i) { return sineAt (1000.0, 0.5f, i); };
    player.play (meter, 8192 * 4, sine);

    player.play (meter, 8192 * 8, sine, [&]
    {
        ASSERT_NEAR (meter.getRms(), 0.5f / std::sqrt (2.0f), 0.001f);
        ASSERT_NEAR (meter.getHeldPeak(), 0.5f, 0.001f);
    });
}

struct StopCase
{
    const char* name;
    int blockSize;
    juce::uint64 keptForMs;    // no block for this long still shows the signal
};

class LevelMeterStop : public ::testing::TestWithParam<StopCase> {};

TEST_P (LevelMeterStop, FallsAsForSilenceThenRisesWithTheNextBlock)
{
    ManualMeter meter;
    setUpAsLevelMeter (meter);
    Player player;
    player.blockSize = GetParam().blockSize;

    const auto sine = [] (int, int i) { return sineAt (1000.0, 0.5f, i); };
    player.play (meter, 48000, sine);
    const auto playing = meter.getLevel();
    ASSERT_GT (playing, 0.3f);

    player.wait (meter, GetParam().keptForMs);
    EXPECT_NEAR (meter.getLevel(), playing, 0.01f);
    EXPECT_GT (meter.getHeldPeak(), 0.45f);

    // Five seconds after the last block: the level and the peak have fallen away.
    player.wait (meter, 5000);
    EXPECT_LT (meter.getLevel(), 0.001f);
    EXPECT_LT (meter.getHeldPeak(), 0.001f);

    player.play (meter, 24000, sine);
    EXPECT_GT (meter.getLevel(), 0.3f);
    EXPECT_NEAR (meter.getHeldPeak(), 0.5f, 0.001f);
}

INSTANTIATE_TEST_SUITE_P (Table, LevelMeterStop, ::testing::Values (
    StopCase { "SmallBlocks", 64, 80 },
    StopCase { "HostBlocksOf8192", 8192, 100 }),
    kxtest::caseName<StopCase>);

struct BadSampleCase
{
    const char* name;
    float value;
};

class LevelMeterBadSample : public ::testing::TestWithParam<BadSampleCase> {};

// A sample of any size, infinite or not a number shows at the ceiling, and the audio shows
// again in bounded time: the held peak within the hold (250 ms) and 30 dB of decay at 0.95
// a tick (68 ticks), the level within its release.
TEST_P (LevelMeterBadSample, ShowsTheCeilingThenTheAudioAgain)
{
    ManualMeter peakMeter, levelMeter;
    setUpAsPeakMeter (peakMeter);
    setUpAsLevelMeter (levelMeter);
    Player peakPlayer, levelPlayer;

    const auto bad = GetParam().value;
    const auto signal = [bad] (int ch, int i) { return i == 24000 && ch == 0 ? bad : sineAt (1000.0, 0.5f, i); };

    auto highest = 0.0f;
    peakPlayer.play (peakMeter, 24576, signal, [&] { highest = juce::jmax (highest, peakMeter.getHeldPeak()); });
    EXPECT_EQ (highest, kx::LevelSums::ceiling);

    // 1.5 s after the bad sample, 6 s for the level.
    peakPlayer.play (peakMeter, 72000, signal);
    levelPlayer.play (levelMeter, 48000 * 6, signal);

    EXPECT_NEAR (peakMeter.getHeldPeak(), 0.5f, 0.001f);
    EXPECT_NEAR (decibels (levelMeter.getLevel()), decibels (0.5f / std::sqrt (2.0f)), 0.2f);
}

INSTANTIATE_TEST_SUITE_P (Table, LevelMeterBadSample, ::testing::Values (
    BadSampleCase { "NotANumber", std::numeric_limits<float>::quiet_NaN() },
    BadSampleCase { "PlusInfinity", std::numeric_limits<float>::infinity() },
    BadSampleCase { "MinusInfinity", -std::numeric_limits<float>::infinity() },
    BadSampleCase { "Huge", 1.0e30f },
    BadSampleCase { "LargestFloat", -3.0e38f }),
    kxtest::caseName<BadSampleCase>);

//==============================================================================
using kxtest::HostDelivery;

/** A peak meter and a level meter set up as the Meters page sets them up, played to
    together by a host of the given delivery.
*/
struct PagePair
{
    explicit PagePair (const HostDelivery& delivery, int numChannels = 2)
        : player (delivery,
                  [this] (const juce::AudioBuffer<float>& block) { peakMeter.pushBuffer (block); levelMeter.pushBuffer (block); },
                  [this] (juce::uint64 now) { peakMeter.tickAt (now); levelMeter.tickAt (now); if (afterTick) afterTick (now); },
                  numChannels)
    {
        setUpAsPeakMeter (peakMeter);
        setUpAsLevelMeter (levelMeter);
    }

    void setChannelMode (ChannelMode mode)
    {
        peakMeter.channelMode = mode;
        levelMeter.channelMode = mode;
    }

    ManualMeter peakMeter, levelMeter;
    std::function<void (juce::uint64)> afterTick;
    kxtest::HostPlayer player;
};

class LevelMeterDelivery : public ::testing::TestWithParam<HostDelivery> {};

// A steady -6 dBFS sine reads its RMS, -9.03 dB, within 0.5 dB on every tick after the
// first second however the host spaces its blocks, and its held peak never drops.
TEST_P (LevelMeterDelivery, ReadsAsWhenDeliveredEvenly)
{
    PagePair pair (GetParam());
    auto ticksChecked = 0;
    auto lastHeldPeak = 0.0f;

    pair.afterTick = [&] (juce::uint64 now)
    {
        if (now < 2000)
            return;

        ASSERT_NEAR (decibels (pair.levelMeter.getLevel()), -9.03f, 0.5f) << "at " << now << " ms";
        ASSERT_GE (pair.peakMeter.getHeldPeak(), lastHeldPeak) << "at " << now << " ms";
        ASSERT_NEAR (pair.peakMeter.getHeldPeak(), 0.5f, 0.001f) << "at " << now << " ms";
        lastHeldPeak = pair.peakMeter.getHeldPeak();
        ++ticksChecked;
    };

    pair.player.play (48000 * 6, [] (int, int i) { return sineAt (1000.0, 0.5f, i); });
    EXPECT_GT (ticksChecked, 250);
}

// When the host stops, the meters keep the reading for its rhythm (checked above, to the
// moment its next block was due), fall as for silence once nothing has come for twice its
// longest wait, and rise with its next block.
TEST_P (LevelMeterDelivery, AStoppedHostFallsAsForSilenceAndRisesAgain)
{
    const auto& delivery = GetParam();
    PagePair pair (delivery);
    const auto sine = [] (int, int i) { return sineAt (1000.0, 0.5f, i); };

    pair.player.play (48000 * 4, sine);
    ASSERT_NEAR (decibels (pair.levelMeter.getLevel()), -9.03f, 0.5f);

    // Measured from when the next block was due, a tick's rounding on each wait.
    const auto fallsByMs = (juce::uint64) std::ceil (juce::jmax (100.0, 2.0 * (delivery.getLongestGapMs() + 16.0))) + 32;
    pair.player.wait (fallsByMs);
    EXPECT_EQ (pair.levelMeter.getRms(), 0.0f);
    EXPECT_EQ (pair.peakMeter.getPeak(), 0.0f);

    pair.player.wait (5000);
    EXPECT_LT (pair.levelMeter.getLevel(), 0.001f);
    EXPECT_LT (pair.peakMeter.getHeldPeak(), 0.001f);

    pair.player.play (48000 * 2, sine);
    EXPECT_NEAR (decibels (pair.levelMeter.getLevel()), -9.03f, 0.5f);
    EXPECT_NEAR (pair.peakMeter.getHeldPeak(), 0.5f, 0.001f);
}

// A host resuming after a pause delivers only as fast as the audio plays: the pause is
// no part of its rhythm, and the next stop shows as soon as the first did.
TEST (LevelMeter, APauseIsNoRhythm)
{
    PagePair pair ({ "Evenly512", 512 });
    const auto sine = [] (int, int i) { return sineAt (1000.0, 0.5f, i); };

    pair.player.play (48000 * 2, sine);
    pair.player.wait (900);
    ASSERT_EQ (pair.levelMeter.getRms(), 0.0f);

    pair.player.play (48000, sine);
    ASSERT_GT (pair.levelMeter.getRms(), 0.3f);
    pair.player.wait (150);
    EXPECT_EQ (pair.levelMeter.getRms(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, LevelMeterDelivery, ::testing::Values (
    HostDelivery { "Evenly64", 64 },
    HostDelivery { "Evenly512", 512 },
    HostDelivery { "Bursts16Of512In20ms", 512, 16, 20.0 },
    HostDelivery { "Bursts32Of512In40ms", 512, 32, 40.0 },
    HostDelivery { "Blocks8192", 8192 },
    HostDelivery { "Blocks65536", 65536 }),
    kxtest::caseName<HostDelivery>);

//==============================================================================
/** A channel mode and the channels whose values it reads, for the huge-sample tests. */
struct ModeCase
{
    const char* name;
    ChannelMode mode;
    int numChannels;
    float rightSign;   // channel 1 is channel 0 times this
};

const ModeCase modeCases[] {
    { "MonoLayout", ChannelMode::average, 2, 1.0f },
    { "MonoTrack", ChannelMode::average, 1, 1.0f },
    { "Left", ChannelMode::left, 2, 1.0f },
    { "Right", ChannelMode::right, 2, 1.0f },
    { "Mid", ChannelMode::mid, 2, 1.0f },
    { "Side", ChannelMode::side, 2, -1.0f }
};

class LevelMeterHugeSample : public ::testing::TestWithParam<ModeCase> {};

// One sample of any size on both channels reads, tick for tick, as an infinite one does:
// the ceiling, then the audio again; nothing becomes infinite or not a number.
TEST_P (LevelMeterHugeSample, PassesLikeAnInfiniteOne)
{
    const auto& c = GetParam();
    const HostDelivery evenly { "Evenly", 512 };

    const auto readings = [&] (float bad)
    {
        PagePair pair (evenly, c.numChannels);
        pair.setChannelMode (c.mode);
        std::vector<float> values;

        pair.afterTick = [&] (juce::uint64)
        {
            for (auto* meter : { &pair.peakMeter, &pair.levelMeter })
                for (auto v : { meter->getPeak(), meter->getRms(), meter->getLevel(), meter->getHeldPeak() })
                    values.push_back (v);
        };

        const auto signal = [&] (int ch, int i)
        {
            const auto sign = ch == 0 ? 1.0f : c.rightSign;
            return sign * (i == 24000 ? bad : sineAt (1000.0, 0.5f, i));
        };

        pair.player.play (48000 * 3, signal);
        return values;
    };

    const auto infinite = readings (std::numeric_limits<float>::infinity());

    for (auto bad : { 1.0e30f, 3.0e38f, -3.0e38f, -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN() })
    {
        const auto values = readings (bad);
        ASSERT_EQ (values.size(), infinite.size());

        for (size_t i = 0; i < values.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (values[i])) << bad << ", reading " << i;
            ASSERT_EQ (values[i], infinite[i]) << bad << ", reading " << i;
        }
    }

    // The bad sample showed at the ceiling.
    EXPECT_NE (std::find (infinite.begin(), infinite.end(), kx::LevelSums::ceiling), infinite.end());
}

// Input at or above full scale, of any size, fills the level bar and the peak bar: 110 % of
// the meter. It reads true up to the ceiling, and as the ceiling beyond.
TEST_P (LevelMeterHugeSample, InputAtOrAboveFullScaleFillsBothBars)
{
    const auto& c = GetParam();

    for (auto value : { 1.0f, 2.0f, 16.0f, 17.0f, 1.0e30f, 3.0e38f })
    {
        PagePair pair ({ "Evenly", 512 }, c.numChannels);
        pair.setChannelMode (c.mode);
        pair.player.play (48000 * 2, [&] (int ch, int) { return ch == 0 ? value : c.rightSign * value; });

        const auto range = pair.levelMeter.getRange();
        const auto expected = juce::jmin (value, kx::LevelSums::ceiling);
        EXPECT_EQ (pair.levelMeter.getLevel(), expected) << value;
        EXPECT_EQ (pair.peakMeter.getHeldPeak(), expected) << value;
        EXPECT_EQ (LevelMeter::toProportion (pair.levelMeter.getLevel(), range, 1.25f), 1.1f) << value;

        // Drawn: both bars reach the top of a 20 x 200 meter.
        for (auto* meter : { &pair.levelMeter, &pair.peakMeter })
        {
            meter->setSize (20, 200);
            meter->setColour (LevelMeter::levelColourId, testLevelColour);
            meter->setColour (LevelMeter::peakColourId, testLevelColour);
            meter->setColour (LevelMeter::backgroundColourId, juce::Colours::black);

            juce::Image image (juce::Image::ARGB, 20, 200, true);
            juce::Graphics g (image);
            meter->paintEntireComponent (g, true);
            EXPECT_GT (image.getPixelAt (10, 0).getGreen(), 200) << value;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, LevelMeterHugeSample, ::testing::ValuesIn (modeCases), kxtest::caseName<ModeCase>);

//==============================================================================
/** A mode and the channels it reads: channel 0 carries a sine, channel 1 the same sine
    times rightGain (none on a mono track), so that the mode's values are the sine times
    modeGain. In mode average the level bar shows the mean of the channels' levels and the
    peak bar the peak of their mean: both modeGain times the sine's, the channels being in
    phase. The Meters page's layouts are these modes: Mono, Stereo (Left and Right),
    Left, Right, Mid-Side (Mid and Side), Mid and Side.
*/
struct SteadyModeCase
{
    const char* name;
    ChannelMode mode;
    int numChannels;
    float rightGain, modeGain;
};

const SteadyModeCase steadyModes[] {
    { "Mono",      ChannelMode::average, 2, 0.5f,  0.75f },
    { "MonoTrack", ChannelMode::average, 1, 0.0f,  1.0f },
    { "Left",      ChannelMode::left,    2, 0.25f, 1.0f },
    { "Right",     ChannelMode::right,   2, 0.5f,  0.5f },
    { "Mid",       ChannelMode::mid,     2, 0.5f,  0.75f },
    { "Side",      ChannelMode::side,    2, -0.5f, 0.75f }
};

/** The RMS level of the mode's values, in dBFS. */
const float steadyLevels[] { -60.0f, -20.0f, -6.0f, 0.0f, 3.0f, 6.0f, 12.0f, 15.0f };

class LevelMeterSteadySine : public ::testing::TestWithParam<std::tuple<SteadyModeCase, float>> {};

// A steady 1 kHz sine reads its true RMS level within 0.5 dB and its peak within 0.05 dB on
// every tick after the first second, overs included, through the meters' own ticks as the
// Meters page sets them up; at 0 dBFS and above the bars draw as overs, 110 % of the meter.
// (At 0 dBFS RMS itself the measured RMS lies a hundredth of a dB either side of 0 dB, with
// the window's share of the last cycle; in these evenly spaced blocks the follower, rising
// faster than it falls, keeps the level at 0 dB or above.)
TEST_P (LevelMeterSteadySine, ReadsItsTrueLevel)
{
    const auto& [c, levelDb] = GetParam();
    PagePair pair ({ "Evenly512", 512 }, c.numChannels);
    pair.setChannelMode (c.mode);

    // The sine's amplitude is sqrt 2 times its RMS level: the peak is 3.01 dB higher.
    const auto peakDb = levelDb + 10.0f * std::log10 (2.0f);
    const auto amplitude = std::pow (10.0f, peakDb / 20.0f) / c.modeGain;
    ASSERT_LT (amplitude * juce::jmax (1.0f, std::abs (c.rightGain)), kx::LevelSums::ceiling);

    const juce::NormalisableRange<float> pageRange { -60.0f, 6.0f };
    auto ticksChecked = 0;

    pair.afterTick = [&] (juce::uint64 now)
    {
        if (now < 2000)
            return;

        const auto level = pair.levelMeter.getLevel();
        const auto heldPeak = pair.peakMeter.getHeldPeak();
        ASSERT_NEAR (decibels (level), levelDb, 0.5f) << "at " << now << " ms";
        ASSERT_NEAR (decibels (heldPeak), peakDb, 0.05f) << "at " << now << " ms";

        if (levelDb >= 0.0f)
        {
            ASSERT_EQ (LevelMeter::toProportion (level, pageRange, 1.25f), 1.1f) << "at " << now << " ms";
        }

        if (peakDb >= 3.0f)
        {
            ASSERT_EQ (LevelMeter::toProportion (heldPeak, pageRange, 1.25f), 1.1f) << "at " << now << " ms";
        }

        ++ticksChecked;
    };

    pair.player.play (48000 * 3, [&] (int ch, int i) { return (ch == 0 ? 1.0f : c.rightGain) * sineAt (1000.0, amplitude, i); });
    EXPECT_GT (ticksChecked, 60);
}

INSTANTIATE_TEST_SUITE_P (ModesAndLevels, LevelMeterSteadySine,
                          ::testing::Combine (::testing::ValuesIn (steadyModes), ::testing::ValuesIn (steadyLevels)),
                          [] (const auto& testInfo)
                          {
                              const auto levelDb = juce::roundToInt (std::get<1> (testInfo.param));
                              return std::string (std::get<0> (testInfo.param).name) + "_"
                                       + (levelDb < 0 ? "Minus" : "Plus") + std::to_string (std::abs (levelDb)) + "dB";
                          });

//==============================================================================
const juce::Colour testBackground (0xff000000);
const juce::Colour testLevel (0xff00ff00);
const juce::Colour testPeak (0xffff0000);

juce::Image paintMeter (LevelMeter& meter)
{
    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    juce::Graphics g (image);
    meter.paintEntireComponent (g, true);
    return image;
}

bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 24)
{
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

/** A meter with opaque test colours fed blocks of 0.05 with one sample of peakValue. */
void driveMeter (ManualMeter& meter, float peakValue, int width, int height, LevelMeter::MeterStyle style)
{
    meter.setSize (width, height);
    meter.meterStyle = style;
    meter.setColour (LevelMeter::backgroundColourId, testBackground);
    meter.setColour (LevelMeter::levelColourId, testLevel);
    meter.setColour (LevelMeter::peakColourId, testPeak);

    auto block = constantBlock (1, 512, 0.05f);
    block.setSample (0, 0, peakValue);

    for (int tick = 0; tick < 10; ++tick)
    {
        meter.pushBuffer (block);
        meter.tickAt (1000 + (juce::uint64) tick * 16);
    }
}

struct DrawingCase
{
    const char* name;
    int width;
    int height;
    LevelMeter::MeterStyle style;
    float peakValue;
    std::vector<juce::Point<int>> levelPixels;        // the level colour or toward its darker base
    std::vector<juce::Point<int>> peakPixels;         // near the peak colour
    std::vector<juce::Point<int>> backgroundPixels;
};

class LevelMeterDrawing : public ::testing::TestWithParam<DrawingCase> {};

TEST_P (LevelMeterDrawing, DrawsBarsAndLines)
{
    const auto& c = GetParam();
    ManualMeter meter;
    driveMeter (meter, c.peakValue, c.width, c.height, c.style);
    const auto image = paintMeter (meter);

    const auto darkLevel = testLevel.interpolatedWith (juce::Colours::black, 0.4f);

    for (auto p : c.levelPixels)
    {
        const auto pixel = image.getPixelAt (p.x, p.y);
        EXPECT_TRUE (pixel.getGreen() >= darkLevel.getGreen() - 10 && pixel.getRed() < 40 && pixel.getBlue() < 40)
            << "level at " << p.toString() << " is " << pixel.toDisplayString (true);
    }

    for (auto p : c.peakPixels)
        EXPECT_TRUE (isNear (image.getPixelAt (p.x, p.y), testPeak, 110))
            << "peak at " << p.toString() << " is " << image.getPixelAt (p.x, p.y).toDisplayString (true);

    for (auto p : c.backgroundPixels)
        EXPECT_TRUE (isNear (image.getPixelAt (p.x, p.y), testBackground, 4))
            << "background at " << p.toString() << " is " << image.getPixelAt (p.x, p.y).toDisplayString (true);
}

/*  RMS of the blocks: sqrt ((511 x 0.05^2 + peak^2) / 512), the peak counting as it is;
    with -60..0 dB and exponent 1.5 the level bar covers 44.1 % of the length for a peak of
    0.5, 47.4 % for 1.0 and 51.2 % for 1.5. A held peak of 0.5 (-6.02 dB) lies at 85.3 %,
    1.0 and above at 110 %.
*/
INSTANTIATE_TEST_SUITE_P (Table, LevelMeterDrawing, ::testing::Values (
    // 20 x 200, bottom to top: level top at y 111.9, peak line centred on y 29.3.
    DrawingCase { "VerticalLevelAndPeakLine", 20, 200, LevelMeter::MeterStyle::levelAndPeakLine, 0.5f,
                  { { 10, 120 }, { 10, 199 } }, { { 10, 29 } }, { { 10, 60 }, { 10, 10 } } },
    // 200 x 20, left to right: level end at x 88.1, peak line centred on x 170.7.
    DrawingCase { "HorizontalLevelAndPeakLine", 200, 20, LevelMeter::MeterStyle::levelAndPeakLine, 0.5f,
                  { { 80, 10 }, { 1, 10 } }, { { 170, 10 } }, { { 100, 10 }, { 190, 10 } } },
    // A square meter draws left to right: the level ends at x 22.
    DrawingCase { "SquareIsHorizontal", 50, 50, LevelMeter::MeterStyle::levelOnly, 0.5f,
                  { { 15, 2 }, { 15, 48 } }, {}, { { 30, 25 } } },
    // At full scale and beyond the line stays on the edge instead of leaving the meter.
    DrawingCase { "VerticalClippingPeakOnTopEdge", 20, 200, LevelMeter::MeterStyle::levelAndPeakLine, 1.0f,
                  { { 10, 110 } }, { { 10, 0 }, { 10, 1 } }, { { 10, 3 }, { 10, 100 } } },
    // The over of 1.5 reads true: the level ends at x 102.3.
    DrawingCase { "HorizontalClippingPeakOnRightEdge", 200, 20, LevelMeter::MeterStyle::levelAndPeakLine, 1.5f,
                  { { 100, 10 } }, { { 198, 10 }, { 199, 10 } }, { { 105, 10 }, { 196, 10 } } },
    // The peak bar is drawn in the peak colour in both directions.
    DrawingCase { "VerticalPeakOnly", 20, 200, LevelMeter::MeterStyle::peakOnly, 0.5f,
                  {}, { { 10, 35 }, { 10, 150 } }, { { 10, 25 } } },
    DrawingCase { "HorizontalPeakOnly", 200, 20, LevelMeter::MeterStyle::peakOnly, 0.5f,
                  {}, { { 160, 10 }, { 50, 10 } }, { { 180, 10 } } },
    DrawingCase { "UnknownStyleBackgroundOnly", 20, 200, (LevelMeter::MeterStyle) 5, 1.0f,
                  {}, {}, { { 10, 0 }, { 10, 100 }, { 10, 199 } } }),
    kxtest::caseName<DrawingCase>);

//==============================================================================
/** A meter fed blocks of these values, a tick each, 50 ms apart. */
struct RepaintCase
{
    const char* name;
    int width, height;
    LevelMeter::MeterStyle style;
    std::vector<float> values;
};

class LevelMeterRepaint : public ::testing::TestWithParam<RepaintCase> {};

// Each tick must repaint every pixel its drawing changed; above (or right of) the furthest
// drawing, before and after, nothing changes and nothing is repainted.
TEST_P (LevelMeterRepaint, CoversEveryPixelATickChanges)
{
    const auto& c = GetParam();
    ManualMeter meter;
    meter.meterStyle = c.style;
    meter.setSize (c.width, c.height);
    meter.prepare ({ 48000.0, 64, 1 });

    juce::uint64 now = 1000;
    meter.pushBuffer (constantBlock (1, 64, c.values.front()));
    meter.tickAt (now);
    auto before = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    auto numRepaintsSmallerThanTheMeter = 0;

    for (size_t i = 1; i < c.values.size(); ++i)
    {
        now += 50;
        meter.pushBuffer (constantBlock (1, 64, c.values[i]));
        meter.tickAt (now);
        const auto after = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
        const auto area = meter.getLastRepaintedArea();

        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ASSERT_TRUE (area.contains (x, y)) << "tick " << i << " at " << x << ", " << y;
                }

        if (area.getWidth() * area.getHeight() < c.width * c.height)
            ++numRepaintsSmallerThanTheMeter;

        before = after;
    }

    EXPECT_GT (numRepaintsSmallerThanTheMeter, 0);
}

using Style = LevelMeter::MeterStyle;

INSTANTIATE_TEST_SUITE_P (Table, LevelMeterRepaint, ::testing::Values (
    RepaintCase { "LevelRisesAndFallsVertical", 15, 215, Style::levelOnly, { 0.01f, 0.1f, 0.3f, 0.05f, 0.02f, 0.2f } },
    RepaintCase { "PeakRisesAndDecaysVertical", 15, 215, Style::peakOnly, { 0.05f, 0.4f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f } },
    RepaintCase { "LevelAndLineVertical", 20, 300, Style::levelAndPeakLine, { 0.02f, 0.5f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f } },
    RepaintCase { "ClipsAndRecoversVertical", 15, 215, Style::levelAndPeakLine, { 0.1f, 2.0f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f,
                                                                                  0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f,
                                                                                  0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f } },
    RepaintCase { "LevelAndLineHorizontal", 300, 20, Style::levelAndPeakLine, { 0.02f, 0.5f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f } },
    RepaintCase { "PeakHorizontal", 215, 15, Style::peakOnly, { 0.05f, 0.4f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f } }),
    kxtest::caseName<RepaintCase>);

TEST (LevelMeter, DefaultColoursAndSettings)
{
    ManualMeter meter;
    EXPECT_EQ (meter.findColour (LevelMeter::levelColourId).getARGB(), 0xff33cc4cu);
    EXPECT_EQ (meter.findColour (LevelMeter::peakColourId).getARGB(), 0x7f33cc4cu);
    EXPECT_EQ (meter.findColour (LevelMeter::backgroundColourId).getARGB(), 0x3f000000u);
    EXPECT_EQ (meter.meterStyle, LevelMeter::MeterStyle::levelAndPeakLine);
    EXPECT_EQ (meter.channelMode, ChannelMode::average);
    EXPECT_EQ (meter.getRange().start, -60.0f);
    EXPECT_EQ (meter.getRange().end, 0.0f);
    EXPECT_NEAR (meter.follower.getAttackCoefficient(), 0.000468, 1.0e-6);
    EXPECT_NEAR (meter.follower.getReleaseCoefficient(), 0.857844, 1.0e-6);
}

TEST (LevelMeter, RefreshTimerTicksOnItsOwn)
{
    LevelMeter meter;
    meter.pushBuffer (constantBlock (2, 512, 0.5f));

    kxtest::dispatchMessagesUntil ([&] { return meter.getRms() != 0.0f; }, 5000);

    EXPECT_FLOAT_EQ (meter.getRms(), 0.5f);
}

} // namespace
