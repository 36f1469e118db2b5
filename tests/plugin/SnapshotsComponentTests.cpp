#include <gtest/gtest.h>
#include "snapshots/SnapshotCurve.h"
#include "snapshots/SnapshotsXml.h"
#include <kx/lookandfeel/Colours.h>
#include <qv/GlobalMessageId.h>
#include <support/CaseName.h>
#include <support/MessageLoop.h>
#include <support/PluginState.h>
#include <support/TemporaryHome.h>
#include <support/CaseName.h>
#include <support/FilePermissions.h>
#include <support/BlockedStore.h>
#include <support/LockHeldElsewhere.h>

#include "PluginEditorTestSupport.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <limits>

using kxtest::topmostPixelOf;

namespace
{

/** Opens the processor's editor with its recorder's timer off: a test folds in each
    spectrum it counts by calling the timer's callback itself.
*/
std::unique_ptr<PluginEditor> openEditor (PluginProcessor& processor)
{
    auto editor = kxtest::openEditor (processor);
    editor->getSnapshotsComponent().setTimerDrivesRecording (false);
    return editor;
}

/** The display position's tone for the recorder: the centre of the bin that position reads
    in a 16384-point spectrum at 48 kHz.
*/
double recorderToneAt (int position)
{
    // The bins of 20 Hz and 20 kHz at 48 kHz: round (16384 * f / 48000).
    constexpr int startBin = 7, endBin = 6827;

    const auto size = SnapshotsComponent::fftSize;
    const auto p = (float) position / 255.0f;
    const auto bin = startBin + juce::roundToInt (((20.0f * std::pow (1000.0f, p) - 20.0f) / 19980.0f)
                                                  * (float) (endBin - startBin));
    return bin * 48000.0 / size;
}

/** The SNAPSHOT elements of the snapshot file. */
juce::Array<juce::XmlElement*> storedSnapshots (juce::XmlElement& root)
{
    juce::Array<juce::XmlElement*> result;

    for (auto* child : root.getChildWithTagNameIterator (SnapshotsXml::snapshotTag))
        result.add (child);

    return result;
}

std::unique_ptr<juce::XmlElement> readSnapshotFile()
{
    return juce::XmlDocument::parse (SnapshotsManager::getSnapshotsFile());
}

/** Samples played for a recording: more than the recorder's 16384-point frame. */
constexpr int recordingLength = 20000;

class SnapshotsComponentTest : public kxtest::PluginEditorFixture
{
protected:
    static void tick (PluginEditor& editor, int numTicks)
    {
        for (int i = 0; i < numTicks; ++i)
            editor.getSnapshotsComponent().timerCallback();
    }
};

} // namespace

//==============================================================================
TEST_F (SnapshotsComponentTest, RecordsAFullScaleSineIntoOneStoredSnapshot)
{
    auto editor = openEditor (*processor);
    auto& recorder = editor->getSnapshotsComponent();

    post (GlobalMessageId::recordingToggled);
    ASSERT_TRUE (recorder.isRecording());
    EXPECT_FALSE (editor->getAnalyser (0).isVisible());
    EXPECT_FALSE (editor->getAnalyser (1).isVisible());

    kxtest::playSine (*processor, recorderToneAt (128), 1.0f, recordingLength);
    tick (*editor, 3);
    EXPECT_EQ (recorder.getNumAveragedFrames(), 3);

    // The live curve shows the sine at 0 dB, the top edge (the tilt is about 0 dB there).
    const auto live = topmostPixelOf (kxtest::render (recorder), recorder.getRecordingColour());
    EXPECT_NEAR (live.x, kxtest::columnOfPoint (128, recorder.getWidth()), 2);
    EXPECT_GE (live.y, 0);
    EXPECT_LE (live.y, 3);

    post (GlobalMessageId::recordingToggled);
    EXPECT_FALSE (recorder.isRecording());
    EXPECT_TRUE (editor->getAnalyser (0).isVisible());
    EXPECT_TRUE (editor->getAnalyser (1).isVisible());

    auto file = readSnapshotFile();
    ASSERT_NE (file, nullptr);
    const auto snapshots = storedSnapshots (*file);
    ASSERT_EQ (snapshots.size(), 1);

    auto& stored = *snapshots.getFirst();
    EXPECT_EQ (stored.getStringAttribute (SnapshotsXml::nameAttribute), "Snapshot 1");
    EXPECT_EQ (juce::Colour ((juce::uint32) stored.getStringAttribute (SnapshotsXml::colourAttribute).getHexValue32()),
               recorder.getRecordingColour());
    ASSERT_EQ (stored.getNumChildElements(), 224);

    const int firstX[] = { 0, 12, 31, 47, 63 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (stored.getChildElement (i)->getIntAttribute (SnapshotsXml::xAttribute), firstX[i]);

    const int lastX[] = { 992, 996, 1000 };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (stored.getChildElement (221 + i)->getIntAttribute (SnapshotsXml::xAttribute), lastX[i]);

    // Stored at +6 dB: y about -50 at the sine, the floor far from it.
    const auto* atSine = stored.getChildByAttribute (SnapshotsXml::xAttribute, juce::String (juce::roundToInt (128 * 1000.0f / 255.0f)));
    ASSERT_NE (atSine, nullptr);
    EXPECT_NEAR (atSine->getIntAttribute (SnapshotsXml::yAttribute), -50, 2);
    EXPECT_EQ (stored.getChildElement (0)->getIntAttribute (SnapshotsXml::yAttribute), 1000);

    // The store holds it, with the same points.
    const auto loaded = SnapshotsManager::getInstance()->getSnapshots();
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0]->getName(), "Snapshot 1");
    EXPECT_EQ (loaded[0]->getPoints().size(), 224);
}

