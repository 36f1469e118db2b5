#include <gtest/gtest.h>
#include "snapshots/SnapshotsFile.h"
#include "snapshots/SnapshotsManager.h"
#include "snapshots/SnapshotsXml.h"
#include <kx/core/SafeXml.h>

#include "support/BlockedStore.h"
#include "support/CaseName.h"
#include "support/ChildProcessRoles.h"
#include "support/FilePermissions.h"
#include "support/LockHeldElsewhere.h"
#include "support/MessageLoop.h"
#include "support/PluginState.h"
#include "support/TemporaryHome.h"

#include <kx/core/InterProcessFileLock.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "SnapshotsStoreTestSupport.h"

namespace
{

using namespace snapshotstest;
using kxtest::loadedNames;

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
    kxtest::runTwoChildRolesTogether ("createSnapshots", { "25" }, { "25" }, home.getFolder().getChildFile ("go"));
    ASSERT_FALSE (HasFatalFailure());

    const auto names = storedNames (file);
    std::set<juce::String> distinct (names.begin(), names.end());
    EXPECT_EQ (names.size(), 50);
    EXPECT_EQ (distinct.size(), 50u);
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

} // namespace
