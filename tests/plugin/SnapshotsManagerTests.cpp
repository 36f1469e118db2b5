/*
 * Exercises the snapshot store against a real snapshot file. Each test writes the file through the
 * SnapshotsStore fixture, drives the shared store through create, load, rename, recolour, remove,
 * delete and store calls, and then checks the returned objects, the names left in the file and the
 * notices a recording listener gets. Parameterised suites cover the naming rules, awkward names,
 * actions on vanished snapshots and lock waits, and each row names its own test through caseName.
 * Some tests rewrite the file behind the store to stand for another process. Others run store
 * calls on worker threads while this thread dispatches messages, so queued notices are checked
 * only after dispatching.
 */
#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"
#include "snapshots/SnapshotsManager.h"
#include "snapshots/SnapshotsXml.h"

#include "support/CaseName.h"
#include "support/LockHeldElsewhere.h"
#include "support/MessageLoop.h"
#include "support/PluginState.h"
#include "support/TemporaryHome.h"

#include <kx/core/InterProcessFileLock.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>

#include "SnapshotsStoreTestSupport.h"

namespace
{

using namespace snapshotstest;
using kxtest::loadedNames;

//==============================================================================
struct NamingCase
{
    // Suffix for the generated test name, so it holds only letters and digits, as gtest requires.
    const char* name;
    // Names written to the file before creating. An entry starting with "<" is written as raw XML,
    // so non-snapshot tags can join the file.
    juce::StringArray stored;
    juce::String expected;
};

// Adds only the parameter; all setup comes from the SnapshotsStore fixture.
class SnapshotNaming  : public SnapshotsStore,
                        public ::testing::WithParamInterface<NamingCase>
{
};

// A new name is "Snapshot N+1", where N counts every element in the file, and " Alt" is appended
// while the name is taken. FirstDeleted: two elements give "Snapshot 3", which is taken, so the
// result is "Snapshot 3 Alt".
TEST_P (SnapshotNaming, NewSnapshotTakesTheNextFreeName)
{
    juce::StringArray elements;

    for (auto& name : GetParam().stored)
        elements.add (name.startsWith ("<") ? name : snapshotElement (name));

    writeFile (elements);

    const auto snapshot = store.createSnapshot (juce::Colours::red);
    ASSERT_NE (snapshot, nullptr);
    EXPECT_EQ (snapshot->getName(), GetParam().expected);

    // The created element is appended after the existing ones, so its name is last in the file.
    auto expectedStored = storedNames (file);
    EXPECT_EQ (expectedStored[expectedStored.size() - 1], GetParam().expected);
    // Creating loads only the new snapshot; the elements already in the file stay unloaded.
    EXPECT_EQ (loadedNames(), juce::StringArray (GetParam().expected));
}

// CaseMatters shows the taken-name check is case-sensitive, since "snapshot 2" does not block
// "Snapshot 2". OtherTagsCount shows that non-snapshot elements count towards N, and that a name
// attribute on one still blocks that name.
INSTANTIATE_TEST_SUITE_P (SnapshotsStore, SnapshotNaming, ::testing::Values (
    NamingCase { "EmptyFile",            {},                                           "Snapshot 1" },
    NamingCase { "ThreePresent",         { "Snapshot 1", "Snapshot 2", "Snapshot 3" }, "Snapshot 4" },
    NamingCase { "FirstDeleted",         { "Snapshot 2", "Snapshot 3" },               "Snapshot 3 Alt" },
    NamingCase { "AltTakenToo",          { "Snapshot 2", "Snapshot 2 Alt" },           "Snapshot 3" },
    NamingCase { "AltTakenTwice",        { "Snapshot 3", "Snapshot 3 Alt" },           "Snapshot 3 Alt Alt" },
    NamingCase { "CaseMatters",          { "snapshot 2" },                             "Snapshot 2" },
    NamingCase { "OtherTagsCount",       { "<OTHER/>", "<OTHER name=\"Snapshot 3\"/>" }, "Snapshot 3 Alt" }),
    kxtest::caseName<NamingCase>);

// Deleting the first of three leaves two elements, so the next name is "Snapshot 3". That name is
// taken, which gives "Snapshot 3 Alt". Three elements then give "Snapshot 4".
TEST_F (SnapshotsStore, NamesAfterADeletionFollowTheCount)
{
    auto first = store.createSnapshot (juce::Colours::red);
    store.createSnapshot (juce::Colours::green);
    store.createSnapshot (juce::Colours::blue);
    ASSERT_TRUE (store.deleteSnapshot (first.get()));

    EXPECT_EQ (store.createSnapshot (juce::Colours::red)->getName(), "Snapshot 3 Alt");
    EXPECT_EQ (store.createSnapshot (juce::Colours::red)->getName(), "Snapshot 4");
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 2", "Snapshot 3", "Snapshot 3 Alt", "Snapshot 4"));
}

// A name still loaded counts as taken even after the file lost it. One stored element gives
// "Snapshot 2", which the loaded snapshot still holds, so " Alt" is added.
TEST_F (SnapshotsStore, CreateAvoidsANameThatIsLoadedButNoLongerStored)
{
    writeFile ({ snapshotElement ("Snapshot 1"), snapshotElement ("Snapshot 2") });
    // The store must hold "Snapshot 2" in memory before the file changes under it.
    ASSERT_NE (store.loadSnapshot ("Snapshot 2"), nullptr);

    // Another process deletes "Snapshot 2" from the file.
    writeFile ({ snapshotElement ("Snapshot 1") });

    const auto snapshot = store.createSnapshot (juce::Colours::red);
    ASSERT_NE (snapshot, nullptr);
    EXPECT_EQ (snapshot->getName(), "Snapshot 2 Alt");
}

//==============================================================================
struct RenameCase
{
    const char* name;
    juce::String newName;
    juce::String expected;
};

class SnapshotRenaming  : public SnapshotsStore,
                          public ::testing::WithParamInterface<RenameCase>
{
};

// The file holds "Snapshot 1" and "Snapshot 1 Alt", so asking for either ends at "Snapshot 1 Alt
// Alt". The element is renamed in place and keeps its third position in the file.
TEST_P (SnapshotRenaming, TakenNamesGetAltAppended)
{
    writeFile ({ snapshotElement ("Snapshot 1"), snapshotElement ("Snapshot 1 Alt"), snapshotElement ("Mine") });
    const auto snapshot = store.loadSnapshot ("Mine");
    ASSERT_NE (snapshot, nullptr);
    // Registered after the load, so only the rename's notice is recorded.
    listen();

    ASSERT_TRUE (store.renameSnapshot (snapshot.get(), GetParam().newName));

    EXPECT_EQ (snapshot->getName(), GetParam().expected);
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1", "Snapshot 1 Alt", GetParam().expected));
    // A rename gives one "changed" notice carrying the final name, not a removed and added pair.
    EXPECT_EQ (listener.events, juce::StringArray ("changed " + GetParam().expected));
}

// OwnName shows the snapshot's current name counts as taken, so "Mine" becomes "Mine Alt".
// DiffersInCase passes unchanged because the check is case-sensitive.
INSTANTIATE_TEST_SUITE_P (SnapshotsStore, SnapshotRenaming, ::testing::Values (
    RenameCase { "FreeName",        "Kick drum",   "Kick drum" },
    RenameCase { "TakenTwice",      "Snapshot 1",  "Snapshot 1 Alt Alt" },
    RenameCase { "TakenOnce",       "Snapshot 1 Alt", "Snapshot 1 Alt Alt" },
    RenameCase { "OwnName",         "Mine",        "Mine Alt" },
    RenameCase { "DiffersInCase",   "snapshot 1",  "snapshot 1" }),
    kxtest::caseName<RenameCase>);

//==============================================================================
class AwkwardNames  : public SnapshotsStore,
                      public ::testing::WithParamInterface<const char*>
{
};

// Names with markup characters, line breaks, outer spaces, non-ASCII text and escape look-alikes
// must come back exactly, together with an alpha below ff and the points, after the store is
// discarded and the file is read again.
TEST_P (AwkwardNames, SurviveTheFileUnchanged)
{
    const auto name = juce::String::fromUTF8 (GetParam());
    const auto points = makePoints ({ { 3, 4 }, { 999, 1000 } });

    auto created = store.createSnapshot (juce::Colour (0x80abcdef), points);
    ASSERT_NE (created, nullptr);
    ASSERT_TRUE (store.renameSnapshot (created.get(), name));
    EXPECT_EQ (created->getName(), name);

    // Discarding the store makes the next load read the file rather than memory. The parse check
    // then proves the written file is still well-formed XML.
    SnapshotsManager::deleteInstance();
    ASSERT_NE (juce::XmlDocument::parse (file), nullptr);

    const auto loaded = store.loadSnapshot (name);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getName(), name);
    EXPECT_EQ (loaded->getColour(), juce::Colour (0x80abcdef));
    EXPECT_EQ (loaded->getPoints(), points);
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, AwkwardNames, ::testing::Values (
    "<tag> & \"quoted\" 'single'",
    "first line\nsecond line\r\nthird\ttabbed",
    "  padded  ",
    "Grüße – 音 🎧",
    "]]> &amp; &#10;"));

