/*
 * Exercises the spectrum analyser end to end: samples go into its intake, analyse() runs a frame
 * at a clock time set by the test, and the per-point dB levels, bin range, FFT order and drawn
 * path are read back. The fixture feeds a tone whose frame puts it on bin 85 and reads display
 * point 144. It times frames by setting nowMs relative to the analyser's own starting clock, so
 * hold and decay can be stepped without waiting. Parameterised tables cover how the requested FFT
 * order is bounded and which channel combination each mode analyses.
 */
#include <gtest/gtest.h>
#include <support/CaseName.h>

#include "SpectrumAnalyserTestSupport.h"

#include <algorithm>

namespace
{

using kx::test::SteppedSpectrum;

// A sine centred on bin 85 of a 4096-point FFT at 48 kHz; display point 144 reads that bin.
constexpr double binCentredFrequency = 85.0 * 48000.0 / 4096.0;     // 996.09375 Hz
// 255 * log (996.09 / 20) / log (1000) is about 144.3, which rounds to this point.
constexpr size_t tonePoint = 144;

using kxtest::caseName;

//==============================================================================
class SpectrumAnalysisFrames : public ::testing::Test
{
protected:
    // A whole ring's worth of samples, so the tone replaces everything the next frame reads.
    void pushTone (float amplitude)
    {
        kx::test::pushSine (analyser, binCentredFrequency, amplitude, 48000.0, kx::test::ringSize (analyser));
    }

    // Fills the whole ring, so the next frame sees no trace of an earlier tone and only the hold
    // and decay keep it shown.
    void pushRingOfSilence()
    {
        kx::test::pushSilence (analyser, kx::test::ringSize (analyser));
    }

    /** Runs one frame at the given milliseconds after the start and returns the tone
        point's level.
    */
    float frameAt (juce::uint64 msAfterStart)
    {
        analyser.nowMs = startMs + msAfterStart;
        analyser.analyse();
        return analyser.getLevels()[tonePoint];
    }