TEST_F (SnapshotsComponentTest, ItsOwnTimerFoldsInSpectraWhileRecording)
{
    auto editor = kxtest::openEditor (*processor);
    auto& recorder = editor->getSnapshotsComponent();

    post (GlobalMessageId::recordingToggled);
    kxtest::playSine (*processor, recorderToneAt (128), 1.0f, recordingLength);
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return recorder.getNumAveragedFrames() >= 2; }, 5000));

    post (GlobalMessageId::recordingToggled);

    // Spectra of the sine went into the stored mean: the curve rises above the floor.
    const auto loaded = SnapshotsManager::getInstance()->getSnapshots();
    ASSERT_EQ (loaded.size(), 1u);
    const auto& points = loaded[0]->getPoints();
    EXPECT_TRUE (std::any_of (points.begin(), points.end(), [] (auto p) { return p.y < 1000; }));
}

TEST_F (SnapshotsComponentTest, TheStoredCurveOverlaysTheLiveSpectrumAtTheSine)
{
    processor->setSetting (SettingsTable::channelLayout, ChannelLayout::left);
    auto editor = openEditor (*processor);
    auto& recorder = editor->getSnapshotsComponent();
    const auto tone = recorderToneAt (128);

    post (GlobalMessageId::recordingToggled);
    kxtest::playSine (*processor, tone, 0.125f, recordingLength);
    tick (*editor, 4);
    post (GlobalMessageId::recordingToggled);

    ASSERT_EQ (SnapshotsManager::getInstance()->getSnapshots().size(), 1u);

    // The live analyser is fed again after the stop.
    kxtest::playSine (*processor, tone, 0.125f, 16384);

    juce::Point<int> analyserPeak;
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&]
    {
        analyserPeak = topmostPixelOf (kxtest::render (editor->getAnalyser (0)), kx::Colours::blue);
        return analyserPeak.y >= 0 && analyserPeak.y < 250;
    }, 5000));

    const auto overlayPeak = topmostPixelOf (kxtest::render (recorder), recorder.getRecordingColour());

    // Same frequency; the stored level (-18 dB + 6 dB) sits above the analyser's curve.
    EXPECT_NEAR (overlayPeak.x, analyserPeak.x, 3);
    EXPECT_NEAR (overlayPeak.y, juce::roundToInt (360.0 * 12.0 / 96.0), 3);
    EXPECT_LT (overlayPeak.y, analyserPeak.y);
}

TEST_F (SnapshotsComponentTest, OnlyTheRecordIdTogglesAndOnlySamplesAfterTheStartCount)
{
    auto editor = openEditor (*processor);
    auto& recorder = editor->getSnapshotsComponent();

    for (auto id : { 0, 1, 2, 3, 4, 5, 7, -1 })
    {
        post (id);
        ASSERT_FALSE (recorder.isRecording()) << "id " << id;
    }

    // A sine played before the start, silence after it: the recording holds only silence.
    kxtest::playSine (*processor, 1000.0, 1.0f, recordingLength);
    post (GlobalMessageId::recordingToggled);
    kxtest::play (*processor, 4096, [] (int, int) { return 0.0f; });
    tick (*editor, 2);
    post (GlobalMessageId::recordingToggled);

    const auto loaded = SnapshotsManager::getInstance()->getSnapshots();
    ASSERT_EQ (loaded.size(), 1u);

    for (auto point : loaded[0]->getPoints())
        ASSERT_EQ (point.y, 1000);
}

TEST_F (SnapshotsComponentTest, BlocksWithoutChannelsLeaveTheMeanIntact)
{
    auto editor = openEditor (*processor);
    const auto tone = recorderToneAt (128);

    post (GlobalMessageId::recordingToggled);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (0, 512);

    for (int round = 0; round < 40; ++round)
    {
        kxtest::play (*processor, 512, [&] (int, int i) { return kxtest::sine (tone, 48000.0, round * 512 + i); });

        const juce::ScopedLock sl (processor->getCallbackLock());
        processor->processBlock (empty, midi);
    }

    tick (*editor, 2);
    post (GlobalMessageId::recordingToggled);

    const auto loaded = SnapshotsManager::getInstance()->getSnapshots();
    ASSERT_EQ (loaded.size(), 1u);

    const auto x = juce::roundToInt (128 * 1000.0f / 255.0f);
    const auto& points = loaded[0]->getPoints();
    const auto atSine = std::find_if (points.begin(), points.end(), [x] (auto p) { return p.x == x; });
    ASSERT_NE (atSine, points.end());
    EXPECT_NEAR (atSine->y, -50, 2);
}