//==============================================================================
TEST_F (SnapshotsStore, LoadReadsColourAndPointsAsStored)
{
    // Reading rules: 12.7 truncates to 12, and a child with another tag still reads as a point.
    // Missing or non-numeric coordinates read as 0. A seven-digit colour reads as 0x0fffffff, and
    // a missing colour reads as 0.
    writeFile ({ "<SNAPSHOT name=\"Curve\" colour=\"ff33cccc\">"
                   "<POINT x=\"12.7\" y=\"-3\"/><OTHER x=\"5\" y=\"6\"/><POINT/><POINT x=\"abc\" y=\"1000\"/>"
                 "</SNAPSHOT>",
                 "<SNAPSHOT name=\"Faint\" colour=\"fffffff\"/>",
                 "<SNAPSHOT name=\"Uncoloured\"/>" });
    listen();

    const auto curve = store.loadSnapshot ("Curve");
    ASSERT_NE (curve, nullptr);
    EXPECT_EQ (curve->getColour().getARGB(), 0xff33ccccu);
    const auto expectedPoints = makePoints ({ { 12, -3 }, { 5, 6 }, { 0, 0 }, { 0, 1000 } });
    EXPECT_EQ (curve->getPoints(), expectedPoints);

    EXPECT_EQ (store.loadSnapshot ("Faint")->getColour().getARGB(), 0x0fffffffu);
    EXPECT_EQ (store.loadSnapshot ("Uncoloured")->getColour().getARGB(), 0u);

    // Each successful load sends its own "added" notice, in load order.
    EXPECT_EQ (listener.events, juce::StringArray ("added Curve", "added Faint", "added Uncoloured"));
}

