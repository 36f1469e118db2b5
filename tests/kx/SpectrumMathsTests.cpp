/*
 * Checks the free functions of kx::spectrum that turn an FFT's bins into a display: end
 * frequencies and display points to bins, tilt gain, magnitude to decibels, peak hold and decay,
 * label text, and the bin spans each point reads with their peaks. Most suites are parameterised
 * tables whose cases gtest names through caseName, so a failure reports the case by name. Every
 * check calls one function with fixed inputs and compares its result, and no test keeps state for
 * another.
 */
#include <gtest/gtest.h>
#include <kx/analysis/SpectrumMaths.h>
#include <support/CaseName.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using kxtest::caseName;

//==============================================================================
struct BinCase
{
    const char* name;
    // Log2 of the FFT size the case passes: 12 means 4096.
    int order;
    double sampleRate;
    int minBin, maxBin;
};

class SpectrumBinRange : public ::testing::TestWithParam<BinCase> {};

TEST_P (SpectrumBinRange, MapsEndFrequenciesToTheirBins)
{
    const auto& c = GetParam();
    // Each end frequency lands on its nearest bin. At 4096 points and 48 kHz a bin spans 11.72 Hz,
    // so 20 Hz is bin 1.71, rounded to 2, and 20 kHz is bin 1706.7, rounded to 1707.
    const auto bins = kx::spectrum::computeBinRange (1 << c.order, c.sampleRate, 20.0f, 20000.0f);
    EXPECT_EQ (bins.minBin, c.minBin);
    EXPECT_EQ (bins.maxBin, c.maxBin);
}

// A rate that is zero, negative, NaN or infinite gives the range 0 to 0.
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
    // Point i of 256 sits at 20 x 1000^(i/255) Hz, so point 144 is 988.8 Hz. The top end allows
    // 0.1 Hz, since its value is a thousand times the bottom's.
    EXPECT_NEAR (kx::spectrum::getPointFrequency (0, 256, 20.0f, 20000.0f), 20.0f, 1.0e-3f);
    EXPECT_NEAR (kx::spectrum::getPointFrequency (255, 256, 20.0f, 20000.0f), 20000.0f, 0.1f);

    // The range that Order12At48k maps to. A point's bin is interpolated linearly in frequency
    // between these ends: 2 + (988.8 - 20) / 19980 x 1705 = 84.67, rounded to 85.
    const kx::spectrum::BinRange bins { 2, 1707 };
    EXPECT_EQ (kx::spectrum::getPointBin (0, 256, 20.0f, 20000.0f, bins), 2);
    EXPECT_EQ (kx::spectrum::getPointBin (255, 256, 20.0f, 20000.0f, bins), 1707);

    // 988.8 Hz lies between bins 2 and 1707 at bin 84.67.
    EXPECT_EQ (kx::spectrum::getPointBin (144, 256, 20.0f, 20000.0f, bins), 85);

    int previous = 0;

    // Bins never step backwards as the points rise, though neighbouring points may share a bin.
    for (int i = 0; i < 256; ++i)
    {
        const auto bin = kx::spectrum::getPointBin (i, 256, 20.0f, 20000.0f, bins);
        EXPECT_GE (bin, previous) << "point " << i;
        previous = bin;
    }
}

//==============================================================================
TEST (SpectrumTilt, GainIsTheDecibelRatioWithAFloor)
{
    // The gain is 10^(dB/20): -6.0206 dB halves the level and +20 dB multiplies it by ten.
    EXPECT_FLOAT_EQ (kx::spectrum::getTiltGain (0.0f), 1.0f);
    EXPECT_NEAR (kx::spectrum::getTiltGain (-6.0206f), 0.5f, 1.0e-5f);
    EXPECT_NEAR (kx::spectrum::getTiltGain (20.0f), 10.0f, 1.0e-4f);
    // At -120 dB the gain is exactly zero rather than 10^-6.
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

// The level is twenty times log10 of the magnitude. A tiny magnitude such as 1e-9, zero, a
// negative value, NaN and even infinity all read as the -120 dB floor.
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
    // Seconds since the peak, how long it holds, the hold time that counts as holding for ever,
    // and how long it then takes to fall from full to nothing.
    float elapsed, hold, infinite, decay;
    float factor;
};

class SpectrumHoldFactor : public ::testing::TestWithParam<HoldCase> {};

TEST_P (SpectrumHoldFactor, HoldsThenFallsLinearly)
{
    const auto& c = GetParam();
    EXPECT_NEAR (kx::spectrum::getHoldFactor (c.elapsed, c.hold, c.infinite, c.decay), c.factor, 1.0e-6f);
}