    SteppedSpectrum analyser;
    // Members initialise in declaration order, so the analyser exists before its clock is read
    // here.
    const juce::uint64 startMs = analyser.nowMs;
};

// Where the rate and the order come from is the analyser's business (its own tests);
// here they are given.
TEST_F (SpectrumAnalysisFrames, MapsBinsAtTheGivenRate)
{
    analyser.analyse();
    // round (4096 * 20 / 48000) = round (1.71) = 2 and round (4096 * 20000 / 48000) = round
    // (1706.7) = 1707.
    EXPECT_EQ (analyser.getCurve().getBinRange().minBin, 2);
    EXPECT_EQ (analyser.getCurve().getBinRange().maxBin, 1707);
}

TEST_F (SpectrumAnalysisFrames, MapsBinsAtTheIntakesOrder)
{
    analyser.sampleRate = 44100.0;
    analyser.getIntake().setFFTOrder (16);
    analyser.analyse();

    // round (65536 * 20 / 44100) = round (29.7) = 30 and round (65536 * 20000 / 44100) = round
    // (29721.5) = 29722.
    EXPECT_EQ (analyser.getCurve().getBinRange().minBin, 30);
    EXPECT_EQ (analyser.getCurve().getBinRange().maxBin, 29722);
}

TEST_F (SpectrumAnalysisFrames, ARateChangeReachesTheNextFrame)
{
    analyser.analyse();
    analyser.sampleRate = 96000.0;
    analyser.analyse();

    // At 96 kHz the same 4096 bins give round (0.85) = 1 and round (853.3) = 853, so the second
    // frame used the new rate.
    EXPECT_EQ (analyser.getCurve().getBinRange().minBin, 1);
    EXPECT_EQ (analyser.getCurve().getBinRange().maxBin, 853);
}

TEST_F (SpectrumAnalysisFrames, AFullScaleSineCentredOnABinReadsMinus6dBAtItsPoint)
{
    pushTone (1.0f);
    analyser.analyse();

    const auto& levels = analyser.getLevels();
    const auto peak = std::max_element (levels.begin(), levels.end());

    EXPECT_EQ ((size_t) std::distance (levels.begin(), peak), tonePoint);
    // A bin-centred sine reads half its amplitude: 20 * log10 (0.5) = -6.02 dB.
    EXPECT_NEAR (*peak, -6.02f, 0.05f);
}

TEST_F (SpectrumAnalysisFrames, APeakIsHeldThenDecaysToTheBottomOfTheRange)
{
    pushTone (0.2f);
    // 20 * log10 (0.2) = -13.98 dB, less 6.02 dB, gives -20 dB.
    EXPECT_NEAR (frameAt (0), -20.0f, 0.05f);

    pushRingOfSilence();
    EXPECT_NEAR (frameAt (100), -20.0f, 0.05f);
    EXPECT_NEAR (frameAt (200), -20.0f, 0.05f);
    // After 200 ms the expected readings fall 38 dB per 1000 ms, reaching the -96 dB bottom at
    // 2200 ms and staying there.
    EXPECT_NEAR (frameAt (1200), -58.0f, 0.05f);
    EXPECT_NEAR (frameAt (2200), -96.0f, 0.01f);
    EXPECT_NEAR (frameAt (3000), -96.0f, 0.01f);
}

TEST_F (SpectrumAnalysisFrames, AnEqualLevelRestartsTheHold)
{
    pushTone (0.2f);
    const auto first = frameAt (0);

    // The same ring again gives exactly the shown level: that counts as a new peak.
    pushTone (0.2f);
    EXPECT_EQ (frameAt (1000), first);

    pushRingOfSilence();
    EXPECT_NEAR (frameAt (1100), first, 1.0e-4f);     // without the restart: -54.2 dB
}

TEST_F (SpectrumAnalysisFrames, AnInfiniteHoldNeverDecaysButALouderLevelReplacesIt)
{
    analyser.options.holdTime = 10.0f;
    analyser.options.infiniteHoldTime = 10.0f;

    pushTone (0.2f);
    frameAt (0);
    pushRingOfSilence();
    // Ten minutes of silence later the held peak is unchanged.
    EXPECT_NEAR (frameAt (600000), -20.0f, 0.05f);

    pushTone (0.4f);
    // 20 * log10 (0.4) - 6.02 = -13.98 dB, louder than the held -20 dB.
    EXPECT_NEAR (frameAt (600100), -13.98f, 0.05f);
}

TEST_F (SpectrumAnalysisFrames, AClockSteppingBackDropsHeldPeaks)
{
    pushTone (0.2f);
    frameAt (1000);
    pushRingOfSilence();
    // The frame's time lies before the held peak's, so the peak is dropped and the silence shows
    // at the bottom of the range.
    EXPECT_NEAR (frameAt (500), -96.0f, 0.01f);
}

TEST_F (SpectrumAnalysisFrames, NeighbouringPointsOnOneBinAddNoVertex)
{
    analyser.getIntake().setFFTOrder (10);
    analyser.analyse();

    // Each point reads the bin of its own frequency, 20 * 1000^(i / 255) Hz, in 1024 bins
    // at 48 kHz.
    int expected = 0;
    int previous = -1;

    for (int i = 0; i < kx::SpectrumCurve::numPoints; ++i)
    {
        const auto frequency = 20.0 * std::pow (1000.0, i / 255.0);
        // At low frequencies several points round to the same bin, e.g. 20 Hz and 20.55 Hz both
        // give bin 0.
        const auto bin = juce::roundToInt (frequency * 1024.0 / 48000.0);

        if (i == 0 || bin != previous)
            ++expected;

        previous = bin;
    }

    // Guards that some points do share a bin, so the vertex count below really tests the merging.
    EXPECT_LT (expected, kx::SpectrumCurve::numPoints);
    EXPECT_EQ (kx::test::countVertices (analyser.getCurve().getPath()), expected);
}

TEST (SpectrumAnalysisRateZero, GivesASingleVertex)
{
    SteppedSpectrum analyser;
    analyser.sampleRate = 0.0;
    kx::test::pushSine (analyser, 1000.0, 1.0f, 48000.0, 4096);
    analyser.analyse();

    EXPECT_EQ (analyser.getCurve().getBinRange().minBin, 0);
    EXPECT_EQ (analyser.getCurve().getBinRange().maxBin, 0);
    // A zero rate collapses the bin range to bin 0 and the path to one vertex.
    EXPECT_EQ (kx::test::countVertices (analyser.getCurve().getPath()), 1);
}

//==============================================================================
struct OrderCase
{
    const char* name;
    int requested;
    int used;
    int maxBinAt48k;
};

class SpectrumAnalysisOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P (SpectrumAnalysisOrder, IsBoundedAndSizesTheFrame)
{
    const auto& c = GetParam();
    SteppedSpectrum analyser;

    analyser.getIntake().setFFTOrder (c.requested);
    // 1 << 17 samples is more than the ring holds at the largest order, so every frame size is
    // filled.
    kx::test::pushSine (analyser, 1000.0, 1.0f, 48000.0, 1 << 17);
    analyser.analyse();

