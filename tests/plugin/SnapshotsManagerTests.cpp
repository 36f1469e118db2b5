#include <gtest/gtest.h>
#include <PluginProcessor.h>
#include <SnapshotsFile.h>
#include <SnapshotsManager.h>
#include <SnapshotsXml.h>
#include <kx/SafeXml.h>

#include "support/BlockedStore.h"
#include "support/CaseName.h"
#include "support/ChildProcessRoles.h"
#include "support/FilePermissions.h"
#include "support/LockHeldElsewhere.h"
#include "support/MessageLoop.h"
#include "support/PluginState.h"
#include "support/TemporaryHome.h"

#include <kx/InterProcessFileLock.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace
{

//==============================================================================
juce::File getExpectedFile (const juce::File& home)
{
    return home.getChildFile (".veltmor").getChildFile (".kx analyser").getChildFile ("snapshots.xml");
}

/** The lock file of the snapshot folder under a home. */
juce::File lockFileIn (const juce::File& home)
{
    return getExpectedFile (home).getSiblingFile ("snapshots.lock");
}

juce::Array<juce::Point<int>> makePoints (std::initializer_list<juce::Point<int>> points)
{
    juce::Array<juce::Point<int>> result;

    for (auto point : points)
        result.add (point);

    return result;
}

juce::String documentWith (const juce::StringArray& elements)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SNAPSHOTS>\r\n");

    for (auto& element : elements)
        text << "  " << element << "\r\n";

    return text + "</SNAPSHOTS>\r\n";
}

juce::String snapshotElement (const juce::String& name, const juce::String& colour = "ff112233")
{
    return "<SNAPSHOT name=\"" + name + "\" colour=\"" + colour + "\"/>";
}

/** Writes what the test gives, byte for byte, as the snapshot file. */
void writeRawFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.setPosition (0));
    ASSERT_TRUE (out.truncate().wasOk());

    if (bytes.isEmpty())   // an empty block has no data pointer to write from
        return;

    ASSERT_TRUE (out.write (bytes.getData(), bytes.getSize()));
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Bytes as a std::string, which compares empty blocks safely (juce::MemoryBlock's
    comparison hands memcmp a null pointer). */
std::string asString (const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return asString (block);
}

juce::StringArray storedNames (const juce::File& file)
{
    juce::StringArray names;

    if (auto root = juce::XmlDocument::parse (file))
        for (auto* child : root->getChildIterator())
            names.add (child->getStringAttribute (SnapshotsXml::nameAttribute));

    return names;
}

using kxtest::loadedNames;

//==============================================================================
/** Keeps a log of what the store tells it and checks that it is told on the message thread. */
struct RecordingListener  : public SnapshotsManager::Listener
{
    void snapshotAdded (Snapshot* s) override    { record ("added", s); }
    void snapshotChanged (Snapshot* s) override  { record ("changed", s); }
    void snapshotRemoved (Snapshot* s) override  { record ("removed", s); }

    void record (const juce::String& what, Snapshot* s)
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        events.add (what + " " + s->getName());
    }

    juce::StringArray events;
};

//==============================================================================
/** Every test gets a temporary home and an empty store, and leaves an empty store. */
class SnapshotsStore  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SnapshotsManager::deleteInstance();
    }

    void TearDown() override
    {
        if (listening)
            store.removeListener (&listener);

        SnapshotsManager::deleteInstance();
        kxtest::dispatchPendingMessages();
    }

    void listen()
    {
        store.addListener (&listener);
        listening = true;
    }

    void writeFile (const juce::StringArray& elements)
    {
        writeRawFile (file, bytesOf (documentWith (elements)));
    }

    kxtest::TemporaryHome home;
    const juce::File file { getExpectedFile (home.getFolder()) };
    SnapshotsManager& store { *SnapshotsManager::getInstance() };
    RecordingListener listener;
    bool listening = false;
};