// Loading an already loaded name returns null, as does a name not in the file. A name that differs
// only in case is a separate snapshot.
TEST_F (SnapshotsStore, LoadRefusesLoadedAndUnknownNames)
{
    writeFile ({ snapshotElement ("Kick"), snapshotElement ("kick") });
    ASSERT_NE (store.loadSnapshot ("Kick"), nullptr);
    listen();

    EXPECT_EQ (store.loadSnapshot ("Kick"), nullptr);
    EXPECT_EQ (store.loadSnapshot ("Snare"), nullptr);
    EXPECT_NE (store.loadSnapshot ("kick"), nullptr);

    EXPECT_EQ (loadedNames(), juce::StringArray ("Kick", "kick"));
    // Only the load that succeeded is announced.
    EXPECT_EQ (listener.events, juce::StringArray ("added kick"));
}

// With two elements of the same name, load takes the first one. Recolour, rename and delete then
// act on that element alone, so the later "Twin" keeps its blue colour and stays in the file.
TEST_F (SnapshotsStore, OnlyTheFirstOfDuplicateNamesIsUsed)
{
    writeFile ({ snapshotElement ("Twin", "ffff0000"), snapshotElement ("Other"), snapshotElement ("Twin", "ff0000ff") });

    const auto twin = store.loadSnapshot ("Twin");
    ASSERT_NE (twin, nullptr);
    EXPECT_EQ (twin->getColour(), juce::Colour (0xffff0000));

    ASSERT_TRUE (store.setSnapshotColour (twin.get(), juce::Colour (0xff00ff00)));
    auto root = juce::XmlDocument::parse (file);
    // Child 0 is the first "Twin"; child 2 is the duplicate, which is left alone.
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute (SnapshotsXml::colourAttribute), "ff00ff00");
    EXPECT_EQ (root->getChildElement (2)->getStringAttribute (SnapshotsXml::colourAttribute), "ff0000ff");

    ASSERT_TRUE (store.renameSnapshot (twin.get(), "Single"));
    EXPECT_EQ (storedNames (file), juce::StringArray ("Single", "Other", "Twin"));

    ASSERT_TRUE (store.deleteSnapshot (twin.get()));
    EXPECT_EQ (storedNames (file), juce::StringArray ("Other", "Twin"));
}

// Colours are written as lowercase hex without leading zeros: 0x0fffffff is written as "fffffff",
// and an all-zero default colour as "0". Each recolour sends one "changed" notice.
TEST_F (SnapshotsStore, ColoursAreWrittenAsShortHex)
{
    const auto snapshot = store.createSnapshot (juce::Colours::white);
    listen();

    ASSERT_TRUE (store.setSnapshotColour (snapshot.get(), juce::Colour (0x0fffffff)));
    EXPECT_EQ (juce::XmlDocument::parse (file)->getChildElement (0)->getStringAttribute (SnapshotsXml::colourAttribute), "fffffff");
    EXPECT_EQ (snapshot->getColour().getARGB(), 0x0fffffffu);

    ASSERT_TRUE (store.setSnapshotColour (snapshot.get(), juce::Colour()));
    EXPECT_EQ (juce::XmlDocument::parse (file)->getChildElement (0)->getStringAttribute (SnapshotsXml::colourAttribute), "0");

    EXPECT_EQ (listener.events, juce::StringArray ("changed Snapshot 1", "changed Snapshot 1"));
}

