#include <gtest/gtest.h>

#include "editor/MetersComponent.h"
#include "processor/ChannelLayout.h"
#include <kx/lookandfeel/Colours.h>
#include <qv/GlobalMessageId.h>
#include <qv/GlobalMessagesSystem.h>
#include <support/CaseName.h>
#include <support/MessageLoop.h>

#include "PluginEditorTestSupport.h"

#include <cmath>
#include <vector>

namespace
{

using kx::ChannelMode;

/** A page as the editor's tab column holds it in a 720 x 360 window. */
std::unique_ptr<MetersComponent> makePage (PluginProcessor& processor)
{
    auto page = std::make_unique<MetersComponent> (processor);
    page->setSize (135, 335);
    return page;
}

/** The page as drawn over a black window. */
juce::Image renderOnBlack (juce::Component& page)
{
    juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    page.paintEntireComponent (g, true);
    return image;
}

/** Counts the ids the bus delivers. */
struct BusLog  : public qv::GlobalMessagesSystem::Listener
{
    void messageReceived (int id) override    { ids.push_back (id); }
    std::vector<int> ids;
};

class MetersComponentTest  : public kxtest::PluginEditorFixture {};

} // namespace

//==============================================================================
TEST_F (MetersComponentTest, TwoInputsLayout)
{
    auto page = makePage (*processor);

    EXPECT_EQ (page->getChannelLayoutBox().getBounds(), juce::Rectangle<int> (15, 15, 105, 25));
    EXPECT_EQ (page->getLabel (0).getBounds(), juce::Rectangle<int> (15, 50, 15, 20));
    EXPECT_EQ (page->getLabel (1).getBounds(), juce::Rectangle<int> (105, 50, 15, 20));

    for (int pair = 0; pair < 2; ++pair)
    {
        const juce::Rectangle<int> expected (pair == 0 ? 15 : 105, 70, 15, 215);
        EXPECT_EQ (page->getPeakMeter (pair).getBounds(), expected);
        EXPECT_EQ (page->getLevelMeter (pair).getBounds(), expected);
    }

    EXPECT_EQ (page->getMinusOneLabel().getBounds(), juce::Rectangle<int> (15, 305, 15, 15));
    EXPECT_EQ (page->getCorrelationMeter().getBounds(), juce::Rectangle<int> (35, 305, 65, 15));
    EXPECT_EQ (page->getPlusOneLabel().getBounds(), juce::Rectangle<int> (105, 305, 15, 15));
    EXPECT_EQ (page->getMinusOneLabel().getText(), "-1");
    EXPECT_EQ (page->getPlusOneLabel().getText(), "+1");
    EXPECT_TRUE (page->getCorrelationMeter().isVisible());
}

TEST_F (MetersComponentTest, OneInputLayoutHasNoBoxNorCorrelation)
{
    auto mono = kxtest::makePreparedProcessor (1);
    auto page = makePage (*mono);

    EXPECT_EQ (page->getLabel (0).getBounds(), juce::Rectangle<int> (15, 15, 15, 20));
    EXPECT_EQ (page->getLabel (1).getBounds(), juce::Rectangle<int> (105, 15, 15, 20));
    EXPECT_EQ (page->getPeakMeter (0).getBounds(), juce::Rectangle<int> (15, 35, 15, 285));
    EXPECT_EQ (page->getLevelMeter (1).getBounds(), juce::Rectangle<int> (105, 35, 15, 285));

    EXPECT_EQ (page->getChannelLayoutBox().getParentComponent(), nullptr);
    EXPECT_EQ (page->getCorrelationMeter().getParentComponent(), nullptr);
    EXPECT_EQ (page->getMinusOneLabel().getParentComponent(), nullptr);
    EXPECT_EQ (page->getPlusOneLabel().getParentComponent(), nullptr);

    // Still registered; it only ever sees one channel.
    EXPECT_EQ (mono->correlationMeter, &page->getCorrelationMeter());
    EXPECT_EQ (page->getLabel (0).getText(), "M");
    EXPECT_EQ (page->getLabel (1).getText(), "M");
}

TEST_F (MetersComponentTest, RegistersItsTapsInOrderAndRemovesThem)
{
    {
        auto page = makePage (*processor);

        ASSERT_EQ (processor->meters.size(), 4);
        EXPECT_EQ (processor->meters[0], &page->getPeakMeter (0));
        EXPECT_EQ (processor->meters[1], &page->getLevelMeter (0));
        EXPECT_EQ (processor->meters[2], &page->getPeakMeter (1));
        EXPECT_EQ (processor->meters[3], &page->getLevelMeter (1));
        EXPECT_EQ (processor->correlationMeter, &page->getCorrelationMeter());
    }

    EXPECT_TRUE (processor->meters.isEmpty());
    EXPECT_EQ (processor->correlationMeter, nullptr);

    // Nothing a block could reach is left behind.
    processor->openTaps();
    kxtest::playSine (*processor, 1000.0, 0.5f, 2048);
    processor->removeTaps();
}

