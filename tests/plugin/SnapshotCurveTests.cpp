#include <gtest/gtest.h>
#include "snapshots/SnapshotCurve.h"
#include "snapshots/SpectrumAverager.h"
#include <support/CaseName.h>

#include "RecorderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    constexpr int fftOrder = 14;
    constexpr int fftSize = 1 << fftOrder;

    /** The bins of 20 Hz and 20 kHz that the recorder maps its display positions between. */
    kx::spectrum::BinRange recorderBins (int size, double sampleRate)
    {
        return SnapshotCurve::getBinRange (size, sampleRate);
    }

    /** round (size * f / rate) with the product and the quotient each rounded to single
        precision, and halves rounded to even: the recorder's bins as stored files hold
        them. Near a half the quotient's rounding can land a bin away from the exact one.
    */
    int singlePrecisionBin (int size, float frequency, double sampleRate)
    {
        const auto quotient = (float) size * frequency / (float) sampleRate;
        return (int) std::nearbyint (std::min (quotient, (float) (1 << 28)));
    }
}

//==============================================================================
struct BinRangeCase
{
    const char* name;
    double sampleRate;
    int start, end;
};

class SnapshotCurveBins : public ::testing::TestWithParam<BinRangeCase> {};

TEST_P (SnapshotCurveBins, Of20HzAnd20kHz)
{
    const auto bins = recorderBins (fftSize, GetParam().sampleRate);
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
    const auto bin = 7 + juce::roundToInt (((20.0f * std::pow (1000.0f, p) - 20.0f) / 19980.0f) * (float) (6827 - 7));

    SpectrumAverager averager (fftOrder);
    const auto sine = kxtest::makeBinCentredSine (bin, fftSize, fftSize);

    for (int i = 0; i < 3; ++i)
        averager.addFrame (sine.data());

    const auto points = SnapshotCurve::createPoints (averager.getMean(), fftSize, 48000.0);
    const auto x = juce::roundToInt (p * 1000.0f);
    auto stored = std::find_if (points.begin(), points.end(), [x] (auto point) { return point.x == x; });

    ASSERT_NE (stored, points.end());
    EXPECT_NEAR (stored->y, -50, 1);   // +6.02 dB

    // The live curve without tilt shows the same mean at 0 dB, the top edge.
    const auto live = SnapshotCurve::createLiveCurve (averager.getMean(), fftSize, 48000.0, 0.0, 96.0);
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
        const auto live = SnapshotCurve::createLiveCurve (silence, fftSize, 48000.0, -12.0, range);
        ASSERT_FALSE (live.isEmpty());

        for (juce::Path::Iterator it (live); it.next();)
            ASSERT_FLOAT_EQ (it.y1, 1.1f) << "range " << range;
    }
}

TEST (SnapshotCurve, TiltFallsLinearlyAcrossTheAxis)
{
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
    std::vector<float> sine ((size_t) fftSize);

    for (int i = 0; i < fftSize; ++i)
        sine[(size_t) i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / fftSize);

    SpectrumAverager averager (fftOrder);

    for (int i = 0; i < 3; ++i)
        averager.addFrame (sine.data());

    // Stored y is thousandths of 120 dB below 0 dB.
    auto storedPeakDb = -120.0f;

    for (auto point : SnapshotCurve::createPoints (averager.getMean(), fftSize, 48000.0))
        storedPeakDb = juce::jmax (storedPeakDb, -0.12f * (float) point.y);

    // The live curve without tilt over a 120 dB range: y 0 at 0 dB, 1 at -120 dB.
    auto livePeakDb = -1000.0f;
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
    const auto points = SnapshotCurve::createPoints (flat, fftSize, 32000.0);

    ASSERT_FALSE (points.isEmpty());

    for (auto point : points)
    {
        const auto frequency = 20.0 * std::pow (1000.0, point.x / 1000.0);
        EXPECT_EQ (point.y, frequency > 16000.0 * 1.001 ? 1000 : 0) << frequency << " Hz";
    }
}

//==============================================================================
/** Bins at the rates hosts run at and at rates where rounding is delicate. The expected
    bins are round (size * f / rate), worked out exactly, except where the note says the
    single-precision quotient lands on the other side of a half.
*/
struct BinBoundaryCase
{
    const char* name;
    int size;
    double sampleRate;
    int minBin, maxBin;
};

class SnapshotCurveBinBoundaries : public ::testing::TestWithParam<BinBoundaryCase> {};