//==============================================================================
TEST_F (SnapshotsStore, RemoveUnloadsAndDeleteAlsoErases)
{
    // Remove only unloads, while delete also erases the element from the file; both send a
    // "removed" notice.
    const auto kept = store.createSnapshot (juce::Colours::red);
    const auto erased = store.createSnapshot (juce::Colours::green);
    listen();

    ASSERT_TRUE (store.removeSnapshot (kept.get()));
    ASSERT_TRUE (store.deleteSnapshot (erased.get()));

    EXPECT_TRUE (store.getSnapshots().empty());
    // Only the deleted snapshot left the file, so "Snapshot 1" can still be loaded.
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1"));
    EXPECT_EQ (listener.events, juce::StringArray ("removed Snapshot 1", "removed Snapshot 2"));

    // Whoever still holds one keeps a valid object, but the store no longer acts on it.
    const auto before = readBytes (file);
    EXPECT_EQ (kept->getName(), "Snapshot 1");
    // Each action on a snapshot no longer loaded returns false and writes nothing, which the byte
    // comparison below confirms.
    EXPECT_FALSE (store.renameSnapshot (kept.get(), "Renamed"));
    EXPECT_FALSE (store.setSnapshotColour (kept.get(), juce::Colours::blue));
    EXPECT_FALSE (store.deleteSnapshot (kept.get()));
    // A snapshot that was already deleted cannot be removed again.
    EXPECT_FALSE (store.removeSnapshot (erased.get()));
    EXPECT_EQ (readBytes (file), before);
    EXPECT_EQ (kept->getName(), "Snapshot 1");

    // Unloaded, not deleted: it can come back.
    EXPECT_NE (store.loadSnapshot ("Snapshot 1"), nullptr);
}

// One row per action that can find its snapshot gone from the file.
struct GoneCase
{
    const char* name;
    // Wraps the store call with its Result out-parameter, so one test body checks rename, recolour
    // and delete alike. Returns the call's success flag.
    std::function<bool (SnapshotsManager&, Snapshot*, juce::Result*)> act;
};

class ActionOnASnapshotGoneElsewhere  : public SnapshotsStore,
                                        public ::testing::WithParamInterface<GoneCase>
{
};

// Both snapshots are loaded, then the file is rewritten without "Gone" before the action runs.
TEST_P (ActionOnASnapshotGoneElsewhere, FailsSaysWhyAndUnloadsIt)
{
    writeFile ({ snapshotElement ("Gone", "ff0000ff"), snapshotElement ("Stays") });
    const auto gone = store.loadSnapshot ("Gone");
    const auto stays = store.loadSnapshot ("Stays");
    ASSERT_NE (gone, nullptr);
    listen();

    // Another program deletes it while it is shown here.
    writeFile ({ snapshotElement ("Stays") });
    const auto before = readBytes (file);

    auto outcome = juce::Result::ok();
    // The Result starts as ok, so the message checked below must come from the failing call.
    EXPECT_FALSE (GetParam().act (store, gone.get(), &outcome));

    EXPECT_EQ (outcome.getErrorMessage(), "\"Gone\" is no longer in the snapshot file \"" + file.getFullPathName()
                                          + "\": another program (another copy of KX Analyser, perhaps) deleted or renamed it,"
                                            " so it has been unloaded.");
    // The failed action writes nothing to the file, and the stale object keeps its old name and
    // colour.
    EXPECT_TRUE (readBytes (file) == before);
    EXPECT_EQ (gone->getName(), "Gone");
    EXPECT_EQ (gone->getColour(), juce::Colour (0xff0000ff));

    // Gone from memory at once, so no state saved from the store names it; the
    // listeners hear of it through the message queue.
    EXPECT_EQ (loadedNames(), juce::StringArray ("Stays"));
    EXPECT_TRUE (listener.events.isEmpty());
    kxtest::dispatchPendingMessages();
    EXPECT_EQ (listener.events, juce::StringArray ("removed Gone"));
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, ActionOnASnapshotGoneElsewhere, ::testing::Values (
    GoneCase { "Rename",   [] (SnapshotsManager& s, Snapshot* g, juce::Result* r) { return s.renameSnapshot (g, "Kick drum", r); } },
    GoneCase { "Recolour", [] (SnapshotsManager& s, Snapshot* g, juce::Result* r) { return s.setSnapshotColour (g, juce::Colours::green, r); } },
    GoneCase { "Delete",   [] (SnapshotsManager& s, Snapshot* g, juce::Result* r) { return s.deleteSnapshot (g, r); } }),
    kxtest::caseName<GoneCase>);

