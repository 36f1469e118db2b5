#include <gtest/gtest.h>
#include <kx/VerticalGradientFill.h>
#include <support/CaseName.h>

namespace
{

struct VerticalGradientCase
{
    const char* name;
    int width, height;
    juce::uint32 top, bottom;
    float topY, bottomY;
    juce::Rectangle<int> area, clip;
};

class VerticalGradientFill : public ::testing::TestWithParam<VerticalGradientCase> {};

// The reference is JUCE's own gradient fill of the same rectangle under the same clip.
TEST_P (VerticalGradientFill, ColoursEveryPixelAsTheGradientFillDoes)
{
    const auto& c = GetParam();
    const juce::ColourGradient gradient (juce::Colour (c.top), 0.0f, c.topY, juce::Colour (c.bottom), 0.0f, c.bottomY, false);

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
        kx::fillVerticalGradient (g, c.area, gradient);
    }

    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ (rows.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

const juce::Rectangle<int> everywhere (0, 0, 100000, 100000);

INSTANTIATE_TEST_SUITE_P (Table, VerticalGradientFill, ::testing::Values (
    VerticalGradientCase { "EditorBackground", 720, 360, 0xff33302e, 0xff191817, 0.0f, 360.0f, { 0, 0, 720, 360 }, everywhere },
    VerticalGradientCase { "ShadedAnalyserArea", 720, 360, 0xff262422, 0xff131211, 0.0f, 360.0f, { 0, 0, 584, 360 }, everywhere },
    VerticalGradientCase { "ClippedToAStrip", 720, 360, 0xff33302e, 0xff191817, 0.0f, 360.0f, { 0, 0, 720, 360 }, { 100, 37, 15, 200 } },
    VerticalGradientCase { "StartsLowerAndEndsEarly", 300, 400, 0xff6666ff, 0xffff5f3f, 50.0f, 250.5f, { 10, 20, 200, 370 }, everywhere },
    VerticalGradientCase { "UpsideDown", 200, 300, 0xff191817, 0xffe5e4e3, 300.0f, 0.0f, { 0, 0, 200, 300 }, everywhere },
    VerticalGradientCase { "ShorterThanItsTable", 50, 40, 0xff000000, 0xffffffff, 0.0f, 40.0f, { 0, 0, 50, 40 }, everywhere },
    VerticalGradientCase { "WindowHigh", 40, 9000, 0xff33302e, 0xff191817, 0.0f, 9000.0f, { 0, 0, 40, 9000 }, everywhere }),
    kxtest::caseName<VerticalGradientCase>);

} // namespace