TEST_P (SnapshotCurveBinBoundaries, AreTheRoundedSinglePrecisionQuotient)
{
    const auto& c = GetParam();
    const auto bins = recorderBins (c.size, c.sampleRate);
    EXPECT_EQ (bins.minBin, c.minBin);
    EXPECT_EQ (bins.maxBin, c.maxBin);
}

INSTANTIATE_TEST_SUITE_P (SnapshotCurve, SnapshotCurveBinBoundaries, ::testing::Values (
    BinBoundaryCase { "At8k",      fftSize,   8000.0, 41, 40960 },     // 40.96, 40960
    BinBoundaryCase { "At11k025",  fftSize,  11025.0, 30, 29722 },     // 29.72, 29721.54
    BinBoundaryCase { "At16k",     fftSize,  16000.0, 20, 20480 },     // 20.48, 20480
    BinBoundaryCase { "At22k05",   fftSize,  22050.0, 15, 14861 },     // 14.86, 14860.77
    BinBoundaryCase { "At32k",     fftSize,  32000.0, 10, 10240 },     // 10.24, 10240
    BinBoundaryCase { "At44k056",  fftSize,  44056.0,  7,  7438 },     // 7.44, 7437.81
    BinBoundaryCase { "At44k1",    fftSize,  44100.0,  7,  7430 },     // 7.43, 7430.39
    BinBoundaryCase { "At47k952",  fftSize,  47952.0,  7,  6834 },     // 6.83, 6833.5002
    BinBoundaryCase { "At48k",     fftSize,  48000.0,  7,  6827 },     // 6.83, 6826.67
    BinBoundaryCase { "At88k2",    fftSize,  88200.0,  4,  3715 },     // 3.72, 3715.19
    BinBoundaryCase { "At96k",     fftSize,  96000.0,  3,  3413 },     // 3.41, 3413.33
    BinBoundaryCase { "At176k4",   fftSize, 176400.0,  2,  1858 },     // 1.86, 1857.60
    BinBoundaryCase { "At192k",    fftSize, 192000.0,  2,  1707 },     // 1.71, 1706.67
    BinBoundaryCase { "At352k8",   fftSize, 352800.0,  1,   929 },     // 0.93, 928.80
    BinBoundaryCase { "At384k",    fftSize, 384000.0,  1,   853 },     // 0.85, 853.33
    BinBoundaryCase { "At705k6",   fftSize, 705600.0,  0,   464 },     // 0.46, 464.40
    BinBoundaryCase { "At768k",    fftSize, 768000.0,  0,   427 },     // 0.43, 426.67
    BinBoundaryCase { "FractionalRate", fftSize, 44100.5, 7, 7430 },   // 7.43, 7430.30
    BinBoundaryCase { "LowBinExactlyHalfRoundsToEven",  fftSize,  131072.0, 2, 2500 },   // 2.5, 2500
    BinBoundaryCase { "HighBinExactlyHalfRoundsToEven", fftSize, 1048576.0, 0,  312 },   // 0.31, 312.5
    // Exactly 7291.49978 and 6494.50005: the single-precision quotients are 7291.5 and
    // 6494.5, which round to even, each a bin away from the exact value.
    BinBoundaryCase { "At44k94QuotientRoundsUpToAHalf",    fftSize,  44940.0, 7, 7292 },
    BinBoundaryCase { "At50k455QuotientRoundsDownToAHalf", fftSize,  50455.0, 6, 6494 },
    // Exactly 4266.500007 and 1545.499995: again halves in single precision, a bin away.
    BinBoundaryCase { "At76k803QuotientIsAHalf",  fftSize,  76803.0, 4, 4266 },
    BinBoundaryCase { "At212k022QuotientIsAHalf", fftSize, 212022.0, 2, 1546 },
    BinBoundaryCase { "SmallFrame",   1024,  44100.0, 0,   464 },      // 0.46, 464.40
    BinBoundaryCase { "LargeFrame",  65536,  44100.0, 30, 29722 },     // 29.72, 29721.54
    BinBoundaryCase { "SmallFrameHalves", 1024, 8192.0, 2, 2500 },     // 2.5, 2500
    BinBoundaryCase { "OneHertz",    fftSize,      1.0, 327680, 1 << 28 },   // the top one bounded
    // Too small for single precision: read as no rate, not as a rate that puts every
    // bin far past the data.
    BinBoundaryCase { "BelowSinglePrecision", fftSize, 1.0e-46, 0, 0 },
    BinBoundaryCase { "Negative",    fftSize, -48000.0, 0, 0 },
    BinBoundaryCase { "Infinite",    fftSize, std::numeric_limits<double>::infinity(), 0, 0 }),
    kxtest::caseName<BinBoundaryCase>);