// The factor stays 1 up to the end of the hold, then falls linearly over the decay time. At 1.2 s
// with a 0.2 s hold and a 2 s decay, one of two seconds has passed, giving 0.5. A hold equal to
// the infinite time never falls, and a zero decay gives 0 even at the hold's last instant.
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
    // The arguments are now, then start, in milliseconds, as 3500 and 1000 giving 2.5 s shows. A
    // start later than now yields a huge elapsed time instead of a negative one, which is past any
    // hold and decay.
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
        // The level at the j-th eighth down from the top. For -60 to 0 dB, j = 3 gives 0.625 x 60
        // - 60 = -22.5, shown as "-22dB".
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

// A whole number is shown when truncating and rounding agree. -12.3 gives -12 both ways, while
// -12.7 truncates to -12 but rounds to -13, so it keeps its decimal. In this table halves round to
// even: -22.5 rounds to -22 and loses its decimal, and -37.5 rounds to -38 and keeps it.
TEST_P (SpectrumLevelLabelText, UsesOneDecimalOnlyWhenTruncatingAndRoundingDisagree)
{
    EXPECT_EQ (kx::spectrum::getLevelLabelText (GetParam().value), juce::String (GetParam().text));
}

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

// Below 1000 Hz the value reads in Hz. From 1000 Hz it reads in kHz with one decimal, which is
// dropped when it is zero, as 1kHz and 1.5kHz show.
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
struct SpanCase
{
    const char* name;
    int highestBin;
    // For each point: the bin its value comes from, the first and last bin of the span it reads,
    // and whether it is the first point on its bin.
    struct Expected { int bin, firstBin, lastBin; bool startsBin; } points[5];
};

class SpectrumPointSpans : public ::testing::TestWithParam<SpanCase> {};

// Five points between bins 0 and 100 sit at 20, 112.5, 632.5, 3556.6 and 20000 Hz, so at
// bins 0, 0.46, 3.07, 17.70 and 100: the spans split at 1.76, 10.38 and 58.85.
TEST_P (SpectrumPointSpans, SplitHalfwayBetweenPoints)
{
    const auto& c = GetParam();
    kx::spectrum::PointBins points[5];
    // The bin range is given in floats, and highestBin is the last bin holding data; spans are
    // clipped to it.
    kx::spectrum::mapPointsToBins (points, 5, 20.0f, 20000.0f, { 0.0f, 100.0f }, c.highestBin);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (points[i].bin, c.points[i].bin) << "point " << i;
        EXPECT_EQ (points[i].firstBin, c.points[i].firstBin) << "point " << i;
        EXPECT_EQ (points[i].lastBin, c.points[i].lastBin) << "point " << i;
        EXPECT_EQ (points[i].startsBin, c.points[i].startsBin) << "point " << i;
    }
}

// Each span runs from the floor of the split below to the ceiling of the split above, so
// neighbours share the bin at each split. For example, 1.76 ends point 0 at bin 2 and starts point
// 2 at bin 1. Point 1 rounds to bin 0 like point 0, so it starts no bin and gets the span 0 to 0.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumPointSpans, ::testing::Values (
    SpanCase { "AllBinsHoldData", 1000, { { 0, 0, 2, true }, { 0, 0, 0, false }, { 3, 1, 11, true },
                                          { 18, 10, 59, true }, { 100, 58, 100, true } } },
    // Past the data a point shows the floor: its span is empty.
    SpanCase { "DataEndsAtBin50", 50, { { 0, 0, 2, true }, { 0, 0, 0, false }, { 3, 1, 11, true },
                                        { 18, 10, 50, true }, { 100, 58, 57, true } } }),
    caseName<SpanCase>);

TEST (SpectrumPointSpans, PeakIsTheLoudestBinOfTheSpan)
{
    // Bin 2 holds NaN, which never wins. A span of only that bin peaks at 0, and so does a span
    // whose last bin precedes its first.
    const float magnitudes[] = { 0.1f, 0.7f, std::nanf (""), 0.4f, 0.9f };

    EXPECT_FLOAT_EQ (kx::spectrum::getSpanPeak (magnitudes, { 0, 0, 3, true }), 0.7f);
    EXPECT_FLOAT_EQ (kx::spectrum::getSpanPeak (magnitudes, { 2, 2, 2, true }), 0.0f);
    EXPECT_FLOAT_EQ (kx::spectrum::getSpanPeak (magnitudes, { 4, 4, 3, true }), 0.0f);
    EXPECT_FLOAT_EQ (kx::spectrum::getSpanPeak (magnitudes, { 3, 2, 4, true }), 0.9f);
}

} // namespace