TEST_F (SnapshotsComponentTest, AStopBeforeTheFirstTickStoresWhatWasRecorded)
{
    auto editor = openEditor (*processor);

    // A double-click on Record: a twentieth of a second, and no spectrum folded in yet.
    post (GlobalMessageId::recordingToggled);
    kxtest::playSine (*processor, recorderToneAt (128), 1.0f, 2400);
    post (GlobalMessageId::recordingToggled);

    const auto loaded = SnapshotsManager::getInstance()->getSnapshots();
    ASSERT_EQ (loaded.size(), 1u);

    // A full-scale sine, stored at +6 dB as a full recording stores it: y about -50.
    const auto x = juce::roundToInt (128 * 1000.0f / 255.0f);
    const auto& points = loaded[0]->getPoints();
    const auto atSine = std::find_if (points.begin(), points.end(), [x] (auto p) { return p.x == x; });
    ASSERT_NE (atSine, points.end());
    EXPECT_NEAR (atSine->y, -50, 4);
}

namespace
{

/** Records a steady tone through the processor as the recorder's timer would see it: a
    spectrum folded in after every 40 ms of audio (1920 samples at 48 kHz), then stops.
    badSampleAt puts one sample of the given value in the recording (-1: none). Returns
    the stored snapshot's points.
*/
juce::Array<juce::Point<int>> recordTone (PluginEditor& editor, PluginProcessor& processor, float amplitude,
                                         int numSamples, int badSampleAt = -1, float badValue = 0.0f)
{
    auto& recorder = editor.getSnapshotsComponent();
    const auto tone = recorderToneAt (128);
    qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
    kxtest::dispatchPendingMessages();

    for (int start = 0; start < numSamples; start += 1920)
    {
        kxtest::play (processor, juce::jmin (1920, numSamples - start), [&] (int, int i)
        {
            const auto index = start + i;
            return index == badSampleAt ? badValue : kxtest::sine (tone, 48000.0, index, amplitude);
        });

        if (start + 1920 <= numSamples)
        {
            recorder.timerCallback();

            // The live curve stays on screen all along.
            const auto live = topmostPixelOf (kxtest::render (recorder), recorder.getRecordingColour());
            EXPECT_GE (live.y, 0) << "after " << start + 1920 << " samples";
        }
    }

    qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
    kxtest::dispatchPendingMessages();

    const auto loaded = SnapshotsManager::getInstance()->getSnapshots();
    return loaded.empty() ? juce::Array<juce::Point<int>>() : loaded.back()->getPoints();
}

int storedYAtTheTone (const juce::Array<juce::Point<int>>& points)
{
    const auto x = juce::roundToInt (128 * 1000.0f / 255.0f);
    const auto atTone = std::find_if (points.begin(), points.end(), [x] (auto p) { return p.x == x; });
    return atTone == points.end() ? 100000 : atTone->y;
}

class SnapshotsRecordingLength : public SnapshotsComponentTest,
                                 public ::testing::WithParamInterface<double> {};

} // namespace

TEST_P (SnapshotsRecordingLength, StoresASteadyToneAtItsLevel)
{
    auto editor = openEditor (*processor);
    const auto points = recordTone (*editor, *processor, 0.25f, juce::roundToInt (GetParam() * 48000.0));
    ASSERT_EQ (points.size(), 224);

    // -12.04 dBFS, stored 6.02 dB up as a full-scale tone's -50 is: y = -50 + 1000 x 12.04 / 120,
    // within 0.5 dB (4 thousandths of 120 dB, with the stored rounding).
    EXPECT_NEAR (storedYAtTheTone (points), -50 + 100, 4);
}

INSTANTIATE_TEST_SUITE_P (Seconds, SnapshotsRecordingLength, ::testing::Values (0.3, 1.0, 3.0, 10.0),
                          [] (const auto& testInfo) { return "Of" + juce::String (testInfo.param).replaceCharacter ('.', '_').toStdString(); });

struct BadRecordingCase
{
    const char* name;
    float value;
};

class SnapshotsBadSample : public SnapshotsComponentTest,
                           public ::testing::WithParamInterface<BadRecordingCase> {};

TEST_P (SnapshotsBadSample, IsLeftOutOfTheMean)
{
    auto editor = openEditor (*processor);
    const auto clean = recordTone (*editor, *processor, 0.25f, 48000);
    const auto spoilt = recordTone (*editor, *processor, 0.25f, 48000, 24000, GetParam().value);
    ASSERT_EQ (clean.size(), 224);
    ASSERT_EQ (spoilt.size(), 224);

    // Within 0.5 dB at the tone, and the curve is no flat line at the floor.
    EXPECT_NEAR (storedYAtTheTone (spoilt), storedYAtTheTone (clean), 4);
    EXPECT_TRUE (std::any_of (spoilt.begin(), spoilt.end(), [] (auto p) { return p.y < 1000; }));
}

