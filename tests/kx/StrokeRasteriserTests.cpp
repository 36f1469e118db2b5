#include <gtest/gtest.h>
#include <support/CaseName.h>

#include <kx/analysis/SpectrumMaths.h>
#include <kx/rendering/StrokeRasteriser.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace
{

using Points = std::vector<juce::Point<float>>;

/** A curve in pixels for an image of the given size, one vertex per display point. */
using CurveMaker = std::function<Points (int width, int height)>;

/** Points spread evenly from x 0 to the width, at the heights the function gives for
    their index.
*/
Points evenPoints (int numPoints, int width, std::function<float (int)> heightOf)
{
    Points points;

    for (int i = 0; i < numPoints; ++i)
        points.push_back ({ (float) width * (float) i / (float) juce::jmax (1, numPoints - 1), heightOf (i) });

    return points;
}

/** The path the analyser strokes: the curve with its corners rounded to about a point's
    spacing, then closed around the area below it, outside the image.
*/
juce::Path makeAnalyserPath (const Points& points, int width, int height, bool roundCorners)
{
    juce::Path path;

    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i == 0)
            path.startNewSubPath (points[i]);
        else
            path.lineTo (points[i]);
    }

    if (roundCorners)
        path = path.createPathWithRoundedCorners ((float) width / 256.0f);

    kx::spectrum::closeCurveBelow (path, (float) width, (float) height, 2.5f);
    return path;
}

struct StrokeCase
{
    const char* name;
    int width, height;
    CurveMaker curve;
    bool roundCorners;
    juce::Colour background;
    juce::Colour lineColour;
    float outlineThickness, lineThickness;
};

/** Names the case in gtest's messages. */
void PrintTo (const StrokeCase& c, std::ostream* os)
{
    *os << c.name;
}

const juce::Colour outlineColour { 0xff191817 };
const juce::Colour green { 0xff33cc4c };
const juce::Colour clear { 0x00000000 };
const juce::Colour areaBlue { 0xff232347 };

/** The largest difference of any channel of any pixel between the two images. */
int maxChannelDifference (const juce::Image& a, const juce::Image& b, juce::Point<int>& where)
{
    int worst = 0;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* p = pa.getPixelPointer (x, y);
            const auto* q = pb.getPixelPointer (x, y);

            for (int channel = 0; channel < 4; ++channel)
            {
                const auto difference = std::abs ((int) p[channel] - (int) q[channel]);

                if (difference > worst)
                {
                    worst = difference;
                    where = { x, y };
                }
            }
        }
    }

    return worst;
}

/** The case's background, in an image of its size. */
juce::Image makeBackground (const StrokeCase& c)
{
    juce::Image image (juce::Image::ARGB, c.width, c.height, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), c.background);
    return image;
}