//==============================================================================
TEST_F (SnapshotsStore, FirstUseCreatesTheFoldersAndAnEmptyFile)
{
    EXPECT_FALSE (home.getFolder().getChildFile (".veltmor").exists());

    EXPECT_EQ (SnapshotsManager::getSnapshotsFile(), file);
    EXPECT_EQ (file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SNAPSHOTS/>\r\n");
    EXPECT_TRUE (store.getSnapshots().empty());
}

TEST_F (SnapshotsStore, CreateWritesTheDocumentFormat)
{
    const auto points = makePoints ({ { 0, 1000 }, { 12, 503 }, { 1000, -50 } });
    const auto snapshot = store.createSnapshot (juce::Colour (0xff33cccc), points);

    ASSERT_NE (snapshot, nullptr);
    EXPECT_EQ (snapshot->getName(), "Snapshot 1");
    EXPECT_EQ (snapshot->getColour(), juce::Colour (0xff33cccc));
    EXPECT_EQ (snapshot->getPoints(), points);

    EXPECT_EQ (file.loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<SNAPSHOTS>\r\n"
               "  <SNAPSHOT name=\"Snapshot 1\" colour=\"ff33cccc\">\r\n"
               "    <POINT x=\"0\" y=\"1000\"/>\r\n"
               "    <POINT x=\"12\" y=\"503\"/>\r\n"
               "    <POINT x=\"1000\" y=\"-50\"/>\r\n"
               "  </SNAPSHOT>\r\n"
               "</SNAPSHOTS>\r\n");
}

TEST_F (SnapshotsStore, LongAttributeLinesWrapAfterSixtyCharacters)
{
    const auto snapshot = store.createSnapshot (juce::Colour (0x0fffffff));
    const juce::String longName ("A name long enough to push the colour onto a line of its own");
    ASSERT_TRUE (store.renameSnapshot (snapshot.get(), longName));

    EXPECT_EQ (file.loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<SNAPSHOTS>\r\n"
               "  <SNAPSHOT name=\"" + longName + "\"\r\n"
               "            colour=\"fffffff\"/>\r\n"
               "</SNAPSHOTS>\r\n");
}

//==============================================================================
struct NamingCase
{
    const char* name;
    juce::StringArray stored;
    juce::String expected;
};

class SnapshotNaming  : public SnapshotsStore,
                        public ::testing::WithParamInterface<NamingCase>
{
};

TEST_P (SnapshotNaming, NewSnapshotTakesTheNextFreeName)
{
    juce::StringArray elements;

    for (auto& name : GetParam().stored)
        elements.add (name.startsWith ("<") ? name : snapshotElement (name));

    writeFile (elements);

    const auto snapshot = store.createSnapshot (juce::Colours::red);
    ASSERT_NE (snapshot, nullptr);
    EXPECT_EQ (snapshot->getName(), GetParam().expected);

    auto expectedStored = storedNames (file);
    EXPECT_EQ (expectedStored[expectedStored.size() - 1], GetParam().expected);
    EXPECT_EQ (loadedNames(), juce::StringArray (GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, SnapshotNaming, ::testing::Values (
    NamingCase { "EmptyFile",            {},                                           "Snapshot 1" },
    NamingCase { "ThreePresent",         { "Snapshot 1", "Snapshot 2", "Snapshot 3" }, "Snapshot 4" },
    NamingCase { "FirstDeleted",         { "Snapshot 2", "Snapshot 3" },               "Snapshot 3 Alt" },
    NamingCase { "AltTakenToo",          { "Snapshot 2", "Snapshot 2 Alt" },           "Snapshot 3" },
    NamingCase { "AltTakenTwice",        { "Snapshot 3", "Snapshot 3 Alt" },           "Snapshot 3 Alt Alt" },
    NamingCase { "CaseMatters",          { "snapshot 2" },                             "Snapshot 2" },
    NamingCase { "OtherTagsCount",       { "<OTHER/>", "<OTHER name=\"Snapshot 3\"/>" }, "Snapshot 3 Alt" }),
    kxtest::caseName<NamingCase>);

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

TEST_F (SnapshotsStore, CreateAvoidsANameThatIsLoadedButNoLongerStored)
{
    writeFile ({ snapshotElement ("Snapshot 1"), snapshotElement ("Snapshot 2") });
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

TEST_P (SnapshotRenaming, TakenNamesGetAltAppended)
{
    writeFile ({ snapshotElement ("Snapshot 1"), snapshotElement ("Snapshot 1 Alt"), snapshotElement ("Mine") });
    const auto snapshot = store.loadSnapshot ("Mine");
    ASSERT_NE (snapshot, nullptr);
    listen();

    ASSERT_TRUE (store.renameSnapshot (snapshot.get(), GetParam().newName));

    EXPECT_EQ (snapshot->getName(), GetParam().expected);
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1", "Snapshot 1 Alt", GetParam().expected));
    EXPECT_EQ (listener.events, juce::StringArray ("changed " + GetParam().expected));
}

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

TEST_P (AwkwardNames, SurviveTheFileUnchanged)
{
    const auto name = juce::String::fromUTF8 (GetParam());
    const auto points = makePoints ({ { 3, 4 }, { 999, 1000 } });

    auto created = store.createSnapshot (juce::Colour (0x80abcdef), points);
    ASSERT_NE (created, nullptr);
    ASSERT_TRUE (store.renameSnapshot (created.get(), name));
    EXPECT_EQ (created->getName(), name);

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

    EXPECT_EQ (listener.events, juce::StringArray ("added Curve", "added Faint", "added Uncoloured"));
}

TEST_F (SnapshotsStore, LoadRefusesLoadedAndUnknownNames)
{
    writeFile ({ snapshotElement ("Kick"), snapshotElement ("kick") });
    ASSERT_NE (store.loadSnapshot ("Kick"), nullptr);
    listen();

    EXPECT_EQ (store.loadSnapshot ("Kick"), nullptr);
    EXPECT_EQ (store.loadSnapshot ("Snare"), nullptr);
    EXPECT_NE (store.loadSnapshot ("kick"), nullptr);

    EXPECT_EQ (loadedNames(), juce::StringArray ("Kick", "kick"));
    EXPECT_EQ (listener.events, juce::StringArray ("added kick"));
}

TEST_F (SnapshotsStore, OnlyTheFirstOfDuplicateNamesIsUsed)
{
    writeFile ({ snapshotElement ("Twin", "ffff0000"), snapshotElement ("Other"), snapshotElement ("Twin", "ff0000ff") });

    const auto twin = store.loadSnapshot ("Twin");
    ASSERT_NE (twin, nullptr);
    EXPECT_EQ (twin->getColour(), juce::Colour (0xffff0000));

    ASSERT_TRUE (store.setSnapshotColour (twin.get(), juce::Colour (0xff00ff00)));
    auto root = juce::XmlDocument::parse (file);
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute (SnapshotsXml::colourAttribute), "ff00ff00");
    EXPECT_EQ (root->getChildElement (2)->getStringAttribute (SnapshotsXml::colourAttribute), "ff0000ff");

    ASSERT_TRUE (store.renameSnapshot (twin.get(), "Single"));
    EXPECT_EQ (storedNames (file), juce::StringArray ("Single", "Other", "Twin"));

    ASSERT_TRUE (store.deleteSnapshot (twin.get()));
    EXPECT_EQ (storedNames (file), juce::StringArray ("Other", "Twin"));
}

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
    const auto kept = store.createSnapshot (juce::Colours::red);
    const auto erased = store.createSnapshot (juce::Colours::green);
    listen();

    ASSERT_TRUE (store.removeSnapshot (kept.get()));
    ASSERT_TRUE (store.deleteSnapshot (erased.get()));

    EXPECT_TRUE (store.getSnapshots().empty());
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1"));
    EXPECT_EQ (listener.events, juce::StringArray ("removed Snapshot 1", "removed Snapshot 2"));

    // Whoever still holds one keeps a valid object, but the store no longer acts on it.
    const auto before = readBytes (file);
    EXPECT_EQ (kept->getName(), "Snapshot 1");
    EXPECT_FALSE (store.renameSnapshot (kept.get(), "Renamed"));
    EXPECT_FALSE (store.setSnapshotColour (kept.get(), juce::Colours::blue));
    EXPECT_FALSE (store.deleteSnapshot (kept.get()));
    EXPECT_FALSE (store.removeSnapshot (erased.get()));
    EXPECT_EQ (readBytes (file), before);
    EXPECT_EQ (kept->getName(), "Snapshot 1");

    // Unloaded, not deleted: it can come back.
    EXPECT_NE (store.loadSnapshot ("Snapshot 1"), nullptr);
}

TEST_F (SnapshotsStore, OperationsOnAnElementDeletedElsewhereChangeOnlyMemory)
{
    writeFile ({ snapshotElement ("Gone"), snapshotElement ("Stays") });
    const auto gone = store.loadSnapshot ("Gone");
    writeFile ({ snapshotElement ("Stays") });

    EXPECT_TRUE (store.renameSnapshot (gone.get(), "Renamed"));
    EXPECT_TRUE (store.setSnapshotColour (gone.get(), juce::Colours::blue));
    EXPECT_EQ (storedNames (file), juce::StringArray ("Stays"));
    EXPECT_EQ (gone->getName(), "Renamed");

    EXPECT_TRUE (store.deleteSnapshot (gone.get()));
    EXPECT_TRUE (store.getSnapshots().empty());
    EXPECT_EQ (storedNames (file), juce::StringArray ("Stays"));
}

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

TEST_F (SnapshotsStore, TheLastEditorReferenceDiscardsTheStore)
{
    store.createSnapshot (juce::Colours::red);

    {
        auto first = std::make_unique<SnapshotsManager::EditorReference>();

        {
            SnapshotsManager::EditorReference second;
            EXPECT_EQ ((*second).getSnapshots().size(), 1u);
        }

        EXPECT_EQ (loadedNames(), juce::StringArray ("Snapshot 1"));
        first.reset();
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
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([this] { return listener.events.size() == 3; }, 5000));
    EXPECT_EQ (listener.events, juce::StringArray ("added Renamed", "changed Renamed", "removed Renamed"));
}

TEST_F (SnapshotsStore, AListenerRegisteredAfterAnOffThreadChangeIsNotToldTwice)
{
    store.createSnapshot (juce::Colours::red);
    RecordingListener early;
    store.addListener (&early);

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

    store.removeListener (&early);
    store.removeListener (&late);
}

//==============================================================================
struct CorruptCase
{
    const char* name;
    juce::MemoryBlock bytes;
};

class CorruptFile  : public SnapshotsStore,
                     public ::testing::WithParamInterface<CorruptCase>
{
};

TEST_P (CorruptFile, IsKeptAsABackupAndTheStoreStartsEmpty)
{
    writeRawFile (file, GetParam().bytes);
    listen();

    const auto snapshot = store.createSnapshot (juce::Colours::red);

    ASSERT_NE (snapshot, nullptr);
    EXPECT_EQ (snapshot->getName(), "Snapshot 1");
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1"));

    const auto backup = file.getSiblingFile ("snapshots.xml.bak-1");
    ASSERT_TRUE (backup.existsAsFile());
    EXPECT_EQ (readBytes (backup), asString (GetParam().bytes));

    // A second bad file never overwrites the first backup.
    writeRawFile (file, bytesOf ("not xml"));
    EXPECT_EQ (SnapshotsManager::getSnapshotsFile(), file);
    EXPECT_EQ (readBytes (backup), asString (GetParam().bytes));
    EXPECT_EQ (file.getSiblingFile ("snapshots.xml.bak-2").loadFileAsString(), "not xml");
    EXPECT_EQ (file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SNAPSHOTS/>\r\n");
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, CorruptFile, ::testing::Values (
    CorruptCase { "Empty",         {} },
    CorruptCase { "Truncated",     bytesOf ("<?xml version=\"1.0\"?>\r\n<SNAPSHOTS>\r\n  <SNAPSHOT name=\"Kick\" col") },
    CorruptCase { "LowerCaseRoot", bytesOf ("<snapshots><SNAPSHOT name=\"Kick\"/></snapshots>") },
    CorruptCase { "OtherRoot",     bytesOf ("<PRESETS/>") },
    CorruptCase { "Binary",        juce::MemoryBlock ("\0\xff\xfe\x01<SNAPSHOTS/>", 16) }),
    kxtest::caseName<CorruptCase>);

TEST_F (SnapshotsStore, AFolderInPlaceOfTheFileIsMovedAsideToo)
{
    ASSERT_TRUE (file.getChildFile ("keep me").create());

    ASSERT_NE (store.createSnapshot (juce::Colours::red), nullptr);
    EXPECT_TRUE (file.getSiblingFile ("snapshots.xml.bak-1").getChildFile ("keep me").existsAsFile());
}

//==============================================================================
/** Something the store cannot get past, set up after the snapshots were loaded. */
using Blocker = kxtest::StoreBlocker;

/** juce::Result's failure message, compared and printed as text. */
std::string failureOf (const juce::Result& result)
{
    return result.failed() ? result.getErrorMessage().toStdString() : std::string ("(no failure)");
}

/** What loading a stored snapshot does meanwhile. */
enum class Reading { works, findsNothing, fails };

struct FailureCase
{
    const char* name;
    Blocker blocker;
    const char* reason;   // what every failure's message says
    Reading reading;
};

class UnwritableStore  : public SnapshotsStore,
                         public ::testing::WithParamInterface<FailureCase>
{
protected:
    void block()
    {
        blocker.block (GetParam().blocker, file.getParentDirectory(), lockFileIn (home.getFolder()));
    }

    void unblock()
    {
        blocker.unblock();
    }

    kxtest::BlockedStore blocker;
};

TEST_P (UnwritableStore, OperationsFailSayWhyAndChangeNothing)
{
    const auto& c = GetParam();
    writeFile ({ snapshotElement ("Kick", "ffff0000"), snapshotElement ("Snare") });
    const auto kick = store.loadSnapshot ("Kick");
    ASSERT_NE (kick, nullptr);
    listen();

    block();

    // What the user has at the file's place: the file, or what stands in its folder's.
    const auto blocked = c.blocker == Blocker::fileInPlaceOfFolder ? file.getParentDirectory() : file;
    const auto bytesBefore = readBytes (blocked);

    auto created = juce::Result::ok(), renamed = created, recoloured = created, deleted = created, loaded = created;
    Snapshot::Ptr createdSnapshot, loadedSnapshot;
    createdSnapshot = store.createSnapshot (juce::Colours::blue, makePoints ({ { 1, 2 } }), &created);
    store.renameSnapshot (kick.get(), "Renamed", &renamed);
    store.setSnapshotColour (kick.get(), juce::Colours::green, &recoloured);
    store.deleteSnapshot (kick.get(), &deleted);
    loadedSnapshot = store.loadSnapshot ("Snare", &loaded);
    unblock();

    EXPECT_EQ (createdSnapshot, nullptr);

    for (auto* outcome : { &created, &renamed, &recoloured, &deleted })
        EXPECT_TRUE (failureOf (*outcome).find (c.reason) != std::string::npos) << failureOf (*outcome);

    if (c.reading == Reading::fails)
        EXPECT_TRUE (failureOf (loaded).find (c.reason) != std::string::npos) << failureOf (loaded);
    else
        EXPECT_TRUE (loaded.wasOk()) << failureOf (loaded);

    const auto works = (c.reading == Reading::works);
    EXPECT_EQ (loadedSnapshot != nullptr, works);
    EXPECT_EQ (loadedNames(), works ? juce::StringArray ("Kick", "Snare") : juce::StringArray ("Kick"));
    EXPECT_EQ (listener.events, works ? juce::StringArray ("added Snare") : juce::StringArray());

    EXPECT_EQ (kick->getName(), "Kick");
    EXPECT_EQ (kick->getColour(), juce::Colour (0xffff0000));

    EXPECT_EQ (readBytes (blocked), bytesBefore);
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0);
    EXPECT_FALSE (file.getSiblingFile ("snapshots.xml.bak-1").exists());

    // Unloading needs no file and still works.
    EXPECT_TRUE (store.removeSnapshot (kick.get()));
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, UnwritableStore, ::testing::Values (
    FailureCase { "FileInPlaceOfFolder", Blocker::fileInPlaceOfFolder, "is a file, where a folder should be", Reading::findsNothing },
    FailureCase { "UnwritableFolder",    Blocker::unwritableFolder,    "cannot be written in",                Reading::works },
    FailureCase { "LockHeldElsewhere",   Blocker::lockHeldElsewhere,   "Another program",                     Reading::fails },
    FailureCase { "WritesFail",          Blocker::fileSizeLimit,       "cannot be written in",                Reading::works }),
    kxtest::caseName<FailureCase>);

TEST_F (SnapshotsStore, AFileThatCannotBeReadIsLeftInPlaceAndSaysWhy)
{
    writeFile ({ snapshotElement ("Kick") });
    const auto before = readBytes (file);
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    auto loaded = juce::Result::ok(), created = loaded;

    {
        kxtest::ScopedFilePermissionsObeyed obeyed;
        ASSERT_TRUE (obeyed.isObeying());

        EXPECT_EQ (store.loadSnapshot ("Kick", &loaded), nullptr);
        EXPECT_EQ (store.createSnapshot (juce::Colours::red, {}, &created), nullptr);
    }

    for (auto* outcome : { &loaded, &created })
        EXPECT_TRUE (failureOf (*outcome).find ("cannot be read (permission denied)") != std::string::npos) << failureOf (*outcome);

    EXPECT_TRUE (readBytes (file) == before);
    EXPECT_FALSE (file.getSiblingFile ("snapshots.xml.bak-1").exists());
}

//==============================================================================
// Child process: waits for the go file, then creates snapshots as fast as it can.
const kxtest::ChildRoleRegistration createSnapshotsRole ("createSnapshots", [] (const juce::StringArray& args)
{
    const auto count = args[0].getIntValue();
    const juce::File go (args[1]);

    for (int waited = 0; ! go.exists(); waited += 1)
    {
        if (waited > 20000)
            return 3;

        juce::Thread::sleep (1);
    }

    auto* store = SnapshotsManager::getInstance();

    for (int i = 0; i < count; ++i)
        if (store->createSnapshot (juce::Colours::red, makePoints ({ { i, i } })) == nullptr)
            return 1;

    return (int) store->getSnapshots().size() == count ? 0 : 4;
});

TEST_F (SnapshotsStore, TwoProcessesCreatingAtOnceLoseNothing)
{
    const auto go = home.getFolder().getChildFile ("go");
    const auto first = kxtest::startChildRole ("createSnapshots", { "25", go.getFullPathName() });
    const auto second = kxtest::startChildRole ("createSnapshots", { "25", go.getFullPathName() });
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    ASSERT_TRUE (go.create());

    for (auto* child : { first.get(), second.get() })
    {
        const auto output = child->readAllProcessOutput();
        ASSERT_TRUE (child->waitForProcessToFinish (60000)) << output;
        EXPECT_EQ (child->getExitCode(), 0u) << output;
    }

    const auto names = storedNames (file);
    std::set<juce::String> distinct (names.begin(), names.end());
    EXPECT_EQ (names.size(), 50);
    EXPECT_EQ (distinct.size(), 50u);
}

//==============================================================================
/** Mirrors the store the way a snapshot list would, checking the notices make sense. */
struct MirroringListener  : public SnapshotsManager::Listener
{
    void snapshotAdded (Snapshot* s) override
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        EXPECT_TRUE (rows.insert (s).second);
    }

    void snapshotChanged (Snapshot* s) override
    {
        EXPECT_EQ (rows.count (s), 1u);
        EXPECT_FALSE (s->getName().isEmpty());
    }

    void snapshotRemoved (Snapshot* s) override
    {
        EXPECT_EQ (rows.erase (s), 1u);
    }

    std::set<Snapshot*> rows;
};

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
            const auto loaded = store.getSnapshots();
            auto pick = [&] { return loaded.empty() ? nullptr : loaded[(size_t) random.nextInt ((int) loaded.size())].get(); };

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
    EXPECT_EQ ((int) std::set<juce::String> (stored.begin(), stored.end()).size(), stored.size());

    for (auto& name : names)
        EXPECT_TRUE (stored.contains (name)) << name;

    store.removeListener (&mirror);
}

