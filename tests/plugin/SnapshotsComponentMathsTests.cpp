/*
 * Tests the maths behind snapshot recording, each part against a reference computed here.
 * SampleHistory keeps the mean of each block's channels in a bounded history, and copyNewest hands
 * out the newest frame. SpectrumAverager folds such frames into a running mean magnitude spectrum,
 * and reset clears it. SnapshotCurve turns that mean into stored integer points, into a live path
 * and into display positions. The bounded history is checked against an unbounded recording, and
 * the averager against a window and FFT built here.
 */
#include <gtest/gtest.h>
#include <SampleHistory.h>
#include <SnapshotCurve.h>
#include <SpectrumAverager.h>
#include <support/AwkwardSamples.h>
#include <support/CaseName.h>

#include <cmath>

namespace
{
    // 2^14, so every frame and spectrum in these tests has 16384 points.
    constexpr int fftOrder = 14;
    constexpr int fftSize = 1 << fftOrder;

    /** A full-scale sine that completes a whole number of cycles per frame. */
    std::vector<float> makeBinCentredSine (int bin, int numSamples, int size = fftSize)
    {
        // The sine is sin(2π·bin·i/size), so over size samples it runs exactly bin cycles. For bin
        // 1000 and 16384 samples that is 1000 cycles, so its energy sits at the centre of bin
        // 1000.
        std::vector<float> samples ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            samples[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / size);

        return samples;
    }

    /** The frame the recorder took before the history was bounded: every sample since the
        start kept, the newest `size` read, zero-padded at the end while fewer had arrived.
    */
    std::vector<float> referenceFrame (const std::vector<float>& everything, int size)
    {
        // Starts as zeros, so a frame holding fewer than size samples keeps zero padding at its
        // end.
        std::vector<float> frame ((size_t) size, 0.0f);
        const auto total = (int) everything.size();
        // For example, 5 samples with size 8 give first 0, so the frame is those 5 and then three
        // zeros. 30 samples give first 22, so samples 22 to 29 are kept.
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
    // Each block is pushed in this order, and the frame is checked after every one of them.
    std::vector<int> blockSizes;
};

class SampleHistoryFrames : public ::testing::TestWithParam<HistoryCase> {};

TEST_P (SampleHistoryFrames, GiveTheNewestSamplesLikeAnUnboundedRecording)
{
    const auto& param = GetParam();
    SampleHistory history (param.capacity);
    std::vector<float> everything;
    // Each sample gets a value no other sample has, so any sample read from the wrong slot fails
    // the comparison.
    auto counter = 0.0f;

    for (auto blockSize : param.blockSizes)
    {
        // Two channels whose mean is the running counter.
        juce::AudioBuffer<float> block (2, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            counter += 1.0f;
            // The two channels differ by ±0.5, so their mean is exactly counter. All these values
            // are exact in float at these sizes.
            block.setSample (0, i, counter - 0.5f);
            block.setSample (1, i, counter + 0.5f);
            everything.push_back (counter);
        }

        history.pushMeanOfChannels (block);

        // Starts at -1, which no recorded or padded sample can be, so any slot that copyNewest
        // does not write shows up.
        std::vector<float> frame ((size_t) param.capacity, -1.0f);
        history.copyNewest (frame.data());
        ASSERT_EQ (frame, referenceFrame (everything, param.capacity)) << "after " << everything.size() << " samples";
    }

    // The stored count grows with the samples pushed but stops at the capacity.
    EXPECT_EQ (history.getNumStored(), juce::jmin (param.capacity, (int) everything.size()));
}

// The cases cover an empty block, a part-filled history, an exactly full one, wrapping across
// blocks, and blocks longer than the history (21 into 8, 17000 into 16384), where only the block's
// newest samples survive.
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
    // A buffer with no channels but 512 samples leaves both the frame and the stored count of 2
    // unchanged.
    history.pushMeanOfChannels (juce::AudioBuffer<float> (0, 512));

    std::vector<float> frame (4);
    history.copyNewest (frame.data());
    EXPECT_EQ (frame, (std::vector<float> { 0.25f, 0.5f, 0.0f, 0.0f }));
    EXPECT_EQ (history.getNumStored(), 2);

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

// Gives Google Test the case's name to print, in place of its raw bytes.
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
        const auto block = kxtest::makeAwkwardBlock (numChannels, numSamples, seed++);
        history.pushMeanOfChannels (block);