TEST_F (MetersComponentTest, MetersAreSetUpAsPeakAndLevelPairs)
{
    auto page = makePage (*processor);

    for (int pair = 0; pair < 2; ++pair)
    {
        auto& peak = page->getPeakMeter (pair);
        auto& level = page->getLevelMeter (pair);

        EXPECT_EQ (peak.meterStyle, kx::LevelMeter::MeterStyle::peakOnly);
        EXPECT_EQ (level.meterStyle, kx::LevelMeter::MeterStyle::levelOnly);
        EXPECT_EQ (peak.getRange().start, -60.0f);
        EXPECT_EQ (level.getRange().end, 6.0f);
        EXPECT_EQ (peak.curveExponent, 1.25f);
        EXPECT_EQ (level.curveExponent, 1.25f);
        EXPECT_EQ (peak.peakHoldTime, 250.0f);
        EXPECT_EQ (peak.peakDecayFactor, 0.95f);
        EXPECT_EQ (peak.findColour (kx::LevelMeter::backgroundColourId).getARGB(), 0x3f000000u);
        EXPECT_EQ (level.findColour (kx::LevelMeter::backgroundColourId).getARGB(), 0x00000000u);

        // exp (-4.6 / 12) and exp (-4.6 / 60): 200 ms and 1000 ms at 60 ticks a second.
        EXPECT_NEAR (level.follower.getAttackCoefficient(), 0.681586, 1.0e-5);
        EXPECT_NEAR (level.follower.getReleaseCoefficient(), 0.926199, 1.0e-5);

        // The level meter lies over its peak meter.
        EXPECT_GT (page->getIndexOfChildComponent (&level), page->getIndexOfChildComponent (&peak));
    }
}

//==============================================================================
namespace
{

struct LayoutCase
{
    const char* name;
    int itemId;
    ChannelMode modeA, modeB;
    juce::uint32 colourA, colourB;
    const char* letterA;
    const char* letterB;
    ChannelMode analyserMode;
    bool secondAnalyserShown;
};

class MetersComponentLayouts  : public kxtest::PluginEditorFixture,
                                public ::testing::WithParamInterface<LayoutCase> {};

} // namespace

TEST_P (MetersComponentLayouts, PickedInTheBox)
{
    const auto& c = GetParam();

    // Start from another layout, so that picking this one is a change.
    processor->setSetting (SettingsTable::channelLayout, c.itemId == 2 ? ChannelLayout::side : ChannelLayout::stereo);
    auto editor = kxtest::openEditor (*processor);
    auto& page = editor->getMetersComponent();
    kxtest::dispatchPendingMessages();

    BusLog log;
    page.getChannelLayoutBox().setSelectedId (c.itemId, juce::sendNotificationSync);
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (processor->getSettings().channelLayout, c.itemId - 1);
    EXPECT_EQ (log.ids, std::vector<int> { GlobalMessageId::channelLayoutChanged });

    const ChannelMode modes[] { c.modeA, c.modeB };
    const juce::uint32 colours[] { c.colourA, c.colourB };
    const char* letters[] { c.letterA, c.letterB };

    for (int pair = 0; pair < 2; ++pair)
    {
        const auto colour = juce::Colour (colours[pair]);
        EXPECT_EQ (page.getPeakMeter (pair).channelMode, modes[pair]);
        EXPECT_EQ (page.getLevelMeter (pair).channelMode, modes[pair]);
        EXPECT_EQ (page.getPeakMeter (pair).findColour (kx::LevelMeter::peakColourId), colour.withAlpha ((juce::uint8) 0x54));
        EXPECT_EQ (page.getLevelMeter (pair).findColour (kx::LevelMeter::levelColourId), colour);
        EXPECT_EQ (page.getLabel (pair).getText(), letters[pair]);
        EXPECT_EQ (page.getLabel (pair).findColour (juce::Label::textColourId), colour);
    }

    // The editor heard the bus and laid out its analysers for the new layout.
    EXPECT_EQ (editor->getAnalyser (0).getChannelMode(), c.analyserMode);
    EXPECT_EQ (editor->getAnalyser (1).isVisible(), c.secondAnalyserShown);
}