INSTANTIATE_TEST_SUITE_P (Table, SnapshotsBadSample, ::testing::Values (
    BadRecordingCase { "NotANumber", std::numeric_limits<float>::quiet_NaN() },
    BadRecordingCase { "Infinity", std::numeric_limits<float>::infinity() }),
    kxtest::caseName<BadRecordingCase>);

//==============================================================================
/** What keeps a recording from being stored. */
using kxtest::StoreBlocker;

struct UnstorableCase
{
    const char* name;
    StoreBlocker blocker;
    const char* reason;   // what the notice's message says
};

class UnstorableRecording  : public SnapshotsComponentTest,
                             public ::testing::WithParamInterface<UnstorableCase>
{
};

TEST_P (UnstorableRecording, IsReportedAtOnceAndTheFileStaysAsItWas)
{
    const auto& c = GetParam();
    const auto snapshotFile = home.getFolder().getChildFile (".veltmor").getChildFile (".kx analyser").getChildFile ("snapshots.xml");
    const auto folder = snapshotFile.getParentDirectory();

    // One stored snapshot, loaded, that must stay as it is.
    ASSERT_NE (SnapshotsManager::getInstance()->createSnapshot (juce::Colours::blue), nullptr);
    const auto before = snapshotFile.loadFileAsString();

    kxtest::BlockedStore blocked;
    ASSERT_NO_FATAL_FAILURE (blocked.block (c.blocker, folder, folder.getChildFile ("snapshots.lock")));

    auto editor = openEditor (*processor);
    auto& recorder = editor->getSnapshotsComponent();
    EXPECT_FALSE (editor->getNotice().isVisible());

    post (GlobalMessageId::recordingToggled);
    kxtest::playSine (*processor, 1000.0, 1.0f, recordingLength);
    tick (*editor, 2);
    post (GlobalMessageId::recordingToggled);

    EXPECT_FALSE (recorder.isRecording());
    EXPECT_TRUE (editor->getAnalyser (0).isVisible());
    EXPECT_EQ (SnapshotsManager::getInstance()->getSnapshots().size(), 1u);
    EXPECT_EQ (editor->getSnapshotsList().getNumRows(), 1);

    // The editor says so at once, with the store's reason.
    auto& notice = editor->getNotice();
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getTitle(), "The recording was not stored");
    EXPECT_TRUE (notice.getMessage().contains (c.reason)) << notice.getMessage();
    EXPECT_TRUE (editor->getAnalyser (0).getBounds().contains (notice.getBounds()));
    EXPECT_GE (notice.getHeight(), notice.getHeightForWidth (notice.getWidth()));

    // It was dropped, not kept for later: nothing is stored once the way is clear.
    EXPECT_TRUE (processor->getPendingRecordings().isEmpty());
    blocked.unblock();
    processor->getPendingRecordings().storeWaitingRecordings();
    kxtest::dispatchPendingMessages();

    if (c.blocker == StoreBlocker::fileInPlaceOfFolder)
        EXPECT_EQ (folder.loadFileAsString(), "in the way");
    else
        EXPECT_EQ (snapshotFile.loadFileAsString(), before);

    // The notice is drawn over the analysers until its cross closes it.
    const auto drawn = kxtest::render (*editor);
    const auto inside = notice.getBounds().getCentre();
    EXPECT_EQ (drawn.getPixelAt (notice.getX(), inside.y), kx::Colours::red);

    notice.getCloseButton().triggerClick();
    kxtest::dispatchPendingMessages();
    EXPECT_FALSE (notice.isVisible());
}

INSTANTIATE_TEST_SUITE_P (SnapshotsComponentTest, UnstorableRecording, ::testing::Values (
    UnstorableCase { "FileInPlaceOfFolder", StoreBlocker::fileInPlaceOfFolder, "is a file, where a folder should be" },
    UnstorableCase { "UnwritableFolder",    StoreBlocker::unwritableFolder,    "(permission denied)" },
    UnstorableCase { "WritesFail",          StoreBlocker::fileSizeLimit,       "(file too large)" }),
    kxtest::caseName<UnstorableCase>);

//==============================================================================
namespace
{

/** Another program holding the snapshot file's lock, so that no snapshot can be stored. */
std::unique_ptr<kxtest::LockHeldElsewhere> holdSnapshotLock()
{
    return std::make_unique<kxtest::LockHeldElsewhere> (SnapshotsManager::getSnapshotsFile().getSiblingFile ("snapshots.lock"),
                                                        kx::InterProcessFileLock::Mode::exclusive);
}

/** Records a tone at -18 dBFS at a display position (0 to 255) and stops. */
void recordToneAt (PluginEditor& editor, PluginProcessor& processor, int position)
{
    qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
    kxtest::dispatchPendingMessages();
    kxtest::playSine (processor, recorderToneAt (position), 0.125f, recordingLength);

    for (int i = 0; i < 2; ++i)
        editor.getSnapshotsComponent().timerCallback();

    qv::globalMessagesSystem->postMessage (GlobalMessageId::recordingToggled);
    kxtest::dispatchPendingMessages();
}

/** The x of a stored snapshot's highest point: where its tone lies. */
int xOfPeak (const juce::XmlElement& snapshot)
{
    int x = -1, y = std::numeric_limits<int>::max();

    for (auto* point : snapshot.getChildIterator())
    {
        if (point->getIntAttribute (SnapshotsXml::yAttribute) < y)
        {
            y = point->getIntAttribute (SnapshotsXml::yAttribute);
            x = point->getIntAttribute (SnapshotsXml::xAttribute);
        }
    }

    return x;
}

} // namespace

