#include <gtest/gtest.h>
#include <kx/analysis/SpectrumAnalyser.h>
#include <kx/analysis/SpectrumRenderer.h>
#include <support/CaseName.h>

#include "SpectrumAnalyserTestSupport.h"
#include <support/SpectrumRenderTestSupport.h>

#include <cmath>
#include <functional>

namespace
{

using kx::SpectrumRenderer;
using kxtest::caseName;

const juce::Colour blue { 0xff6666ff };

/** The editor's area fill: its line colour, fading from the top to the bottom. */
juce::FillType makeEditorAreaFill (int height)
{
    return juce::FillType (juce::ColourGradient (blue.withAlpha ((juce::uint8) 0x54), 0.0f, 0.0f,
                                                 blue.withAlpha ((juce::uint8) 0x19), 0.0f, (float) height, false));
}

/** A normalised curve of 256 points: a floor at `floor` with a peak of the given height
    at the given point, and a ripple of the given depth that changes with `seed`.
*/
juce::Path makeCurve (float floor, int peakPoint, float peakY, float ripple, int seed)
{
    juce::Random random (seed);
    juce::Path curve;

    for (int i = 0; i < 256; ++i)
    {
        auto y = floor + ripple * (random.nextFloat() - 0.5f);

        if (std::abs (i - peakPoint) <= 1)
            y = peakY + 0.02f * (float) std::abs (i - peakPoint);

        const juce::Point<float> p ((float) i / 255.0f, y);

        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    return curve;
}

//==============================================================================
struct RenderSizeCase
{
    const char* name;
    int width, height;
    int expectedWidth, expectedHeight;
};

class SpectrumRenderSize : public ::testing::TestWithParam<RenderSizeCase> {};

TEST_P (SpectrumRenderSize, IsTheComponentsUpToTheCapThenScaledDown)
{
    const auto& c = GetParam();
    const auto size = SpectrumRenderer::getRenderSize (c.width, c.height);

    EXPECT_EQ (size.getWidth(), c.expectedWidth);
    EXPECT_EQ (size.getHeight(), c.expectedHeight);
    EXPECT_LE ((juce::int64) size.getWidth() * size.getHeight(), (juce::int64) SpectrumRenderer::maxRenderPixels);

    // The analyser renders at the same size.
    EXPECT_EQ (kx::SpectrumAnalyser::getRenderSize (c.width, c.height), size);
}

// 2560 x 1440 pixels at most: 16000 x 9000 keeps 16:9 at sqrt (3686400 / 144000000) = 0.16.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumRenderSize, ::testing::Values (
    RenderSizeCase { "Editor",      720, 360, 720, 360 },
    RenderSizeCase { "Large",       1600, 900, 1600, 900 },
    RenderSizeCase { "AtTheCap",    2560, 1440, 2560, 1440 },
    RenderSizeCase { "Largest",     16000, 9000, 2560, 1440 },
    RenderSizeCase { "Tall",        100, 100000, 60, 60715 },
    RenderSizeCase { "Empty",       0, 300, 0, 0 }),
    caseName<RenderSizeCase>);

//==============================================================================
TEST (SpectrumRendererFrames, EachLooksLikeItsCurveDrawnAfresh)
{
    // Curves that rise and fall, each drawn into the image before last, which keeps its
    // area below both curves and clears only the rows their strokes may reach.
    SpectrumRenderer renderer;
    const auto area = makeEditorAreaFill (300);

    const juce::Path curves[] { makeCurve (0.6f, 144, 0.1f, 0.1f, 1), makeCurve (0.9f, 60, 0.5f, 0.02f, 2),
                                makeCurve (0.3f, 200, 0.05f, 0.3f, 3), makeCurve (1.01f, 0, 1.01f, 0.0f, 4),
                                makeCurve (0.8f, 180, 0.2f, 0.05f, 5), makeCurve (0.2f, 100, 0.0f, 0.4f, 6) };

    for (const auto& curve : curves)
    {
        ASSERT_TRUE (renderer.render (curve, area, juce::FillType (blue), 600, 300));

        const auto expected = kx::test::drawCurveAfresh (curve, 600, 300, area, blue);
        EXPECT_EQ (kx::test::countPixelsApart (renderer.getImage(), expected, 3), 0) << "curve " << (&curve - curves);
    }
}