INSTANTIATE_TEST_SUITE_P (Table, MetersComponentLayouts, ::testing::Values (
    LayoutCase { "Mono",    1, ChannelMode::average, ChannelMode::average, 0xff33cc4c, 0xff33cc4c, "M", "M", ChannelMode::average, false },
    LayoutCase { "Stereo",  2, ChannelMode::left,    ChannelMode::right,   0xff6666ff, 0xffff5f3f, "L", "R", ChannelMode::left,    true },
    LayoutCase { "Left",    3, ChannelMode::left,    ChannelMode::left,    0xff6666ff, 0xff6666ff, "L", "L", ChannelMode::left,    false },
    LayoutCase { "Right",   4, ChannelMode::right,   ChannelMode::right,   0xffff5f3f, 0xffff5f3f, "R", "R", ChannelMode::right,   false },
    LayoutCase { "MidSide", 5, ChannelMode::mid,     ChannelMode::side,    0xffbd54f2, 0xffffff3f, "M", "S", ChannelMode::mid,     true },
    LayoutCase { "Mid",     6, ChannelMode::mid,     ChannelMode::mid,     0xffbd54f2, 0xffbd54f2, "M", "M", ChannelMode::mid,     false },
    LayoutCase { "Side",    7, ChannelMode::side,    ChannelMode::side,    0xffffff3f, 0xffffff3f, "S", "S", ChannelMode::side,    false }),
    kxtest::caseName<LayoutCase>);

TEST_F (MetersComponentTest, BoxListsTheLayoutsAndOpeningPostsNothing)
{
    processor->setSetting (SettingsTable::channelLayout, ChannelLayout::midSide);
    BusLog log;
    auto page = makePage (*processor);
    kxtest::dispatchPendingMessages();

    auto& box = page->getChannelLayoutBox();
    ASSERT_EQ (box.getNumItems(), 7);

    const char* names[] { "Mono", "Stereo", "Left", "Right", "Mid-Side", "Mid", "Side" };

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (box.getItemText (i), names[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
    }

    EXPECT_EQ (box.getSelectedId(), 5);
    EXPECT_TRUE (log.ids.empty());
}

TEST_F (MetersComponentTest, ALayoutOutsideTheRangeLeavesTheBoxEmptyAndTheMetersAsTheyWere)
{
    auto page = makePage (*processor);
    page->showChannelLayout (9);

    EXPECT_EQ (page->getChannelLayoutBox().getSelectedId(), 0);
    EXPECT_EQ (page->getLabel (0).getText(), "L");
    EXPECT_EQ (page->getLevelMeter (1).channelMode, ChannelMode::right);
    EXPECT_EQ (page->getLevelMeter (1).findColour (kx::LevelMeter::levelColourId), kx::Colours::red);
    EXPECT_EQ (processor->getSettings().channelLayout, (int) ChannelLayout::stereo);
}

//==============================================================================
TEST_F (MetersComponentTest, ScaleTextsAndTicksSitWhereTheCurveSaysSo)
{
    auto page = makePage (*processor);

    // y (v) = 70 + 214 (1 - ((v + 60) / 66)^1.25), rounded: the texts' rectangles start 10 px higher.
    const float textLevels[] { 6.0f, 0.0f, -6.0f, -12.0f, -24.0f, -48.0f, -60.0f };
    const int textTops[] { 60, 84, 107, 130, 174, 249, 274 };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (juce::roundToInt (page->getScaleY (textLevels[i])) - 10, textTops[i]) << textLevels[i] << " dB";

    const int tickRows[] { 70, 94, 117, 140, 162, 184, 204, 224, 242, 259, 273, 284 };

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (juce::roundToInt (page->getScaleY (6.0f - 6.0f * (float) i)), tickRows[i]) << (6 - 6 * i) << " dB";
}

TEST_F (MetersComponentTest, TicksAreWholeOrSplitAroundTheTexts)
{
    auto page = makePage (*processor);
    const auto image = renderOnBlack (*page);

    const auto tick = juce::Colours::black.overlaidWith (juce::Colour (0x19ffffff));
    const auto isTick = [&] (int x, int y) { return std::abs ((int) image.getPixelAt (x, y).getRed() - (int) tick.getRed()) <= 2
                                                    && image.getPixelAt (x, y).getRed() > 10; };
    const auto isBlack = [&] (int x, int y) { return image.getPixelAt (x, y).getRed() < 4; };

    // -18 dB (row 162): a whole line from x 35 to 100.
    EXPECT_TRUE (isBlack (34, 162));
    EXPECT_TRUE (isTick (35, 162));
    EXPECT_TRUE (isTick (67, 162));
    EXPECT_TRUE (isTick (99, 162));
    EXPECT_TRUE (isBlack (100, 162));

    // -54 dB (row 273... the -60 dB text lies over it) and 0 dB (row 94): split, from 35
    // to 47.5 and from 87.5 to 100.
    EXPECT_TRUE (isTick (35, 94));
    EXPECT_TRUE (isTick (46, 94));
    EXPECT_TRUE (isBlack (50, 94));
    EXPECT_TRUE (isTick (88, 94));
    EXPECT_TRUE (isTick (99, 94));

    // The 0 dB text is drawn between the halves.
    auto ink = false;

    for (int y = 84; y < 104; ++y)
        for (int x = 50; x < 85; ++x)
            ink = ink || image.getPixelAt (x, y).getRed() > 100;

    EXPECT_TRUE (ink);
}

//==============================================================================
TEST_F (MetersComponentTest, MetersMoveWithTheSignalInAnOpenEditor)
{
    auto editor = kxtest::openEditor (*processor);
    auto& page = editor->getMetersComponent();

    // Left loud, right silent, in the default stereo layout, played on at the host's pace
    // while the meters rise: a tone that stopped would fall as silence before the slow
    // level had risen whenever the meters' ticks come late.
    auto position = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    const auto playUpToNow = [&]
    {
        const auto due = 4096 + (int) ((juce::Time::getMillisecondCounterHiRes() - start) * 48.0);

        if (due <= position)
            return;

        kxtest::play (*processor, due - position, [from = position] (int ch, int i)
        {
            return ch == 0 ? kxtest::sine (1000.0, 48000.0, from + i, 0.5f) : 0.0f;
        });

        position = due;
    };

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { playUpToNow(); return page.getLevelMeter (0).getLevel() > 0.2f; }, 5000));
    EXPECT_NEAR (page.getPeakMeter (0).getHeldPeak(), 0.5f, 0.01f);
    EXPECT_EQ (page.getLevelMeter (1).getLevel(), 0.0f);
    EXPECT_TRUE (std::isfinite (page.getCorrelationMeter().getCorrelation()));
}

