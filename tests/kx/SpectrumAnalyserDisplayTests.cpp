#include <gtest/gtest.h>
#include <functional>
#include <support/CaseName.h>

#include "SpectrumAnalyserTestSupport.h"
#include "SpectrumRenderTestSupport.h"

namespace
{

using kx::test::ManualAnalyser;
using kx::test::RateOnlyProcessor;

using kxtest::caseName;

const juce::Colour background { 0xff000000 };
const juce::Colour gridColour { 0xff4c4944 };

/** A black background and no grids or labels: only the curve shows over it. */
void showOnlyTheCurve (kx::SpectrumAnalyser& analyser)
{
    analyser.setBackgroundFill (juce::FillType (background));
    analyser.setFrequencyGridColour (juce::Colours::transparentBlack);
    analyser.setLevelGridColour (juce::Colours::transparentBlack);
}

/** An analyser of the given size on a black background with both grids and labels off. */
class SpectrumAnalyserDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        showOnlyTheCurve (analyser);
        analyser.setSize (600, 300);
    }

    juce::Image render()
    {
        return analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);
    }

    static bool isBackground (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y) == background;
    }

    /** Whether a pixel mostly of this colour (each channel within 48) lies within three
        columns of x, away from the top and bottom edges: a thin slanted line may cover no
        pixel of a column whole.
    */
    static bool hasPixelAround (const juce::Image& image, int x, juce::Colour colour)
    {
        const auto isClose = [colour] (juce::Colour pixel)
        {
            return std::abs (pixel.getRed() - colour.getRed()) <= 48
                && std::abs (pixel.getGreen() - colour.getGreen()) <= 48
                && std::abs (pixel.getBlue() - colour.getBlue()) <= 48;
        };

        for (int column = x - 3; column <= x + 3; ++column)
            for (int y = 20; y < image.getHeight() - 20; ++y)
                if (isClose (image.getPixelAt (column, y)))
                    return true;

        return false;
    }

    RateOnlyProcessor processor { 48000.0 };
    ManualAnalyser analyser { processor };
};

TEST_F (SpectrumAnalyserDisplay, DrawsOnlyTheBackgroundWithGridsOffAndNoFrame)
{
    const auto image = render();

    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            ASSERT_TRUE (isBackground (image, x, y)) << x << ", " << y;
}

TEST_F (SpectrumAnalyserDisplay, LevelLinesSplitTheHeightInEighths)
{
    analyser.setLevelGridColour (gridColour);
    analyser.setShowLevelLabels (false);
    const auto image = render();

    for (int y : { 38, 75, 112, 150, 188, 225, 262 })
    {
        EXPECT_EQ (image.getPixelAt (300, y), gridColour) << "y " << y;
        EXPECT_TRUE (isBackground (image, 300, y - 1)) << "y " << y - 1;
        EXPECT_TRUE (isBackground (image, 300, y + 1)) << "y " << y + 1;
    }
}

TEST_F (SpectrumAnalyserDisplay, TallComponentsGetSixteenRows)
{
    analyser.setLevelGridColour (gridColour);
    analyser.setShowLevelLabels (false);
    analyser.setSize (600, 496);
    const auto image = render();

    for (int i = 1; i < 16; ++i)
        EXPECT_EQ (image.getPixelAt (300, 31 * i), gridColour) << "row " << i;

    EXPECT_TRUE (isBackground (image, 300, 46));
}

TEST_F (SpectrumAnalyserDisplay, FrequencyLinesAreFullAlphaAtDecadesAndFainterBetween)
{
    analyser.setFrequencyGridColour (gridColour);
    analyser.setShowFrequencyLabels (false);
    const auto image = render();

    // x = 600 ln (f / 20) / ln (1000): 1 kHz at 339.8, 2 kHz at 400.0, 20 kHz would be 600.
    EXPECT_EQ (image.getPixelAt (340, 150), gridColour);
    EXPECT_TRUE (isBackground (image, 339, 150));

    const auto faint = image.getPixelAt (400, 150);
    EXPECT_NEAR (faint.getRed(), gridColour.getRed() / 3, 2);
    EXPECT_NEAR (faint.getGreen(), gridColour.getGreen() / 3, 2);

    // Neither 20 Hz nor 20 kHz is strictly inside the range.
    EXPECT_TRUE (isBackground (image, 0, 150));
    EXPECT_TRUE (isBackground (image, 599, 150));
}

//==============================================================================
struct LabelCase
{
    const char* name;
    bool frequencyGrid, frequencyLabels, levelGrid, levelLabels;
    bool frequencyTextShown, levelTextShown;
};