//==============================================================================
// Hostile files: whatever lies at the file's place, the store survives, and the file is
// either read or kept aside byte for byte.

juce::String repeated (const juce::String& text, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << text;

    return out.toUTF8();
}

/** A snapshot "A" whose element holds levels more elements, each inside the one before. */
juce::String nestedDocument (int levels)
{
    return "<SNAPSHOTS><SNAPSHOT name=\"A\">" + repeated ("<X>", levels) + repeated ("</X>", levels)
         + "</SNAPSHOT></SNAPSHOTS>";
}

/** A valid document with "A" padded by a comment to exactly numBytes. */
juce::MemoryBlock paddedDocument (size_t numBytes)
{
    const juce::String head ("<SNAPSHOTS><SNAPSHOT name=\"A\"/><!--"), tail ("--></SNAPSHOTS>");
    juce::MemoryBlock bytes (numBytes);
    auto* data = static_cast<char*> (bytes.getData());
    std::memset (data, ' ', numBytes);
    std::memcpy (data, head.toRawUTF8(), (size_t) head.length());
    std::memcpy (data + numBytes - (size_t) tail.length(), tail.toRawUTF8(), (size_t) tail.length());
    return bytes;
}

juce::String manySnapshots (int count)
{
    juce::MemoryOutputStream out;
    out << "<SNAPSHOTS>";

    for (int i = 1; i <= count; ++i)
        out << "<SNAPSHOT name=\"Snapshot " << i << "\" colour=\"ff00ff00\"><POINT x=\"" << (i % 1000) << "\" y=\"5\"/></SNAPSHOT>";

    out << "</SNAPSHOTS>";
    return out.toUTF8();
}

