/*
 * Checks the plugin editor against its processor. It covers the opening size and how it is stored,
 * the child layout and header, and how the analysers and the snapshot recorder are registered and
 * unregistered. It also checks how setting changes reach every open editor, both through direct
 * calls and through the global message bus, and what the analysers draw for tones on each channel
 * layout and sample rate. Each test starts from the fixture's prepared stereo processor, changes
 * settings or plays audio, opens editors with openEditor, then pumps the message loop until a
 * rendered picture or a control shows the expected state. The processor's settings are the single
 * source every editor reads, so most tests write them first and then post or dispatch.
 */
#include <gtest/gtest.h>
#include <kx/lookandfeel/Colours.h>
#include <kx/core/ProductInfo.h>
#include <qv/GlobalMessageId.h>
#include <support/CaseName.h>
#include <support/MessageLoop.h>
#include <support/PluginState.h>

#include "PluginEditorTestSupport.h"

#include <algorithm>
#include <thread>
#include <vector>

using kxtest::columnOfPoint;
using kxtest::toneAtPoint;
using kxtest::openEditor;
using kxtest::topmostRowOf;

using PluginEditorTest = kxtest::PluginEditorFixture;

//==============================================================================
struct SizeCase
{
    const char* name;
    // The size written into the settings before the editor opens; the editor must open at width by
    // height and write those values back.
    int storedWidth, storedHeight;
    int width, height;
};

class PluginEditorSizes : public PluginEditorTest,
                          public ::testing::WithParamInterface<SizeCase> {};

// The settings are written before openEditor, so the editor's constructor reads them. The last two
// checks prove that a clamped size is also stored: 500 by 300 opens at 720 by 360, and lastWidth
// and lastHeight then read 720 and 360 too.
TEST_P (PluginEditorSizes, OpenAtTheStoredSizeWithinTheLimitsAndStoreItBack)
{
    const auto& param = GetParam();
    processor->setSetting (SettingsTable::lastWidth, param.storedWidth);
    processor->setSetting (SettingsTable::lastHeight, param.storedHeight);

    auto editor = openEditor (*processor);

    EXPECT_EQ (editor->getWidth(), param.width);
    EXPECT_EQ (editor->getHeight(), param.height);
    EXPECT_EQ (processor->getSettings().lastWidth, param.width);
    EXPECT_EQ (processor->getSettings().lastHeight, param.height);
}

// Together these cases show limits of 720 by 360 at least and 16000 by 9000 at most, with width
// and height clamped on their own: TooNarrowOnly raises the width from 100 to 720 but keeps the
// height of 500.
INSTANTIATE_TEST_SUITE_P (PluginEditor, PluginEditorSizes,
    ::testing::Values (
        SizeCase { "Default", 720, 360, 720, 360 },
        SizeCase { "TooSmall", 500, 300, 720, 360 },
        SizeCase { "TooLarge", 20000, 10000, 16000, 9000 },
        SizeCase { "Inside", 1000, 600, 1000, 600 },
        SizeCase { "TooNarrowOnly", 100, 500, 720, 500 }),
    kxtest::caseName<SizeCase>);

TEST_F (PluginEditorTest, AResizeReachesTheSavedState)
{
    auto editor = openEditor (*processor);
    // Only setSize is called, so the settings must be written from the editor's own resize
    // handling, with no host involved.
    editor->setSize (1111, 555);

    EXPECT_EQ (processor->getSettings().lastWidth, 1111);
    EXPECT_EQ (processor->getSettings().lastHeight, 555);

    const auto xml = kxtest::savedSettings (*processor);

    // ASSERT rather than EXPECT, so the attribute reads below never run on a null result.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("lastWidth"), 1111);
    EXPECT_EQ (xml->getIntAttribute ("lastHeight"), 555);

    // The next editor of the instance opens at that size.
    editor.reset();
    // The second editor has no size passed to it and can only take 1111 by 555 from the settings
    // written by the first editor's resize.
    editor = openEditor (*processor);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1111, 555));
}

TEST_F (PluginEditorTest, LaysOutTheAnalysersTheListAndTheTabColumn)
{
    auto editor = openEditor (*processor);
    auto& tabs = editor->getTabs();

    // At the default 720 by 360 the tab column takes the rightmost 135 columns from x = 585. That
    // leaves 584 columns for the snapshots overlay and both analysers, which share one area
    // stacked on top of each other, with column 584 left between them and the tabs.
    EXPECT_EQ (tabs.getBounds(), juce::Rectangle<int> (585, 0, 135, 360));
    EXPECT_EQ (editor->getSnapshotsComponent().getBounds(), juce::Rectangle<int> (0, 0, 584, 360));
    EXPECT_EQ (editor->getAnalyser (0).getBounds(), juce::Rectangle<int> (0, 0, 584, 360));
    EXPECT_EQ (editor->getAnalyser (1).getBounds(), juce::Rectangle<int> (0, 0, 584, 360));

    // Children from back to front: overlay, analysers, list, tabs.
    const auto overlayIndex = editor->getIndexOfChildComponent (&editor->getSnapshotsComponent());
    // Child indices grow from back to front, so these less-than checks prove the painting order;
    // the list has no getter and is found by its index instead.
    const auto firstIndex = editor->getIndexOfChildComponent (&editor->getAnalyser (0));
    const auto secondIndex = editor->getIndexOfChildComponent (&editor->getAnalyser (1));
    const auto tabsIndex = editor->getIndexOfChildComponent (&tabs);
    EXPECT_LT (overlayIndex, firstIndex);
    EXPECT_LT (firstIndex, secondIndex);
    EXPECT_LT (secondIndex, tabsIndex);

    // The list is taken to be the child directly after the second analyser, so inserting a child
    // between them would make this test pick the wrong component.
    auto* list = editor->getChildComponent (secondIndex + 1);
    ASSERT_NE (list, nullptr);
    // The list is inset 15 pixels on every side of the 584 by 360 area: 584 - 30 = 554 wide and
    // 360 - 30 = 330 high.
    EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (15, 15, 554, 330));
}