TEST (SpectrumRendererFrames, AnUnchangedCurveInUnchangedFillsDrawsNothing)
{
    SpectrumRenderer renderer;
    const auto curve = makeCurve (0.5f, 100, 0.2f, 0.1f, 1);

    ASSERT_TRUE (renderer.render (curve, makeEditorAreaFill (300), juce::FillType (blue), 600, 300));
    const auto first = renderer.getImage();

    EXPECT_FALSE (renderer.render (curve, makeEditorAreaFill (300), juce::FillType (blue), 600, 300));
    EXPECT_EQ (renderer.getImage(), first);

    // New fills or a new size make a new image.
    EXPECT_TRUE (renderer.render (curve, makeEditorAreaFill (300), juce::FillType (juce::Colours::red), 600, 300));
    EXPECT_TRUE (renderer.render (curve, makeEditorAreaFill (300), juce::FillType (juce::Colours::red), 600, 301));
}

TEST (SpectrumRendererFrames, AnEmptyDisplayGetsNoImage)
{
    SpectrumRenderer renderer;
    EXPECT_FALSE (renderer.render (makeCurve (0.5f, 100, 0.2f, 0.1f, 1), makeEditorAreaFill (300),
                                   juce::FillType (blue), 0, 300));
    EXPECT_FALSE (renderer.getImage().isValid());

    // A display without any size: a frame of silence renders nothing either.
    kx::test::SteppedSpectrum frames;
    frames.analyse();
    EXPECT_FALSE (frames.render (0, 0));
    EXPECT_FALSE (frames.renderer.getImage().isValid());
}

TEST (SpectrumRendererFrames, AStoppedFrameHandsNothingOver)
{
    auto stop = false;
    SpectrumRenderer renderer ([&stop] { return stop; });
    const auto first = makeCurve (0.5f, 100, 0.2f, 0.1f, 1);

    ASSERT_TRUE (renderer.render (first, makeEditorAreaFill (300), juce::FillType (blue), 600, 300));
    const auto image = renderer.getImage();
    const auto pixel = image.getPixelAt (300, 290);

    stop = true;
    EXPECT_FALSE (renderer.render (makeCurve (0.3f, 50, 0.1f, 0.1f, 2), makeEditorAreaFill (300),
                                   juce::FillType (juce::Colours::red), 600, 300));
    EXPECT_EQ (renderer.getImage(), image);
    EXPECT_EQ (renderer.getImage().getPixelAt (300, 290), pixel);
}

//==============================================================================
struct ChangedRowsCase
{
    const char* name;
    juce::Path first, second;
    juce::FillType secondLine;
    bool reachesTheBottom;   // whether the second image changes the bottom row
};

class SpectrumRendererChangedRows : public ::testing::TestWithParam<ChangedRowsCase> {};