TEST (SnapshotCurve, BinsAreTheRoundedSinglePrecisionQuotientAtEveryWholeRate)
{
    // Every whole rate from 1 kHz to 800 kHz, and rates between them, at the recorder's
    // frame size and at others: a fault in the rounding anywhere moves a stored point.
    for (auto size : { fftSize, 1024, 4096, 65536 })
    {
        for (int rate = 1000; rate <= 800000; rate += (size == fftSize ? 1 : 7))
        {
            for (auto sampleRate : { (double) rate, rate + 0.25, rate + 0.5 })
            {
                const auto bins = recorderBins (size, sampleRate);
                ASSERT_EQ (bins.minBin, singlePrecisionBin (size, 20.0f, sampleRate)) << size << " at " << sampleRate;
                ASSERT_EQ (bins.maxBin, singlePrecisionBin (size, 20000.0f, sampleRate)) << size << " at " << sampleRate;
            }
        }
    }
}

//==============================================================================
/** The points stored for a flat mean at 0 dB, worked out from the display positions:
    position i (of 256) lies at p = i / 255 and f = 20 * 1000^p, on the bin
    minBin + (maxBin - minBin) * (f - 20) / 19980 rounded, in single precision. A position
    is stored when its bin differs from the previous position's, and the last one always;
    x = round (1000 p), y = 0, or 1000 (the floor) for a bin past the Nyquist bin.
*/
juce::Array<juce::Point<int>> expectedFlatPoints (int size, kx::spectrum::BinRange bins)
{
    juce::Array<juce::Point<int>> points;
    auto previousBin = -1;

    for (int i = 0; i < 256; ++i)
    {
        const auto p = (float) i / 255.0f;
        const auto f = 20.0f * std::pow (1000.0f, p);
        const auto position = (float) bins.minBin + (float) (bins.maxBin - bins.minBin) * (f - 20.0f) / 19980.0f;
        const auto bin = juce::jlimit (bins.minBin, bins.maxBin, (int) std::nearbyint (position));

        if (bin != previousBin || i == 255)
            points.add ({ (int) std::nearbyint (p * 1000.0f), bin > size / 2 ? 1000 : 0 });

        previousBin = bin;
    }

    return points;
}

class SnapshotCurveStoredPoints : public ::testing::TestWithParam<BinBoundaryCase> {};

TEST_P (SnapshotCurveStoredPoints, AreTheDisplayPositionsOnTheirBins)
{
    const auto& c = GetParam();
    const std::vector<float> flat ((size_t) c.size, (float) c.size * 0.25f);

    EXPECT_EQ (SnapshotCurve::createPoints (flat, c.size, c.sampleRate),
               expectedFlatPoints (c.size, { c.minBin, c.maxBin }));
}

INSTANTIATE_TEST_SUITE_P (SnapshotCurve, SnapshotCurveStoredPoints, ::testing::Values (
    BinBoundaryCase { "At8k",      fftSize,   8000.0, 41, 40960 },
    BinBoundaryCase { "At22k05",   fftSize,  22050.0, 15, 14861 },
    BinBoundaryCase { "At32k",     fftSize,  32000.0, 10, 10240 },
    BinBoundaryCase { "At44k1",    fftSize,  44100.0,  7,  7430 },
    BinBoundaryCase { "At47k952",  fftSize,  47952.0,  7,  6834 },
    BinBoundaryCase { "At48k",     fftSize,  48000.0,  7,  6827 },
    BinBoundaryCase { "At88k2",    fftSize,  88200.0,  4,  3715 },
    BinBoundaryCase { "At96k",     fftSize,  96000.0,  3,  3413 },
    BinBoundaryCase { "At192k",    fftSize, 192000.0,  2,  1707 },
    BinBoundaryCase { "At768k",    fftSize, 768000.0,  0,   427 },
    BinBoundaryCase { "At44k94",   fftSize,  44940.0,  7,  7292 },
    BinBoundaryCase { "At50k455",  fftSize,  50455.0,  6,  6494 },
    BinBoundaryCase { "At131k072", fftSize, 131072.0,  2,  2500 },
    BinBoundaryCase { "NotPrepared", fftSize,    0.0,  0,     0 },
    BinBoundaryCase { "BelowSinglePrecision", fftSize, 1.0e-46, 0, 0 }),
    kxtest::caseName<BinBoundaryCase>);