TEST_F (PluginEditorTest, HeaderNamesTheProductAndItsVersion)
{
    auto editor = openEditor (*processor);
    const auto& header = editor->getHeaderText();

    // The header is one attributed string in three runs, each with its own colour; every run is
    // cut from the full text by its attribute's range.
    ASSERT_EQ (header.getNumAttributes(), 3);
    const auto text = header.getText();
    const auto runText = [&] (int i) { return text.substring (header.getAttribute (i).range.getStart(),
                                                              header.getAttribute (i).range.getEnd()); };
    EXPECT_EQ (runText (0), "KX Analyser ");
    // upToLastOccurrenceOf drops the final dot and everything after it, so a three-part version
    // string shows only its first two parts.
    EXPECT_EQ (runText (1), juce::String (kx::product::version).upToLastOccurrenceOf (".", false, false));   // major.minor
    EXPECT_EQ (runText (2), "\n Spectrum Analyser");
    EXPECT_EQ (header.getAttribute (0).colour, kx::Colours::green);
    EXPECT_EQ (header.getAttribute (1).colour, juce::Colour (0xffb2afaa));
    EXPECT_EQ (header.getAttribute (2).colour, kx::Colours::grey);
}

//==============================================================================
TEST_F (PluginEditorTest, StereoInstanceRegistersBothAnalysersAndTheRecorderThenOpens)
{
    {
        // The inner scope destroys the editor before the checks below, so they can prove that
        // destruction undoes the registration.
        auto editor = openEditor (*processor);

        ASSERT_EQ (processor->analysers.size(), 2u);
        EXPECT_EQ (processor->analysers[0], &editor->getAnalyser (0));
        EXPECT_EQ (processor->analysers[1], &editor->getAnalyser (1));
        EXPECT_EQ (processor->snapshotsRecorder, &editor->getSnapshotsComponent());
        // editorOpen is an atomic flag, read with load as the audio thread would read it.
        EXPECT_TRUE (processor->editorOpen.load());

        EXPECT_EQ (editor->getAnalyser (0).getChannelMode(), kx::ChannelMode::left);
        EXPECT_EQ (editor->getAnalyser (1).getChannelMode(), kx::ChannelMode::right);
    }

    // Once the editor is gone the processor holds no pointer into it: no analysers, no recorder,
    // and the flag is cleared.
    EXPECT_FALSE (processor->editorOpen.load());
    EXPECT_TRUE (processor->analysers.empty());
    EXPECT_EQ (processor->snapshotsRecorder, nullptr);
}

TEST_F (PluginEditorTest, MonoInstanceRegistersOneAnalyserOnTheMeanAndHidesTheOther)
{
    // A separate one-channel processor; the fixture's stereo one is not used here.
    auto mono = kxtest::makePreparedProcessor (1);
    ASSERT_EQ (mono->getTotalNumInputChannels(), 1);
    // Preparing with a single input alone has set the stored layout to mono, before any editor
    // exists.
    ASSERT_EQ (mono->getSettings().channelLayout, (int) ChannelLayout::mono);

    auto editor = openEditor (*mono);

    ASSERT_EQ (mono->analysers.size(), 1u);
    EXPECT_EQ (mono->analysers[0], &editor->getAnalyser (0));
    EXPECT_EQ (editor->getAnalyser (0).getChannelMode(), kx::ChannelMode::average);
    EXPECT_TRUE (editor->getAnalyser (0).isVisible());
    EXPECT_FALSE (editor->getAnalyser (1).isVisible());

    // A layout restored from a stereo project still leaves the unfed analyser hidden.
    mono->setSetting (SettingsTable::channelLayout, ChannelLayout::stereo);
    // The stored layout now says stereo but the bus still has one channel, so the second analyser
    // must stay hidden.
    editor->updateChannelLayout();
    EXPECT_FALSE (editor->getAnalyser (1).isVisible());
}

//==============================================================================
TEST_F (PluginEditorTest, GivesTheAnalysersEverySettingWhenItOpens)
{
    // All three are written before opening, so the values must come from the editor's constructor
    // and not from any later message.
    processor->setSetting (SettingsTable::analyserFFTOrder, 11);
    processor->setSetting (SettingsTable::analyserRange, 60.0);
    processor->setSetting (SettingsTable::analyserTilt, 0.0);

    auto editor = openEditor (*processor);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (editor->getAnalyser (i).getFFTOrder(), 11);
        // A range of 60 dB maps to a scale from -60 dB at the bottom to 0 dB at the top.
        EXPECT_FLOAT_EQ (editor->getAnalyser (i).getMinDb(), -60.0f);
        EXPECT_FLOAT_EQ (editor->getAnalyser (i).getMaxDb(), 0.0f);
    }
}

/** The ids the bus delivers. */
struct BusLog  : public qv::GlobalMessagesSystem::Listener
{
    // Keeps every delivered id in order, so a test can compare the whole sequence or check that
    // nothing arrived.
    void messageReceived (int id) override    { ids.push_back (id); }
    std::vector<int> ids;
};