/** "A" with numPoints points: x = i mod 1001, y = i mod 997. */
juce::String manyPoints (int numPoints)
{
    juce::MemoryOutputStream out;
    out << "<SNAPSHOTS><SNAPSHOT name=\"A\" colour=\"ff00ff00\">";

    for (int i = 0; i < numPoints; ++i)
        out << "<POINT x=\"" << (i % 1001) << "\" y=\"" << (i % 997) << "\"/>";

    out << "</SNAPSHOT></SNAPSHOTS>";
    return out.toUTF8();
}

const juce::String billionLaughs ("<!DOCTYPE SNAPSHOTS [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                  "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                                  "<SNAPSHOTS><SNAPSHOT name=\"A\" colour=\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"/></SNAPSHOTS>");

enum class Outcome { read, keptAside, leftInPlace };

struct HostileCase
{
    const char* name;
    std::function<juce::MemoryBlock()> bytes;
    Outcome outcome;
    int expectedPoints = 0;   // points of "A" (or of "Snapshot 100000") when read
    juce::String nameToLoad = "A";
};

class HostileFile  : public SnapshotsStore,
                     public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P (HostileFile, IsReadOrKeptAsideAndTheStoreCarriesOn)
{
    const auto& c = GetParam();
    const auto original = c.bytes();
    writeRawFile (file, original);
    listen();

    const auto loaded = store.loadSnapshot (c.nameToLoad);

    if (c.outcome == Outcome::read)
    {
        ASSERT_NE (loaded, nullptr);
        EXPECT_EQ (loaded->getPoints().size(), c.expectedPoints);
        EXPECT_TRUE (readBytes (file) == asString (original));   // not rewritten
        EXPECT_FALSE (file.getSiblingFile ("snapshots.xml.bak-1").exists());
        return;
    }

    if (c.outcome == Outcome::leftInPlace)
    {
        // Too large to read, but not corrupt: untouched, and every operation says why.
        EXPECT_EQ (loaded, nullptr);
        auto loadOutcome = juce::Result::ok(), createOutcome = juce::Result::ok();
        EXPECT_TRUE (store.loadSnapshots ({ c.nameToLoad }, &loadOutcome).empty());
        EXPECT_EQ (store.createSnapshot (juce::Colours::red, {}, &createOutcome), nullptr);

        for (auto& outcome : { loadOutcome, createOutcome })
        {
            EXPECT_TRUE (outcome.failed());
            EXPECT_TRUE (outcome.getErrorMessage().contains ("is larger than 64 MiB")) << outcome.getErrorMessage();
        }

        EXPECT_TRUE (readBytes (file) == asString (original));
        EXPECT_FALSE (file.getSiblingFile ("snapshots.xml.bak-1").exists());
        EXPECT_TRUE (listener.events.isEmpty());
        return;
    }

    EXPECT_EQ (loaded, nullptr);
    const auto backup = file.getSiblingFile ("snapshots.xml.bak-1");
    ASSERT_TRUE (backup.existsAsFile());
    EXPECT_TRUE (readBytes (backup) == asString (original));
    EXPECT_FALSE (file.exists());   // loading moved it aside and wrote nothing

    const auto created = store.createSnapshot (juce::Colours::red);
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getName(), "Snapshot 1");
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snapshot 1"));
    EXPECT_TRUE (readBytes (backup) == asString (original));
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, HostileFile, ::testing::Values (
    HostileCase { "Nesting64Levels",       [] { return bytesOf (nestedDocument (62)); },      Outcome::read, 1 },
    HostileCase { "Nesting65Levels",       [] { return bytesOf (nestedDocument (63)); },      Outcome::keptAside },
    HostileCase { "Nesting100000Levels",   [] { return bytesOf (nestedDocument (100000)); },  Outcome::keptAside },
    HostileCase { "Exactly64MB",           [] { return paddedDocument (64 << 20); },          Outcome::read, 0 },
    HostileCase { "Over64MB",              [] { return paddedDocument ((64 << 20) + 1); },    Outcome::leftInPlace },
    HostileCase { "EntitiesInADoctype",    [] { return bytesOf (billionLaughs); },            Outcome::keptAside },
    HostileCase { "HundredThousandSnapshots", [] { return bytesOf (manySnapshots (100000)); }, Outcome::read, 1, "Snapshot 100000" },
    HostileCase { "TwoMillionPoints",      [] { return bytesOf (manyPoints (2000000)); },     Outcome::read, Snapshot::maxPoints }),
    kxtest::caseName<HostileCase>);