        for (int i = 0; i < numSamples; ++i)
        {
            auto sum = 0.0f;

            for (int ch = 0; ch < numChannels; ++ch)
                sum += block.getSample (ch, i);

            // The reference sums the channels in order and then divides, so the history must use
            // the same order of operations to match bit for bit.
            everything.push_back (sum / (float) numChannels);
        }
    };

    // Block sizes run from one sample to fftSize + 5000, which is longer than the whole history.
    for (auto blockSize : { 1, 17, 511, 4096, fftSize + 5000 })
    {
        for (auto position : { 0, 1, 16000, fftSize - 1 })
        {
            SCOPED_TRACE ("block of " + std::to_string (blockSize) + " from " + std::to_string (position));
            // For example, 17 samples already stored and position 0 give a padding push of (0 - 17
            // + 16384) % 16384 = 16367. The total then reaches a multiple of fftSize, so the
            // tested block starts at that offset. Position fftSize - 1 places a block's start one
            // sample before a whole frame.
            const auto written = (int) (everything.size() % (size_t) fftSize);
            push ((position - written + fftSize) % fftSize);
            push (blockSize);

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

//==============================================================================
TEST (SpectrumAverager, FullScaleSineAtABinCentreHasHalfTheFrameSizeAsMagnitude)
{
    SpectrumAverager averager (fftOrder);
    const auto sine = makeBinCentredSine (1000, fftSize);

    averager.addFrame (sine.data());

    const auto& mean = averager.getMean();
    ASSERT_EQ ((int) mean.size(), fftSize);
    // With the Hann window normalised, a unit sine at a bin centre reads N/2, which here is 8192.
    // Ten bins away, the window's leakage must stay below 1.64.
    EXPECT_NEAR (mean[1000], fftSize * 0.5f, fftSize * 0.5f * 1.0e-3f);
    EXPECT_LT (mean[1010], fftSize * 1.0e-4f);
    EXPECT_EQ (averager.getNumFrames(), 1);
}

TEST (SpectrumAverager, EveryFrameWeighsTheSameAndResetForgetsThem)
{
    SpectrumAverager averager (fftOrder);
    const auto sine = makeBinCentredSine (1000, fftSize);
    const std::vector<float> silence ((size_t) fftSize, 0.0f);

    averager.addFrame (sine.data());
    averager.addFrame (silence.data());
    averager.addFrame (silence.data());
    averager.addFrame (sine.data());

    // Two sine frames and two silent ones average to (8192 + 0 + 0 + 8192) / 4 = 4096, which is
    // fftSize / 4.
    EXPECT_NEAR (averager.getMean()[1000], fftSize * 0.25f, fftSize * 0.25f * 1.0e-3f);
    EXPECT_EQ (averager.getNumFrames(), 4);

    averager.reset();
    EXPECT_EQ (averager.getNumFrames(), 0);

    for (auto m : averager.getMean())
        ASSERT_EQ (m, 0.0f);
}

TEST (SpectrumAverager, MatchesAWindowAndTransformMadeAfreshForEachFrame)
{
    // A fixed seed, so the random frame is the same on every run.
    juce::Random random (42);
    std::vector<float> frame ((size_t) fftSize);

    for (auto& s : frame)
        s = random.nextFloat() * 2.0f - 1.0f;

    SpectrumAverager averager (fftOrder);
    averager.addFrame (frame.data());

    juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true);
    juce::dsp::FFT fft (fftOrder);
    // Twice fftSize, as the frequency-only transform needs. Only the first fftSize magnitudes are
    // compared.
    std::vector<float> work ((size_t) fftSize * 2, 0.0f);
    std::copy (frame.begin(), frame.end(), work.begin());
    window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (work.data());

    for (int j = 0; j < fftSize; ++j)
        ASSERT_FLOAT_EQ (averager.getMean()[(size_t) j], work[(size_t) j]) << "bin " << j;
}

//==============================================================================
struct BinRangeCase
{
    const char* name;
    double sampleRate;
    // The expected bins come from round(fftSize · f / rate). At 48 kHz, 20 Hz gives 6.83, so 7,
    // and 20 kHz gives 6826.7, so 6827. At 44.1 kHz the results are 7 and 7430, and at 96 kHz they
    // are 3 and 3413.
    int start, end;
};

class SnapshotCurveBins : public ::testing::TestWithParam<BinRangeCase> {};

TEST_P (SnapshotCurveBins, Of20HzAnd20kHz)
{
    // A rate of zero or NaN must give the empty range 0 to 0, not a division result.
    const auto bins = SnapshotCurve::getBinRange (fftSize, GetParam().sampleRate);
    EXPECT_EQ (bins.minBin, GetParam().start);
    EXPECT_EQ (bins.maxBin, GetParam().end);
}

INSTANTIATE_TEST_SUITE_P (SnapshotCurve, SnapshotCurveBins,
    ::testing::Values (
        BinRangeCase { "At48k", 48000.0, 7, 6827 },
        BinRangeCase { "At44k1", 44100.0, 7, 7430 },
        BinRangeCase { "At96k", 96000.0, 3, 3413 },
        BinRangeCase { "NotPrepared", 0.0, 0, 0 },
        BinRangeCase { "NotANumber", std::nan (""), 0, 0 }),
    kxtest::caseName<BinRangeCase>);

TEST (SnapshotCurve, At48kHzStores224PointsAtTheKnownPositions)
{
    const std::vector<float> silence ((size_t) fftSize, 0.0f);
    const auto points = SnapshotCurve::createPoints (silence, fftSize, 48000.0);

    // At 48 kHz the points span x from 0 to 1000, strictly rising, 224 in all.
    ASSERT_EQ (points.size(), 224);

    const int firstX[] = { 0, 12, 31, 47, 63 };
    const int lastX[] = { 992, 996, 1000 };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (points[i].x, firstX[i]) << "point " << i;

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (points[points.size() - 3 + i].x, lastX[i]);

    for (int i = 1; i < points.size(); ++i)
        ASSERT_LT (points[i - 1].x, points[i].x);

    // Silence sits on the -120 dB floor.
    for (auto point : points)
        ASSERT_EQ (point.y, 1000);
}

TEST (SnapshotCurve, WithoutASampleRateKeepsOnlyTheEnds)
{
    const std::vector<float> silence ((size_t) fftSize, 0.0f);
    // With no rate, only the two ends of the axis are kept, both at the floor of y 1000.
    const auto points = SnapshotCurve::createPoints (silence, fftSize, 0.0);

    ASSERT_EQ (points.size(), 2);
    EXPECT_EQ (points[0], juce::Point<int> (0, 1000));
    EXPECT_EQ (points[1], juce::Point<int> (1000, 1000));
}

TEST (SnapshotCurve, FullScaleSineIsStored6dBAboveTheLiveCurve)
{
    // The bin that display position 128 reads at 48 kHz, between the bins of 20 Hz (7)
    // and 20 kHz (6827).
    const auto p = 128.0f / 255.0f;
    // p ≈ 0.502, and 20·1000^p ≈ 640.9 Hz, so (640.9 - 20) / 19980 · 6820 ≈ 211.9. That rounds to
    // 212, which puts the sine at bin 219.
    const auto bin = 7 + juce::roundToInt (((20.0f * std::pow (1000.0f, p) - 20.0f) / 19980.0f) * (float) (6827 - 7));

    SpectrumAverager averager (fftOrder);
    const auto sine = makeBinCentredSine (bin, fftSize);

    for (int i = 0; i < 3; ++i)
        averager.addFrame (sine.data());

    const auto points = SnapshotCurve::createPoints (averager.getMean(), fftSize, 48000.0);
    // round(0.502 · 1000) = 502, the stored x of display position 128.
    const auto x = juce::roundToInt (p * 1000.0f);
    auto stored = std::find_if (points.begin(), points.end(), [x] (auto point) { return point.x == x; });

    ASSERT_NE (stored, points.end());
    // y is thousandths of 120 dB below 0 dB, so -50 means +6 dB.
    EXPECT_NEAR (stored->y, -50, 1);   // +6.02 dB

    // The live curve without tilt shows the same mean at 0 dB, the top edge.
    const auto live = SnapshotCurve::createLiveCurve (averager.getMean(), fftSize, 48000.0, 0.0, 96.0);
    // The live path's coordinates run from 0 to 1, so 2 lies below every point. The loop keeps the
    // smallest y, the curve's highest point, and the x at which it occurs.
    auto topY = 2.0f;
    auto topX = -1.0f;

    for (juce::Path::Iterator it (live); it.next();)
    {
        if (it.y1 < topY)
        {
            topY = it.y1;
            topX = it.x1;
        }
    }

    EXPECT_NEAR (topY, 0.0f, 0.002f);
    EXPECT_NEAR (topX, p, 1.0e-6f);
}

TEST (SnapshotCurve, LiveCurveOfSilenceLiesBelowTheBottomEdge)
{
    const std::vector<float> silence ((size_t) fftSize, 0.0f);

    for (auto range : { 48.0, 96.0, 120.0, 0.0 })
    {
        // At every range, zero included, the live curve of silence sits at y 1.1, below the bottom
        // edge.
        const auto live = SnapshotCurve::createLiveCurve (silence, fftSize, 48000.0, -12.0, range);
        ASSERT_FALSE (live.isEmpty());

        for (juce::Path::Iterator it (live); it.next();)
            ASSERT_FLOAT_EQ (it.y1, 1.1f) << "range " << range;
    }
}

TEST (SnapshotCurve, TiltFallsLinearlyAcrossTheAxis)
{
    // The tilt runs linearly from the given value at position 0 to its negation at 255. At 127,
    // -12 · (1 - 254/255) ≈ -0.047, and at 128 the sign flips.
    EXPECT_FLOAT_EQ (SnapshotCurve::getTiltAt (0, -12.0), -12.0f);
    EXPECT_FLOAT_EQ (SnapshotCurve::getTiltAt (255, -12.0), 12.0f);
    EXPECT_NEAR (SnapshotCurve::getTiltAt (127, -12.0), -0.047f, 0.001f);
    EXPECT_NEAR (SnapshotCurve::getTiltAt (128, -12.0), 0.047f, 0.001f);
}

//==============================================================================
struct DisplayCase
{
    const char* name;
    juce::Point<int> stored;
    double tilt, range;
    // The expected values come from dB / range · height. Stored y 500 is -60 dB, which lands at
    // 600 with a 96 dB range.
    juce::Point<float> expected;   // in a 1000 x 960 area
};

class SnapshotCurveDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P (SnapshotCurveDisplay, PlacesStoredPoints)
{
    const auto& param = GetParam();
    const auto position = SnapshotCurve::getDisplayPosition (param.stored, 1000.0f, 960.0f, param.tilt, param.range);

    EXPECT_NEAR (position.x, param.expected.x, 1.0e-3f);
    EXPECT_NEAR (position.y, param.expected.y, 1.0e-3f);
}

// A worked case: stored y 1000 is -120 dB, giving 960 · 120/96 = 1200, and anything at or below
// the bottom is moved a further 1.5 down. A positive tilt adds its value at x 0 and subtracts it
// at x 1000. x is held within the axis, y within ±120 dB, and a tiny range stops five heights
// below and four above.
INSTANTIATE_TEST_SUITE_P (SnapshotCurve, SnapshotCurveDisplay,
    ::testing::Values (
        DisplayCase { "ZeroDbAtTheTop", { 0, 0 }, 0.0, 96.0, { 0.0f, 0.0f } },
        DisplayCase { "FloorBelowTheBottomWith96dB", { 1000, 1000 }, 0.0, 96.0, { 1000.0f, 960.0f * 1.25f + 1.5f } },
        DisplayCase { "BottomRowMovedDown", { 500, 400 }, 0.0, 48.0, { 500.0f, 961.5f } },
        DisplayCase { "TiltRaisesLowFrequencies", { 0, 500 }, 12.0, 96.0, { 0.0f, 960.0f * 48.0f / 96.0f } },
        DisplayCase { "TiltIsZeroMidway", { 500, 500 }, 12.0, 96.0, { 500.0f, 960.0f * 60.0f / 96.0f } },
        DisplayCase { "TiltLowersHighFrequencies", { 1000, 500 }, 12.0, 96.0, { 1000.0f, 960.0f * 72.0f / 96.0f } },
        DisplayCase { "AboveZeroDbIsAboveTheTop", { 250, -50 }, 0.0, 96.0, { 250.0f, -60.0f } },
        DisplayCase { "NoRangeIsHiddenBelow", { 300, 500 }, 0.0, 0.0, { 300.0f, 961.5f } },
        DisplayCase { "XBelowTheAxisAtItsStart", { -2147483647 - 1, 0 }, 0.0, 96.0, { 0.0f, 0.0f } },
        DisplayCase { "XBeyondTheAxisAtItsEnd", { 2147483647, 0 }, 0.0, 96.0, { 1000.0f, 0.0f } },
        DisplayCase { "AbsurdlyQuietAtMinus120dB", { 500, 2147483647 }, 0.0, 96.0, { 500.0f, 960.0f * 120.0f / 96.0f + 1.5f } },
        DisplayCase { "AbsurdlyLoudAtPlus120dB", { 500, -2147483647 }, 0.0, 96.0, { 500.0f, -960.0f * 120.0f / 96.0f } },
        DisplayCase { "TinyRangeStopsFourHeightsBelow", { 500, 1000 }, 0.0, 0.001, { 500.0f, 5.0f * 960.0f + 1.5f } },
        DisplayCase { "TinyRangeStopsFourHeightsAbove", { 500, -1000 }, 0.0, 0.001, { 500.0f, -4.0f * 960.0f } }),
    kxtest::caseName<DisplayCase>);

//==============================================================================
TEST (SnapshotCurve, ASineBetweenBinsIsStoredAtItsLevel6dBAboveTheLiveCurve)
{
    // Half scale, 0.4 bins above bin 1234 (3616.4 Hz at 48 kHz), repeated for every frame.
    constexpr double bin = 1234.4;
    // 0.4 bins off centre, so the window's scalloping loss shows in the live level but must not
    // change the stored-to-live gap.
    std::vector<float> sine ((size_t) fftSize);

    for (int i = 0; i < fftSize; ++i)
        sine[(size_t) i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / fftSize);

    SpectrumAverager averager (fftOrder);

    for (int i = 0; i < 3; ++i)
        averager.addFrame (sine.data());

    // Stored y is thousandths of 120 dB below 0 dB.
    auto storedPeakDb = -120.0f;

    // Converts y back to dB: for example, -0.12 · -50 = +6 dB.
    for (auto point : SnapshotCurve::createPoints (averager.getMean(), fftSize, 48000.0))
        storedPeakDb = juce::jmax (storedPeakDb, -0.12f * (float) point.y);

    // The live curve without tilt over a 120 dB range: y 0 at 0 dB, 1 at -120 dB.
    auto livePeakDb = -1000.0f;
    // A 120 dB range with no tilt, so each path y maps to dB as -120 · y.
    const auto live = SnapshotCurve::createLiveCurve (averager.getMean(), fftSize, 48000.0, 0.0, 120.0);

    for (juce::Path::Iterator it (live); it.next();)
        livePeakDb = juce::jmax (livePeakDb, -120.0f * it.y1);

    // The live curve weighs a sine at its amplitude (a full-scale one reads 0 dB), less at
    // most the window's 1.42 dB between two bins.
    EXPECT_NEAR (livePeakDb, -6.02f, 1.5f);
    EXPECT_NEAR (storedPeakDb - livePeakDb, 6.02f, 0.2f);
}

TEST (SnapshotCurve, PositionsAboveNyquistAreStoredAtTheFloor)
{
    // A flat mean over the whole frame, mirrored half included, at 0 dB stored.
    const std::vector<float> flat ((size_t) fftSize, (float) fftSize * 0.25f);
    // A 32 kHz rate puts Nyquist at 16 kHz, inside the 20 Hz to 20 kHz axis.
    const auto points = SnapshotCurve::createPoints (flat, fftSize, 32000.0);

    ASSERT_FALSE (points.isEmpty());

    for (auto point : points)
    {
        // Inverts the axis: x 0 is 20 Hz, 500 is about 632 Hz and 1000 is 20 kHz.
        const auto frequency = 20.0 * std::pow (1000.0, point.x / 1000.0);
        // The factor 1.001 leaves room for the point nearest Nyquist. Points above it read the
        // floor, and those below read 0 dB.
        EXPECT_EQ (point.y, frequency > 16000.0 * 1.001 ? 1000 : 0) << frequency << " Hz";
    }
}
