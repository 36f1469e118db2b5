#include <gtest/gtest.h>
#include "processor/ProjectSnapshots.h"
#include "snapshots/PendingRecordings.h"
#include "snapshots/SnapshotsXml.h"

#include "support/CaseName.h"
#include "support/LockHeldElsewhere.h"
#include "support/MessageLoop.h"
#include "support/PluginState.h"

#include <kx/core/InterProcessFileLock.h>

#include <memory>

#include "SnapshotsStoreTestSupport.h"

namespace
{

using namespace snapshotstest;
using kxtest::loadedNames;

/** Keeps a log of the notices and counts the changes. */
struct PendingListener  : public PendingRecordings::Listener
{
    void pendingRecordingsChanged() override    { ++numChanges; }

    void recordingNotice (const juce::String& title, const juce::String& reason) override
    {
        titles.add (title);
        reasons.add (reason);
    }

    int numChanges = 0;
    juce::StringArray titles, reasons;
};

/** A project with no editor open, its pending recordings, and a listener to them. */
class PendingRecordingsTest  : public SnapshotsStore
{
protected:
    void SetUp() override
    {
        SnapshotsStore::SetUp();

        // The file and its lock exist before another process holds the lock.
        ASSERT_TRUE (SnapshotsManager::getSnapshotsFile().existsAsFile());
        pending->addListener (&pendingListener);
    }

    void TearDown() override
    {
        if (pending != nullptr)
            pending->removeListener (&pendingListener);

        pending.reset();
        SnapshotsStore::TearDown();
    }

    /** Holds the snapshot lock in another process, as another copy of the plug-in would. */
    std::unique_ptr<kxtest::LockHeldElsewhere> holdLock (kx::InterProcessFileLock::Mode mode)
    {
        return std::make_unique<kxtest::LockHeldElsewhere> (lockFileIn (home.getFolder()), mode);
    }

    /** The colour and the x, y of every point of each stored snapshot, in file order. */
    juce::StringArray storedCurves()
    {
        juce::StringArray curves;

        if (auto root = juce::XmlDocument::parse (file))
        {
            for (auto* snapshot : root->getChildIterator())
            {
                auto text = snapshot->getStringAttribute (SnapshotsXml::nameAttribute) + ": "
                          + snapshot->getStringAttribute (SnapshotsXml::colourAttribute);

                for (auto* point : snapshot->getChildIterator())
                    text << " " << point->getIntAttribute (SnapshotsXml::xAttribute)
                         << "," << point->getIntAttribute (SnapshotsXml::yAttribute);

                curves.add (text);
            }
        }

        return curves;
    }

    ProjectSnapshots project;
    std::unique_ptr<PendingRecordings> pending = std::make_unique<PendingRecordings> (project);
    PendingListener pendingListener;
};

const auto firstPoints = makePoints ({ { 0, 1000 }, { 400, 120 }, { 1000, 1000 } });
const auto secondPoints = makePoints ({ { 0, 900 }, { 700, -40 }, { 1000, 900 } });

} // namespace

//==============================================================================
TEST_F (PendingRecordingsTest, RecordingsStoppedWhileTheFileIsBusyAreStoredInTheirOrderForTheProject)
{
    auto holder = holdLock (kx::InterProcessFileLock::Mode::exclusive);
    ASSERT_TRUE (holder->isHolding());
    const auto before = readBytes (file);

    pending->store (juce::Colour (0xffff5f3f), firstPoints);
    pending->store (juce::Colour (0xff33cc4c), secondPoints);

    // Both wait, and each stop was told so with the store's reason.
    ASSERT_EQ (pending->getRecordings().size(), 2u);
    EXPECT_EQ (pending->getRecordings()[0].points, firstPoints);
    EXPECT_EQ (pendingListener.titles, juce::StringArray (PendingRecordings::waitingTitle, PendingRecordings::waitingTitle));
    EXPECT_TRUE (pendingListener.reasons[0].startsWith ("Another program")) << pendingListener.reasons[0];
    EXPECT_EQ (readBytes (file), before);

    // Still busy: nothing changes.
    pending->storeWaitingRecordings();
    EXPECT_EQ (pending->getRecordings().size(), 2u);
    EXPECT_EQ (readBytes (file), before);

    ASSERT_TRUE (holder->release());
    pending->storeWaitingRecordings();

    EXPECT_TRUE (pending->isEmpty());
    EXPECT_EQ (storedCurves(), juce::StringArray ("Snapshot 1: ffff5f3f 0,1000 400,120 1000,1000",
                                                  "Snapshot 2: ff33cc4c 0,900 700,-40 1000,900"));

    // No editor shows them: the project names them, and the store stays empty.
    EXPECT_EQ (project.getNames(), juce::StringArray ("Snapshot 1", "Snapshot 2"));
    kxtest::dispatchPendingMessages();
    EXPECT_TRUE (loadedNames().isEmpty());

    // Each is said to be stored, under its name.
    ASSERT_EQ (pendingListener.titles.size(), 4);
    EXPECT_EQ (pendingListener.titles[2], PendingRecordings::storedTitle);
    EXPECT_EQ (pendingListener.titles[3], PendingRecordings::storedTitle);
    EXPECT_TRUE (pendingListener.reasons[2].endsWith ("stored as \"Snapshot 1\".")) << pendingListener.reasons[2];
    EXPECT_TRUE (pendingListener.reasons[3].endsWith ("stored as \"Snapshot 2\".")) << pendingListener.reasons[3];
}

