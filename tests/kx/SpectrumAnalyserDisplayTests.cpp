#include <gtest/gtest.h>
#include <functional>
#include <support/CaseName.h>

#include "SpectrumAnalyserTestSupport.h"
#include <support/SpectrumRenderTestSupport.h>

namespace
{

using kx::test::RateOnlyProcessor;
using kx::test::SteppedSpectrum;
using kx::test::hasPixelAround;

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

/** An analyser, its thread running, of 600 x 300 on a black background with both grids
    and labels off.
*/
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

    /** The picture once the analyser's thread has drawn a curve raised by what was pushed
        (null if it never came).
    */
    juce::Image renderOnceTheCurveShows()
    {
        return kx::test::waitForPicture (analyser, [] (const juce::Image& p) { return kx::test::showsACurve (p, background); });
    }

    static bool isBackground (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y) == background;
    }

    RateOnlyProcessor processor { 48000.0 };
    kx::test::PreparedAnalyser analyser { processor };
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
    const auto image = renderOnceTheCurveShows();
    ASSERT_TRUE (image.isValid());

    // The image is the component's size: the curve drawn at 600 x 300, not stretched.
    SteppedSpectrum pieces;
    kx::test::pushNoise (pieces, 0.5f, 4096);
    pieces.analyse();
    ASSERT_TRUE (pieces.render (600, 300));
    EXPECT_EQ (kx::test::countPixelsApart (image, kx::test::composeOver (background, pieces.renderer.getImage(), 600, 300), 0), 0);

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

    const auto image = renderOnceTheCurveShows();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (300, 295), juce::Colour (0xff0000ff));

    EXPECT_TRUE (hasPixelAround (image, 300, juce::Colour (0xffff0000)));
}

TEST_F (SpectrumAnalyserDisplay, ANarrowPeakReachesItsLevelOnScreen)
{
    // A full-scale sine at 996 Hz reads -6.02 dB at point 144 alone, so the curve spikes
    // to y = 300 * 6.02 / 96 = 18.8 at x = 600 * 144 / 255 = 338.8. One block: every
    // frame sees all of it or none.
    kx::test::pushSine (analyser, 85.0 * 48000.0 / 4096.0, 1.0f, 48000.0, 4096, 1, false, 4096);

    const auto image = renderOnceTheCurveShows();
    ASSERT_TRUE (image.isValid());
    int top = image.getHeight();

    for (int x = 330; x < 348; ++x)
        for (int y = 0; y < top; ++y)
            if (! isBackground (image, x, y))
                top = y;

    EXPECT_NEAR (top, 18, 3);
}

TEST (SpectrumAnalyserResized, AnOldImageIsStretchedOverNewBounds)
{
    // No messages are delivered, so once the thread has handed over its first image it
    // draws no other: the resized analyser paints that 600 x 300 image over 300 x 150.
    RateOnlyProcessor processor { 48000.0 };
    kx::test::PreparedAnalyser analyser { processor };
    kx::test::pushNoise (analyser, 0.5f, 4096);
    showOnlyTheCurve (analyser);
    analyser.setSize (600, 300);

    const auto first = kx::test::waitForPicture (analyser, [] (const juce::Image& p) { return kx::test::showsACurve (p, background); },
                                                 {}, false);
    ASSERT_TRUE (first.isValid());

    analyser.setSize (300, 150);
    const auto image = analyser.createComponentSnapshot (analyser.getLocalBounds(), true, 1.0f);

    SteppedSpectrum pieces;
    kx::test::pushNoise (pieces, 0.5f, 4096);
    pieces.analyse();
    ASSERT_TRUE (pieces.render (600, 300));

    // The old image, stretched (each pixel within the two levels by which a stretched
    // paint's blending rounds differently from a stretched drawing).
    const auto expected = kx::test::composeOver (background, pieces.renderer.getImage(), 300, 150);
    EXPECT_EQ (kx::test::countPixelsApart (image, expected, 2), 0);

    // Above the curve the area stays background, below it the area's fill reaches the
    // new bottom edge.
    EXPECT_EQ (image.getPixelAt (150, 3), background);
    EXPECT_EQ (image.getPixelAt (150, 148), background.overlaidWith (juce::Colour (0x1933cc4c)));
}

