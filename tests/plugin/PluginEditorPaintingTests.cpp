#include <gtest/gtest.h>
#include <kx/lookandfeel/Colours.h>
#include <kx/core/ProductInfo.h>
#include <kx/lookandfeel/Fonts.h>
#include <qv/GlobalMessageId.h>
#include <support/MouseEvents.h>

#include "PluginEditorTestSupport.h"

using kxtest::openEditor;
using kxtest::mouseAt;

namespace
{
    //==============================================================================
    using PluginEditorPainting = kxtest::PluginEditorFixture;

    juce::Image paintBackground (PluginEditor& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    juce::Image paintOver (PluginEditor& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paintOverChildren (g);
        return image;
    }

    void expectNear (juce::Colour pixel, int red, int green, int blue, int tolerance = 2)
    {
        EXPECT_EQ (pixel.getAlpha(), 255);
        EXPECT_NEAR (pixel.getRed(), red, tolerance);
        EXPECT_NEAR (pixel.getGreen(), green, tolerance);
        EXPECT_NEAR (pixel.getBlue(), blue, tolerance);
    }

    /** The bounds of the pixels with any ink in the area, excluding the given column. */
    juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, int skippedColumn = -1)
    {
        int left = std::numeric_limits<int>::max(), top = left, right = -1, bottom = -1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (x != skippedColumn && image.getPixelAt (x, y).getAlpha() > 0x50)
                {
                    left = juce::jmin (left, x);  right = juce::jmax (right, x);
                    top = juce::jmin (top, y);    bottom = juce::jmax (bottom, y);
                }

        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }
}

//==============================================================================
TEST_F (PluginEditorPainting, BackgroundIsAVerticalGradientWithADarkPanelUnderTheAnalysers)
{
    auto editor = openEditor (*processor);
    editor->setSize (720, 360);
    const auto image = paintBackground (*editor);

    // The tab column shows the bare gradient: 0x33302e at the top to 0x191817 at the bottom.
    expectNear (image.getPixelAt (700, 0), 0x33, 0x30, 0x2e);
    expectNear (image.getPixelAt (700, 359), 0x19, 0x18, 0x17);
    expectNear (image.getPixelAt (700, 180), (0x33 + 0x19) / 2, (0x30 + 0x18) / 2, (0x2e + 0x17) / 2);

    // Under the analysers, black at alpha 0x3f darkens each channel by 192 / 255.
    const auto dark = [] (int channel) { return juce::roundToInt (channel * 192.0 / 255.0); };
    expectNear (image.getPixelAt (100, 0), dark (0x33), dark (0x30), dark (0x2e));
    expectNear (image.getPixelAt (583, 180), dark ((0x33 + 0x19) / 2), dark ((0x30 + 0x18) / 2), dark ((0x2e + 0x17) / 2));

    // Only the outline's right-hand line lies inside the editor, between the analysers and the tabs.
    expectNear (image.getPixelAt (584, 10), 0x19, 0x18, 0x17);
    expectNear (image.getPixelAt (584, 180), 0x19, 0x18, 0x17);
}

TEST_F (PluginEditorPainting, HeaderSitsCentredInItsBoxAboveTheBottomLeftCorner)
{
    auto editor = openEditor (*processor);
    editor->setSize (720, 360);
    const auto image = paintOver (*editor);

    juce::Font boxFont (kx::montserratMediumFont());
    boxFont.setHeight (25.0f);
    boxFont.setExtraKerningFactor (0.1f);
    const auto boxWidth = boxFont.getStringWidthFloat ("KX Analyser " + juce::String (kx::product::version).upToLastOccurrenceOf (".", false, false));

    const auto ink = inkBounds (image, image.getBounds());
    ASSERT_FALSE (ink.isEmpty());

    // The box is (30, 290, width, 40); the text is centred in it both ways.
    EXPECT_GE (ink.getY(), 290);
    EXPECT_LE (ink.getBottom(), 330);
    EXPECT_GT (ink.getX(), 30);
    EXPECT_LT ((float) ink.getRight(), 30.0f + boxWidth);
    EXPECT_NEAR ((float) ink.getX() - 30.0f, 30.0f + boxWidth - (float) ink.getRight(), 4.0f);

    // The name line is green, the subtitle grey.
    EXPECT_TRUE (kxtest::topmostPixelOf (image, kx::Colours::green).y >= 290);
    EXPECT_TRUE (kxtest::topmostPixelOf (image, kx::Colours::grey).y > kxtest::topmostPixelOf (image, kx::Colours::green).y);
}

TEST_F (PluginEditorPainting, WithoutTheMouseOverTheAnalysersOnlyTheHeaderIsDrawnOver)
{
    auto editor = openEditor (*processor);
    editor->setSize (720, 360);
    EXPECT_FALSE (editor->getCrossHairPosition().has_value());

    const auto ink = inkBounds (paintOver (*editor), { 0, 0, 720, 360 });
    EXPECT_GE (ink.getY(), 290);
}