class SpectrumAnalyserLabels : public SpectrumAnalyserDisplay,
                               public ::testing::WithParamInterface<LabelCase>
{
protected:
    // Any drawn pixel in the area, leaving out the rows and columns a grid line crosses.
    static bool hasText (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isBackground (image, x, 0) && isBackground (image, image.getWidth() - 1, y)
                     && ! isBackground (image, x, y))
                    return true;

        return false;
    }
};

TEST_P (SpectrumAnalyserLabels, NeedTheirGridToShow)
{
    const auto& c = GetParam();
    analyser.setFrequencyGridColour (c.frequencyGrid ? gridColour : juce::Colour (0x004c4944));
    analyser.setShowFrequencyLabels (c.frequencyLabels);
    analyser.setLevelGridColour (c.levelGrid ? gridColour : juce::Colour (0x004c4944));
    analyser.setShowLevelLabels (c.levelLabels);
    const auto image = render();

    // "500Hz" sits centred on x 279.6 in the bottom 25 pixels; "-48dB" left at y 140..160.
    EXPECT_EQ (hasText (image, { 262, 276, 36, 19 }), c.frequencyTextShown);
    EXPECT_EQ (hasText (image, { 5, 141, 40, 8 }), c.levelTextShown);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumAnalyserLabels, ::testing::Values (
    LabelCase { "BothShown",              true,  true,  true,  true,  true,  true },
    LabelCase { "LabelsOff",              true,  false, true,  false, false, false },
    LabelCase { "TransparentGridsHideAll", false, true,  false, true,  false, false },
    LabelCase { "OnlyFrequency",          true,  true,  false, true,  true,  false },
    LabelCase { "OnlyLevel",              false, true,  true,  true,  false, true }),
    caseName<LabelCase>);

//==============================================================================
TEST_F (SpectrumAnalyserDisplay, DrawsTheCurveOverTheFilledArea)
{
    // Noise at about -45 dB per point keeps the whole curve well inside the image.
    kx::test::pushNoise (analyser, 0.5f, 4096);
    analyser.analyse();
    ASSERT_TRUE (analyser.getRenderedImage().isValid());
    EXPECT_EQ (analyser.getRenderedImage().getWidth(), 600);

    const auto image = render();
    const juce::Colour line { 0xff33cc4c };

    for (int x : { 100, 300, 500 })
    {
        EXPECT_TRUE (isBackground (image, x, 3)) << "x " << x;
        EXPECT_EQ (image.getPixelAt (x, 295), background.overlaidWith (juce::Colour (0x1933cc4c))) << "x " << x;

        EXPECT_TRUE (hasPixelAround (image, x, line)) << "x " << x;
    }
}

TEST_F (SpectrumAnalyserDisplay, UsesTheFillsGivenBeforeTheFrame)
{
    analyser.setLineFill (juce::FillType (juce::Colour (0xffff0000)));
    analyser.setAreaFill (juce::FillType (juce::Colour (0xff0000ff)));
    kx::test::pushNoise (analyser, 0.5f, 4096);
    analyser.analyse();

    const auto image = render();
    EXPECT_EQ (image.getPixelAt (300, 295), juce::Colour (0xff0000ff));

    EXPECT_TRUE (hasPixelAround (image, 300, juce::Colour (0xffff0000)));
}

TEST_F (SpectrumAnalyserDisplay, ANarrowPeakReachesItsLevelOnScreen)
{
    // A full-scale sine at 996 Hz reads -6.02 dB at point 144 alone, so the curve spikes
    // to y = 300 * 6.02 / 96 = 18.8 at x = 600 * 144 / 255 = 338.8.
    kx::test::pushSine (analyser, 85.0 * 48000.0 / 4096.0, 1.0f, 48000.0, 4096);
    analyser.analyse();

    const auto image = render();
    int top = image.getHeight();

    for (int x = 330; x < 348; ++x)
        for (int y = 0; y < top; ++y)
            if (! isBackground (image, x, y))
                top = y;

    EXPECT_NEAR (top, 18, 3);
}

TEST_F (SpectrumAnalyserDisplay, AFrameWithoutSizeRendersNothing)
{
    analyser.setSize (0, 0);
    analyser.analyse();
    EXPECT_FALSE (analyser.getRenderedImage().isValid());
}

TEST_F (SpectrumAnalyserDisplay, AnOldImageIsStretchedOverNewBounds)
{
    analyser.analyse();
    analyser.setSize (300, 150);
    EXPECT_EQ (analyser.getRenderedImage().getWidth(), 600);

    // The silent curve lies below the image, so the stretched image is transparent and
    // the area stays background.
    const auto image = render();
    EXPECT_TRUE (isBackground (image, 150, 75));
}