/** A snapshot file of exactly numBytes, as the store itself writes it: 63 snapshots whose
    long names fill it (a name past the 60 columns puts the colour on a line of its own).
*/
juce::MemoryBlock libraryOfSize (juce::int64 numBytes)
{
    const juce::String head ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SNAPSHOTS>\r\n"), tail ("</SNAPSHOTS>\r\n");
    const juce::String elementHead ("  <SNAPSHOT name=\""), elementTail ("\"\r\n            colour=\"ff00ff00\"/>\r\n");

    constexpr int numSnapshots = 63;
    const auto framing = head.length() + tail.length() + numSnapshots * (elementHead.length() + elementTail.length());
    const auto nameBytes = numBytes - framing;

    juce::MemoryOutputStream out ((size_t) numBytes);
    out << head;

    for (int i = 0; i < numSnapshots; ++i)
    {
        const auto length = nameBytes / numSnapshots + (i == numSnapshots - 1 ? nameBytes % numSnapshots : 0);
        out << elementHead << juce::String::repeatedString ("x", (int) length) << elementTail;
    }

    out << tail;
    return out.getMemoryBlock();
}

TEST_F (SnapshotsStore, ARecordingPastTheReadLimitIsRefusedAndTheLibraryStays)
{
    const auto original = libraryOfSize (kx::SafeXml::maxBytes - 1000);
    ASSERT_EQ ((juce::int64) original.getSize(), kx::SafeXml::maxBytes - 1000);
    writeRawFile (file, original);

    // A recording's points take kilobytes: the file would pass what is read.
    juce::Array<juce::Point<int>> points;

    for (int i = 0; i < 224; ++i)
        points.add ({ i * 4, 500 });

    auto outcome = juce::Result::ok();
    EXPECT_EQ (store.createSnapshot (juce::Colours::red, points, &outcome), nullptr);
    EXPECT_TRUE (outcome.getErrorMessage().startsWith ("The snapshot file would grow past 64 MiB")) << outcome.getErrorMessage();
    EXPECT_TRUE (readBytes (file) == asString (original));
    EXPECT_TRUE (store.getSnapshots().empty());

    // A snapshot without points still fits: the file grows by its element alone, and
    // stays within what is read.
    const auto small = store.createSnapshot (juce::Colours::red, {}, &outcome);
    ASSERT_NE (small, nullptr) << outcome.getErrorMessage();
    EXPECT_EQ (small->getName(), "Snapshot 64");

    const juce::String added ("  <SNAPSHOT name=\"Snapshot 64\" colour=\"ffff0000\"/>\r\n");
    const auto after = readBytes (file);
    EXPECT_EQ ((juce::int64) after.size(), kx::SafeXml::maxBytes - 1000 + added.length());
    const auto expectedEnd = (added + "</SNAPSHOTS>\r\n").toStdString();
    EXPECT_EQ (after.substr (after.size() - expectedEnd.size()), expectedEnd);
    EXPECT_FALSE (file.getSiblingFile ("snapshots.xml.bak-1").exists());
}