TEST_F (PluginEditorTest, EveryChangeOfTheProcessorShowsInEachOfItsEditorsAtOnce)
{
    auto editor = openEditor (*processor);
    // Two editors on one processor, as a host with two windows open on the same instance.
    auto secondEditor = openEditor (*processor);
    BusLog log;

    // Called on the message thread, so both editors are updated inside this call, before it
    // returns.
    processor->changeSettings ([] (PluginSettings& s)
    {
        s.analyserFFTOrder = 15;
        s.analyserRange = 72.0;
        s.channelLayout = ChannelLayout::midSide;
    });

    // On the message thread the editors are told before the change returns; the bus
    // carries nothing.
    for (auto* e : { editor.get(), secondEditor.get() })
    {
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (e->getAnalyser (i).getFFTOrder(), 15);
            EXPECT_FLOAT_EQ (e->getAnalyser (i).getMinDb(), -72.0f);
        }

        EXPECT_EQ (e->getAnalyser (0).getChannelMode(), kx::ChannelMode::mid);
        EXPECT_EQ (e->getAnalyser (1).getChannelMode(), kx::ChannelMode::side);
        // The layout box reports id 5 for mid-side, while the stored mid-side layout value is 4 in
        // the layout cases below.
        EXPECT_EQ (e->getMetersComponent().getChannelLayoutBox().getSelectedId(), 5);
        EXPECT_EQ (e->getMetersComponent().getLabel (1).getText(), "S");
        EXPECT_EQ (e->getSettingsComponent().getRangeSlider().getValue(), 72.0);
        // Order 15 is shown as its FFT size, 2 to the power 15 = 32768.
        EXPECT_EQ (e->getSettingsComponent().getFFTSizeBox().getText(), "32768");
    }

    // Dispatching after the checks proves that nothing was queued on the bus; the editors were
    // updated by direct calls only.
    kxtest::dispatchPendingMessages();
    EXPECT_TRUE (log.ids.empty());
}

struct SettingsIdCase
{
    const char* name;
    int id;
};

class PluginEditorSettingsIds : public PluginEditorTest,
                                public ::testing::WithParamInterface<SettingsIdCase> {};

TEST_P (PluginEditorSettingsIds, ReapplyTheEditorsOwnProcessorAndChangeNothingElse)
{
    // Another instance's page posts the id: each editor re-reads its own processor.
    auto editor = openEditor (*processor);
    // The range is written without posting anything, so only a posted id can bring it to the
    // editor.
    processor->setSetting (SettingsTable::analyserRange, 72.0);

    auto other = kxtest::makePreparedProcessor();
    auto otherEditor = openEditor (*other);

    // A copy of the settings, so the check below can prove that handling the id wrote nothing.
    const auto before = processor->getSettings();
    post (GetParam().id);

    EXPECT_EQ (processor->getSettings(), before);
    // This editor now shows 72 dB from its own processor, while the other editor stays at the
    // default 96 dB from its own.
    EXPECT_FLOAT_EQ (editor->getAnalyser (0).getMinDb(), -72.0f);
    EXPECT_FLOAT_EQ (otherEditor->getAnalyser (0).getMinDb(), -96.0f);
    EXPECT_EQ (otherEditor->getSettingsComponent().getRangeSlider().getValue(), 96.0);
}

// Every known id and the unknown ids 7 and -1 alike lead the editor to re-read the whole of its
// processor's settings.
INSTANTIATE_TEST_SUITE_P (PluginEditor, PluginEditorSettingsIds,
    ::testing::Values (
        SettingsIdCase { "ChannelLayout", GlobalMessageId::channelLayoutChanged },
        SettingsIdCase { "Decay", GlobalMessageId::decayTimeChanged },
        SettingsIdCase { "Hold", GlobalMessageId::holdTimeChanged },
        SettingsIdCase { "Range", GlobalMessageId::rangeChanged },
        SettingsIdCase { "FFTOrder", GlobalMessageId::fftOrderChanged },
        SettingsIdCase { "Tilt", GlobalMessageId::tiltChanged },
        SettingsIdCase { "Unknown", 7 },
        SettingsIdCase { "Negative", -1 }),
    kxtest::caseName<SettingsIdCase>);

TEST_F (PluginEditorTest, APageChangeIsHeardByEveryEditorAndShownOnlyByItsOwnProcessors)
{
    auto other = kxtest::makePreparedProcessor();
    auto editor = openEditor (*processor);
    auto otherEditor = openEditor (*other);
    BusLog log;

    auto& rangeSlider = editor->getSettingsComponent().getRangeSlider();
    // An asynchronous notification, so the slider's change is only handled once the loop below
    // dispatches it.
    rangeSlider.setValue (72.0, juce::sendNotificationAsync);
    kxtest::dispatchPendingMessages();

    // Exactly one rangeChanged is posted for one slider move.
    EXPECT_EQ (log.ids, std::vector<int> { GlobalMessageId::rangeChanged });
    EXPECT_EQ (processor->getSettings().analyserRange, 72.0);
    EXPECT_FLOAT_EQ (editor->getAnalyser (0).getMinDb(), -72.0f);

    // The other editor hears the same id but re-reads its own processor, which still holds the
    // default 96.
    EXPECT_EQ (other->getSettings().analyserRange, 96.0);
    EXPECT_FLOAT_EQ (otherEditor->getAnalyser (0).getMinDb(), -96.0f);
    EXPECT_EQ (otherEditor->getSettingsComponent().getRangeSlider().getValue(), 96.0);
}