TEST_F (SnapshotsComponentTest, ARecordingStoppedWhileTheFileIsBusyIsStoredOnceItIsFree)
{
    auto editor = openEditor (*processor);
    auto& recorder = editor->getSnapshotsComponent();
    const auto snapshotFile = SnapshotsManager::getSnapshotsFile();
    const auto before = snapshotFile.loadFileAsString();

    auto holder = holdSnapshotLock();
    ASSERT_TRUE (holder->isHolding());

    recordToneAt (*editor, *processor, 128);
    const auto colour = recorder.getRecordingColour();
    EXPECT_FALSE (recorder.isRecording());

    // Not stored, and said so: it will be, once the file is free.
    auto& notice = editor->getNotice();
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getTitle(), "The recording will be stored as soon as the snapshot file is free");
    EXPECT_TRUE (notice.getMessage().startsWith ("Another program")) << notice.getMessage();
    EXPECT_EQ (snapshotFile.loadFileAsString(), before);
    EXPECT_TRUE (SnapshotsManager::getInstance()->getSnapshots().empty());
    EXPECT_EQ (editor->getSnapshotsList().getNumRows(), 0);
    EXPECT_TRUE (kxtest::snapshotNamesIn (*processor).isEmpty());

    // Yet it is on screen, drawn as a snapshot is: the tone stored 6 dB up, at -12 dB of
    // the 96 dB range.
    const auto waiting = topmostPixelOf (kxtest::render (recorder), colour);
    EXPECT_NEAR (waiting.x, kxtest::columnOfPoint (128, recorder.getWidth()), 3);
    EXPECT_NEAR (waiting.y, juce::roundToInt (recorder.getHeight() * 12.0 / 96.0), 3);

    // Free again: stored without the user doing anything, as any recording is.
    ASSERT_TRUE (holder->release());
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([] { return ! SnapshotsManager::getInstance()->getSnapshots().empty(); }, 10000));

    const auto loaded = SnapshotsManager::getInstance()->getSnapshots();
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0]->getName(), "Snapshot 1");
    EXPECT_EQ (loaded[0]->getColour(), colour);
    EXPECT_EQ (loaded[0]->getPoints().size(), 224);
    EXPECT_TRUE (processor->getPendingRecordings().isEmpty());
    EXPECT_EQ (editor->getSnapshotsList().getNumRows(), 1);
    EXPECT_EQ (kxtest::snapshotNamesIn (*processor), juce::StringArray ("Snapshot 1"));

    // The notice no longer says it will be: it says it is, and as what.
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getTitle(), "The waiting recording is stored");
    EXPECT_TRUE (notice.getMessage().contains ("\"Snapshot 1\"")) << notice.getMessage();

    auto file = readSnapshotFile();
    ASSERT_NE (file, nullptr);
    const auto snapshots = storedSnapshots (*file);
    ASSERT_EQ (snapshots.size(), 1);
    EXPECT_EQ (snapshots[0]->getStringAttribute (SnapshotsXml::nameAttribute), "Snapshot 1");
    EXPECT_EQ (snapshots[0]->getNumChildElements(), 224);

    // Drawn where it was, now as the stored snapshot.
    EXPECT_EQ (topmostPixelOf (kxtest::render (recorder), colour), waiting);
}

TEST_F (SnapshotsComponentTest, ARecordingWaitingWhenItsEditorClosesIsStoredForItsProjectAlone)
{
    auto holder = holdSnapshotLock();
    ASSERT_TRUE (holder->isHolding());

    auto editor = openEditor (*processor);
    recordToneAt (*editor, *processor, 128);
    const auto colour = editor->getSnapshotsComponent().getRecordingColour();
    editor.reset();
    ASSERT_FALSE (processor->getPendingRecordings().isEmpty());

    // A new editor of the processor shows it still waiting.
    editor = openEditor (*processor);
    EXPECT_GE (topmostPixelOf (kxtest::render (editor->getSnapshotsComponent()), colour).y, 0);
    editor.reset();

    ASSERT_TRUE (holder->release());
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return processor->getPendingRecordings().isEmpty(); }, 10000));

    // In the file and named by the project; nothing loaded where no editor shows it.
    auto file = readSnapshotFile();
    ASSERT_NE (file, nullptr);
    ASSERT_EQ (storedSnapshots (*file).size(), 1);
    EXPECT_EQ (storedSnapshots (*file)[0]->getStringAttribute (SnapshotsXml::nameAttribute), "Snapshot 1");
    EXPECT_EQ (kxtest::snapshotNamesIn (*processor), juce::StringArray ("Snapshot 1"));
    EXPECT_TRUE (SnapshotsManager::getInstance()->getSnapshots().empty());

    // The project's next editor shows it, with its row.
    editor = openEditor (*processor);
    EXPECT_EQ (editor->getSnapshotsList().getNumRows(), 1);
    EXPECT_GE (topmostPixelOf (kxtest::render (editor->getSnapshotsComponent()), colour).y, 0);
}