// Input of any size, here a square wave of +-3e38 on both channels in the Mono layout,
// reads as the ceiling (+24 dBFS), fills the level bar and the peak bar to their tips and
// keeps the correlation at +1, as the page shows it.
TEST_F (MetersComponentTest, HugeFullScaleInputFillsTheMonoBars)
{
    processor->setSetting (SettingsTable::channelLayout, ChannelLayout::mono);
    auto editor = kxtest::openEditor (*processor);
    auto& page = editor->getMetersComponent();
    auto position = 0;

    const auto full = kxtest::dispatchMessagesUntil ([&]
    {
        kxtest::play (*processor, 512, [&] (int, int i) { return ((position + i) / 24) % 2 == 0 ? 3.0e38f : -3.0e38f; });
        position += 512;

        return page.getLevelMeter (0).getLevel() == kx::LevelSums::ceiling
                && page.getPeakMeter (0).getHeldPeak() == kx::LevelSums::ceiling
                && page.getCorrelationMeter().getCorrelation() > 0.99f;
    }, 10000);

    ASSERT_TRUE (full);

    const auto image = renderOnBlack (page);

    // The tip of each bar, a pixel below the meter's top, in the Mono layout's green.
    for (int pair = 0; pair < 2; ++pair)
    {
        const auto bounds = page.getLevelMeter (pair).getBounds();
        const auto tip = image.getPixelAt (bounds.getCentreX(), bounds.getY() + 1);
        EXPECT_GT (tip.getGreen(), 150) << "pair " << pair << ": " << tip.toDisplayString (true);
        EXPECT_LT (tip.getRed(), 100) << "pair " << pair << ": " << tip.toDisplayString (true);
    }
}

//==============================================================================
namespace
{

struct OverPageCase
{
    const char* name;
    ChannelLayout layout;
    float amplitude;   // of a 1 kHz sine on both channels, its peak; the RMS is 3.01 dB lower
};

class MetersComponentOvers  : public kxtest::PluginEditorFixture,
                              public ::testing::WithParamInterface<OverPageCase> {};

/** The first row of the meter's centre column, from its top, at least three quarters as
    bright as the level meter's colour: the level bar's tip. The peak bar under it shows a
    third as bright. -1 when there is none.
*/
int levelBarTop (const juce::Image& image, const kx::LevelMeter& meter)
{
    const auto brightest = [] (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); };
    const auto bounds = meter.getBounds();
    const auto levelColour = meter.findColour (kx::LevelMeter::levelColourId);

    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        if (brightest (image.getPixelAt (bounds.getCentreX(), y)) * 4 >= brightest (levelColour) * 3)
            return y;