TEST_F (PluginEditorTest, AnUnchangedFFTOrderKeepsWhatTheAnalysersHold)
{
    // No hold and no decay: a curve shows only what the ring holds now.
    processor->setSetting (SettingsTable::analyserHoldTime, 0.0);
    // With hold and decay at zero, a curve falls as soon as its ring no longer holds the tone; the
    // last step of this test relies on that.
    processor->setSetting (SettingsTable::analyserDecayTime, 0.0);
    processor->setSetting (SettingsTable::channelLayout, ChannelLayout::left);
    auto editor = openEditor (*processor);

    // A half-scale tone at the centre of the bin of display point 144 shows at -12 dB plus
    // the tilt there, tilt * (1 - 2 * 144 / 255), with 0 dB at the analyser's top row.
    constexpr int point = 144;
    const auto& analyser = editor->getAnalyser (0);
    const auto x = columnOfPoint (point, analyser.getWidth());
    const auto peakShowsAt = [&] (double tilt)
    {
        // At point 144 the factor is 1 - 288 / 255, about -0.129. A tilt of -12 adds 1.55 dB, so
        // the peak shows at -10.45 dB, which on a 360-row analyser with a 96 dB range is about row
        // 39. A tilt of 36 gives -16.66 dB, about row 62.
        const auto shownDb = -12.0 + tilt * (1.0 - 2.0 * point / 255.0);
        const auto expectedRow = analyser.getHeight() * -shownDb / processor->getSettings().analyserRange;
        const auto row = topmostRowOf (kxtest::render (*editor), kx::Colours::blue, x);
        // Up to 5 rows of slack either way, for smoothing and for whole-pixel rows.
        return row >= 0 && std::abs (row - expectedRow) <= 5.0;
    };
    const auto peakShows = [&]
    {
        const auto row = topmostRowOf (kxtest::render (*editor), kx::Colours::blue, x);
        // Looser than peakShowsAt: any blue in the top half counts as the peak still being shown.
        return row >= 0 && row < analyser.getHeight() / 2;
    };

    // Only this block of audio is ever played; every later frame draws from what the rings already
    // hold.
    kxtest::playSine (*processor, toneAtPoint (point), 0.5f, 16384);
    // ASSERT stops the test if the first peak never appears, because the later checks compare
    // against it.
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return peakShowsAt (-12.0); }, 5000));

    // Another setting changes; the same order must not empty the analysers' rings: a frame
    // with the new tilt still shows the peak, about 6 dB lower.
    processor->setSetting (SettingsTable::analyserTilt, 36.0);
    // The new tilt is only applied once the posted id is delivered, so the next frame redraws from
    // the same ring.
    post (GlobalMessageId::tiltChanged);
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return peakShowsAt (36.0); }, 5000));

    // A new order starts the rings afresh: with nothing played since, the peak goes.
    processor->setSetting (SettingsTable::analyserFFTOrder, 12);
    post (GlobalMessageId::fftOrderChanged);
    // No audio is played after the order change, so once the rings restart there is nothing left
    // to draw at point 144.
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return ! peakShows(); }, 5000));
}

//==============================================================================
struct LayoutCase
{
    const char* name;
    // The stored layout value, 0 to 6, in the same order as the case names below.
    int layout;
    bool firstVisible, secondVisible;
    kx::ChannelMode firstMode, secondMode;
};

class PluginEditorLayouts : public PluginEditorTest,
                            public ::testing::WithParamInterface<LayoutCase> {};

// The editor opens with the default stereo layout; the case's layout arrives afterwards through
// the posted id.
TEST_P (PluginEditorLayouts, ShowAndFeedTheAnalysersOfTheLayout)
{
    const auto& param = GetParam();
    auto editor = openEditor (*processor);

    processor->setSetting (SettingsTable::channelLayout, param.layout);
    post (GlobalMessageId::channelLayoutChanged);

    EXPECT_EQ (editor->getAnalyser (0).isVisible(), param.firstVisible);
    EXPECT_EQ (editor->getAnalyser (1).isVisible(), param.secondVisible);
    EXPECT_EQ (editor->getAnalyser (0).getChannelMode(), param.firstMode);
    EXPECT_EQ (editor->getAnalyser (1).getChannelMode(), param.secondMode);
}

// The second analyser keeps the mode it had (right, from stereo) where it is hidden.
INSTANTIATE_TEST_SUITE_P (PluginEditor, PluginEditorLayouts,
    ::testing::Values (
        LayoutCase { "Mono",    0, true, false, kx::ChannelMode::average, kx::ChannelMode::right },
        LayoutCase { "Stereo",  1, true, true,  kx::ChannelMode::left,    kx::ChannelMode::right },
        LayoutCase { "Left",    2, true, false, kx::ChannelMode::left,    kx::ChannelMode::right },
        LayoutCase { "Right",   3, true, false, kx::ChannelMode::right,   kx::ChannelMode::right },
        LayoutCase { "MidSide", 4, true, true,  kx::ChannelMode::mid,     kx::ChannelMode::side },
        LayoutCase { "Mid",     5, true, false, kx::ChannelMode::mid,     kx::ChannelMode::right },
        LayoutCase { "Side",    6, true, false, kx::ChannelMode::side,    kx::ChannelMode::right }),
    kxtest::caseName<LayoutCase>);

//==============================================================================
/** What the user should see at one frequency: a curve of the colour rising there, or not. */
struct Expectation
{
    // A display point from 0 to 255 across the analyser's width.
    int point;
    juce::Colour colour;
    // True means this colour must rise above the 60 percent line at the point; false means it must
    // not.
    bool peaks;
};

struct CurveCase
{
    const char* name;
    int layout;
    std::vector<Expectation> expectations;
};

class PluginEditorCurves : public PluginEditorTest,
                           public ::testing::WithParamInterface<CurveCase> {};

// Left carries about 200 Hz, right 5 kHz, and both 1 kHz (given as display points): so mid
// holds all three tones and side only the first two. Where two curves show the same level
// the upper one covers the other.
constexpr int leftOnly = 85, rightOnly = 204, common = 144;