// Discarding the instance empties the loaded list but writes nothing. It also drops every
// registered listener, so a later load reports to no one.
TEST_F (SnapshotsStore, DiscardingUnloadsEverythingAndForgetsListeners)
{
    store.createSnapshot (juce::Colours::red);
    store.createSnapshot (juce::Colours::green);
    listen();

    SnapshotsManager::deleteInstance();
    EXPECT_TRUE (store.getSnapshots().empty());
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1", "Snapshot 2"));

    EXPECT_NE (store.loadSnapshot ("Snapshot 2"), nullptr);
    EXPECT_TRUE (listener.events.isEmpty());
}

// Each EditorReference keeps the loaded snapshots, and destroying the last one discards them.
// Dereferencing a reference gives the manager.
TEST_F (SnapshotsStore, TheLastEditorReferenceDiscardsTheStore)
{
    store.createSnapshot (juce::Colours::red);

    {
        auto first = std::make_unique<SnapshotsManager::EditorReference>();

        {
            SnapshotsManager::EditorReference second;
            EXPECT_EQ ((*second).getSnapshots().size(), 1u);
        }

        // The inner reference is gone, but "first" still holds, so the snapshot stays loaded.
        EXPECT_EQ (loadedNames(), juce::StringArray ("Snapshot 1"));
        first.reset();
        // Releasing the last reference discards the store's loaded list.
        EXPECT_TRUE (store.getSnapshots().empty());
    }

    // One editor alone: closing it leaves nothing for a saved project to list.
    store.loadSnapshot ("Snapshot 1");
    {
        SnapshotsManager::EditorReference only;
    }
    EXPECT_TRUE (store.getSnapshots().empty());
}

//==============================================================================
TEST_F (SnapshotsStore, AddListenerReturnsWhatIsLoadedAndRemovedListenersHearNothing)
{
    // addListener hands back the snapshots already loaded instead of announcing them. After
    // removeListener, nothing more arrives, so "other" records only "added Snapshot 2".
    store.createSnapshot (juce::Colours::red);

    RecordingListener other;
    const auto current = store.addListener (&other);
    ASSERT_EQ (current.size(), 1u);
    EXPECT_EQ (current[0]->getName(), "Snapshot 1");

    store.createSnapshot (juce::Colours::green);
    store.removeListener (&other);
    store.createSnapshot (juce::Colours::blue);

    EXPECT_EQ (other.events, juce::StringArray ("added Snapshot 2"));
}

// Calls made on a worker queue their notices for the message thread. The first notice reads "added
// Renamed" because all three are delivered after the rename has already happened.
TEST_F (SnapshotsStore, ChangesFromAnotherThreadReachListenersOnTheMessageThread)
{
    writeFile ({ snapshotElement ("Restored") });
    listen();

    std::thread worker ([this]
    {
        const auto snapshot = store.loadSnapshot ("Restored");
        store.renameSnapshot (snapshot.get(), "Renamed");
        store.removeSnapshot (snapshot.get());
    });
    worker.join();

    // Nothing was called on the worker; the notices wait for the message thread.
    EXPECT_TRUE (listener.events.isEmpty());
    // Dispatches until all three notices arrive, and gives up at the 5000 limit, so a lost notice
    // fails the test instead of hanging it.
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([this] { return listener.events.size() == 3; }, 5000));
    EXPECT_EQ (listener.events, juce::StringArray ("added Renamed", "changed Renamed", "removed Renamed"));
}

// A listener added after an off-thread load sees that snapshot in addListener's returned list. The
// "added" notice queued before it registered must still reach only the earlier listener.
TEST_F (SnapshotsStore, AListenerRegisteredAfterAnOffThreadChangeIsNotToldTwice)
{
    store.createSnapshot (juce::Colours::red);
    RecordingListener early;
    store.addListener (&early);

    // Unloaded here so the worker can load the same name again.
    store.removeSnapshot (store.getSnapshots()[0].get());

    std::thread loader ([this] { store.loadSnapshot ("Snapshot 1"); });
    loader.join();

    // The load happened before this registration: it is in the returned list only.
    RecordingListener late;
    const auto current = store.addListener (&late);
    EXPECT_EQ (current.size(), 1u);

    kxtest::dispatchPendingMessages();
    EXPECT_TRUE (late.events.isEmpty());
    EXPECT_EQ (early.events, juce::StringArray ("removed Snapshot 1", "added Snapshot 1"));

    // Both listeners live in this stack frame, so they are unregistered before it ends.
    store.removeListener (&early);
    store.removeListener (&late);
}