/** The case's two strokes of the path as juce::Graphics draws them over its background. */
juce::Image strokeWithGraphics (const StrokeCase& c, const juce::Path& path)
{
    auto image = makeBackground (c);
    juce::Graphics g (image);
    g.setColour (outlineColour);
    g.strokePath (path, juce::PathStrokeType (c.outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (c.lineColour);
    g.strokePath (path, juce::PathStrokeType (c.lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return image;
}

class StrokeMatchesGraphics  : public ::testing::TestWithParam<StrokeCase> {};

// The analyser's two strokes (a dark outline under the line) laid down by the rasteriser
// must look like juce::Graphics stroking the same path: every channel of every pixel within
// two levels. Measured: no pixel differs at all on these cases.
TEST_P (StrokeMatchesGraphics, EveryPixelWithinTwoLevels)
{
    const auto& c = GetParam();
    const auto path = makeAnalyserPath (c.curve (c.width, c.height), c.width, c.height, c.roundCorners);
    const auto expected = strokeWithGraphics (c, path);
    auto actual = makeBackground (c);

    kx::StrokeRasteriser rasteriser;
    ASSERT_TRUE (rasteriser.setPath (path));
    ASSERT_TRUE (rasteriser.stroke (actual, c.outlineThickness, outlineColour));
    ASSERT_TRUE (rasteriser.stroke (actual, c.lineThickness, c.lineColour));

    juce::Point<int> where;
    const auto difference = maxChannelDifference (expected, actual, where);
    EXPECT_LE (difference, 2) << "at " << where.x << ", " << where.y;
    // Every case shows some of its strokes.
    juce::Point<int> unused;
    EXPECT_GT (maxChannelDifference (expected, makeBackground (c), unused), 64);
}

// Both strokes laid in one sweep down the image give the pixels of the two strokes laid one
// after the other, and so of juce::Graphics.
TEST_P (StrokeMatchesGraphics, BothStrokesInOneSweepLikeGraphics)
{
    const auto& c = GetParam();
    const auto path = makeAnalyserPath (c.curve (c.width, c.height), c.width, c.height, c.roundCorners);
    const auto expected = strokeWithGraphics (c, path);
    auto actual = makeBackground (c);

    kx::StrokeRasteriser rasteriser;
    ASSERT_TRUE (rasteriser.setPath (path));
    ASSERT_TRUE (rasteriser.stroke (actual, c.outlineThickness, outlineColour, c.lineThickness, c.lineColour));

    juce::Point<int> where;
    EXPECT_LE (maxChannelDifference (expected, actual, where), 2) << "at " << where.x << ", " << where.y;
}

// Every pixel a stroke draws lies within a pixel of its outline's edges: the analyser
// clears, keeps and repaints its image by where those edges run.
TEST_P (StrokeMatchesGraphics, DrawsOnlyWithinAPixelOfItsOutline)
{
    const auto& c = GetParam();
    const auto path = makeAnalyserPath (c.curve (c.width, c.height), c.width, c.height, c.roundCorners);

    kx::StrokeRasteriser rasteriser;
    ASSERT_TRUE (rasteriser.setPath (path));

    for (auto thickness : { c.outlineThickness, c.lineThickness })
    {
        juce::Image image (juce::Image::ARGB, c.width, c.height, true, juce::SoftwareImageType());
        ASSERT_TRUE (rasteriser.stroke (image, thickness, juce::Colours::white));

        // In each column, between the highest and the lowest end of the edges that reach
        // the column, each a pixel wider, and as wide as its samples can lie.
        const auto& outline = rasteriser.getOutline (thickness);
        ASSERT_FALSE (outline.empty());

        for (int x = 0; x < c.width; ++x)
        {
            auto top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();

            for (const auto& e : outline)
            {
                const auto samples = kx::StrokeRasteriser::getSampleRange (e);

                if (juce::jmin (e.getStartX(), e.getEndX(), samples.getStart()) <= (float) x + 2.0f
                     && juce::jmax (e.getStartX(), e.getEndX(), samples.getEnd()) >= (float) x - 1.0f)
                {
                    top = juce::jmin (top, e.getStartY(), e.getEndY());
                    bottom = juce::jmax (bottom, e.getStartY(), e.getEndY());
                }
            }

            for (int y = 0; y < c.height; ++y)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                {
                    ASSERT_TRUE ((float) y >= top - 1.0f && (float) y < bottom + 1.0f)
                        << thickness << " at " << x << ", " << y << " alpha " << (int) image.getPixelAt (x, y).getAlpha();
                }
        }
    }

    EXPECT_TRUE (rasteriser.getOutline (0.0f).empty());
}

INSTANTIATE_TEST_SUITE_P (StrokeRasteriser, StrokeMatchesGraphics, ::testing::Values (
    StrokeCase { "Flat", 300, 150,
                 [] (int w, int) { return evenPoints (256, w, [] (int) { return 75.0f; }); },
                 true, clear, green, 3.5f, 1.5f },
    StrokeCase { "FlatBetweenRows", 300, 150,
                 [] (int w, int) { return evenPoints (256, w, [] (int) { return 75.37f; }); },
                 true, areaBlue, green, 3.5f, 1.5f },
    StrokeCase { "GentleSlope", 300, 150,
                 [] (int w, int) { return evenPoints (256, w, [] (int i) { return 20.0f + 0.4f * (float) i; }); },
                 true, clear, green, 3.5f, 1.5f },
    StrokeCase { "Steep", 300, 150,
                 [] (int w, int h) { return Points { { 0.0f, 140.0f }, { 100.0f, 140.0f }, { 103.0f, 10.0f },
                                                     { 200.0f, 12.0f }, { 201.0f, 130.0f }, { (float) w, (float) h * 0.5f } }; },
                 false, clear, green, 3.5f, 1.5f },
    StrokeCase { "JaggedNoise", 720, 360,
                 [] (int w, int h) { juce::Random r (1); return evenPoints (256, w, [&] (int) { return r.nextFloat() * (float) h; }); },
                 true, clear, green, 3.5f, 1.5f },
    StrokeCase { "JaggedNoiseOverArea", 720, 360,
                 [] (int w, int h) { juce::Random r (2); return evenPoints (256, w, [&] (int) { return (0.3f + 0.4f * r.nextFloat()) * (float) h; }); },
                 true, areaBlue, juce::Colour (0xff6666ff), 3.5f, 1.5f },
    StrokeCase { "JaggedNoiseUnrounded", 500, 250,
                 [] (int w, int h) { juce::Random r (3); return evenPoints (256, w, [&] (int) { return r.nextFloat() * (float) h; }); },
                 false, areaBlue, green, 3.5f, 1.5f },
    StrokeCase { "NoiseOnLowFrequencyPlateaus", 720, 360,
                 [] (int w, int h) { juce::Random r (4); return evenPoints (40, w, [&] (int) { return (0.2f + 0.6f * r.nextFloat()) * (float) h; }); },
                 true, clear, green, 3.5f, 1.5f },
    StrokeCase { "PeaksAtTheEdges", 300, 150,
                 [] (int w, int) { return evenPoints (256, w, [] (int i) { return i == 0 || i == 255 ? 3.0f : 120.0f; }); },
                 true, clear, green, 3.5f, 1.5f },
    StrokeCase { "OffTheTop", 300, 150,
                 [] (int w, int) { return evenPoints (256, w, [] (int i) { return i > 80 && i < 160 ? -40.0f : 30.0f; }); },
                 true, clear, green, 3.5f, 1.5f },
    StrokeCase { "OffTheBottom", 300, 150,
                 [] (int w, int h) { return evenPoints (256, w, [h] (int i) { return i % 50 < 25 ? (float) h * 1.01f : 100.0f; }); },
                 true, clear, green, 3.5f, 1.5f },
    StrokeCase { "SingleVertex", 300, 150,
                 [] (int, int) { return Points { { 0.0f, 60.0f } }; },
                 true, clear, green, 3.5f, 1.5f },
    StrokeCase { "SingleVertexSpans", 300, 150,
                 [] (int w, int) { return Points { { 0.0f, 60.0f }, { 1.0f, 20.0f }, { 1.5f, 90.0f }, { 150.0f, 90.5f }, { (float) w, 40.0f } }; },
                 true, clear, green, 3.5f, 1.5f },
    StrokeCase { "TranslucentLine", 300, 150,
                 [] (int w, int h) { juce::Random r (5); return evenPoints (256, w, [&] (int) { return r.nextFloat() * (float) h; }); },
                 true, areaBlue, green.withAlpha (0.5f), 3.5f, 1.5f },
    StrokeCase { "ThickZigzagPastTheMiterLimit", 300, 150,
                 [] (int w, int) { return evenPoints (60, w, [] (int i) { return i % 2 == 0 ? 20.0f : 130.0f; }); },
                 false, clear, green, 9.0f, 5.0f },
    // Back and forth across itself: the sides' windings add up where the strokes overlap.
    StrokeCase { "CrossesItself", 300, 150,
                 [] (int, int) { return Points { { 10.0f, 30.0f }, { 250.0f, 120.0f }, { 40.0f, 110.0f },
                                                 { 200.0f, 15.0f }, { 120.0f, 140.0f }, { 290.0f, 60.0f } }; },
                 false, areaBlue, green, 3.5f, 1.5f },
    // Samples beyond the left and right edges land on the edge pixels.
    StrokeCase { "PastBothSides", 300, 150,
                 [] (int w, int) { return Points { { -40.0f, 40.0f }, { 2.0f, 100.0f }, { 150.0f, 30.5f },
                                                   { (float) w - 1.5f, 110.0f }, { (float) w + 40.0f, 60.0f } }; },
                 true, clear, green, 3.5f, 1.5f },
    // Runs between samples at levels short of full, in a colour that is not opaque.
    StrokeCase { "TranslucentAlongRows", 300, 150,
                 [] (int w, int) { return evenPoints (256, w, [] (int i) { return 75.37f + 0.02f * (float) i; }); },
                 true, areaBlue, green.withAlpha (0.6f), 3.5f, 1.5f },
    StrokeCase { "TranslucentThinStrokes", 300, 150,
                 [] (int w, int h) { juce::Random r (6); return evenPoints (64, w, [&] (int) { return r.nextFloat() * (float) h; }); },
                 true, areaBlue, juce::Colour (0x80ff8040), 2.75f, 1.25f }),
    kxtest::caseName<StrokeCase>);

//==============================================================================
struct SampleRangeCase
{
    const char* name;
    juce::Line<float> edge;
    float first, last;     // where the samples can lie across the rows
};

void PrintTo (const SampleRangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampleRange  : public ::testing::TestWithParam<SampleRangeCase> {};

// x(t) = 256 x0 + slope (t - round (256 y0)) over the 1/256 rows t from the first covered
// to the last, in 1/256 pixel.
TEST_P (SampleRange, SpansTheFirstToTheLastSample)
{
    const auto& c = GetParam();
    const auto range = kx::StrokeRasteriser::getSampleRange (c.edge);
    EXPECT_NEAR (range.getStart(), c.first, 1.0e-3f);
    EXPECT_NEAR (range.getEnd(), c.last, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (StrokeRasteriser, SampleRange, ::testing::Values (
    // Ten rows down, 0.2 px across each: from 5 to 5 + 0.2 x 2559 / 256.
    SampleRangeCase { "SteepDown",   { 5.0f, 0.0f, 7.0f, 10.0f }, 5.0f, 5.0f + 0.2f * 2559.0f / 256.0f },
    // The same edge upwards: measured from its start at row 10, back to 2559/256 above it.
    SampleRangeCase { "SteepUp",     { 7.0f, 10.0f, 5.0f, 0.0f }, 7.0f - 0.2f * 2560.0f / 256.0f, 7.0f - 0.2f / 256.0f },
    // Rows 9 + 1/1024 and 9 + 3/1024 round to 2304 and 2305 in 1/256: one sample, at the start.
    SampleRangeCase { "ShallowDown", { 10.0f, 9.0009765625f, 70.0f, 9.0029296875f }, 10.0f, 10.0f },
    // Upwards its start rounds to 2305 and the sample lies a 1/256 row back, a slope of
    // 60 / (2 / 1024) = 30720 from it: 70 - 30720 / 256 = -50.
    SampleRangeCase { "ShallowUpLandsFarBeyondItsEnd", { 70.0f, 9.0029296875f, 10.0f, 9.0009765625f }, -50.0f, -50.0f },
    SampleRangeCase { "Level",       { 10.0f, 9.0f, 70.0f, 9.0f }, 10.0f, 10.0f }),
    kxtest::caseName<SampleRangeCase>);

//==============================================================================
TEST (StrokeRasteriser, LeavesPathsItCannotStrokeToGraphics)
{
    kx::StrokeRasteriser rasteriser;

    juce::Path closed;
    closed.addRectangle (10.0f, 10.0f, 50.0f, 20.0f);
    EXPECT_FALSE (rasteriser.setPath (closed));

    juce::Path notFinite;
    notFinite.startNewSubPath (0.0f, 10.0f);
    notFinite.lineTo (50.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (rasteriser.setPath (notFinite));

    juce::Path huge;
    huge.startNewSubPath (0.0f, 10.0f);
    huge.lineTo (50.0f, 1.0e9f);
    EXPECT_FALSE (rasteriser.setPath (huge));

    juce::Path open;
    open.startNewSubPath (0.0f, 10.0f);
    open.lineTo (50.0f, 20.0f);
    ASSERT_TRUE (rasteriser.setPath (open));

    juce::Image rgb (juce::Image::RGB, 60, 30, true);
    EXPECT_FALSE (rasteriser.stroke (rgb, 2.0f, green));

    juce::Image argb (juce::Image::ARGB, 60, 30, true);
    EXPECT_FALSE (rasteriser.stroke (argb, 0.0f, green));
    EXPECT_FALSE (rasteriser.stroke (argb, std::numeric_limits<float>::quiet_NaN(), green));
    EXPECT_FALSE (rasteriser.stroke (rgb, 3.0f, outlineColour, 2.0f, green));
    EXPECT_FALSE (rasteriser.stroke (argb, 3.0f, outlineColour, 0.0f, green));
    EXPECT_FALSE (rasteriser.stroke (argb, -1.0f, outlineColour, 2.0f, green));

    for (int y = 0; y < argb.getHeight(); ++y)
        for (int x = 0; x < argb.getWidth(); ++x)
            ASSERT_EQ (argb.getPixelAt (x, y), juce::Colour()) << x << ", " << y;
}

TEST (StrokeRasteriser, AHorizontalLineCoversItsRowsByThickness)
{
    // A line along y = 10.25 of thickness 2 covers rows 9.25..11.25: row 9 three quarters,
    // row 10 whole, row 11 a quarter, and it ends at its butt ends.
    juce::Path line;
    line.startNewSubPath (4.0f, 10.25f);
    line.lineTo (16.0f, 10.25f);

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    kx::StrokeRasteriser rasteriser;
    ASSERT_TRUE (rasteriser.setPath (line));
    ASSERT_TRUE (rasteriser.stroke (image, 2.0f, juce::Colours::white));

    EXPECT_NEAR (image.getPixelAt (8, 9).getAlpha(), 192, 2);
    EXPECT_EQ (image.getPixelAt (8, 10).getAlpha(), 255);
    EXPECT_NEAR (image.getPixelAt (8, 11).getAlpha(), 64, 2);
    EXPECT_EQ (image.getPixelAt (8, 8).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (8, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (3, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (16, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (4, 10).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (15, 10).getAlpha(), 255);
}

TEST (StrokeRasteriser, StrokesAgainAfterANewPathWithNothingLeftOver)
{
    // The level buffer is reused: a second path drawn into a fresh image shows only itself.
    kx::StrokeRasteriser rasteriser;

    juce::Path first;
    first.startNewSubPath (0.0f, 5.0f);
    first.lineTo (40.0f, 35.0f);

    juce::Path second;
    second.startNewSubPath (0.0f, 30.0f);
    second.lineTo (40.0f, 30.0f);

    juce::Image scratch (juce::Image::ARGB, 40, 40, true);
    ASSERT_TRUE (rasteriser.setPath (first));
    ASSERT_TRUE (rasteriser.stroke (scratch, 3.0f, juce::Colours::white));

    juce::Image image (juce::Image::ARGB, 40, 40, true);
    ASSERT_TRUE (rasteriser.setPath (second));
    ASSERT_TRUE (rasteriser.stroke (image, 1.0f, juce::Colours::white));

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_NEAR (image.getPixelAt (x, y).getAlpha(), y == 29 || y == 30 ? 128 : 0, 2) << x << ", " << y;
}

} // namespace