TEST_P (SpectrumRendererChangedRows, HoldEveryPixelTheNewImageChanges)
{
    const auto& c = GetParam();
    SpectrumRenderer renderer;

    ASSERT_TRUE (renderer.render (c.first, makeEditorAreaFill (300), juce::FillType (blue), 600, 300));
    const auto before = renderer.getImage().createCopy();

    ASSERT_TRUE (renderer.render (c.second, makeEditorAreaFill (300), c.secondLine, 600, 300));

    juce::RectangleList<int> changed;
    auto firstRowsHoldEverything = true;
    const auto after = renderer.getImage();

    renderer.withShown ([&] (const SpectrumRenderer::Shown& shown)
    {
        for (int strip = 0; strip < SpectrumRenderer::numStrips; ++strip)
        {
            const auto s = (size_t) strip;
            changed.addWithoutMerging (SpectrumRenderer::getStripBand (strip, shown.changedTops[s],
                                                                       shown.changedBottoms[s], 600, 300));

            // Above its strip's first row the image holds nothing.
            const auto band = SpectrumRenderer::getStripBand (strip, 0, shown.tops[s], 600, 300);

            for (int y = band.getY(); y < band.getBottom(); ++y)
                for (int x = band.getX(); x < band.getRight(); ++x)
                    firstRowsHoldEverything = firstRowsHoldEverything && shown.image.getPixelAt (x, y).getAlpha() == 0;
        }
    });

    EXPECT_TRUE (firstRowsHoldEverything);

    const auto pixels = kx::test::compareWithChangedArea (before, after, changed);
    ASSERT_FALSE (pixels.firstOutside.has_value()) << pixels.firstOutside->toString();
    EXPECT_GT (pixels.numChanged, 0);
    EXPECT_EQ (pixels.bottomRowChanged, c.reachesTheBottom);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumRendererChangedRows, ::testing::Values (
    ChangedRowsCase { "Rises", makeCurve (0.7f, 100, 0.3f, 0.05f, 1), makeCurve (0.5f, 100, 0.2f, 0.05f, 1),
                      juce::FillType (blue), false },
    ChangedRowsCase { "PeakMoves", makeCurve (0.7f, 60, 0.2f, 0.05f, 1), makeCurve (0.7f, 180, 0.2f, 0.05f, 1),
                      juce::FillType (blue), false },
    ChangedRowsCase { "FallsOffTheBottom", makeCurve (0.5f, 100, 0.2f, 0.05f, 1), makeCurve (1.01f, 0, 1.01f, 0.0f, 1),
                      juce::FillType (blue), true },
    ChangedRowsCase { "NewLineColour", makeCurve (0.5f, 100, 0.2f, 0.05f, 1), makeCurve (0.5f, 100, 0.2f, 0.05f, 1),
                      juce::FillType (juce::Colours::red), true }),
    caseName<ChangedRowsCase>);

//==============================================================================
// Frames of real signals, analysed as the analyser's thread does, on a clock the test sets.
//==============================================================================
/** Two frames in a row: what the first shows, and what changes for the second. */
struct ChangedAreaCase
{
    const char* name;
    int width, height;
    std::function<void (kx::test::SteppedSpectrum&)> first, second;
    bool reachesTheBottom;   // whether the second frame changes the bottom row
};

class SpectrumRendererChangedArea : public ::testing::TestWithParam<ChangedAreaCase> {};

// What a display of the renderer's images shows, before and after, held against the area
// the renderer says changed (in display coordinates, stretched where the image is).
TEST_P (SpectrumRendererChangedArea, HoldsEveryPixelTheNewFrameChanges)
{
    const auto& c = GetParam();
    const juce::Colour background { 0xff000000 };
    kx::test::SteppedSpectrum frames;
    frames.areaFill = juce::FillType (juce::ColourGradient::vertical (juce::Colour (0x5433cc4c), 0.0f,
                                                                      juce::Colour (0x1933cc4c), (float) c.height));

    c.first (frames);
    frames.analyse();
    ASSERT_TRUE (frames.render (c.width, c.height));
    const auto before = kx::test::composeOver (background, frames.renderer.getImage(), c.width, c.height);

    c.second (frames);
    frames.analyse();
    ASSERT_TRUE (frames.render (c.width, c.height));
    const auto after = kx::test::composeOver (background, frames.renderer.getImage(), c.width, c.height);
    const auto changed = frames.renderer.getChangedArea (c.width, c.height);

    const auto pixels = kx::test::compareWithChangedArea (before, after, changed);
    ASSERT_FALSE (pixels.firstOutside.has_value()) << pixels.firstOutside->toString();
    EXPECT_GT (pixels.numChanged, 0);

    // Below both curves nothing changes, and nothing is repainted.
    EXPECT_EQ (pixels.bottomRowChanged, c.reachesTheBottom);
}

namespace changes
{
    void noise (kx::test::SteppedSpectrum& a, float amplitude)     { kx::test::pushNoise (a, amplitude, 4096); }

    // A tone over a noise floor that keeps the curve off the bottom edge.
    void tone (kx::test::SteppedSpectrum& a, double frequency)
    {
        juce::Random random (42);
        juce::AudioBuffer<float> block (1, 4096);

        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 48000.0)
                                       + 0.05f * (2.0f * random.nextFloat() - 1.0f));

        a.pushBuffer (block);
    }

    // Held peaks have fallen to the bottom five seconds later.
    void later (kx::test::SteppedSpectrum& a)                      { a.nowMs += 5000; }
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumRendererChangedArea, ::testing::Values (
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
                      [] (auto& a) { a.lineFill = juce::FillType (juce::Colours::red);
                                     a.areaFill = juce::FillType (juce::Colour (0x40ff0000)); }, true },
    ChangedAreaCase { "StretchedToneMoves", 3000, 2000,
                      [] (auto& a) { changes::tone (a, 1001.0); },
                      [] (auto& a) { changes::tone (a, 3001.0); }, false }),
    caseName<ChangedAreaCase>);