    return -1;
}

} // namespace

// As the page shows a steady sine: the level bar's tip lies where the meter's scale puts the
// sine's RMS level, and above 0 dBFS RMS (a peak of +3.01 dBFS) it fills the meter to its
// top, the bar drawn 10 % longer than the meter. At 0 dBFS RMS itself the reading lies a
// hundredth of a dB either side of 0 dB, with the RMS window's share of the last cycle:
// the bar fills the meter whenever it reads 0 dB or more, else stops at the 0 dB mark.
TEST_P (MetersComponentOvers, LevelBarStopsAtItsLevelOrFillsTheMeter)
{
    const auto& c = GetParam();
    processor->setSetting (SettingsTable::channelLayout, c.layout);
    auto editor = kxtest::openEditor (*processor);
    auto& page = editor->getMetersComponent();

    const auto levelDb = 20.0f * std::log10 (c.amplitude / std::sqrt (2.0f));
    const auto decibels = [] (float v) { return 20.0f * std::log10 (v); };

    // Played at the host's pace for a second, then until both level meters read the level
    // within 0.05 dB.
    auto position = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    const auto settled = kxtest::dispatchMessagesUntil ([&]
    {
        const auto due = 4096 + (int) ((juce::Time::getMillisecondCounterHiRes() - start) * 48.0);

        if (due > position)
        {
            kxtest::play (*processor, due - position, [&, from = position] (int, int i)
            {
                return kxtest::sine (1000.0, 48000.0, from + i, c.amplitude);
            });

            position = due;
        }

        if (juce::Time::getMillisecondCounterHiRes() - start < 1000.0)
            return false;

        for (int pair = 0; pair < 2; ++pair)
            if (std::abs (decibels (page.getLevelMeter (pair).getLevel()) - levelDb) > 0.05f)
                return false;

        return true;
    }, 10000);

    ASSERT_TRUE (settled);

    const auto image = renderOnBlack (page);

    for (int pair = 0; pair < 2; ++pair)
    {
        const auto& meter = page.getLevelMeter (pair);
        const auto bounds = meter.getBounds();
        const auto top = levelBarTop (image, meter);

        // The scale: -60 to +6 dB, the normalised level raised to 1.25, from the bottom of
        // the meter: 0 dB at 88.8 % of its height, 24 rows below its top; -9.03 dB (the RMS
        // of a -6 dBFS peak) 35 rows further down.
        const auto rowOf = [&] (float dB)
        {
            return (float) bounds.getY() + (1.0f - std::pow ((dB + 60.0f) / 66.0f, 1.25f)) * (float) bounds.getHeight();
        };

        const auto readsZeroDbOrMore = meter.getLevel() >= 1.0f;
        const auto fills = levelDb > 0.05f || (levelDb >= -0.05f && readsZeroDbOrMore);

        if (fills)
        {
            // Every row of the meter, the top one too.
            EXPECT_EQ (top, bounds.getY()) << "pair " << pair;
            continue;
        }

        const auto expectedTop = rowOf (juce::jmin (levelDb, -1.0e-3f));
        EXPECT_GE (top, (int) std::floor (expectedTop)) << "pair " << pair << ", expected " << expectedTop;
        EXPECT_LE (top, (int) std::floor (expectedTop) + 1) << "pair " << pair << ", expected " << expectedTop;

        if (levelDb < -6.0f)
        {
            EXPECT_GT (expectedTop, rowOf (0.0f) + 30.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, MetersComponentOvers, ::testing::Values (
    OverPageCase { "MonoMinus6dBPeak",        ChannelLayout::mono,   0.5f },
    OverPageCase { "MonoPlus3dBPeak",         ChannelLayout::mono,   std::sqrt (2.0f) },
    OverPageCase { "MonoPlus3Point1dBPeak",   ChannelLayout::mono,   1.4289f },
    OverPageCase { "MonoPlus12dBPeak",        ChannelLayout::mono,   4.0f },
    OverPageCase { "StereoMinus6dBPeak",      ChannelLayout::stereo, 0.5f },
    OverPageCase { "StereoPlus3dBPeak",       ChannelLayout::stereo, std::sqrt (2.0f) },
    OverPageCase { "StereoPlus3Point1dBPeak", ChannelLayout::stereo, 1.4289f },
    OverPageCase { "StereoPlus12dBPeak",      ChannelLayout::stereo, 4.0f }),
    kxtest::caseName<OverPageCase>);
