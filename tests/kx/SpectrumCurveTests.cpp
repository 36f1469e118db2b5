#include <gtest/gtest.h>
#include <kx/analysis/SpectrumCurve.h>
#include <support/CaseName.h>

#include <cmath>
#include <vector>

namespace
{

using kx::SpectrumCurve;

//==============================================================================
struct AxisCase
{
    const char* name;
    float frequency, width, expectedX;
};

class SpectrumCurveAxis : public ::testing::TestWithParam<AxisCase> {};

// x = width * log (f / 20) / log (1000): the ends at the edges, each decade a third.
TEST_P (SpectrumCurveAxis, PlacesFrequenciesLogarithmicallyFromEdgeToEdge)
{
    const auto& c = GetParam();
    EXPECT_NEAR (SpectrumCurve::frequencyToX (c.frequency, c.width), c.expectedX, 1.0e-3f * c.width);
}

// f = 20 * 1000^(x / width), the same cases read the other way.
TEST_P (SpectrumCurveAxis, ReadsTheFrequencyAtAPosition)
{
    const auto& c = GetParam();
    EXPECT_NEAR (SpectrumCurve::xToFrequency (c.expectedX, c.width), c.frequency, 1.0e-5f * c.frequency);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumCurveAxis, ::testing::Values (
    AxisCase { "LowestAtTheLeftEdge",       20.0f,    720.0f, 0.0f },
    AxisCase { "HighestAtTheRightEdge",     20000.0f, 720.0f, 720.0f },
    AxisCase { "OneDecadeUpIsAThird",       200.0f,   720.0f, 240.0f },
    AxisCase { "TwoDecadesUpIsTwoThirds",   2000.0f,  900.0f, 600.0f },
    AxisCase { "GeometricMeanInTheMiddle",  632.455532f, 1000.0f, 500.0f },
    AxisCase { "BelowTheAxisIsLeftOfIt",    2.0f,     300.0f, -100.0f }),
    kxtest::caseName<AxisCase>);

TEST (SpectrumCurveAxis, PointsRunFromTheFirstToTheLastPosition)
{
    EXPECT_EQ (SpectrumCurve::getPointPosition (0), 0.0f);
    EXPECT_EQ (SpectrumCurve::getPointPosition (SpectrumCurve::numPoints - 1), 1.0f);
    EXPECT_FLOAT_EQ (SpectrumCurve::getPointPosition (51), 0.2f);
}

//==============================================================================
/** Magnitudes of a 4096-point FFT: all at the given level relative to full scale, except
    one bin.
*/
std::vector<float> makeMagnitudes (float levelDb, int bin = -1, float binLevelDb = 0.0f)
{
    constexpr int fftSize = 4096;
    std::vector<float> magnitudes ((size_t) fftSize / 2 + 1, (float) fftSize * std::pow (10.0f, levelDb / 20.0f));

    if (bin >= 0)
        magnitudes[(size_t) bin] = (float) fftSize * std::pow (10.0f, binLevelDb / 20.0f);

    return magnitudes;
}

/** Vertices (sub-path starts and line ends) of a path with their positions. */
std::vector<juce::Point<float>> getVertices (const juce::Path& path)
{
    std::vector<juce::Point<float>> vertices;

    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            vertices.push_back ({ it.x1, it.y1 });

    return vertices;
}

TEST (SpectrumCurveShape, PointsShowTheirLevelAndTheFloorLiesJustBelowTheEdge)
{
    // Point 144 (992 Hz) spans bin 85 of 4096 at 48 kHz; that bin is at -12 dB, every other
    // at -150 dB (the -120 dB floor, under the -96 dB bottom).
    SpectrumCurve curve;
    const auto magnitudes = makeMagnitudes (-150.0f, 85, -12.0f);
    curve.update (magnitudes.data(), 4096, 48000.0, {}, 1000);

    EXPECT_NEAR (curve.getLevels()[144], -12.0f, 1.0e-3f);
    EXPECT_EQ (curve.getLevels()[0], -120.0f);
    EXPECT_LE (curve.getPointBins()[144].firstBin, 85);
    EXPECT_GE (curve.getPointBins()[144].lastBin, 85);

    // -12 dB of a range of -96..0 dB lies an eighth of the height down; a neighbour whose
    // span shares the bin shows it too. Everything else is at the floor, off the display.
    auto toneShown = false;

    for (const auto& vertex : getVertices (curve.getPath()))
    {
        if (vertex.y < 1.0f)
        {
            EXPECT_NEAR (vertex.y, 0.125f, 1.0e-4f);
            EXPECT_NEAR (vertex.x, 144.0f / 255.0f, 1.01f / 255.0f);
            toneShown = toneShown || vertex.x == 144.0f / 255.0f;
        }
        else
        {
            EXPECT_EQ (vertex.y, SpectrumCurve::offScreenY);
        }
    }

    EXPECT_TRUE (toneShown);
}

TEST (SpectrumCurveShape, APointJustAboveTheBottomEdgeIsTakenOffScreen)
{
    // 0.99 of the height down is the last height drawn on the display.
    SpectrumCurve::Options options;
    options.minDb = -100.0f;

    const auto justAbove = makeMagnitudes (-98.9f), justBelow = makeMagnitudes (-99.1f);

    SpectrumCurve above, below;
    above.update (justAbove.data(), 4096, 48000.0, options, 1000);
    below.update (justBelow.data(), 4096, 48000.0, options, 1000);

    EXPECT_NEAR (getVertices (above.getPath()).front().y, 0.989f, 1.0e-4f);
    EXPECT_EQ (getVertices (below.getPath()).front().y, SpectrumCurve::offScreenY);
}

TEST (SpectrumCurveShape, TheBinRangeIsThatOfTheLastFramesSizeAndRate)
{
    SpectrumCurve curve;
    EXPECT_EQ (curve.getBinRange().minBin, 0);
    EXPECT_EQ (curve.getBinRange().maxBin, 0);

    const auto magnitudes = makeMagnitudes (-150.0f);
    curve.update (magnitudes.data(), 4096, 48000.0, {}, 1000);

    // round (4096 * 20 / 48000) and round (4096 * 20000 / 48000).
    EXPECT_EQ (curve.getBinRange().minBin, 2);
    EXPECT_EQ (curve.getBinRange().maxBin, 1707);

    curve.update (magnitudes.data(), 2048, 96000.0, {}, 1000);
    EXPECT_EQ (curve.getBinRange().minBin, 0);
    EXPECT_EQ (curve.getBinRange().maxBin, 427);
}

TEST (SpectrumCurveShape, ACopyKeepsItsHoldsApartFromTheOriginal)
{
    SpectrumCurve curve;
    SpectrumCurve::Options options;
    options.holdTime = 10.0f;

    const auto loud = makeMagnitudes (-150.0f, 85, -12.0f), quiet = makeMagnitudes (-150.0f);
    curve.update (loud.data(), 4096, 48000.0, options, 1000);

    auto copy = curve;
    options.holdTime = 0.0f;
    options.decayTime = 0.0f;
    copy.update (quiet.data(), 4096, 48000.0, options, 2000);

    // Decayed at once to the bottom of the range.
    EXPECT_EQ (copy.getLevels()[144], -96.0f);
    EXPECT_NEAR (curve.getLevels()[144], -12.0f, 1.0e-3f);
}

//==============================================================================
struct TiltCase
{
    const char* name;
    int point;
    float tiltDb;
    float expectedDb;   // what the point's level is raised by
    float tolerance;    // 0: as near as single precision allows
};

class SpectrumCurveTilt : public ::testing::TestWithParam<TiltCase> {};

// +tilt at the first point to -tilt at the last, linear over the points (a negative tilt
// raises the highs): each point's level is raised by its entry.
TEST_P (SpectrumCurveTilt, RaisesEachPointByItsTableEntry)
{
    const auto& c = GetParam();
    const auto tiltDb = kx::spectrum::getTiltDb (c.point, SpectrumCurve::numPoints, c.tiltDb);

    if (c.tolerance == 0.0f)
        EXPECT_FLOAT_EQ (tiltDb, c.expectedDb);
    else
        EXPECT_NEAR (tiltDb, c.expectedDb, c.tolerance);

    // Every bin at -48 dB.
    SpectrumCurve::Options options;
    options.tilt = c.tiltDb;
    const auto magnitudes = makeMagnitudes (-48.0f);
    SpectrumCurve curve;
    curve.update (magnitudes.data(), 4096, 48000.0, options, 1000);

    EXPECT_NEAR (curve.getLevels()[(size_t) c.point], -48.0f + c.expectedDb, 1.0e-3f + c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumCurveTilt, ::testing::Values (
    TiltCase { "FirstPoint",              0,   -12.0f, -12.0f,   0.0f },
    TiltCase { "LastPoint",               255, -12.0f, 12.0f,    0.0f },
    TiltCase { "JustBelowTheMiddle",      127, -12.0f, -0.047f,  0.001f },
    TiltCase { "JustAboveTheMiddle",      128, -12.0f, 0.047f,   0.001f },
    TiltCase { "NoTilt",                  100, 0.0f,   0.0f,     0.0f },
    // 144 / 255 * 24 - 12
    TiltCase { "ThePointOfA996HzTone",    144, -12.0f, 1.553f,   0.001f }),
    kxtest::caseName<TiltCase>);

} // namespace

//==============================================================================
namespace
{

TEST (SpectrumCurveAxisRoundTrip, XToFrequencyUndoesFrequencyToX)
{
    for (auto frequency : { 20.0f, 31.5f, 440.0f, 1000.0f, 12345.6f, 20000.0f })
        EXPECT_NEAR (SpectrumCurve::xToFrequency (SpectrumCurve::frequencyToX (frequency, 584.0f), 584.0f),
                     frequency, 1.0e-5f * frequency);
}

} // namespace