//==============================================================================
TEST_F (SpectrumAnalyserDisplay, PaintingOnlyTheCurvesStripsShowsTheWholeImage)
{
    // Loud noise with two tones: strips of very different heights.
    kx::test::pushNoise (analyser, 0.05f, 4096);
    kx::test::pushSine (analyser, 1001.0, 0.5f, 48000.0, 4096);
    analyser.analyse();

    const auto shown = render();

    juce::Image expected (juce::Image::ARGB, 600, 300, true);
    {
        juce::Graphics g (expected);
        g.fillAll (background);
        g.drawImageAt (analyser.getRenderedImage(), 0, 0);
    }

    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 600; ++x)
            ASSERT_EQ (shown.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;
}

//==============================================================================
/** Two frames in a row: what the first shows, and what changes for the second. */
struct ChangedAreaCase
{
    const char* name;
    int width, height;
    std::function<void (ManualAnalyser&)> first, second;
    bool reachesTheBottom;   // whether the second frame changes the bottom row
};

class SpectrumAnalyserChangedArea : public ::testing::TestWithParam<ChangedAreaCase> {};

TEST_P (SpectrumAnalyserChangedArea, HoldsEveryPixelTheNewFrameChanges)
{
    const auto& c = GetParam();
    RateOnlyProcessor processor { 48000.0 };
    ManualAnalyser analyser { processor };
    showOnlyTheCurve (analyser);
    analyser.setAreaFill (juce::FillType (juce::ColourGradient::vertical (juce::Colour (0x5433cc4c), 0.0f,
                                                                         juce::Colour (0x1933cc4c), (float) c.height)));
    analyser.setSize (c.width, c.height);
    const auto bounds = analyser.getLocalBounds();

    c.first (analyser);
    analyser.analyse();
    const auto before = analyser.createComponentSnapshot (bounds, true, 1.0f);

    c.second (analyser);
    analyser.analyse();
    const auto after = analyser.createComponentSnapshot (bounds, true, 1.0f);
    const auto changed = analyser.getChangedArea();

    const auto pixels = kx::test::compareWithChangedArea (before, after, changed);
    ASSERT_FALSE (pixels.firstOutside.has_value()) << pixels.firstOutside->toString();
    EXPECT_GT (pixels.numChanged, 0);

    // Below both curves nothing changes, and nothing is repainted.
    EXPECT_EQ (pixels.bottomRowChanged, c.reachesTheBottom);
}

namespace changes
{
    void noise (ManualAnalyser& a, float amplitude)     { kx::test::pushNoise (a, amplitude, 4096); }

    // A tone over a noise floor that keeps the curve off the bottom edge.
    void tone (ManualAnalyser& a, double frequency)
    {
        juce::Random random (42);
        juce::AudioBuffer<float> block (1, 4096);

        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 48000.0)
                                       + 0.05f * (2.0f * random.nextFloat() - 1.0f));

        a.pushBuffer (block);
    }

    // Held peaks have fallen to the bottom five seconds later.
    void later (ManualAnalyser& a)                      { a.nowMs += 5000; }
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumAnalyserChangedArea, ::testing::Values (
    ChangedAreaCase { "LouderNoise", 600, 300,
                      [] (auto& a) { changes::noise (a, 0.05f); },
                      [] (auto& a) { changes::noise (a, 0.1f); }, false },
    ChangedAreaCase { "ToneMoves", 600, 300,
                      [] (auto& a) { changes::tone (a, 1001.0); },
                      [] (auto& a) { changes::tone (a, 3001.0); }, false },
    ChangedAreaCase { "FallsSilent", 600, 300,
                      [] (auto& a) { changes::noise (a, 0.1f); },
                      [] (auto& a) { changes::later (a); kx::test::pushSilence (a, 4096); }, true },
    ChangedAreaCase { "NewColours", 600, 300,
                      [] (auto& a) { changes::noise (a, 0.05f); },
                      [] (auto& a) { a.setLineFill (juce::FillType (juce::Colours::red));
                                     a.setAreaFill (juce::FillType (juce::Colour (0x40ff0000))); }, true },
    ChangedAreaCase { "StretchedToneMoves", 3000, 2000,
                      [] (auto& a) { changes::tone (a, 1001.0); },
                      [] (auto& a) { changes::tone (a, 3001.0); }, false }),
    caseName<ChangedAreaCase>);