//==============================================================================
/** Mirrors the store the way a snapshot list would, checking the notices make sense. */
struct MirroringListener  : public SnapshotsManager::Listener
{
    // Each addition must arrive on the message thread and for a snapshot not already mirrored;
    // insert reports a duplicate as false.
    void snapshotAdded (Snapshot* s) override
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        EXPECT_TRUE (rows.insert (s).second);
    }

    // A change may arrive only for a mirrored snapshot, and never with an empty name.
    void snapshotChanged (Snapshot* s) override
    {
        EXPECT_EQ (rows.count (s), 1u);
        EXPECT_FALSE (s->getName().isEmpty());
    }

    // A removal must match exactly one mirrored row; erase returns how many it removed.
    void snapshotRemoved (Snapshot* s) override
    {
        EXPECT_EQ (rows.erase (s), 1u);
    }

    // The snapshots this listener believes are loaded; compared with the store at the end.
    std::set<Snapshot*> rows;
};

// Two workers apply 150 random operations each while this thread delivers notices. Afterwards the
// mirror must equal the loaded set, loaded names must be distinct, stored names must be distinct,
// and every loaded name must be in the file.
TEST_F (SnapshotsStore, StressTwoThreadsShareTheStore)
{
    MirroringListener mirror;
    store.addListener (&mirror);

    PluginProcessor processor;
    std::atomic<int> finished { 0 };

    auto work = [&] (int seed)
    {
        juce::Random random (seed);
        juce::MemoryBlock state;

        for (int i = 0; i < 150; ++i)
        {
            // Copied each round. The pointers it holds keep a picked snapshot valid even after the
            // other worker removes it.
            const auto loaded = store.getSnapshots();
            // Returns null when nothing is loaded, so the store calls below must accept null.
            auto pick = [&] { return loaded.empty() ? nullptr : loaded[(size_t) random.nextInt ((int) loaded.size())].get(); };

            // Names come from only 20 values, so renames and loads often collide and go through
            // the Alt rule. Deletion happens one time in four so the file does not drain, and
            // cases 6 and 7 save and restore plugin state among the store calls.
            switch (random.nextInt (8))
            {
                case 0:  store.createSnapshot (juce::Colour ((juce::uint32) random.nextInt()), makePoints ({ { i, seed } })); break;
                case 1:  store.renameSnapshot (pick(), "Name " + juce::String (random.nextInt (20))); break;
                case 2:  store.setSnapshotColour (pick(), juce::Colour ((juce::uint32) random.nextInt())); break;
                case 3:  store.loadSnapshot ("Snapshot " + juce::String (random.nextInt (20))); break;
                case 4:  store.removeSnapshot (pick()); break;
                case 5:  if (random.nextInt (4) == 0) store.deleteSnapshot (pick()); break;
                case 6:  processor.getStateInformation (state); break;
                default: if (! state.isEmpty()) processor.setStateInformation (state.getData(), (int) state.getSize()); break;
            }

            // Every snapshot this worker still holds must have a non-empty name, even while the
            // other thread renames it.
            for (auto& snapshot : loaded)
                EXPECT_FALSE (snapshot->getName().isEmpty());
        }

        ++finished;
    };

    std::thread a (work, 1), b (work, 2);

    // The message thread keeps delivering while the workers run, as in a host.
    kxtest::dispatchMessagesUntil ([&] { return finished == 2; }, 120000);
    a.join();
    b.join();
    // Delivers any notices queued just before the workers finished, so the mirror is complete
    // before comparing.
    kxtest::dispatchPendingMessages();

    const auto loaded = store.getSnapshots();
    std::set<Snapshot*> expectedRows;
    std::set<juce::String> names;

    for (auto& snapshot : loaded)
    {
        expectedRows.insert (snapshot.get());
        names.insert (snapshot->getName());
    }

    EXPECT_EQ (mirror.rows, expectedRows);
    EXPECT_EQ (names.size(), loaded.size());

    const auto stored = storedNames (file);
    // Racing creates and renames must never write the same name twice.
    EXPECT_EQ ((int) std::set<juce::String> (stored.begin(), stored.end()).size(), stored.size());

    for (auto& name : names)
        EXPECT_TRUE (stored.contains (name)) << name;

    store.removeListener (&mirror);
}