//==============================================================================
/** Stored y for a mean whose every bin has the given magnitude, relative to the quarter
    frame that reads 0 dB: y = -1000 * level / 120, rounded, the level floored at -120 dB.
*/
struct StoredLevelCase
{
    const char* name;
    float magnitude;
    int y;
};

class SnapshotCurveStoredLevels : public ::testing::TestWithParam<StoredLevelCase> {};

TEST_P (SnapshotCurveStoredLevels, AreThousandthsOf120dB)
{
    const auto& c = GetParam();
    const std::vector<float> mean ((size_t) fftSize, c.magnitude * (float) fftSize * 0.25f);

    for (auto point : SnapshotCurve::createPoints (mean, fftSize, 48000.0))
        ASSERT_EQ (point.y, c.y) << "at x " << point.x;
}

INSTANTIATE_TEST_SUITE_P (SnapshotCurve, SnapshotCurveStoredLevels, ::testing::Values (
    StoredLevelCase { "ZeroDb",            1.0f,     0 },
    StoredLevelCase { "Minus60dB",         1.0e-3f,  500 },
    StoredLevelCase { "Minus120dBFloor",   1.0e-6f,  1000 },
    StoredLevelCase { "BelowTheFloor",     1.0e-9f,  1000 },
    StoredLevelCase { "Silence",           0.0f,     1000 },
    StoredLevelCase { "Plus20dB",          10.0f,    -167 },      // -166.67
    StoredLevelCase { "NotANumberIsFloor", std::numeric_limits<float>::quiet_NaN(), 1000 }),
    kxtest::caseName<StoredLevelCase>);

//==============================================================================
/** The live curve of a flat mean at levelDb (the live curve's 0 dB being half the frame
    size), drawn over rangeDb: every vertex at y = -level / range, or at 1.1 once that
    reaches 0.99, the bottom edge's last hundredth.
*/
struct LiveFloorCase
{
    const char* name;
    double rangeDb;
    float levelDb;
    float y;
};

class SnapshotCurveLiveFloor : public ::testing::TestWithParam<LiveFloorCase> {};

TEST_P (SnapshotCurveLiveFloor, PushesPointsAtTheBottomEdgeBelowIt)
{
    const auto& c = GetParam();
    const std::vector<float> flat ((size_t) fftSize, (float) fftSize * 0.5f * std::pow (10.0f, c.levelDb / 20.0f));
    const auto live = SnapshotCurve::createLiveCurve (flat, fftSize, 48000.0, 0.0, c.rangeDb);
    auto numVertices = 0;

    for (juce::Path::Iterator it (live); it.next();)
    {
        ASSERT_NEAR (it.y1, c.y, 1.0e-5f) << "at x " << it.x1;
        ++numVertices;
    }

    // One vertex for each position that starts a bin at 48 kHz (224 of 256).
    EXPECT_EQ (numVertices, 224);
}

INSTANTIATE_TEST_SUITE_P (SnapshotCurve, SnapshotCurveLiveFloor, ::testing::Values (
    LiveFloorCase { "TopEdge",                  96.0,   0.0f,    0.0f },
    LiveFloorCase { "Middle",                   96.0,  -48.0f,   0.5f },
    LiveFloorCase { "JustAboveTheFloorAt60dB",  60.0,  -59.39f,  59.39f / 60.0f },
    LiveFloorCase { "JustAtTheFloorAt60dB",     60.0,  -59.41f,  1.1f },
    LiveFloorCase { "JustAboveTheFloorAt96dB",  96.0,  -95.03f,  95.03f / 96.0f },
    LiveFloorCase { "JustAtTheFloorAt96dB",     96.0,  -95.05f,  1.1f },
    LiveFloorCase { "JustAboveTheFloorAt120dB", 120.0, -118.79f, 118.79f / 120.0f },
    LiveFloorCase { "JustAtTheFloorAt120dB",    120.0, -118.81f, 1.1f },
    LiveFloorCase { "BelowTheRange",            60.0,  -100.0f,  1.1f }),
    kxtest::caseName<LiveFloorCase>);