TEST_F (PendingRecordingsTest, RetriesNeverWaitForTheLock)
{
    // Another program reads the file for as long as it likes: no change can be made.
    auto holder = holdLock (kx::InterProcessFileLock::Mode::shared);
    ASSERT_TRUE (holder->isHolding());

    // The stop waits for the lock as every change does, then leaves the recording waiting.
    pending->store (juce::Colours::red, firstPoints);
    ASSERT_EQ (pending->getRecordings().size(), 1u);

    // A read beside the other reader takes the lock, which ends the short spell in which
    // operations try once instead of waiting after a wait ran out: from here on, a change
    // that may wait, waits.
    juce::Result read = juce::Result::ok();
    store.getStoredNames (&read);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();

    const auto waitsBefore = kx::InterProcessFileLock::getNumWaits();

    for (int attempt = 0; attempt < 3; ++attempt)
        pending->storeWaitingRecordings();

    EXPECT_EQ (kx::InterProcessFileLock::getNumWaits(), waitsBefore);
    EXPECT_EQ (pending->getRecordings().size(), 1u);

    // The count sees a wait where there is one: an ordinary change waits here.
    EXPECT_EQ (store.createSnapshot (juce::Colours::blue), nullptr);
    EXPECT_EQ (kx::InterProcessFileLock::getNumWaits(), waitsBefore + 1);

    ASSERT_TRUE (holder->release());
    pending->storeWaitingRecordings();
    EXPECT_TRUE (pending->isEmpty());
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1"));
}

TEST_F (PendingRecordingsTest, TheTimerStoresThemOnceTheFileIsFree)
{
    auto holder = holdLock (kx::InterProcessFileLock::Mode::exclusive);
    ASSERT_TRUE (holder->isHolding());

    pending->store (juce::Colours::red, firstPoints);
    ASSERT_FALSE (pending->isEmpty());

    ASSERT_TRUE (holder->release());
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return pending->isEmpty(); }, 10000));
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1"));
    EXPECT_EQ (project.getNames(), juce::StringArray ("Snapshot 1"));
}

TEST_F (PendingRecordingsTest, ARecordingTheFileTakesAtOnceNeverWaits)
{
    pending->store (juce::Colours::red, firstPoints);

    EXPECT_TRUE (pending->isEmpty());
    EXPECT_TRUE (pendingListener.titles.isEmpty());
    EXPECT_EQ (pendingListener.numChanges, 2);   // in and out
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1"));
    EXPECT_EQ (project.getNames(), juce::StringArray ("Snapshot 1"));
}

//==============================================================================
struct UnloadCase
{
    const char* name;
    bool lockReleased;
    juce::StringArray expectedStored;
};

class PendingRecordingsAtUnload  : public PendingRecordingsTest,
                                   public ::testing::WithParamInterface<UnloadCase>
{
};

TEST_P (PendingRecordingsAtUnload, GetOneLastTryThatNeverWaits)
{
    const auto& c = GetParam();
    auto holder = holdLock (kx::InterProcessFileLock::Mode::exclusive);
    ASSERT_TRUE (holder->isHolding());

    pending->store (juce::Colours::red, firstPoints);
    pending->store (juce::Colours::green, secondPoints);
    ASSERT_EQ (pending->getRecordings().size(), 2u);

    if (c.lockReleased)
    {
        ASSERT_TRUE (holder->release());
    }

    // Unloaded before the timer had its turn.
    const auto waitsBefore = kx::InterProcessFileLock::getNumWaits();
    pending->removeListener (&pendingListener);
    pending.reset();

    EXPECT_EQ (kx::InterProcessFileLock::getNumWaits(), waitsBefore);
    holder.reset();
    EXPECT_EQ (storedNames (file), c.expectedStored);
}

INSTANTIATE_TEST_SUITE_P (PendingRecordingsTest, PendingRecordingsAtUnload, ::testing::Values (
    UnloadCase { "FileFree", true,  juce::StringArray ("Snapshot 1", "Snapshot 2") },
    UnloadCase { "FileBusy", false, juce::StringArray() }),
    kxtest::caseName<UnloadCase>);