TEST_F (SnapshotsComponentTest, RecordingsStoppedWhileTheFileIsBusyAreStoredInTheOrderTheyStopped)
{
    auto editor = openEditor (*processor);
    auto holder = holdSnapshotLock();
    ASSERT_TRUE (holder->isHolding());

    recordToneAt (*editor, *processor, 100);
    recordToneAt (*editor, *processor, 180);
    EXPECT_EQ (processor->getPendingRecordings().getRecordings().size(), 2u);
    EXPECT_EQ (editor->getNotice().getTitle(), "The recording will be stored as soon as the snapshot file is free");

    ASSERT_TRUE (holder->release());
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return processor->getPendingRecordings().isEmpty(); }, 10000));

    auto file = readSnapshotFile();
    ASSERT_NE (file, nullptr);
    const auto snapshots = storedSnapshots (*file);
    ASSERT_EQ (snapshots.size(), 2);
    EXPECT_EQ (snapshots[0]->getStringAttribute (SnapshotsXml::nameAttribute), "Snapshot 1");
    EXPECT_EQ (xOfPeak (*snapshots[0]), juce::roundToInt (100 * 1000.0f / 255.0f));
    EXPECT_EQ (snapshots[1]->getStringAttribute (SnapshotsXml::nameAttribute), "Snapshot 2");
    EXPECT_EQ (xOfPeak (*snapshots[1]), juce::roundToInt (180 * 1000.0f / 255.0f));

    EXPECT_EQ (editor->getSnapshotsList().getNumRows(), 2);
    EXPECT_EQ (kxtest::snapshotNamesIn (*processor), juce::StringArray ("Snapshot 1", "Snapshot 2"));
}

TEST_F (SnapshotsComponentTest, ARestoreThatCannotLoadItsSnapshotsIsReportedInEveryOpenEditor)
{
    auto& store = *SnapshotsManager::getInstance();
    auto other = kxtest::makePreparedProcessor();
    auto first = openEditor (*processor);
    auto second = openEditor (*other);

    const auto stored = store.createSnapshot (juce::Colours::blue);
    ASSERT_NE (stored, nullptr);

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    ASSERT_TRUE (store.removeSnapshot (stored.get()));

    kxtest::LockHeldElsewhere holder (SnapshotsManager::getSnapshotsFile().getSiblingFile ("snapshots.lock"),
                                      kx::InterProcessFileLock::Mode::exclusive);
    ASSERT_TRUE (holder.isHolding());

    processor->setStateInformation (state.getData(), (int) state.getSize());
    kxtest::dispatchPendingMessages();

    EXPECT_TRUE (store.getSnapshots().empty());

    for (auto* editor : { first.get(), second.get() })
    {
        EXPECT_TRUE (editor->getNotice().isVisible());
        EXPECT_EQ (editor->getNotice().getTitle(), "The snapshots of the restored state were not loaded");
        EXPECT_TRUE (editor->getNotice().getMessage().startsWith ("Another program")) << editor->getNotice().getMessage();
    }

    // Nothing was lost: the project still names it, and once the lock is free, the same
    // state loads it.
    EXPECT_EQ (kxtest::snapshotNamesIn (*processor), juce::StringArray (stored->getName()));
    ASSERT_TRUE (holder.release());
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (store.getSnapshots().size(), 1u);
}

TEST_F (SnapshotsComponentTest, ClosingTheEditorWhileRecordingStoresNothing)
{
    {
        auto editor = openEditor (*processor);
        post (GlobalMessageId::recordingToggled);
        kxtest::playSine (*processor, 1000.0, 1.0f, recordingLength);
        tick (*editor, 2);
    }

    auto file = readSnapshotFile();
    ASSERT_NE (file, nullptr);
    EXPECT_TRUE (storedSnapshots (*file).isEmpty());
}