TEST_F (SnapshotsStore, AHugeCurveKeepsEvenlySpreadPointsWithBothEnds)
{
    // Two million stored points, of which a load keeps 4096.
    const int numStored = 2000000;
    writeRawFile (file, bytesOf (manyPoints (numStored)));

    const auto loaded = store.loadSnapshot ("A");
    ASSERT_NE (loaded, nullptr);
    const auto& points = loaded->getPoints();
    ASSERT_EQ (points.size(), 4096);

    // Kept point k is stored point floor (k * (n - 1) / 4095), whose x is its index mod 1001.
    for (int k : { 0, 1, 2047, 4094, 4095 })
    {
        // Computed in 64 bits because 4095 * 1999999 is about 8.19e9, beyond int. For k = 1:
        // 1999999 / 4095 floors to 488, giving (488, 488). k = 4095 gives index 1999999, the last
        // stored point.
        const auto index = (juce::int64) k * (numStored - 1) / 4095;
        EXPECT_EQ (points[k], juce::Point<int> ((int) (index % 1001), (int) (index % 997))) << k;
    }
}

// Loading clamps x into 0..1000 and y into -1000..1000; for example, (5000, -99999) becomes (1000,
// -1000). The clamped values are never written back, so the file still equals the document.
TEST_F (SnapshotsStore, AbsurdCoordinatesAreClampedInMemoryOnly)
{
    const auto document = documentWith ({ "<SNAPSHOT name=\"A\">"
                                            "<POINT x=\"-2147483648\" y=\"2147483647\"/>"
                                            "<POINT x=\"5000\" y=\"-99999\"/>"
                                            "<POINT x=\"500\" y=\"1001\"/>"
                                            "<POINT x=\"1000\" y=\"-1000\"/>"
                                          "</SNAPSHOT>" });
    writeRawFile (file, bytesOf (document));

    const auto loaded = store.loadSnapshot ("A");
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getPoints(), makePoints ({ { 0, 1000 }, { 1000, -1000 }, { 500, 1000 }, { 1000, -1000 } }));
    EXPECT_EQ (file.loadFileAsString(), document);
}

TEST_F (SnapshotsStore, LoadingNamesThatAreNotStoredCreatesNothing)
{
    // Neither unknown names nor an empty list create anything: no snapshot, and no folder under
    // the home.
    EXPECT_TRUE (store.loadSnapshots ({ "A", "B" }).empty());
    EXPECT_TRUE (store.loadSnapshots ({}).empty());
    EXPECT_FALSE (home.getFolder().getChildFile (".veltmor").exists());
}

//==============================================================================
TEST_F (SnapshotsStore, ManyNamesLoadInOneReadingInTheirOwnOrder)
{
    // Two "B" elements, blue first then red; "C" is loaded before the batch.
    writeFile ({ snapshotElement ("B", "ff0000ff"), snapshotElement ("A"), snapshotElement ("B", "ffff0000"), snapshotElement ("C") });
    ASSERT_NE (store.loadSnapshot ("C"), nullptr);
    listen();

    juce::StringArray names { "B", "Missing", "C", "A", "B" };

    for (int i = 0; i < 10000; ++i)
        names.add ("Not stored " + juce::String (i));

    // Only B and A are new. "Missing" and the 10000 extra names are not stored, C is already
    // loaded, and the repeated B is dropped, so both new ones join the loaded list after C.
    const auto loaded = store.loadSnapshots (names);

    ASSERT_EQ (loaded.size(), 2u);
    EXPECT_EQ (loadedNames(), juce::StringArray ("C", "B", "A"));
    EXPECT_EQ (loaded[0]->getColour(), juce::Colour (0xff0000ff));   // the first of the two
    EXPECT_EQ (listener.events, juce::StringArray ("added B", "added A"));
}

//==============================================================================
TEST_F (SnapshotsStore, StoringWithoutLoadingNamesAsCreateDoesAndLeavesTheStoreAlone)
{
    writeFile ({ snapshotElement ("Snapshot 1"), snapshotElement ("Snapshot 2") });
    ASSERT_NE (store.loadSnapshot ("Snapshot 2"), nullptr);
    listen();

    // Another process deletes "Snapshot 2": the name stays taken while it is loaded.
    writeFile ({ snapshotElement ("Snapshot 1") });

    SnapshotsManager::StoreOptions fileOnly;
    fileOnly.load = false;
    const auto points = makePoints ({ { 0, 1000 }, { 500, -50 }, { 1000, 1000 } });
    const auto stored = store.storeSnapshot (juce::Colour (0xff33cccc), points, fileOnly);

    EXPECT_EQ (stored.kind, SnapshotsManager::StoreOutcome::Kind::stored);
    EXPECT_TRUE (stored.result.wasOk());
    EXPECT_EQ (stored.name, "Snapshot 2 Alt");
    EXPECT_EQ (stored.snapshot, nullptr);

    kxtest::dispatchPendingMessages();
    EXPECT_EQ (loadedNames(), juce::StringArray ("Snapshot 2"));
    EXPECT_TRUE (listener.events.isEmpty()) << listener.events.joinIntoString (", ");
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1", "Snapshot 2 Alt"));

    // Stored whole: it loads as it was given.
    const auto loaded = store.loadSnapshot ("Snapshot 2 Alt");
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getColour(), juce::Colour (0xff33cccc));
    EXPECT_EQ (loaded->getPoints(), points);
}