TEST_P (PluginEditorCurves, ShowEachChannelInItsColour)
{
    const auto& param = GetParam();
    processor->setSetting (SettingsTable::channelLayout, param.layout);
    auto editor = openEditor (*processor);
    const auto width = editor->getAnalyser (0).getWidth();
    const auto height = editor->getAnalyser (0).getHeight();

    kxtest::play (*processor, 16384, [] (int channel, int i)
    {
        // Channel 0 gets the left-only tone; every other channel gets the right-only one.
        return kxtest::sine (toneAtPoint (channel == 0 ? leftOnly : rightOnly), 48000.0, i, 0.5f)
             + kxtest::sine (toneAtPoint (common), 48000.0, i, 0.25f);
    });

    juce::Image image;
    const auto peaksAt = [&] (const Expectation& e)
    {
        const auto row = topmostRowOf (image, e.colour, columnOfPoint (e.point, width));
        // A peak must sit above 60 percent of the height: on a 360-row analyser, above row 216.
        return row >= 0 && row < height * 6 / 10;
    };

    // Wait for the analysis threads to draw every curve that should rise...
    const auto allPeaksShow = [&]
    {
        // The picture is rendered again on each try and kept, so the checks for what must not rise
        // read the same frame that passed.
        image = kxtest::render (*editor);

        for (const auto& e : param.expectations)
            if (e.peaks && ! peaksAt (e))
                return false;

        return true;
    };

    // Waits until every rising curve is drawn, since a frame taken too early would pass the checks
    // for absent curves without proving anything.
    ASSERT_TRUE (kxtest::dispatchMessagesUntil (allPeaksShow, 5000));

    // ...then, in the same picture, nothing rises where it should not.
    for (const auto& e : param.expectations)
    {
        if (e.peaks)
            continue;

        EXPECT_FALSE (peaksAt (e)) << "point " << e.point << " in " << e.colour.toDisplayString (true);
    }
}

// In stereo the shared tone expects red, because the right curve is drawn over the left one where
// both show the same level.
INSTANTIATE_TEST_SUITE_P (PluginEditor, PluginEditorCurves,
    ::testing::Values (
        CurveCase { "Mono", 0, { { leftOnly, kx::Colours::green, true }, { rightOnly, kx::Colours::green, true },
                                 { common, kx::Colours::green, true } } },
        CurveCase { "Stereo", 1, { { leftOnly, kx::Colours::blue, true }, { rightOnly, kx::Colours::red, true },
                                   { common, kx::Colours::red, true },
                                   { leftOnly, kx::Colours::red, false }, { rightOnly, kx::Colours::blue, false } } },
        CurveCase { "Left", 2, { { leftOnly, kx::Colours::blue, true }, { common, kx::Colours::blue, true },
                                 { rightOnly, kx::Colours::blue, false },
                                 { rightOnly, kx::Colours::red, false }, { leftOnly, kx::Colours::red, false } } },
        CurveCase { "Right", 3, { { rightOnly, kx::Colours::red, true }, { common, kx::Colours::red, true },
                                  { leftOnly, kx::Colours::red, false },
                                  { leftOnly, kx::Colours::blue, false }, { rightOnly, kx::Colours::blue, false } } },
        CurveCase { "MidSide", 4, { { common, kx::Colours::purple, true }, { common, kx::Colours::yellow, false },
                                    { leftOnly, kx::Colours::yellow, true }, { rightOnly, kx::Colours::yellow, true } } },
        CurveCase { "Mid", 5, { { leftOnly, kx::Colours::purple, true }, { rightOnly, kx::Colours::purple, true },
                                { common, kx::Colours::purple, true }, { common, kx::Colours::yellow, false } } },
        CurveCase { "Side", 6, { { leftOnly, kx::Colours::yellow, true }, { rightOnly, kx::Colours::yellow, true },
                                 { common, kx::Colours::yellow, false }, { common, kx::Colours::purple, false } } }),
    kxtest::caseName<CurveCase>);

TEST_F (PluginEditorTest, AreaFillsFollowTheAnalysersHeight)
{
    processor->setSetting (SettingsTable::channelLayout, ChannelLayout::left);
    auto editor = openEditor (*processor);
    // A taller window changes the analysers' height; the fill below must be scaled by the new
    // height, not the default 360.
    editor->setSize (900, 720);

    // A low tone: its peak spans many display points, so a wide area lies under it.
    kxtest::playSine (*processor, 60.0, 0.5f, 16384);

    const auto width = editor->getAnalyser (0).getWidth();
    // On a log axis over three decades from 20 Hz, 55 Hz falls at log(2.75) / log(1000), about
    // 0.146 of the width.
    const auto x = juce::roundToInt (width * std::log (55.0 / 20.0) / std::log (1000.0));   // between grid lines
    juce::Image image;

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&]
    {
        image = kxtest::render (editor->getAnalyser (0));
        const auto row = topmostRowOf (image, kx::Colours::blue, x, 1);
        // The blue edge must rise above row 300 of 720, so the rows below it lie inside the filled
        // area.
        return row >= 0 && row < 300;
    }, 5000));

    // Under the peak the blue tint fades from alpha 0x54 at the analyser's top to 0x19 at
    // its bottom, over its present height of 720.
    const auto expectedAlpha = [] (int row) { return 0x54 + (0x19 - 0x54) * row / 720.0; };

    for (auto row : { 370, 600 })
    {
        const auto pixel = image.getPixelAt (x, row);
        EXPECT_NEAR (pixel.getAlpha(), expectedAlpha (row), 4.0) << "row " << row;
        // Blue above green separates the blue tint from the background and the grid.
        EXPECT_GT (pixel.getBlue(), pixel.getGreen()) << "row " << row;
    }
}

//==============================================================================
struct LevelCase
{
    const char* name;
    // The stored tilt in dB and the range in dB, set before the editor opens.
    double tilt, range;
};

class PluginEditorLevels : public PluginEditorTest,
                           public ::testing::WithParamInterface<LevelCase> {};