TEST_F (SnapshotsStore, AHugeCurveKeepsEvenlySpreadPointsWithBothEnds)
{
    const int numStored = 2000000;
    writeRawFile (file, bytesOf (manyPoints (numStored)));

    const auto loaded = store.loadSnapshot ("A");
    ASSERT_NE (loaded, nullptr);
    const auto& points = loaded->getPoints();
    ASSERT_EQ (points.size(), 4096);

    // Kept point k is stored point floor (k * (n - 1) / 4095), whose x is its index mod 1001.
    for (int k : { 0, 1, 2047, 4094, 4095 })
    {
        const auto index = (juce::int64) k * (numStored - 1) / 4095;
        EXPECT_EQ (points[k], juce::Point<int> ((int) (index % 1001), (int) (index % 997))) << k;
    }
}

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

TEST_F (SnapshotsStore, APipeInPlaceOfTheFileIsMovedAsideUnopened)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    // Reading a pipe without a writer would block for ever.
    EXPECT_EQ (store.loadSnapshot ("A"), nullptr);
    EXPECT_NE (store.createSnapshot (juce::Colours::red), nullptr);

    struct stat info {};
    ASSERT_EQ (::lstat (file.getSiblingFile ("snapshots.xml.bak-1").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

//==============================================================================
TEST_F (SnapshotsStore, ALinkToAFileIsFollowedAndKept)
{
    const auto elsewhere = home.getFolder().getChildFile ("synced").getChildFile ("mine.xml");
    writeRawFile (elsewhere, bytesOf (documentWith ({ snapshotElement ("Kick") })));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (file, false));

    EXPECT_NE (store.loadSnapshot ("Kick"), nullptr);
    const auto created = store.createSnapshot (juce::Colours::red);
    ASSERT_NE (created, nullptr);

    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (file.getLinkedTarget(), elsewhere);
    EXPECT_EQ (storedNames (elsewhere), juce::StringArray ("Kick", "Snapshot 2"));
}

TEST_F (SnapshotsStore, ALinkToACorruptFileKeepsItAsideBesideItsTarget)
{
    const auto elsewhere = home.getFolder().getChildFile ("synced").getChildFile ("mine.xml");
    writeRawFile (elsewhere, bytesOf ("not xml"));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (file, false));

    ASSERT_NE (store.createSnapshot (juce::Colours::red), nullptr);

    EXPECT_EQ (elsewhere.getSiblingFile ("snapshots.xml.bak-1").loadFileAsString(), "not xml");
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (storedNames (elsewhere), juce::StringArray ("Snapshot 1"));
}