struct LockWaitCase
{
    const char* name;
    bool waitForLock;
    // How much the lock's wait counter must rise during one storeSnapshot.
    juce::uint32 expectedWaits;
};

class StoringWhileTheLockIsHeld  : public SnapshotsStore,
                                   public ::testing::WithParamInterface<LockWaitCase>
{
};

// While another holder has the exclusive lock, storing reports busy without writing or loading.
// With waitForLock it waits once; without it, it does not wait at all.
TEST_P (StoringWhileTheLockIsHeld, WaitsOnlyWhenAllowedToAndSaysTheFileIsBusy)
{
    const auto& c = GetParam();
    ASSERT_TRUE (SnapshotsManager::getSnapshotsFile().existsAsFile());
    const auto before = readBytes (file);

    // Exclusive lock on the store's lock file in the test home, held by a separate holder.
    kxtest::LockHeldElsewhere holder (lockFileIn (home.getFolder()), kx::InterProcessFileLock::Mode::exclusive);
    ASSERT_TRUE (holder.isHolding());

    SnapshotsManager::StoreOptions options;
    options.waitForLock = c.waitForLock;
    const auto waitsBefore = kx::InterProcessFileLock::getNumWaits();
    const auto stored = store.storeSnapshot (juce::Colours::red, makePoints ({ { 0, 500 } }), options);

    EXPECT_EQ (kx::InterProcessFileLock::getNumWaits() - waitsBefore, c.expectedWaits);
    EXPECT_EQ (stored.kind, SnapshotsManager::StoreOutcome::Kind::busy);
    EXPECT_TRUE (stored.result.getErrorMessage().startsWith ("Another program")) << stored.result.getErrorMessage();
    EXPECT_EQ (stored.snapshot, nullptr);
    EXPECT_TRUE (loadedNames().isEmpty());
    EXPECT_EQ (readBytes (file), before);

    // Free again: stored at the first try.
    ASSERT_TRUE (holder.release());
    // The same options now succeed, and the name is "Snapshot 1" because the file has no snapshot
    // elements yet.
    EXPECT_EQ (store.storeSnapshot (juce::Colours::red, makePoints ({ { 0, 500 } }), options).name, "Snapshot 1");
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, StoringWhileTheLockIsHeld, ::testing::Values (
    LockWaitCase { "WithinBounds", true,  1 },
    LockWaitCase { "WithoutWaiting", false, 0 }),
    kxtest::caseName<LockWaitCase>);

// A create on a worker blocks on the lock held here, yet reading the loaded list on this thread
// still answers. Reading the list therefore does not wait for the file lock.
TEST_F (SnapshotsStore, TheStoreListIsReadableWhileAChangeWaitsForTheLock)
{
    store.createSnapshot (juce::Colours::red);
    ASSERT_TRUE (file.existsAsFile());

    kx::InterProcessFileLock held (lockFileIn (home.getFolder()));
    // A zero wait must enter at once, since nothing else holds the lock.
    ASSERT_EQ (held.enter (kx::InterProcessFileLock::Mode::exclusive, 0), kx::InterProcessFileLock::Outcome::entered);

    std::atomic<bool> started { false }, finished { false };
    Snapshot::Ptr created;

    std::thread changer ([&]
    {
        started = true;
        created = store.createSnapshot (juce::Colours::green);
        finished = true;
    });

    // Only proves the worker started; it may not yet be inside the lock wait.
    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return started.load(); }, 5000));

    // The change waits for the lock for seconds; the list is there meanwhile.
    EXPECT_EQ (loadedNames(), juce::StringArray ("Snapshot 1"));
    EXPECT_FALSE (finished.load());

    // The lock is released before joining, since joining first would wait on a thread that is
    // blocked by this same lock.
    held.exit();
    changer.join();
    ASSERT_NE (created, nullptr);
    // "Snapshot 2" because the file already holds one element.
    EXPECT_EQ (created->getName(), "Snapshot 2");
}

} // namespace