TEST_P (PluginEditorLevels, StoredTiltAndRangeShowFromTheStart)
{
    const auto& param = GetParam();
    processor->setSetting (SettingsTable::analyserTilt, param.tilt);
    processor->setSetting (SettingsTable::analyserRange, param.range);
    processor->setSetting (SettingsTable::channelLayout, ChannelLayout::left);
    auto editor = openEditor (*processor);

    // A half-scale tone at the centre of the bin of display point 204 (about 5 kHz) shows
    // at -12 dB, plus the tilt there: tilt * (1 - 2 * 204 / 255).
    constexpr int point = 204;
    kxtest::playSine (*processor, toneAtPoint (point), 0.5f, 16384);

    const auto& analyser = editor->getAnalyser (0);
    const auto x = columnOfPoint (point, analyser.getWidth());
    auto row = -1;

    // At point 204 the factor is 1 - 408 / 255 = -0.6. NoTilt shows -12 dB, row 0.125 of the
    // height; a tilt of -12 gives -4.8 dB, row 0.05; a tilt of 6 with a 60 dB range gives -15.6
    // dB, row 0.26.
    const auto shownDb = -12.0 + param.tilt * (1.0 - 2.0 * point / 255.0);
    const auto expectedRow = analyser.getHeight() * -shownDb / param.range;

    // Frames that read a partly filled ring come first and show less; the full level follows.
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&]
    {
        row = topmostRowOf (kxtest::render (*editor), kx::Colours::blue, x);
        return row >= 0 && std::abs (row - expectedRow) <= 5.0;
    }, 5000)) << "peak at row " << row << ", expected " << expectedRow;
}

INSTANTIATE_TEST_SUITE_P (PluginEditor, PluginEditorLevels,
    ::testing::Values (
        LevelCase { "NoTilt", 0.0, 96.0 },
        LevelCase { "DefaultTilt", -12.0, 96.0 },
        LevelCase { "PositiveTiltShortRange", 6.0, 60.0 }),
    kxtest::caseName<LevelCase>);

//==============================================================================
struct RateCase
{
    const char* name;
    double sampleRate;
    bool openBeforeThePrepare;   // the host prepares again while the editor is open
};

class PluginEditorRates : public PluginEditorTest,
                          public ::testing::WithParamInterface<RateCase>
{
protected:
    /** The fixture's processor, prepared at 48 kHz, prepared again by the host at the case's
        rate, with the editor opened before or after that. One curve, untilted.
    */
    std::unique_ptr<PluginEditor> openAndPrepareAtTheCasesRate()
    {
        // Tilt 0 and a single left curve keep the expected level at exactly -12 dB, in blue.
        const auto& c = GetParam();
        processor->setSetting (SettingsTable::analyserTilt, 0.0);
        processor->setSetting (SettingsTable::channelLayout, ChannelLayout::left);

        std::unique_ptr<PluginEditor> editor;

        if (c.openBeforeThePrepare)
            editor = openEditor (*processor);

        // Released and prepared again, as a host does when it changes the rate, so the editor sees
        // a rate change rather than a fresh processor.
        processor->releaseResources();
        processor->setRateAndBufferSizeDetails (c.sampleRate, 512);
        processor->prepareToPlay (c.sampleRate, 512);

        // When the case opens after the prepare, the editor is created only now, at the new rate.
        if (editor == nullptr)
            editor = openEditor (*processor);

        return editor;
    }

    /** Plays numSamples of a half-scale sine at the case's rate on both channels. */
    void playTone (double frequency, int numSamples)
    {
        const auto rate = GetParam().sampleRate;
        // The rate is captured by value, so the lambda does not depend on the parameter during
        // play.
        kxtest::play (*processor, numSamples, [=] (int, int i) { return kxtest::sine (frequency, rate, i, 0.5f); });
    }
};

TEST_P (PluginEditorRates, TheAnalysersPlaceAToneByTheHostsRate)
{
    auto editor = openAndPrepareAtTheCasesRate();

    // A half-scale tone at the centre of the bin of display point 204 at this rate shows
    // at -12 dB there; mapped at any rate an octave away, that point would read silence.
    constexpr int point = 204;
    // 13 is passed as the FFT order, the analysers' default order seen in the restore test, so the
    // tone lands in the bin the analyser uses at this rate.
    playTone (toneAtPoint (point, 13, GetParam().sampleRate), 16384);

    const auto& analyser = editor->getAnalyser (0);
    const auto x = columnOfPoint (point, analyser.getWidth());
    // With no tilt the peak is -12 dB, so its row is 12 / range of the height: 45 rows on 360 with
    // the default 96.
    const auto expectedRow = analyser.getHeight() * 12.0 / processor->getSettings().analyserRange;
    auto row = -1;

    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&]
    {
        row = topmostRowOf (kxtest::render (*editor), kx::Colours::blue, x);
        return row >= 0 && std::abs (row - expectedRow) <= 5.0;
    }, 5000)) << "peak at row " << row << ", expected " << expectedRow;
}

TEST_P (PluginEditorRates, TheRecorderPlacesAToneByTheHostsRate)
{
    auto editor = openAndPrepareAtTheCasesRate();
    auto& recorder = editor->getSnapshotsComponent();
    // The timer is turned off so the test alone decides when the recorder takes a frame: once,
    // after exactly one frame of audio.
    recorder.setTimerDrivesRecording (false);

    post (GlobalMessageId::recordingToggled);
    ASSERT_TRUE (recorder.isRecording());

    // A tone at the centre of the recorder's bin of point 180 at this rate; the stored
    // points run from 0 (20 Hz) to 1000 (20 kHz), one point every 1000 / 255.
    constexpr int point = 180;
    // Exactly fftSize samples, so the single timerCallback sees one full frame of the tone.
    playTone (toneAtPoint (point, SnapshotsComponent::fftOrder, GetParam().sampleRate), SnapshotsComponent::fftSize);
    recorder.timerCallback();
    post (GlobalMessageId::recordingToggled);
    ASSERT_FALSE (recorder.isRecording());

    const auto snapshots = SnapshotsManager::getInstance()->getSnapshots();
    ASSERT_EQ (snapshots.size(), 1u);

    const auto& points = snapshots[0]->getPoints();
    ASSERT_FALSE (points.isEmpty());

    // The point with the smallest y is taken as the loudest.
    const auto loudest = std::min_element (points.begin(), points.end(),
                                           [] (const auto& a, const auto& b) { return a.y < b.y; });
    // Point 180 is at 1000 * 180 / 255, about 705.9; the 8-unit slack is about two display points.
    EXPECT_NEAR (loudest->x, 1000.0 * point / 255.0, 8.0);
}