struct BrokenLinkCase
{
    const char* name;
    bool loop;
};

class BrokenLink  : public SnapshotsStore,
                    public ::testing::WithParamInterface<BrokenLinkCase>
{
};

TEST_P (BrokenLink, IsUnreadableAndNeverReplaced)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const auto destination = GetParam().loop ? file : home.getFolder().getChildFile ("unmounted").getChildFile ("snapshots.xml");
    ASSERT_EQ (::symlink (destination.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    listen();

    EXPECT_EQ (store.loadSnapshot ("A"), nullptr);
    EXPECT_EQ (store.createSnapshot (juce::Colours::red), nullptr);
    EXPECT_TRUE (store.getStoredNames().isEmpty());
    SnapshotsManager::getSnapshotsFile();

    // The link is still there, leading where it led, and nothing was made beside it or
    // where it leads.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (file.getLinkedTarget(), destination);
    EXPECT_FALSE (file.getSiblingFile ("snapshots.xml.bak-1").isSymbolicLink());
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false),
               juce::Array<juce::File> (file));
    EXPECT_FALSE (home.getFolder().getChildFile ("unmounted").exists());
    EXPECT_TRUE (listener.events.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, BrokenLink, ::testing::Values (
    BrokenLinkCase { "Dangling", false },
    BrokenLinkCase { "Loop",     true }),
    kxtest::caseName<BrokenLinkCase>);

//==============================================================================
struct NoHomeCase
{
    const char* name;
    const char* home;   // relative to the temporary home when not empty
};

class NoUsableHome  : public SnapshotsStore,
                      public ::testing::WithParamInterface<NoHomeCase>
{
};

TEST_P (NoUsableHome, LeavesTheStoreEmptyAndWritesNothing)
{
    const juce::File root ("/");
    ASSERT_FALSE (root.getChildFile (".veltmor").exists());

    const juce::String value (GetParam().home);
    const auto missing = home.getFolder().getChildFile ("gone");
    ::setenv ("HOME", value.isEmpty() ? "" : missing.getFullPathName().toRawUTF8(), 1);

    EXPECT_EQ (store.createSnapshot (juce::Colours::red), nullptr);
    EXPECT_EQ (store.loadSnapshot ("A"), nullptr);
    EXPECT_EQ (SnapshotsManager::getSnapshotsFile(), juce::File());
    EXPECT_TRUE (store.getSnapshots().empty());

    EXPECT_FALSE (root.getChildFile (".veltmor").exists());
    EXPECT_FALSE (missing.exists());
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, NoUsableHome, ::testing::Values (
    NoHomeCase { "Empty",   "" },
    NoHomeCase { "Missing", "gone" }),
    kxtest::caseName<NoHomeCase>);

TEST_F (SnapshotsStore, LoadingNamesThatAreNotStoredCreatesNothing)
{
    EXPECT_TRUE (store.loadSnapshots ({ "A", "B" }).empty());
    EXPECT_TRUE (store.loadSnapshots ({}).empty());
    EXPECT_FALSE (home.getFolder().getChildFile (".veltmor").exists());
}