//==============================================================================
TEST_F (SnapshotsComponentTest, TheRecordIdTogglesEveryEditorAndEachReportsItsOwnState)
{
    auto other = kxtest::makePreparedProcessor();
    auto first = openEditor (*processor);
    auto second = openEditor (*other);

    std::vector<bool> firstStates, secondStates;
    first->getSnapshotsComponent().onRecordingStateChange = [&] { firstStates.push_back (first->getSnapshotsComponent().isRecording()); };
    second->getSnapshotsComponent().onRecordingStateChange = [&] { secondStates.push_back (second->getSnapshotsComponent().isRecording()); };

    // Only the first records; one press then stops it and starts the second.
    first->getSnapshotsComponent().messageReceived (GlobalMessageId::recordingToggled);
    post (GlobalMessageId::recordingToggled);

    EXPECT_FALSE (first->getSnapshotsComponent().isRecording());
    EXPECT_TRUE (second->getSnapshotsComponent().isRecording());
    EXPECT_EQ (firstStates, (std::vector<bool> { true, false }));
    EXPECT_EQ (secondStates, (std::vector<bool> { true }));

    // Each editor hides its analysers only while its own recorder records.
    EXPECT_TRUE (first->getAnalyser (0).isVisible());
    EXPECT_FALSE (second->getAnalyser (0).isVisible());
}

TEST_F (SnapshotsComponentTest, ClosingOneOfTwoEditorsLeavesTheOtherWorking)
{
    auto other = kxtest::makePreparedProcessor();
    auto first = openEditor (*processor);
    auto second = openEditor (*other);

    // Both record a sine and store it.
    post (GlobalMessageId::recordingToggled);
    kxtest::playSine (*processor, recorderToneAt (100), 0.5f, recordingLength);
    kxtest::playSine (*other, recorderToneAt (180), 0.5f, recordingLength);
    tick (*first, 2);
    tick (*second, 2);
    post (GlobalMessageId::recordingToggled);
    ASSERT_EQ (SnapshotsManager::getInstance()->getSnapshots().size(), 2u);

    // The second starts again; the first closes.
    second->getSnapshotsComponent().messageReceived (GlobalMessageId::recordingToggled);
    first.reset();

    EXPECT_EQ (SnapshotsManager::getInstance()->getSnapshots().size(), 2u);
    EXPECT_TRUE (second->getSnapshotsComponent().isRecording());

    kxtest::playSine (*other, recorderToneAt (220), 0.5f, recordingLength);
    tick (*second, 2);
    post (GlobalMessageId::recordingToggled);

    const auto loaded = SnapshotsManager::getInstance()->getSnapshots();
    ASSERT_EQ (loaded.size(), 3u);

    // The remaining overlay draws every stored curve.
    const auto overlay = kxtest::render (second->getSnapshotsComponent());

    for (const auto& snapshot : loaded)
        EXPECT_GE (topmostPixelOf (overlay, snapshot->getColour()).y, 0) << snapshot->getName();

    auto xml = kxtest::savedSettings (*other);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("snapshot2"), loaded[2]->getName());

    // When the last editor closes the store lets its snapshots go; the file keeps them,
    // and the project the names it showed.
    juce::StringArray shown;

    for (auto& snapshot : loaded)
        shown.add (snapshot->getName());

    second.reset();
    EXPECT_TRUE (SnapshotsManager::getInstance()->getSnapshots().empty());
    EXPECT_EQ (kxtest::snapshotNamesIn (*other), shown);

    auto file = readSnapshotFile();
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (storedSnapshots (*file).size(), 3);
}

TEST_F (SnapshotsComponentTest, AnUnloadedSnapshotLeavesTheOverlay)
{
    auto editor = openEditor (*processor);
    auto& recorder = editor->getSnapshotsComponent();

    post (GlobalMessageId::recordingToggled);
    kxtest::playSine (*processor, recorderToneAt (128), 0.25f, recordingLength);
    tick (*editor, 2);
    post (GlobalMessageId::recordingToggled);

    const auto loaded = SnapshotsManager::getInstance()->getSnapshots();
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_GE (topmostPixelOf (kxtest::render (recorder), loaded[0]->getColour()).y, 0);

    ASSERT_TRUE (SnapshotsManager::getInstance()->removeSnapshot (loaded[0].get()));
    EXPECT_LT (topmostPixelOf (kxtest::render (recorder), loaded[0]->getColour()).y, 0);
}

//==============================================================================
namespace
{

/** Stores one snapshot "Curve" with the given points straight into the snapshot file. */
void storeCurve (juce::Colour colour, std::initializer_list<juce::Point<int>> points)
{
    juce::XmlElement root (SnapshotsXml::rootTag);
    auto* snapshot = root.createNewChildElement (SnapshotsXml::snapshotTag);
    snapshot->setAttribute (SnapshotsXml::nameAttribute, "Curve");
    snapshot->setAttribute (SnapshotsXml::colourAttribute, colour.toString());

    for (auto point : points)
    {
        auto* element = snapshot->createNewChildElement (SnapshotsXml::pointTag);
        element->setAttribute (SnapshotsXml::xAttribute, point.x);
        element->setAttribute (SnapshotsXml::yAttribute, point.y);
    }

    ASSERT_TRUE (root.writeTo (SnapshotsManager::getSnapshotsFile()));
}

int countPixelsNear (const juce::Image& image, juce::Colour colour)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (kxtest::isNear (image.getPixelAt (x, y), colour))
                ++count;

    return count;
}

const juce::Colour firstColour (0xffff5f3f), secondColour (0xff33cc4c);

} // namespace