// Two rates above and one below the 48 kHz the fixture first prepared at; only 96 kHz is also
// tried with the editor opened after the prepare.
INSTANTIATE_TEST_SUITE_P (PluginEditor, PluginEditorRates,
    ::testing::Values (
        RateCase { "OpenWhilePreparedAgainAt96kHz",  96000.0,  true },
        RateCase { "OpenedAfterAPrepareAt96kHz",     96000.0,  false },
        RateCase { "OpenWhilePreparedAgainAt192kHz", 192000.0, true },
        RateCase { "OpenWhilePreparedAgainAt24kHz",  24000.0,  true }),
    kxtest::caseName<RateCase>);

TEST_F (PluginEditorTest, ALayoutChangeWhileRecordingShowsOnlyAfterTheStop)
{
    auto editor = openEditor (*processor);

    post (GlobalMessageId::recordingToggled);
    processor->setSetting (SettingsTable::channelLayout, ChannelLayout::left);
    post (GlobalMessageId::channelLayoutChanged);

    // While recording, both analysers stay hidden, yet the first one already takes the new mode.
    EXPECT_FALSE (editor->getAnalyser (0).isVisible());
    EXPECT_FALSE (editor->getAnalyser (1).isVisible());
    EXPECT_EQ (editor->getAnalyser (0).getChannelMode(), kx::ChannelMode::left);

    post (GlobalMessageId::recordingToggled);

    // Stopping applies the held layout: left shows only the first analyser.
    EXPECT_TRUE (editor->getAnalyser (0).isVisible());
    EXPECT_FALSE (editor->getAnalyser (1).isVisible());
}

//==============================================================================
namespace
{
    // The bytes a host would store for the processor's current state.
    juce::MemoryBlock saveState (PluginProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    // Builds state bytes the way the processor would, under the same tag and one attribute per
    // SettingsTable entry. The tests can then restore chosen settings without first saving them
    // from a processor.
    juce::MemoryBlock stateOf (const PluginSettings& settings)
    {
        juce::XmlElement xml ("KX_ANALYSER");
        SettingsTable::forEach ([&] (const auto& setting) { xml.setAttribute (setting.key, settings.*(setting.field)); });

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        return state;
    }

    // These values differ from the defaults that the restore test checks before the restore is
    // shown, such as range 96 and FFT order 13.
    PluginSettings restoredSettings()
    {
        PluginSettings s;
        s.lastWidth = 900;
        s.lastHeight = 500;
        s.channelLayout = ChannelLayout::midSide;
        s.analyserDecayTime = 2.05;
        s.analyserHoldTime = 1.15;
        s.analyserRange = 104.0;
        s.analyserFFTOrder = 15;
        s.analyserTilt = 4.5;
        return s;
    }
}

TEST_F (PluginEditorTest, AStateRestoredOnAHostThreadShowsInEveryOpenEditorAtTheMessageLoopsNextTurn)
{
    auto editor = openEditor (*processor);
    auto secondEditor = openEditor (*processor);
    BusLog log;

    const auto state = stateOf (restoredSettings());
    // Joined at once, so everything after this runs after the restore has finished on the other
    // thread.
    std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();

    // The host's thread touched no component: the editors still show the defaults.
    EXPECT_EQ (processor->getSettings(), restoredSettings());
    // The settings are restored, yet the controls still show the defaults: nothing was pushed to a
    // component from the host thread.
    EXPECT_EQ (editor->getSettingsComponent().getRangeSlider().getValue(), 96.0);
    EXPECT_EQ (editor->getAnalyser (0).getFFTOrder(), 13);

    // Handed over through the message queue: a message posted after the restore finds
    // every editor showing it.
    bool markerDelivered = false;
    // The message queue is first in, first out, so once this marker runs, any message the restore
    // queued has been handled.
    juce::MessageManager::callAsync ([&] { markerDelivered = true; });
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return markerDelivered; }, 5000));

    for (auto* e : { editor.get(), secondEditor.get() })
    {
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (e->getAnalyser (i).getFFTOrder(), 15);
            EXPECT_FLOAT_EQ (e->getAnalyser (i).getMinDb(), -104.0f);
        }

        EXPECT_EQ (e->getAnalyser (0).getChannelMode(), kx::ChannelMode::mid);
        EXPECT_EQ (e->getAnalyser (1).getChannelMode(), kx::ChannelMode::side);
        EXPECT_TRUE (e->getAnalyser (1).isVisible());

        auto& settingsPage = e->getSettingsComponent();
        // The value texts show the formatting: decay and hold with two decimals, range with none,
        // tilt with two.
        EXPECT_EQ (settingsPage.getDecaySlider().getValueText(), "2.05");
        EXPECT_EQ (settingsPage.getHoldSlider().getValueText(), "1.15");
        EXPECT_EQ (settingsPage.getRangeSlider().getValueText(), "104");
        EXPECT_EQ (settingsPage.getTiltSlider().getValueText(), "4.50");
        EXPECT_EQ (settingsPage.getFFTSizeBox().getText(), "32768");

        auto& metersPage = e->getMetersComponent();
        EXPECT_EQ (metersPage.getChannelLayoutBox().getText(), "Mid-Side");
        EXPECT_EQ (metersPage.getLabel (0).getText(), "M");
        EXPECT_EQ (metersPage.getLabel (1).getText(), "S");
        EXPECT_EQ (metersPage.getLabel (1).findColour (juce::Label::textColourId), kx::Colours::yellow);
        EXPECT_EQ (metersPage.getPeakMeter (0).channelMode, kx::ChannelMode::mid);
        EXPECT_EQ (metersPage.getLevelMeter (1).channelMode, kx::ChannelMode::side);

        // The restored size too, as a window opened with it would be.
        EXPECT_EQ (e->getWidth(), 900);
        EXPECT_EQ (e->getHeight(), 500);
    }

    // Showing the restored state wrote nothing back and posted nothing.
    kxtest::dispatchPendingMessages();
    // Byte-for-byte equality proves that showing the state neither clamped nor rewrote any value.
    EXPECT_EQ (saveState (*processor), state);
    EXPECT_TRUE (log.ids.empty());
}