//==============================================================================
TEST_F (SpectrumAnalyserDisplay, PaintingOnlyTheCurvesStripsShowsTheWholeImage)
{
    // A loud tone over silence: strips of very different heights. One block: every frame
    // sees all of it or none.
    kx::test::pushSine (analyser, 1001.0, 0.5f, 48000.0, 4096, 1, false, 4096);
    const auto shown = renderOnceTheCurveShows();
    ASSERT_TRUE (shown.isValid());

    // The image the analyser's thread draws: the same curve in the same fills and size.
    SteppedSpectrum pieces;
    kx::test::pushSine (pieces, 1001.0, 0.5f, 48000.0, 4096, 1, false, 4096);
    pieces.analyse();
    ASSERT_TRUE (pieces.render (600, 300));

    juce::Image expected (juce::Image::ARGB, 600, 300, true);
    {
        juce::Graphics g (expected);
        g.fillAll (background);
        g.drawImageAt (pieces.renderer.getImage(), 0, 0);
    }

    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 600; ++x)
            ASSERT_EQ (shown.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;
}

/** A tone over a noise floor that keeps the curve off the bottom edge, in one block. */
template <typename Receiver>
void pushToneOverNoise (Receiver& receiver, double frequency)
{
    juce::Random random (42);
    juce::AudioBuffer<float> block (1, 4096);

    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 48000.0)
                                   + 0.05f * (2.0f * random.nextFloat() - 1.0f));

    receiver.pushBuffer (block);
}

TEST (SpectrumAnalyserStretched, PaintingStripByStripShowsTheWholeImageStretchedOnce)
{
    // Above the render size cap; strips stretched to whole pixels overlap at their edges,
    // and a pixel blended twice there would show as a seam. The tone over its noise floor
    // keeps the curve in the upper two thirds.
    RateOnlyProcessor processor { 48000.0 };
    kx::test::PreparedAnalyser analyser { processor };
    showOnlyTheCurve (analyser);
    analyser.setAreaFill (juce::FillType (juce::Colour (0x5433cc4c)));
    analyser.setSize (3000, 2000);
    pushToneOverNoise (analyser, 1001.0);

    const auto shown = kx::test::waitForPicture (analyser, [] (const juce::Image& p) { return kx::test::showsACurve (p, background); });
    ASSERT_TRUE (shown.isValid());

    // The image the analyser's thread draws: the same curve in the same fills and size.
    SteppedSpectrum pieces;
    pieces.areaFill = juce::FillType (juce::Colour (0x5433cc4c));
    pushToneOverNoise (pieces, 1001.0);
    pieces.analyse();
    ASSERT_TRUE (pieces.render (3000, 2000));
    const auto rendered = pieces.renderer.getImage();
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
    const juce::Image::BitmapData shownPixels (shown, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData expectedPixels (expected, juce::Image::BitmapData::readOnly);

    for (int y = 1600; y < 2000; ++y)
    {
        for (int x = 0; x < 3000; ++x)
        {
            const auto p = shownPixels.getPixelColour (x, y), q = expectedPixels.getPixelColour (x, y);
            ASSERT_LE (std::abs (p.getRed() - q.getRed()), 1) << x << ", " << y;
            ASSERT_LE (std::abs (p.getGreen() - q.getGreen()), 1) << x << ", " << y;
            ASSERT_LE (std::abs (p.getBlue() - q.getBlue()), 1) << x << ", " << y;
        }
    }
}

TEST (SpectrumAnalyserHugeWindow, RendersACappedImageAndPaintsItStretched)
{
    RateOnlyProcessor processor { 48000.0 };
    kx::test::PreparedAnalyser analyser { processor };
    showOnlyTheCurve (analyser);
    analyser.setSize (16000, 9000);

    // A full-scale sine at bin 85 of 4096 (996 Hz): -6.02 dB, 6.3 % of the height down.
    kx::test::pushSine (analyser, 85.0 * 48000.0 / 4096.0, 1.0f, 48000.0, 4096, 1, false, 4096);

    const auto renderSize = kx::SpectrumAnalyser::getRenderSize (16000, 9000);
    EXPECT_EQ (renderSize.getWidth(), 2560);
    EXPECT_EQ (renderSize.getHeight(), 1440);

    // Paint a window-high slice around the tone's column (point 144 of 255).
    const auto column = juce::roundToInt (16000.0 * 144.0 / 255.0);
    const juce::Rectangle<int> slice (column - 100, 0, 200, 9000);
    const auto shown = kx::test::waitForPicture (analyser, [] (const juce::Image& p) { return kx::test::showsACurve (p, background); },
                                                 slice);
    ASSERT_TRUE (shown.isValid());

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
    kx::test::PreparedAnalyser analyser { processor };
    showOnlyTheCurve (analyser);
    analyser.setSize (3000, 1500);
    ASSERT_LT (kx::SpectrumAnalyser::getRenderSize (3000, 1500).getWidth(), 3000);

    kx::test::pushNoise (analyser, 0.5f, 8192);
    ASSERT_TRUE (kx::test::waitForPicture (analyser, [] (const juce::Image& p) { return kx::test::showsACurve (p, background); }).isValid());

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
