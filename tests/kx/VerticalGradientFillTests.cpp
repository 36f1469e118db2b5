/*
 * Checks fillVerticalGradient, runsStraightDown and getVerticalGradientRows, which together fill a
 * rectangle with a top-to-bottom linear gradient row by row. The fill is compared pixel for pixel
 * with juce::Graphics filling the same rectangle with the same gradient under the same clip, in
 * panel-sized, clipped, offset, reversed, short and very tall cases. runsStraightDown must accept
 * only linear gradients whose two points, after the transform, still share their x and differ in
 * y. Row colours must follow the gradient at each row's centre, take the end colours beyond it,
 * and come premultiplied when translucent.
 */
#include <gtest/gtest.h>
#include <kx/rendering/VerticalGradientFill.h>
#include <support/CaseName.h>

#include <vector>

namespace
{

struct VerticalGradientCase
{
    const char* name;
    int width, height;
    juce::uint32 top, bottom;
    // The y of each point, both at x 0; topY may be the larger one, which turns the gradient
    // upside down.
    float topY, bottomY;
    // area is what gets filled; clip narrows the region that both images are drawn under.
    juce::Rectangle<int> area, clip;
};

class VerticalGradientFill : public ::testing::TestWithParam<VerticalGradientCase> {};

// The reference is JUCE's own gradient fill of the same rectangle under the same clip.
TEST_P (VerticalGradientFill, ColoursEveryPixelAsTheGradientFillDoes)
{
    const auto& c = GetParam();
    // Both points at x 0 make the gradient vertical; it is not radial.
    const juce::ColourGradient gradient (juce::Colour (c.top), 0.0f, c.topY, juce::Colour (c.bottom), 0.0f, c.bottomY, false);

    // Both images start cleared, so pixels outside the area or the clip must stay transparent in
    // both.
    juce::Image expected (juce::Image::ARGB, c.width, c.height, true);
    juce::Image rows (juce::Image::ARGB, c.width, c.height, true);

    {
        juce::Graphics g (expected);
        g.reduceClipRegion (c.clip);
        g.setGradientFill (gradient);
        g.fillRect (c.area);
    }

    {
        juce::Graphics g (rows);
        g.reduceClipRegion (c.clip);
        // Drawn through a Graphics with the same clip, so the function must keep to the context's
        // clip as fillRect does.
        kx::fillVerticalGradient (g, c.area, gradient);
    }

    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ (rows.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

// Large enough to leave each case's image unclipped.
const juce::Rectangle<int> everywhere (0, 0, 100000, 100000);

// StartsLowerAndEndsEarly puts both gradient ends inside the area, one of them between pixel
// centres (250.5), so the rows beyond take the end colours; UpsideDown gives the first colour the
// larger y.
INSTANTIATE_TEST_SUITE_P (Table, VerticalGradientFill, ::testing::Values (
    VerticalGradientCase { "EditorBackground", 720, 360, 0xff33302e, 0xff191817, 0.0f, 360.0f, { 0, 0, 720, 360 }, everywhere },
    VerticalGradientCase { "ShadedAnalyserArea", 720, 360, 0xff262422, 0xff131211, 0.0f, 360.0f, { 0, 0, 584, 360 }, everywhere },
    VerticalGradientCase { "ClippedToAStrip", 720, 360, 0xff33302e, 0xff191817, 0.0f, 360.0f, { 0, 0, 720, 360 }, { 100, 37, 15, 200 } },
    VerticalGradientCase { "StartsLowerAndEndsEarly", 300, 400, 0xff6666ff, 0xffff5f3f, 50.0f, 250.5f, { 10, 20, 200, 370 }, everywhere },
    VerticalGradientCase { "UpsideDown", 200, 300, 0xff191817, 0xffe5e4e3, 300.0f, 0.0f, { 0, 0, 200, 300 }, everywhere },
    VerticalGradientCase { "ShorterThanItsTable", 50, 40, 0xff000000, 0xffffffff, 0.0f, 40.0f, { 0, 0, 50, 40 }, everywhere },
    VerticalGradientCase { "WindowHigh", 40, 9000, 0xff33302e, 0xff191817, 0.0f, 9000.0f, { 0, 0, 40, 9000 }, everywhere }),
    kxtest::caseName<VerticalGradientCase>);

//==============================================================================
struct DirectionCase
{
    const char* name;
    juce::Point<float> from, to;
    bool radial;
    juce::AffineTransform transform;
    bool expected;
};

class VerticalGradientDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P (VerticalGradientDirection, RunsStraightDownOnlyWhenItsPointsShareTheirX)
{
    const auto& c = GetParam();
    // Only the points, the radial flag and the transform vary; the colours have no bearing on
    // direction.
    const juce::ColourGradient gradient (juce::Colours::black, c.from, juce::Colours::white, c.to, c.radial);
    EXPECT_EQ (kx::runsStraightDown (gradient, c.transform), c.expected);
}

// SlightlySlanted shows that x must match exactly, since points 0.002 apart already fail. Points
// that coincide, or that a zero y scale brings together, have no direction, and the rotation in
// RotatedRunsAcross turns the points to run across.
INSTANTIATE_TEST_SUITE_P (Table, VerticalGradientDirection, ::testing::Values (
    DirectionCase { "Down",                 { 5.0f, 0.0f },   { 5.0f, 100.0f },    false, {}, true },
    DirectionCase { "Up",                   { 5.0f, 100.0f }, { 5.0f, 0.0f },      false, {}, true },
    DirectionCase { "SlightlySlanted",      { 5.0f, 0.0f },   { 5.002f, 100.0f },  false, {}, false },
    DirectionCase { "Across",               { 0.0f, 10.0f },  { 100.0f, 10.0f },   false, {}, false },
    DirectionCase { "BothPointsTogether",   { 5.0f, 10.0f },  { 5.0f, 10.0f },     false, {}, false },
    DirectionCase { "Radial",               { 5.0f, 0.0f },   { 5.0f, 100.0f },    true,  {}, false },
    DirectionCase { "ScaledStaysDown",      { 5.0f, 0.0f },   { 5.0f, 100.0f },    false, juce::AffineTransform::scale (0.5f, 2.0f), true },
    DirectionCase { "RotatedRunsAcross",    { 5.0f, 0.0f },   { 5.0f, 100.0f },    false, juce::AffineTransform::rotation (1.5707964f), false },
    DirectionCase { "SquashedFlat",         { 5.0f, 0.0f },   { 5.0f, 100.0f },    false, juce::AffineTransform::scale (1.0f, 0.0f), false }),
    kxtest::caseName<DirectionCase>);

TEST (VerticalGradientRows, TakeTheColourAtEachRowsCentreAndTheEndColoursBeyond)
{
    // Black at row 10 to white at row 265: row y's centre lies (y + 0.5 - 10) / 255 of the
    // way, so its grey is about y - 9.5 (colours mix in steps of 1/256).
    const juce::ColourGradient gradient (juce::Colours::black, 0.0f, 10.0f, juce::Colours::white, 0.0f, 265.0f, false);
    // The 300 rows include the rows above y 10 and below 265.
    std::vector<juce::PixelARGB> rows (300);
    // An empty transform, so row y is read at y + 0.5 in the gradient's own space.
    kx::getVerticalGradientRows (gradient, {}, rows.data(), (int) rows.size());

    for (int y = 0; y < 300; ++y)
    {
        // Clamping gives black above row 10 and white from about row 265; the tolerance of 2
        // allows for the mixing steps.
        const auto expected = juce::jlimit (0.0f, 255.0f, (float) y - 9.5f);
        EXPECT_EQ (rows[(size_t) y].getAlpha(), 255) << y;
        EXPECT_NEAR ((float) rows[(size_t) y].getRed(), expected, 2.0f) << y;
        // Black to white stays grey, so red and blue are equal.
        EXPECT_EQ (rows[(size_t) y].getRed(), rows[(size_t) y].getBlue()) << y;
    }

    // Translucent colours come premultiplied, ready to be stored in an ARGB image.
    const juce::ColourGradient faint (juce::Colour (0x80ff0000), 0.0f, 0.0f, juce::Colour (0x80ff0000), 0.0f, 10.0f, false);
    // The translation moves both points down by 5; both ends share one colour, so every one of the
    // 20 rows has it, whether before the gradient or inside it.
    kx::getVerticalGradientRows (faint, juce::AffineTransform::translation (0.0f, 5.0f), rows.data(), 20);
    // Premultiplied, as Colour::getPixelARGB gives it: red comes out near 0x80, about half of 0xff
    // at alpha 0x80.
    EXPECT_EQ (rows[0].getNativeARGB(), juce::Colour (0x80ff0000).getPixelARGB().getNativeARGB());
    EXPECT_NEAR ((int) rows[0].getRed(), 0x80, 1);
}

} // namespace