TEST (SpectrumRendererArea, RowByRowFillMatchesThePathFill)
{
    // The same frame twice: once with the editor's top-to-bottom gradient, laid down row by
    // row, and once with that gradient at 0.998 opacity (an alpha of 254: 0.9999 rounds to 255),
    // which takes the general path fill.
    kx::test::SteppedSpectrum rows, path;
    const juce::Colour blue { 0xff6666ff };
    const juce::ColourGradient gradient (blue.withAlpha ((juce::uint8) 0x54), 0.0f, 0.0f,
                                        blue.withAlpha ((juce::uint8) 0x19), 0.0f, 300.0f, false);

    for (auto* analyser : { &rows, &path })
    {
        analyser->lineFill = juce::FillType (blue);
        kx::test::pushNoise (*analyser, 0.05f, 4096);
        kx::test::pushSine (*analyser, 3001.0, 0.5f, 48000.0, 4096);
    }

    rows.areaFill = juce::FillType (gradient);
    auto almostOpaque = juce::FillType (gradient);
    almostOpaque.setOpacity (0.998f);
    path.areaFill = almostOpaque;

    rows.analyse();
    path.analyse();
    ASSERT_TRUE (rows.render (600, 300));
    ASSERT_TRUE (path.render (600, 300));

    const auto a = rows.renderer.getImage(), b = path.renderer.getImage();
    const auto differing = kx::test::countPixelsApart (a, b, 3);

    EXPECT_EQ (differing, 0);
}

TEST (SpectrumRendererArea, FramesThatKeepTheAreaMatchAFreshDrawing)
{
    // Frames whose curves rise and fall, each drawn into the image before last, which keeps
    // its area below both curves and clears only the rows their strokes may reach: every
    // frame must look like its curve drawn afresh into an empty image.
    kx::test::SteppedSpectrum analyser;
    const juce::Colour blue { 0xff6666ff };
    const juce::ColourGradient gradient (blue.withAlpha ((juce::uint8) 0x54), 0.0f, 0.0f,
                                        blue.withAlpha ((juce::uint8) 0x19), 0.0f, 300.0f, false);

    analyser.lineFill = juce::FillType (blue);
    analyser.areaFill = juce::FillType (gradient);
    analyser.options.holdTime = 0.0f;
    analyser.options.infiniteHoldTime = 10.0f;
    analyser.options.decayTime = 1.0e-3f;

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
        analyser.render (600, 300);

        const auto expected = kx::test::drawCurveAfresh (analyser.getCurve().getPath(), 600, 300, juce::FillType (gradient), blue);
        EXPECT_EQ (kx::test::countPixelsApart (analyser.renderer.getImage(), expected, 3), 0) << "frame at " << frame.frequency << " Hz";
    }
}

TEST (SpectrumRendererArea, AnUnchangedCurveHandsOverNoNewImage)
{
    kx::test::SteppedSpectrum analyser;
    analyser.options.holdTime = 10.0f;           // held for ever: the curve stays put
    analyser.options.infiniteHoldTime = 10.0f;
    kx::test::pushNoise (analyser, 0.5f, 4096);
    analyser.analyse();
    ASSERT_TRUE (analyser.render (600, 300));
    const auto first = analyser.renderer.getImage();

    analyser.analyse();
    EXPECT_FALSE (analyser.render (600, 300));
    EXPECT_EQ (analyser.renderer.getImage(), first);

    // A new colour is a new image.
    analyser.lineFill = juce::FillType (juce::Colours::red);
    analyser.analyse();
    EXPECT_TRUE (analyser.render (600, 300));
    EXPECT_TRUE (kx::test::hasPixelAround (analyser.renderer.getImage(), 300, juce::Colours::red));
}

} // namespace