TEST (SpectrumAnalyserStretched, PaintingStripByStripShowsTheWholeImageStretchedOnce)
{
    // Above the render size cap; strips stretched to whole pixels overlap at their edges,
    // and a pixel blended twice there would show as a seam. The tone over its noise floor
    // keeps the curve in the upper two thirds.
    RateOnlyProcessor processor { 48000.0 };
    ManualAnalyser analyser { processor };
    showOnlyTheCurve (analyser);
    analyser.setAreaFill (juce::FillType (juce::Colour (0x5433cc4c)));
    analyser.setSize (3000, 2000);
    changes::tone (analyser, 1001.0);
    analyser.analyse();

    const auto shown = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);
    const auto rendered = analyser.getRenderedImage();
    ASSERT_LT (rendered.getWidth(), 3000);

    juce::Image expected (juce::Image::ARGB, 3000, 2000, true);
    {
        juce::Graphics g (expected);
        g.fillAll (background);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (rendered, juce::AffineTransform::scale (3000.0f / (float) rendered.getWidth(),
                                                                        2000.0f / (float) rendered.getHeight()));
    }

    // Well below the curve the area is one colour, whichever source pixel a screen pixel
    // samples, so only a seam can make a difference there beyond the renderer's rounding
    // (a level at most); a second blend of the area's colour would add tens of levels.
    for (int y = 1600; y < 2000; ++y)
    {
        for (int x = 0; x < 3000; ++x)
        {
            const auto p = shown.getPixelAt (x, y), q = expected.getPixelAt (x, y);
            ASSERT_LE (std::abs (p.getRed() - q.getRed()), 1) << x << ", " << y;
            ASSERT_LE (std::abs (p.getGreen() - q.getGreen()), 1) << x << ", " << y;
            ASSERT_LE (std::abs (p.getBlue() - q.getBlue()), 1) << x << ", " << y;
        }
    }
}

TEST (SpectrumAnalyserArea, RowByRowFillMatchesThePathFill)
{
    // The same frame twice: once with the editor's top-to-bottom gradient, laid down row by
    // row, and once with that gradient at 0.998 opacity (an alpha of 254: 0.9999 rounds to 255),
    // which takes the general path fill.
    RateOnlyProcessor processor { 48000.0 };
    ManualAnalyser rows { processor }, path { processor };
    const juce::Colour blue { 0xff6666ff };
    const juce::ColourGradient gradient (blue.withAlpha ((juce::uint8) 0x54), 0.0f, 0.0f,
                                        blue.withAlpha ((juce::uint8) 0x19), 0.0f, 300.0f, false);

    for (auto* analyser : { &rows, &path })
    {
        analyser->setSize (600, 300);
        analyser->setLineFill (juce::FillType (blue));
        kx::test::pushNoise (*analyser, 0.05f, 4096);
        kx::test::pushSine (*analyser, 3001.0, 0.5f, 48000.0, 4096);
    }

    rows.setAreaFill (juce::FillType (gradient));
    auto almostOpaque = juce::FillType (gradient);
    almostOpaque.setOpacity (0.998f);
    path.setAreaFill (almostOpaque);

    rows.analyse();
    path.analyse();

    const auto a = rows.getRenderedImage(), b = path.getRenderedImage();
    const auto differing = kx::test::countPixelsApart (a, b, 3);

    EXPECT_EQ (differing, 0);
}

TEST (SpectrumAnalyserArea, FramesThatKeepTheAreaMatchAFreshDrawing)
{
    // Frames whose curves rise and fall, each drawn into the image before last, which keeps
    // its area below both curves and clears only the rows their strokes may reach: every
    // frame must look like its curve drawn afresh into an empty image.
    RateOnlyProcessor processor { 48000.0 };
    ManualAnalyser analyser { processor };
    const juce::Colour blue { 0xff6666ff };
    const juce::ColourGradient gradient (blue.withAlpha ((juce::uint8) 0x54), 0.0f, 0.0f,
                                        blue.withAlpha ((juce::uint8) 0x19), 0.0f, 300.0f, false);

    analyser.setSize (600, 300);
    analyser.setLineFill (juce::FillType (blue));
    analyser.setAreaFill (juce::FillType (gradient));
    analyser.setHoldTime (0.0f, 10.0f);
    analyser.setDecayTime (1.0e-3f);

    struct Frame { double frequency; float amplitude; float noise; };
    const Frame frames[] { { 1000.0, 0.5f, 0.05f }, { 200.0, 0.01f, 0.001f }, { 5000.0, 0.9f, 0.3f },
                           { 50.0, 0.0f, 0.0f }, { 3001.0, 0.2f, 0.003f }, { 12000.0, 0.7f, 0.02f },
                           { 100.0, 0.05f, 0.0003f }, { 700.0, 0.3f, 0.1f }, { 7000.0, 1.0f, 0.5f } };

    juce::Random random (7);

    for (const auto& frame : frames)
    {
        // A tone over noise, whose floor keeps the curve off the bottom edge.
        juce::AudioBuffer<float> block (1, 4096);

        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (0, i, frame.amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frame.frequency * i / 48000.0)
                                       + frame.noise * (2.0f * random.nextFloat() - 1.0f));

        analyser.pushBuffer (block);
        analyser.nowMs += 1000;
        analyser.analyse();

        const auto expected = kx::test::drawCurveAfresh (analyser.getSpectrumPath(), 600, 300, juce::FillType (gradient), blue);
        EXPECT_EQ (kx::test::countPixelsApart (analyser.getRenderedImage(), expected, 3), 0) << "frame at " << frame.frequency << " Hz";
    }
}