//==============================================================================
TEST_F (SnapshotsStore, ManyNamesLoadInOneReadingInTheirOwnOrder)
{
    writeFile ({ snapshotElement ("B", "ff0000ff"), snapshotElement ("A"), snapshotElement ("B", "ffff0000"), snapshotElement ("C") });
    ASSERT_NE (store.loadSnapshot ("C"), nullptr);
    listen();

    juce::StringArray names { "B", "Missing", "C", "A", "B" };

    for (int i = 0; i < 10000; ++i)
        names.add ("Not stored " + juce::String (i));

    const auto loaded = store.loadSnapshots (names);

    ASSERT_EQ (loaded.size(), 2u);
    EXPECT_EQ (loadedNames(), juce::StringArray ("C", "B", "A"));
    EXPECT_EQ (loaded[0]->getColour(), juce::Colour (0xff0000ff));   // the first of the two
    EXPECT_EQ (listener.events, juce::StringArray ("added B", "added A"));
}

//==============================================================================

TEST_F (SnapshotsStore, AnotherProcessHoldingTheLockBlocksOnlyChangesOfThisUser)
{
    writeFile ({ snapshotElement ("Kick") });
    const auto before = readBytes (file);
    kxtest::LockHeldElsewhere holder (lockFileIn (home.getFolder()), kx::InterProcessFileLock::Mode::exclusive);
    ASSERT_TRUE (holder.isHolding());

    // On the message thread, a read and a change each wait for about a second, then
    // fail, say why, and change nothing.
    for (auto operation : { std::function<bool (juce::Result*)> ([this] (juce::Result* r) { return store.loadSnapshot ("Kick", r) != nullptr; }),
                            std::function<bool (juce::Result*)> ([this] (juce::Result* r) { return store.createSnapshot (juce::Colours::red, {}, r) != nullptr; }) })
    {
        auto outcome = juce::Result::ok();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (operation (&outcome));
        const auto waited = juce::Time::getMillisecondCounterHiRes() - start;

        EXPECT_GE (waited, (double) SnapshotsFile::messageThreadLockTimeoutMs);
        EXPECT_LT (waited, 4.0 * SnapshotsFile::messageThreadLockTimeoutMs);   // about a second, not the five of other threads
        EXPECT_TRUE (outcome.getErrorMessage().startsWith ("Another program")) << outcome.getErrorMessage();
    }

    EXPECT_TRUE (readBytes (file) == before);
    EXPECT_TRUE (store.getSnapshots().empty());

    {
        // Another user, with another home, is not held up.
        kxtest::TemporaryHome otherUser;
        SnapshotsManager::deleteInstance();
        const auto created = store.createSnapshot (juce::Colours::red);
        ASSERT_NE (created, nullptr);
        EXPECT_EQ (storedNames (getExpectedFile (otherUser.getFolder())), juce::StringArray ("Snapshot 1"));
        SnapshotsManager::deleteInstance();
    }

    EXPECT_TRUE (holder.release());   // the helper released the lock and ended well

    EXPECT_NE (store.loadSnapshot ("Kick"), nullptr);
    EXPECT_NE (store.createSnapshot (juce::Colours::red), nullptr);
    EXPECT_EQ (storedNames (file), juce::StringArray ("Kick", "Snapshot 2"));
}

TEST_F (SnapshotsStore, ReadersShareTheLockAndAWriterWaitsForThem)
{
    writeFile ({ snapshotElement ("Kick"), snapshotElement ("Snare") });
    kxtest::LockHeldElsewhere reader (lockFileIn (home.getFolder()), kx::InterProcessFileLock::Mode::shared);
    ASSERT_TRUE (reader.isHolding());

    // Another reader does not hold up this one's reading.
    EXPECT_NE (store.loadSnapshot ("Kick"), nullptr);
    EXPECT_EQ (store.getStoredNames(), juce::StringArray ("Kick", "Snare"));

    auto outcome = juce::Result::ok();
    EXPECT_FALSE (store.deleteSnapshot (store.getSnapshots()[0].get(), &outcome));
    EXPECT_TRUE (outcome.getErrorMessage().startsWith ("Another program"));

    ASSERT_TRUE (reader.release());
    EXPECT_TRUE (store.deleteSnapshot (store.getSnapshots()[0].get()));
    EXPECT_EQ (storedNames (file), juce::StringArray ("Snare"));
}

TEST_F (SnapshotsStore, TheStoreListIsReadableWhileAChangeWaitsForTheLock)
{
    store.createSnapshot (juce::Colours::red);
    ASSERT_TRUE (file.existsAsFile());

    kx::InterProcessFileLock held (lockFileIn (home.getFolder()));
    ASSERT_EQ (held.enter (kx::InterProcessFileLock::Mode::exclusive, 0), kx::InterProcessFileLock::Outcome::entered);

    std::atomic<bool> started { false }, finished { false };
    Snapshot::Ptr created;

    std::thread changer ([&]
    {
        started = true;
        created = store.createSnapshot (juce::Colours::green);
        finished = true;
    });

    ASSERT_TRUE (kxtest::dispatchMessagesUntil ([&] { return started.load(); }, 5000));

    // The change waits for the lock for seconds; the list is there meanwhile.
    EXPECT_EQ (loadedNames(), juce::StringArray ("Snapshot 1"));
    EXPECT_FALSE (finished.load());

    held.exit();
    changer.join();
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getName(), "Snapshot 2");
}

} // namespace