TEST_F (SnapshotsComponentTest, TheOverlayIsRedrawnWhenSnapshotsSettingsOrSizeChange)
{
    // Flat at -60 dB from 20 Hz to 20 kHz.
    storeCurve (firstColour, { { 0, 500 }, { 250, 500 }, { 500, 500 }, { 750, 500 }, { 1000, 500 } });

    // 303 rows put every line checked below over whole pixel rows, so their colour is pure.
    constexpr int height = 303;
    SnapshotsComponent overlay (processor->getPendingRecordings());
    overlay.setSize (500, height);
    overlay.setCurveSettings (0.0, 120.0);
    EXPECT_EQ (countPixelsNear (kxtest::render (overlay), firstColour), 0);

    const auto curve = SnapshotsManager::getInstance()->loadSnapshot ("Curve");
    ASSERT_NE (curve, nullptr);

    // -60 dB of a 120 dB range: half way down.
    EXPECT_NEAR (kxtest::topmostRowOf (kxtest::render (overlay), firstColour, 250), height * 60.0 / 120.0, 2);

    ASSERT_TRUE (SnapshotsManager::getInstance()->setSnapshotColour (curve.get(), secondColour));
    auto image = kxtest::render (overlay);
    EXPECT_EQ (countPixelsNear (image, firstColour), 0);
    EXPECT_NEAR (kxtest::topmostRowOf (image, secondColour, 250), height * 60.0 / 120.0, 2);

    // -60 dB of 96 dB, and with a +12 dB tilt -48 dB at 20 Hz and -72 dB at 20 kHz.
    overlay.setCurveSettings (12.0, 96.0);
    image = kxtest::render (overlay);
    EXPECT_NEAR (kxtest::topmostRowOf (image, secondColour, 250), height * 60.0 / 96.0, 2);
    EXPECT_NEAR (kxtest::topmostRowOf (image, secondColour, 3, 3), height * 48.0 / 96.0, 2);
    EXPECT_NEAR (kxtest::topmostRowOf (image, secondColour, 496, 3), height * 72.0 / 96.0, 2);

    overlay.setSize (800, height);
    EXPECT_NEAR (kxtest::topmostRowOf (kxtest::render (overlay), secondColour, 400), height * 60.0 / 96.0, 2);

    ASSERT_TRUE (SnapshotsManager::getInstance()->removeSnapshot (curve.get()));
    EXPECT_EQ (countPixelsNear (kxtest::render (overlay), secondColour), 0);
}

TEST_F (SnapshotsComponentTest, AHugeWindowsOverlayIsDrawnSmallerAndStretched)
{
    // Flat at -60 dB, in the editor's largest window: the cached overlay is drawn at the
    // analysers' capped size and stretched, and the line still lies half way down.
    storeCurve (firstColour, { { 0, 500 }, { 250, 500 }, { 500, 500 }, { 750, 500 }, { 1000, 500 } });

    SnapshotsComponent overlay (processor->getPendingRecordings());
    overlay.setSize (16000, 9000);
    overlay.setCurveSettings (0.0, 120.0);
    ASSERT_NE (SnapshotsManager::getInstance()->loadSnapshot ("Curve"), nullptr);

    // A window-high slice; one pixel of the capped image covers 6.25 of the window's, and
    // the stretch blends the line's colour with its dark outline, so the line is found
    // as the rows where red clearly leads, opaque enough to be seen.
    const auto slice = overlay.createComponentSnapshot ({ 7900, 0, 200, 9000 }, true, 1.0f);
    int top = -1, bottom = -1;

    for (int y = 0; y < slice.getHeight(); ++y)
    {
        const auto pixel = slice.getPixelAt (100, y);

        if (pixel.getAlpha() > 200 && pixel.getRed() > pixel.getGreen() + 80)
        {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }

    EXPECT_NEAR ((top + bottom) / 2.0, 9000.0 * 60.0 / 120.0, 2 * 6.25);
    EXPECT_GT (bottom - top, 0);
}

TEST_F (SnapshotsComponentTest, AbsurdCoordinatesDrawALineNotAFlood)
{
    storeCurve (firstColour, { { -2147483647 - 1, 500 }, { 300, 2147483647 }, { 500, -2147483647 },
                               { 700, 500 }, { 2147483647, 500 } });

    SnapshotsComponent overlay (processor->getPendingRecordings());
    overlay.setSize (500, 300);
    overlay.setCurveSettings (0.0, 96.0);
    ASSERT_NE (SnapshotsManager::getInstance()->loadSnapshot ("Curve"), nullptr);

    const auto image = kxtest::render (overlay);

    // The points lie at -60 dB, -120 dB, +120 dB, -60 dB, -60 dB: lines from the middle,
    // off the bottom, off the top and back, at most a few pixels wide.
    const auto coloured = countPixelsNear (image, firstColour);
    EXPECT_GT (coloured, 0);
    EXPECT_LT (coloured, 500 * 300 / 20);
    EXPECT_NEAR (kxtest::topmostRowOf (image, firstColour, 425, 2), 300 * 60.0 / 96.0, 1);
}