TEST_F (SpectrumAnalyserDisplay, AnUnchangedCurveHandsOverNoNewImage)
{
    analyser.setHoldTime (10.0f, 10.0f);   // held for ever: the curve stays put
    kx::test::pushNoise (analyser, 0.5f, 4096);
    analyser.analyse();
    const auto first = analyser.getRenderedImage();

    analyser.analyse();
    EXPECT_EQ (analyser.getRenderedImage(), first);

    // A new colour is a new image.
    analyser.setLineFill (juce::FillType (juce::Colours::red));
    analyser.analyse();
    EXPECT_TRUE (hasPixelAround (analyser.getRenderedImage(), 300, juce::Colours::red));
}

TEST (SpectrumAnalyserHugeWindow, RendersACappedImageAndPaintsItStretched)
{
    RateOnlyProcessor processor { 48000.0 };
    ManualAnalyser analyser { processor };
    showOnlyTheCurve (analyser);
    analyser.setSize (16000, 9000);

    // A full-scale sine at bin 85 of 4096 (996 Hz): -6.02 dB, 6.3 % of the height down.
    kx::test::pushSine (analyser, 85.0 * 48000.0 / 4096.0, 1.0f, 48000.0, 4096);
    analyser.analyse();

    const auto image = analyser.getRenderedImage();
    EXPECT_EQ (image.getWidth(), 2560);
    EXPECT_EQ (image.getHeight(), 1440);

    // Paint a window-high slice around the tone's column (point 144 of 255).
    const auto column = juce::roundToInt (16000.0 * 144.0 / 255.0);
    const juce::Rectangle<int> slice (column - 100, 0, 200, 9000);
    const auto shown = analyser.createComponentSnapshot (slice, true, 1.0f);

    auto top = shown.getHeight();

    for (int x = 0; x < shown.getWidth(); ++x)
        for (int y = 0; y < top; ++y)
            if (shown.getPixelAt (x, y) != background)
                top = y;

    EXPECT_NEAR (top, 9000.0 * 6.02 / 96.0, 9000.0 * 2.0 / 96.0);
}

} // namespace

namespace
{

//==============================================================================
// Only a window larger than the screens gets a stretched image; only the part on a screen
// can be seen, and what comes onto one is repainted by the timer.
TEST (SpectrumAnalyserOnAWindow, DrawsAStretchedImageOnlyWhereItLiesOnAScreen)
{
    RateOnlyProcessor processor { 48000.0 };
    ManualAnalyser analyser { processor };
    showOnlyTheCurve (analyser);
    analyser.setSize (3000, 1500);
    ASSERT_LT (kx::SpectrumAnalyser::getRenderSize (3000, 1500).getWidth(), 3000);

    kx::test::pushNoise (analyser, 0.5f, 8192);
    analyser.analyse();

    const auto columnShowsSomething = [] (const juce::Image& image, int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y) != background)
                return true;

        return false;
    };

    // Off any window all of it is drawn.
    const auto whole = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (columnShowsSomething (whole, 100));
    ASSERT_TRUE (columnShowsSomething (whole, 2900));

    // A window whose right part lies past the screens.
    const auto screens = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    analyser.setTopLeftPosition (screens.getRight() - 1000, screens.getY());
    analyser.addToDesktop (0);
    ASSERT_EQ (kx::getOnScreenArea (analyser).getWidth(), 1000);

    const auto onWindow = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (columnShowsSomething (onWindow, 100));
    EXPECT_TRUE (columnShowsSomething (onWindow, 990));
    EXPECT_FALSE (columnShowsSomething (onWindow, 1010));
    EXPECT_FALSE (columnShowsSomething (onWindow, 2900));

    analyser.removeFromDesktop();
}

} // namespace