TEST_F (PluginEditorPainting, CrossHairFollowsTheMouseOverTheAnalysers)
{
    auto editor = openEditor (*processor);
    editor->setSize (720, 360);

    // Events from a child reach the editor in that child's coordinates.
    editor->mouseMove (mouseAt (editor->getAnalyser (0), 292, 180));
    ASSERT_EQ (editor->getCrossHairPosition(), std::optional<juce::Point<int>> ({ 292, 180 }));

    const auto image = paintOver (*editor);

    // Both lines in off-white at alpha 0x3f, clipped to the analysers.
    for (const auto point : { juce::Point<int> (292, 100), juce::Point<int> (292, 359), juce::Point<int> (100, 180), juce::Point<int> (0, 180) })
    {
        const auto pixel = image.getPixelAt (point.x, point.y);
        EXPECT_EQ (pixel.getAlpha(), 0x3f) << point.toString();
        EXPECT_NEAR (pixel.getRed(), 0xe5, 4) << point.toString();   // premultiplied at alpha 0x3f
    }

    EXPECT_EQ (image.getPixelAt (650, 180).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (584, 180).getAlpha(), 0);

    // 632.46Hz at the top, left-aligned 5 px right of the vertical line.
    const auto frequencyInk = inkBounds (image, { 0, 0, 584, 25 }, 292);
    ASSERT_FALSE (frequencyInk.isEmpty());
    EXPECT_NEAR (frequencyInk.getX(), 298, 2);
    EXPECT_LT (frequencyInk.getRight(), 292 + 155);

    // -48.0dB just below the horizontal line, ending 5 px from the analysers' right edge.
    const auto levelInk = inkBounds (image, { 0, 181, 584, 30 });
    ASSERT_FALSE (levelInk.isEmpty());
    EXPECT_NEAR (levelInk.getRight(), 579, 2);
    EXPECT_GT (levelInk.getX(), 429);
    EXPECT_GE (levelInk.getY(), 185);
}

TEST_F (PluginEditorPainting, FrequencyTextFlipsToTheLeftOfTheLineAtTheRightEdge)
{
    auto editor = openEditor (*processor);
    editor->setSize (720, 360);

    editor->mouseMove (mouseAt (*editor, 583, 180));
    const auto image = paintOver (*editor);

    // 19.76kHz right-aligned in (428, 0, 150, 25): it ends 5 px left of the line.
    const auto ink = inkBounds (image, { 0, 0, 584, 25 }, 583);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getRight(), 578, 2);
    EXPECT_GT (ink.getX(), 480);

    editor->mouseMove (mouseAt (*editor, 0, 0));
    const auto leftInk = inkBounds (paintOver (*editor), { 1, 0, 583, 25 }, 0);
    ASSERT_FALSE (leftInk.isEmpty());
    EXPECT_NEAR (leftInk.getX(), 6, 2);
}

TEST_F (PluginEditorPainting, CrossHairLeavesWithTheMouse)
{
    auto editor = openEditor (*processor);
    editor->setSize (720, 360);

    editor->mouseMove (mouseAt (*editor, 100, 100));
    ASSERT_TRUE (editor->getCrossHairPosition().has_value());

    // Over the tab column.
    editor->mouseMove (mouseAt (editor->getTabs(), 20, 100));
    EXPECT_FALSE (editor->getCrossHairPosition().has_value());

    editor->mouseMove (mouseAt (*editor, 100, 100));
    ASSERT_TRUE (editor->getCrossHairPosition().has_value());

    // Out of the window: the right and bottom edges are outside.
    editor->mouseExit (mouseAt (*editor, 584, 100));
    EXPECT_FALSE (editor->getCrossHairPosition().has_value());
    editor->mouseMove (mouseAt (*editor, 100, 360));
    EXPECT_FALSE (editor->getCrossHairPosition().has_value());
    editor->mouseExit (mouseAt (*editor, -1, 100));
    EXPECT_FALSE (editor->getCrossHairPosition().has_value());

    const auto ink = inkBounds (paintOver (*editor), { 0, 0, 720, 360 });
    EXPECT_GE (ink.getY(), 290);
}

TEST_F (PluginEditorPainting, LevelReadoutFollowsTheRange)
{
    auto editor = openEditor (*processor);
    editor->setSize (720, 360);
    editor->mouseMove (mouseAt (*editor, 100, 90));

    const auto before = paintOver (*editor);
    processor->setSetting (SettingsTable::analyserRange, 60.0);
    post (GlobalMessageId::rangeChanged);
    ASSERT_FLOAT_EQ (editor->getAnalyser (0).getMinDb(), -60.0f);
    const auto after = paintOver (*editor);

    // -24.0dB becomes -15.0dB: the level text's pixels change, the frequency text's do not.
    bool levelChanged = false, frequencyChanged = false;

    for (int y = 95; y < 120; ++y)
        for (int x = 429; x < 579; ++x)
            levelChanged = levelChanged || before.getPixelAt (x, y) != after.getPixelAt (x, y);

    for (int y = 0; y < 25; ++y)
        for (int x = 105; x < 255; ++x)
            frequencyChanged = frequencyChanged || before.getPixelAt (x, y) != after.getPixelAt (x, y);

    EXPECT_TRUE (levelChanged);
    EXPECT_FALSE (frequencyChanged);
}