    EXPECT_EQ (analyser.getFFTOrder(), c.used);
    EXPECT_EQ (analyser.getCurve().getBinRange().maxBin, c.maxBinAt48k);
}

// Orders are bounded to 10..16; maxBin is round (2^used * 20000 / 48000): 1024 gives 427, 8192
// gives 3413, 65536 gives 27307.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumAnalysisOrder, ::testing::Values (
    OrderCase { "Zero",         0, 10, 427 },
    OrderCase { "Negative",    -3, 10, 427 },
    OrderCase { "Ten",         10, 10, 427 },
    OrderCase { "Thirteen",    13, 13, 3413 },
    OrderCase { "Sixteen",     16, 16, 27307 },
    OrderCase { "Seventeen",   17, 16, 27307 },
    OrderCase { "Huge",      1000, 16, 27307 }),
    caseName<OrderCase>);

//==============================================================================
struct PushCase
{
    const char* name;
    kx::ChannelMode mode;
    int numChannels;
    bool inverted;      // channel 1 carries the negated tone
    float expectedDb;   // at the tone's point
};

class SpectrumAnalysisPush : public ::testing::TestWithParam<PushCase> {};

TEST_P (SpectrumAnalysisPush, AnalysesWhatTheChannelModeTakes)
{
    const auto& c = GetParam();
    SteppedSpectrum analyser;

    analyser.getIntake().setChannelMode (c.mode);
    kx::test::pushSine (analyser, binCentredFrequency, 1.0f, 48000.0, 4096, c.numChannels, c.inverted);
    analyser.analyse();

    EXPECT_NEAR (analyser.getLevels()[tonePoint], c.expectedDb, 0.05f);
}

// With channel 1 negated, average and mid cancel to the -120 dB floor, while side and right keep
// the full tone; a mono block gives mid half the level, 6.02 dB lower.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumAnalysisPush, ::testing::Values (
    PushCase { "AverageOfOpposites",   kx::ChannelMode::average, 2, true,  -120.0f },
    PushCase { "SideOfOpposites",      kx::ChannelMode::side,    2, true,  -6.02f },
    PushCase { "MidOfOpposites",       kx::ChannelMode::mid,     2, true,  -120.0f },
    PushCase { "RightOfOpposites",     kx::ChannelMode::right,   2, true,  -6.02f },
    PushCase { "UnknownModeIsSilent",  static_cast<kx::ChannelMode> (7), 2, false, -120.0f },
    PushCase { "RightOfMonoIsSilent",  kx::ChannelMode::right,   1, false, -120.0f },
    PushCase { "MidOfMonoIsHalf",      kx::ChannelMode::mid,     1, false, -12.04f },
    PushCase { "AverageOfMono",        kx::ChannelMode::average, 1, false, -6.02f }),
    caseName<PushCase>);

//==============================================================================
TEST (SpectrumAnalysisPushEmpty, ABlockWithoutChannelsStoresSilence)
{
    SteppedSpectrum analyser;
    kx::test::pushSine (analyser, binCentredFrequency, 1.0f, 48000.0, 4096);

    for (auto mode : { kx::ChannelMode::average, kx::ChannelMode::left, kx::ChannelMode::side })
    {
        analyser.getIntake().setChannelMode (mode);
        // Zero channels with 4096 samples: each push in each mode still advances the ring, by
        // zeros.
        juce::AudioBuffer<float> noChannels (0, 4096);
        analyser.pushBuffer (noChannels);
    }

    // Three times 4096 zeros have replaced the tone.
    analyser.analyse();
    const auto& levels = analyser.getLevels();
    // Every point at the -120 dB floor: no bin of the tone survives.
    EXPECT_TRUE (std::all_of (levels.begin(), levels.end(), [] (float l) { return l == -120.0f; }));
}

TEST (SpectrumAnalysisPushEmpty, ANewFFTSizeEmptiesTheRing)
{
    SteppedSpectrum analyser;
    kx::test::pushSine (analyser, binCentredFrequency, 1.0f, 48000.0, 4096);

    // The tone was pushed before this call; the frame that follows shows none of it.
    analyser.getIntake().setFFTOrder (12);
    analyser.analyse();

    const auto& levels = analyser.getLevels();
    EXPECT_TRUE (std::all_of (levels.begin(), levels.end(), [] (float l) { return l == -120.0f; }));
}

} // namespace