//==============================================================================
struct RestoredSizeCase
{
    const char* name;
    int restoredWidth, restoredHeight;
    int width, height;
    bool onAHostThread;
};

class PluginEditorRestoredSizes : public PluginEditorTest,
                                  public ::testing::WithParamInterface<RestoredSizeCase> {};

TEST_P (PluginEditorRestoredSizes, ResizeAnOpenEditorAsAWindowOpenedWithThem)
{
    const auto& c = GetParam();
    auto settings = PluginSettings::defaults();
    settings.lastWidth = c.restoredWidth;
    settings.lastHeight = c.restoredHeight;
    const auto state = stateOf (settings);

    // What a window opened with the state looks like.
    auto reference = kxtest::makePreparedProcessor();
    reference->setStateInformation (state.getData(), (int) state.getSize());
    const auto opened = openEditor (*reference);
    ASSERT_EQ (opened->getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));

    // A starting size of 1000 by 700, different from every case's result, so the checks prove that
    // a resize happened.
    processor->setSetting (SettingsTable::lastWidth, 1000);
    processor->setSetting (SettingsTable::lastHeight, 700);
    auto editor = openEditor (*processor);
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));

    if (c.onAHostThread)
    {
        std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
        host.join();
        // From a host thread the resize arrives through the queue, so the test waits for the width
        // to leave 1000; on the message thread it happens inside the call.
        ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return editor->getWidth() != 1000; }, 5000));
    }
    else
    {
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    EXPECT_EQ (editor->getBounds(), opened->getBounds());
    EXPECT_EQ (editor->getSettingsComponent().getBounds(), opened->getSettingsComponent().getBounds());
    EXPECT_EQ (editor->getAnalyser (0).getBounds(), opened->getAnalyser (0).getBounds());

    // The state saves the size the window shows.
    kxtest::dispatchPendingMessages();
    // Both processors save the clamped size, so a too-large or too-small restored size is stored
    // as the window shows it.
    EXPECT_EQ (saveState (*processor), saveState (*reference));
}

// The clamp cases match those of the open-size test, with some restored on a host thread.
INSTANTIATE_TEST_SUITE_P (PluginEditor, PluginEditorRestoredSizes,
    ::testing::Values (
        RestoredSizeCase { "Larger",             1200, 600,  1200, 600, false },
        RestoredSizeCase { "LargerOnHostThread", 1200, 600,  1200, 600, true },
        RestoredSizeCase { "TheDefault",         720,  360,  720,  360, false },
        RestoredSizeCase { "TooSmall",           500,  300,  720,  360, true },
        RestoredSizeCase { "TooNarrowOnly",      100,  500,  720,  500, false },
        RestoredSizeCase { "TooLarge",           20000, 10000, 16000, 9000, false }),
    kxtest::caseName<RestoredSizeCase>);

//==============================================================================
struct OpenCloseCase
{
    const char* name;
    PluginSettings settings;
};

class PluginEditorOpenClose : public PluginEditorTest,
                              public ::testing::WithParamInterface<OpenCloseCase> {};

TEST_P (PluginEditorOpenClose, LeavesTheSavedStateByteForByteAndPostsNothing)
{
    // The state is restored before any editor exists, so the editor opens onto exactly these
    // settings.
    const auto state = stateOf (GetParam().settings);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    const auto before = saveState (*processor);

    BusLog log;
    auto editor = openEditor (*processor);
    // Lets anything the editor queued while opening run before the state is saved.
    kxtest::dispatchPendingMessages();
    const auto whileOpen = saveState (*processor);

    editor.reset();
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (whileOpen, before);
    EXPECT_EQ (saveState (*processor), before);
    // Opening and closing posted no id, so no other instance would re-read its settings.
    EXPECT_TRUE (log.ids.empty());
}

// Takes a pointer to a double member, so only double settings can be varied this way.
PluginSettings defaultsWith (double PluginSettings::* field, double value)
{
    auto settings = PluginSettings::defaults();
    settings.*field = value;
    return settings;
}

// Covers the defaults, every setting changed, and the extremes of tilt and decay, where rounding a
// stored value would change the saved bytes.
INSTANTIATE_TEST_SUITE_P (PluginEditor, PluginEditorOpenClose,
    ::testing::Values (
        OpenCloseCase { "Defaults", PluginSettings::defaults() },
        OpenCloseCase { "EverySettingChanged", restoredSettings() },
        OpenCloseCase { "NoTilt", defaultsWith (&PluginSettings::analyserTilt, 0.0) },
        OpenCloseCase { "SteepestTilt", defaultsWith (&PluginSettings::analyserTilt, -36.0) },
        OpenCloseCase { "NoDecay", defaultsWith (&PluginSettings::analyserDecayTime, 0.0) }),
    kxtest::caseName<OpenCloseCase>);
