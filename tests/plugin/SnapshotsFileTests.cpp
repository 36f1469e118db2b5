#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"
#include "snapshots/SnapshotsFile.h"
#include "snapshots/SnapshotsManager.h"
#include "snapshots/SnapshotsXml.h"
#include <kx/core/SafeXml.h>

#include "support/BlockedStore.h"
#include "support/CaseName.h"
#include "support/ChildProcessRoles.h"
#include "support/FilePermissions.h"
#include "support/HostileNode.h"
#include "support/LockHeldElsewhere.h"
#include "support/MessageLoop.h"
#include "support/PluginState.h"
#include "support/TemporaryHome.h"

#include <kx/core/InterProcessFileLock.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

using StoreKind = SnapshotsManager::StoreOutcome::Kind;

struct FailureCase
{
    const char* name;
    Blocker blocker;
    const char* reason;   // what every failure's message says
    Reading reading;
    StoreKind storing;    // how storing a snapshot fails: busy only while the lock is held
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

    // Tried without waiting and without loading, as a recording waiting for the file is.
    SnapshotsManager::StoreOptions retry;
    retry.waitForLock = false;
    retry.load = false;
    auto stored = store.storeSnapshot (juce::Colours::blue, makePoints ({ { 1, 2 } }), retry);

    store.renameSnapshot (kick.get(), "Renamed", &renamed);
    store.setSnapshotColour (kick.get(), juce::Colours::green, &recoloured);
    store.deleteSnapshot (kick.get(), &deleted);
    loadedSnapshot = store.loadSnapshot ("Snare", &loaded);
    unblock();

    EXPECT_EQ (createdSnapshot, nullptr);
    EXPECT_EQ (stored.kind, c.storing);
    EXPECT_TRUE (stored.name.isEmpty()) << stored.name;

    for (auto* outcome : { &created, &stored.result, &renamed, &recoloured, &deleted })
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
    FailureCase { "FileInPlaceOfFolder", Blocker::fileInPlaceOfFolder, "is a file, where a folder should be", Reading::findsNothing, StoreKind::failed },
    FailureCase { "UnwritableFolder",    Blocker::unwritableFolder,    "cannot be written in",                Reading::works,        StoreKind::failed },
    FailureCase { "LockHeldElsewhere",   Blocker::lockHeldElsewhere,   "Another program",                     Reading::fails,        StoreKind::busy },
    FailureCase { "WritesFail",          Blocker::fileSizeLimit,       "(file too large)",                    Reading::works,        StoreKind::failed }),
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
/** A child process's part: waits for the go file, then creates count snapshots as fast
    as it can. 0 when every one was stored and loaded; 3 when the go never came.
*/
int createSnapshotsOnGo (int count, const juce::File& go)
{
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
}

// Child process: waits for the go file, then creates snapshots as fast as it can.
const kxtest::ChildRoleRegistration createSnapshotsRole ("createSnapshots", [] (const juce::StringArray& args)
{
    return createSnapshotsOnGo (args[0].getIntValue(), juce::File (args[1]));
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
// Temporary files: a writer that dies leaves its own behind, which the next write
// removes; nothing else is removed, whatever its name looks like.

struct TemporaryNameCase
{
    const char* name;
    const char* targetName;
    const char* candidate;
    bool isTemporary;
};

class TemporaryFileName  : public ::testing::TestWithParam<TemporaryNameCase>
{
};

TEST_P (TemporaryFileName, IsRecognisedExactly)
{
    const auto& c = GetParam();
    EXPECT_EQ (SnapshotsFile::isTemporaryFileName (c.targetName, c.candidate), c.isTemporary) << c.candidate;
}

INSTANTIATE_TEST_SUITE_P (SnapshotsFile, TemporaryFileName, ::testing::Values (
    // This version's writer: "-" and 16 lower-case hex digits.
    TemporaryNameCase { "Writers",                  "snapshots.xml", "snapshots_temp-0123456789abcdef.xml",  true },
    TemporaryNameCase { "WritersWithFifteenDigits", "snapshots.xml", "snapshots_temp-0123456789abcde.xml",   false },
    TemporaryNameCase { "WritersWithSeventeen",     "snapshots.xml", "snapshots_temp-0123456789abcdef0.xml", false },
    TemporaryNameCase { "WritersInUpperCase",       "snapshots.xml", "snapshots_temp-0123456789ABCDEF.xml",  false },
    // juce::TemporaryFile's: 1 to 8 hex digits, and a number from 2 when that name was taken.
    TemporaryNameCase { "JucesEightDigits",         "snapshots.xml", "snapshots_temp1a2b3c4d.xml",     true },
    TemporaryNameCase { "JucesOneDigit",            "snapshots.xml", "snapshots_temp0.xml",            true },
    TemporaryNameCase { "JucesNumberAfterALetter",  "snapshots.xml", "snapshots_temp1a2b3c4d5.xml",    true },
    TemporaryNameCase { "JucesNumberAfterADigit",   "snapshots.xml", "snapshots_temp1a2b3c49_12.xml",  true },
    TemporaryNameCase { "UnderscoreAfterALetter",   "snapshots.xml", "snapshots_temp1a2b3c4d_2.xml",   false },
    TemporaryNameCase { "NumberWithALeadingZero",   "snapshots.xml", "snapshots_temp1a2b3c49_02.xml",  false },
    TemporaryNameCase { "NineHexDigits",            "snapshots.xml", "snapshots_temp1a2b3c4d5e.xml",   false },
    TemporaryNameCase { "JucesInUpperCase",         "snapshots.xml", "snapshots_temp1A2B.xml",         false },
    // Names that only look like them.
    TemporaryNameCase { "NoDigits",                 "snapshots.xml", "snapshots_temp.xml",             false },
    TemporaryNameCase { "DashWithoutDigits",        "snapshots.xml", "snapshots_temp-.xml",            false },
    TemporaryNameCase { "Notes",                    "snapshots.xml", "snapshots_temp_notes.txt",       false },
    TemporaryNameCase { "WithAPrefix",              "snapshots.xml", "my snapshots_temp1.xml",         false },
    TemporaryNameCase { "WithASpace",               "snapshots.xml", "snapshots_temp 1a.xml",          false },
    TemporaryNameCase { "AnotherExtension",         "snapshots.xml", "snapshots_temp1a.txt",           false },
    TemporaryNameCase { "ExtensionInUpperCase",     "snapshots.xml", "snapshots_temp1a.XML",           false },
    TemporaryNameCase { "ABackupOfOne",             "snapshots.xml", "snapshots_temp1a.xml.bak",       false },
    TemporaryNameCase { "NameInAnotherCase",        "snapshots.xml", "Snapshots_temp1a.xml",           false },
    TemporaryNameCase { "TheFileItself",            "snapshots.xml", "snapshots.xml",                  false },
    TemporaryNameCase { "TheLock",                  "snapshots.xml", "snapshots.lock",                 false },
    TemporaryNameCase { "ABackup",                  "snapshots.xml", "snapshots.xml.bak-1",            false },
    // A file that a link leads to is written under its own name.
    TemporaryNameCase { "OfALinksTarget",           "mine.xml",      "mine_temp-0123456789abcdef.xml", true },
    TemporaryNameCase { "OfAnotherTarget",          "mine.xml",      "snapshots_temp-0123456789abcdef.xml", false },
    TemporaryNameCase { "OfATargetWithNoExtension", "mine",          "mine_temp3f",                    true }),
    kxtest::caseName<TemporaryNameCase>);

TEST (SnapshotsFile, TemporaryFileNamesCarrySixteenDigits)
{
    EXPECT_EQ (SnapshotsFile::getTemporaryFileName ("snapshots.xml", 0x0123456789abcdefull), "snapshots_temp-0123456789abcdef.xml");
    EXPECT_EQ (SnapshotsFile::getTemporaryFileName ("snapshots.xml", 0xff), "snapshots_temp-00000000000000ff.xml");
    EXPECT_EQ (SnapshotsFile::getTemporaryFileName ("mine", ~0ull), "mine_temp-ffffffffffffffff");
}

/** What stands in a folder: each name with its file type, in order. */
std::vector<std::pair<juce::String, unsigned int>> listingOf (const juce::File& folder)
{
    std::vector<std::pair<juce::String, unsigned int>> listing;

    for (auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        listing.emplace_back (entry.getFileName(), kxtest::fileTypeAt (entry));

    std::sort (listing.begin(), listing.end());
    return listing;
}

/** Names in folder that this version's writer gives its temporary files. */
juce::StringArray writersTemporaryFiles (const juce::File& folder)
{
    static const std::regex writersName ("snapshots_temp-[0-9a-f]{16}\\.xml");
    juce::StringArray names;

    for (auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (std::regex_match (entry.getFileName().toStdString(), writersName))
            names.add (entry.getFileName());

    return names;
}

// Child process: creates a snapshot, and stops for good in the middle of writing it. Its
// writes may not pass a kilobyte, and the signal that the first write past it raises
// holds it there, lock and all, until it is killed; 256 points take several kilobytes.
const kxtest::ChildRoleRegistration stopMidWriteRole ("createSnapshotStoppingMidWrite", [] (const juce::StringArray&)
{
    std::signal (SIGXFSZ, [] (int) { for (;;) ::pause(); });

    rlimit limit {};
    ::getrlimit (RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1024;
    ::setrlimit (RLIMIT_FSIZE, &limit);

    juce::Array<juce::Point<int>> points;

    for (int i = 0; i < Snapshot::maxPoints; ++i)
        points.add ({ i * 1000 / (Snapshot::maxPoints - 1), 500 });

    SnapshotsManager::getInstance()->createSnapshot (juce::Colours::red, points);
    return 1;   // the write went through: the limit did not hold
});

TEST_F (SnapshotsStore, AWriterKilledMidWriteLeavesATemporaryFileThatTheNextWriteRemoves)
{
    writeFile ({ snapshotElement ("Kick") });
    const auto before = readBytes (file);
    const auto folder = file.getParentDirectory();

    const auto writer = kxtest::startChildRole ("createSnapshotStoppingMidWrite", {});
    ASSERT_NE (writer, nullptr);
    kxtest::dispatchMessagesUntil ([&] { return ! writersTemporaryFiles (folder).isEmpty() || ! writer->isRunning(); }, 30000);
    const auto leftBehind = writersTemporaryFiles (folder);
    ASSERT_EQ (leftBehind.size(), 1);
    ASSERT_TRUE (writer->isRunning());

    // While its writer lives it holds the lock, so no write here begins, and its file stays.
    auto outcome = juce::Result::ok();
    EXPECT_EQ (store.createSnapshot (juce::Colours::blue, {}, &outcome), nullptr);
    EXPECT_TRUE (outcome.getErrorMessage().startsWith ("Another program")) << outcome.getErrorMessage();
    EXPECT_EQ (writersTemporaryFiles (folder), leftBehind);

    // Killed, it leaves the file behind, and the snapshot file as it was.
    ASSERT_TRUE (writer->kill());
    ASSERT_TRUE (writer->waitForProcessToFinish (20000));
    EXPECT_EQ (writersTemporaryFiles (folder), leftBehind);
    EXPECT_TRUE (readBytes (file) == before);

    // The next write removes it.
    ASSERT_NE (store.createSnapshot (juce::Colours::blue), nullptr);
    EXPECT_TRUE (writersTemporaryFiles (folder).isEmpty());
    EXPECT_EQ (storedNames (file), juce::StringArray ("Kick", "Snapshot 2"));
}

struct LeftoverCase
{
    const char* name;
    bool throughALink;   // snapshots.xml is a link to a snapshot file in another folder
};

class LeftoverTemporaryFiles  : public SnapshotsStore,
                                public ::testing::WithParamInterface<LeftoverCase>
{
};

TEST_P (LeftoverTemporaryFiles, OnlyTheWritersOwnGoWhateverElseLooksLikeThem)
{
    // The file is written where it is, or where the link leads.
    const auto written = GetParam().throughALink ? home.getFolder().getChildFile ("shared").getChildFile ("snapshots.xml") : file;
    const auto folder = written.getParentDirectory();
    writeRawFile (written, bytesOf (documentWith ({ snapshotElement ("Kick") })));

    if (GetParam().throughALink)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (written.createSymbolicLink (file, false));
    }

    ASSERT_EQ (store.getStoredNames(), juce::StringArray ("Kick"));   // the lock is made

    // Left by writers that died: this version's, and juce::TemporaryFile's of earlier ones.
    const juce::StringArray leftovers { "snapshots_temp-00c0ffee00c0ffee.xml", "snapshots_temp1a2b3c4d.xml", "snapshots_temp9f3_2.xml" };

    for (auto& name : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<SNAPSHOTS><SNAPSHOT name=\"Cut"));

    // Names that look like theirs, and things that are not regular files under their names.
    const auto linkedFile = home.getFolder().getChildFile ("linked.txt");
    ASSERT_TRUE (linkedFile.replaceWithText ("someone's"));

    for (auto name : { "snapshots_temp_notes.txt", "my snapshots_temp1.xml", "snapshots_temp1a.xml.bak" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("someone's"));

    ASSERT_TRUE (folder.getChildFile ("snapshots_temp2b.xml").getChildFile ("inside.txt").create());
    ASSERT_TRUE (linkedFile.createSymbolicLink (folder.getChildFile ("snapshots_temp-0123456789abcdef.xml"), false));
    ASSERT_TRUE (kxtest::makeHostileNode (kxtest::HostileNode::pipe, folder.getChildFile ("snapshots_temp4d.xml")).wasOk());

    auto expected = listingOf (folder);
    expected.erase (std::remove_if (expected.begin(), expected.end(), [&] (const auto& entry) { return leftovers.contains (entry.first); }),
                    expected.end());
    ASSERT_EQ (expected.size() + (size_t) leftovers.size(), listingOf (folder).size());

    ASSERT_NE (store.createSnapshot (juce::Colours::red), nullptr);

    EXPECT_EQ (listingOf (folder), expected);
    EXPECT_EQ (storedNames (written), juce::StringArray ("Kick", "Snapshot 2"));
    EXPECT_EQ (linkedFile.loadFileAsString(), "someone's");
    EXPECT_EQ (folder.getChildFile ("snapshots_temp-0123456789abcdef.xml").getLinkedTarget(), linkedFile);
    EXPECT_TRUE (folder.getChildFile ("snapshots_temp2b.xml").getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (folder.getChildFile ("snapshots_temp_notes.txt").loadFileAsString(), "someone's");
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, LeftoverTemporaryFiles, ::testing::Values (
    LeftoverCase { "BesideTheFile",           false },
    LeftoverCase { "BesideWhereALinkLeads",   true }),
    kxtest::caseName<LeftoverCase>);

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

TEST_F (SnapshotsStore, ACorruptFileThatIsReadIsKeptAsideAndReadingSaysWhere)
{
    writeRawFile (file, bytesOf ("not xml"));

    auto outcome = juce::Result::ok();
    EXPECT_EQ (store.loadSnapshot ("A", &outcome), nullptr);

    const auto backup = file.getSiblingFile ("snapshots.xml.bak-1");
    EXPECT_EQ (failureOf (outcome), "The snapshot file \"" + file.getFullPathName().toStdString()
                                        + "\" could not be read, so it was kept as \"" + backup.getFullPathName().toStdString()
                                        + "\". New snapshots are stored in a new file.");
    EXPECT_EQ (backup.loadFileAsString(), "not xml");

    // Nothing is left to say once it is aside.
    EXPECT_TRUE (store.getStoredNames (&outcome).isEmpty());
    EXPECT_TRUE (outcome.wasOk()) << failureOf (outcome);
}

struct ForeignTargetCase
{
    const char* name;
    const char* text;   // of the file the link leads to
};

class LinkToAForeignFile  : public SnapshotsStore,
                            public ::testing::WithParamInterface<ForeignTargetCase>
{
};

TEST_P (LinkToAForeignFile, LeavesTheLinkAndItsTargetAsTheyAreAndSaysWhy)
{
    // Another program's file, in another program's folder.
    const auto folder = home.getFolder().getChildFile ("other program");
    const auto elsewhere = folder.getChildFile ("settings.xml");
    writeRawFile (elsewhere, bytesOf (GetParam().text));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("keep"));
    const auto before = readBytes (elsewhere);
    const auto folderBefore = listingOf (folder);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (file, false));
    const auto ownFolderBefore = listingOf (file.getParentDirectory());
    listen();

    auto loaded = juce::Result::ok(), listed = loaded, offered = loaded, created = loaded;
    EXPECT_EQ (store.loadSnapshot ("A", &loaded), nullptr);
    EXPECT_TRUE (store.getStoredNames (&listed).isEmpty());
    offered = SnapshotsFile().openForReading();
    EXPECT_EQ (store.createSnapshot (juce::Colours::red, {}, &created), nullptr);
    SnapshotsManager::getSnapshotsFile();

    const auto expected = "The snapshot file \"" + file.getFullPathName().toStdString() + "\" is a link to \""
                        + elsewhere.getFullPathName().toStdString() + "\", which is not a snapshot file. Both are left as they are.";

    for (auto* outcome : { &loaded, &listed, &offered, &created })
        EXPECT_EQ (failureOf (*outcome), expected);

    // Nothing made beside either: no lock, no temporary file, no backup.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (file.getLinkedTarget(), elsewhere);
    EXPECT_TRUE (readBytes (elsewhere) == before);
    EXPECT_EQ (listingOf (folder), folderBefore);
    EXPECT_EQ (listingOf (file.getParentDirectory()), ownFolderBefore);
    EXPECT_TRUE (listener.events.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, LinkToAForeignFile, ::testing::Values (
    ForeignTargetCase { "AnotherProgramsXml", "<PRESETS><PRESET name=\"A\"/></PRESETS>" },
    ForeignTargetCase { "NotXml",             "gain=3\n" },
    ForeignTargetCase { "Empty",              "" }),
    kxtest::caseName<ForeignTargetCase>);

enum class LinkFault { dangling, toItself, roundTwoLinks };

struct BrokenLinkCase
{
    const char* name;
    LinkFault fault;
    const char* saying;   // after "The snapshot file "<path>" "
};

class BrokenLink  : public SnapshotsStore,
                    public ::testing::WithParamInterface<BrokenLinkCase>
{
};

TEST_P (BrokenLink, IsUnreadableAndNeverReplaced)
{
    const auto& c = GetParam();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // Where the link leads: nowhere, back to itself, or to a link in the home that leads back.
    const auto other = home.getFolder().getChildFile ("loop.xml");
    const auto destination = c.fault == LinkFault::dangling ? home.getFolder().getChildFile ("unmounted").getChildFile ("snapshots.xml")
                           : c.fault == LinkFault::toItself ? file
                                                            : other;
    ASSERT_EQ (::symlink (destination.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    if (c.fault == LinkFault::roundTwoLinks)
    {
        ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);
    }

    listen();

    auto loaded = juce::Result::ok(), created = loaded, listed = loaded, offered = loaded;
    EXPECT_EQ (store.loadSnapshot ("A", &loaded), nullptr);
    EXPECT_EQ (store.createSnapshot (juce::Colours::red, {}, &created), nullptr);
    EXPECT_TRUE (store.getStoredNames (&listed).isEmpty());
    offered = SnapshotsFile().openForReading();
    SnapshotsManager::getSnapshotsFile();

    const auto expected = "The snapshot file \"" + file.getFullPathName().toStdString() + "\" " + c.saying;

    for (auto* outcome : { &loaded, &created, &listed, &offered })
        EXPECT_EQ (failureOf (*outcome), expected);

    // The link is still there, leading where it led, and nothing was made beside it or
    // where it leads.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (file.getLinkedTarget(), destination);
    EXPECT_FALSE (file.getSiblingFile ("snapshots.xml.bak-1").isSymbolicLink());
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false),
               juce::Array<juce::File> (file));
    EXPECT_FALSE (home.getFolder().getChildFile ("unmounted").exists());

    if (c.fault == LinkFault::roundTwoLinks)
    {
        EXPECT_EQ (other.getLinkedTarget(), file);
    }

    EXPECT_TRUE (listener.events.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, BrokenLink, ::testing::Values (
    BrokenLinkCase { "Dangling",      LinkFault::dangling,      "is a link that leads to no file." },
    BrokenLinkCase { "Loop",          LinkFault::toItself,      "is a link that leads round in a loop, so it cannot be used." },
    BrokenLinkCase { "RoundTwoLinks", LinkFault::roundTwoLinks, "is a link that leads round in a loop, so it cannot be used." }),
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

    // On the message thread, the first read waits for about a second, then fails, says
    // why, and changes nothing; a change right after it does not wait again.
    int index = 0;

    for (auto operation : { std::function<bool (juce::Result*)> ([this] (juce::Result* r) { return store.loadSnapshot ("Kick", r) != nullptr; }),
                            std::function<bool (juce::Result*)> ([this] (juce::Result* r) { return store.createSnapshot (juce::Colours::red, {}, r) != nullptr; }) })
    {
        auto outcome = juce::Result::ok();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (operation (&outcome));
        const auto waited = juce::Time::getMillisecondCounterHiRes() - start;

        if (index++ == 0)
        {
            EXPECT_GE (waited, (double) SnapshotsFile::messageThreadLockTimeoutMs);
            EXPECT_LT (waited, 4.0 * SnapshotsFile::messageThreadLockTimeoutMs);   // about a second, not the five of other threads
        }
        else
        {
            EXPECT_LT (waited, 0.5 * SnapshotsFile::messageThreadLockTimeoutMs);
        }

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

//==============================================================================
// Whatever stands at the lock's place, no operation waits on it, and each says what is
// in the way.

struct LockPlaceCase
{
    const char* name;
    kxtest::HostileNode node;
};

class HostileLockPlace  : public SnapshotsStore,
                          public ::testing::WithParamInterface<LockPlaceCase>
{
};

TEST_P (HostileLockPlace, EndsAtOnceSaysWhatIsThereAndLeavesIt)
{
    const auto& c = GetParam();
    writeFile ({ snapshotElement ("Kick") });
    const auto before = readBytes (file);
    const auto lockFile = lockFileIn (home.getFolder());

    if (const auto made = kxtest::makeHostileNode (c.node, lockFile); made.failed())
        GTEST_SKIP() << "cannot be made here: " << made.getErrorMessage();

    const auto type = kxtest::fileTypeAt (lockFile);
    listen();

    auto loaded = juce::Result::ok(), listed = loaded, offered = loaded, created = loaded;

    {
        // Opening a pipe only for reading waits for a writer: the watchdog turns a hang
        // into a failure.
        kxtest::PipeWatchdog watchdog (lockFile, 10000);
        std::optional<kxtest::ScopedFilePermissionsObeyed> obeyed;

        if (kxtest::needsPermissionsObeyed (c.node))
        {
            obeyed.emplace();
            ASSERT_TRUE (obeyed->isObeying());
        }

        EXPECT_EQ (store.loadSnapshot ("Kick", &loaded), nullptr);
        EXPECT_TRUE (store.getStoredNames (&listed).isEmpty());
        offered = SnapshotsFile().openForReading();
        EXPECT_EQ (store.createSnapshot (juce::Colours::red, {}, &created), nullptr);
        EXPECT_FALSE (watchdog.hadToFree());
    }

    const auto expected = "The snapshot lock file \"" + lockFile.getFullPathName().toStdString() + "\" is "
                        + kxtest::describeHostileNode (c.node).toStdString() + ", where a file should be.";

    for (auto* outcome : { &loaded, &listed, &offered, &created })
        EXPECT_EQ (failureOf (*outcome), expected);

    EXPECT_TRUE (readBytes (file) == before);
    EXPECT_EQ (kxtest::fileTypeAt (lockFile), type);
    EXPECT_TRUE (store.getSnapshots().empty());
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, HostileLockPlace, ::testing::Values (
    LockPlaceCase { "PipeOnlyItsOwnerReads", kxtest::HostileNode::pipeOnlyItsOwnerReads },
    LockPlaceCase { "Pipe",                  kxtest::HostileNode::pipe },
    LockPlaceCase { "Folder",                kxtest::HostileNode::folder },
    LockPlaceCase { "Device",                kxtest::HostileNode::device },
    LockPlaceCase { "Socket",                kxtest::HostileNode::socket },
    LockPlaceCase { "Link",                  kxtest::HostileNode::link }),
    kxtest::caseName<LockPlaceCase>);

TEST_F (SnapshotsStore, ReadingNeedsNoWriteAccessNotEvenForTheLock)
{
    // A folder where nothing can be made, as on a read-only file system, and no lock yet.
    writeFile ({ snapshotElement ("Kick", "ff00ff00"), snapshotElement ("Snare") });
    const auto folder = file.getParentDirectory();
    ASSERT_FALSE (lockFileIn (home.getFolder()).exists());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0500), 0);
    listen();

    auto listed = juce::Result::ok(), offered = listed, loaded = listed, created = listed;
    juce::StringArray names;
    Snapshot::Ptr kick;
    std::unique_ptr<juce::XmlElement> menuDocument;

    {
        kxtest::ScopedFilePermissionsObeyed obeyed;
        ASSERT_TRUE (obeyed.isObeying());

        names = store.getStoredNames (&listed);

        SnapshotsFile menuFile;
        offered = menuFile.openForReading();

        if (menuFile.getDocument() != nullptr)
            menuDocument = std::make_unique<juce::XmlElement> (*menuFile.getDocument());

        kick = store.loadSnapshot ("Kick", &loaded);
        EXPECT_EQ (store.createSnapshot (juce::Colours::red, {}, &created), nullptr);
    }

    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0700), 0);

    for (auto* outcome : { &listed, &offered, &loaded })
        EXPECT_TRUE (outcome->wasOk()) << failureOf (*outcome);

    EXPECT_EQ (names, juce::StringArray ("Kick", "Snare"));
    ASSERT_NE (menuDocument, nullptr);
    EXPECT_EQ (menuDocument->getNumChildElements(), 2);
    ASSERT_NE (kick, nullptr);
    EXPECT_EQ (kick->getColour(), juce::Colour (0xff00ff00));

    // Writing is another matter, and says why.
    EXPECT_EQ (failureOf (created), "The snapshot folder \"" + folder.getFullPathName().toStdString()
                                        + "\" cannot be used (permission denied).");
    EXPECT_FALSE (lockFileIn (home.getFolder()).exists());
}

//==============================================================================
// Child process: points HOME at its own folder, waits for the go file, then creates
// snapshots as fast as it can; succeeds only when every one was stored.
const kxtest::ChildRoleRegistration createSnapshotsFromHomeRole ("createSnapshotsFromHome", [] (const juce::StringArray& args)
{
    ::setenv ("HOME", args[0].toRawUTF8(), 1);
    return createSnapshotsOnGo (args[1].getIntValue(), juce::File (args[2]));
});

TEST_F (SnapshotsStore, TwoHomesLinkedToOneFileKeepEveryChange)
{
    // One shared file with one snapshot, reached from two homes through links.
    const auto shared = home.getFolder().getChildFile ("shared").getChildFile ("snapshots.xml");
    writeRawFile (shared, bytesOf (documentWith ({ snapshotElement ("Kick") })));

    const auto first = home.getFolder().getChildFile ("first"), second = home.getFolder().getChildFile ("second");

    for (auto& userHome : { first, second })
    {
        const auto place = getExpectedFile (userHome);
        ASSERT_TRUE (place.getParentDirectory().createDirectory());
        ASSERT_TRUE (shared.createSymbolicLink (place, false));
    }

    constexpr int perProcess = 60;
    kxtest::runTwoChildRolesTogether ("createSnapshotsFromHome",
                                      { first.getFullPathName(), juce::String (perProcess) },
                                      { second.getFullPathName(), juce::String (perProcess) },
                                      home.getFolder().getChildFile ("go"));
    ASSERT_FALSE (HasFatalFailure());

    const auto names = storedNames (shared);
    EXPECT_EQ (names.size(), 1 + 2 * perProcess);
    EXPECT_EQ (std::set<juce::String> (names.begin(), names.end()).size(), (size_t) names.size());
    EXPECT_EQ (names[0], "Kick");

    for (auto& userHome : { first, second })
        EXPECT_TRUE (getExpectedFile (userHome).isSymbolicLink());
}

//==============================================================================
TEST_F (SnapshotsStore, TheMessageThreadGivesUpAfterASecondWhateverAnotherThreadWaitsFor)
{
    writeFile ({ snapshotElement ("Kick") });
    kxtest::LockHeldElsewhere holder (lockFileIn (home.getFolder()), kx::InterProcessFileLock::Mode::exclusive);
    ASSERT_TRUE (holder.isHolding());

    // A host restoring a state on a thread of its own waits its few seconds...
    std::atomic<bool> started { false }, finished { false };
    Snapshot::Ptr restored;

    std::thread restorer ([&]
    {
        started = true;
        restored = store.loadSnapshot ("Kick");
        finished = true;
    });

    while (! started)
        std::this_thread::yield();

    // ...while a recording stops on the message thread: it waits about a second, no more.
    auto outcome = juce::Result::ok();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (store.createSnapshot (juce::Colours::red, makePoints ({ { 1, 2 } }), &outcome), nullptr);
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (waited, 2.0 * SnapshotsFile::messageThreadLockTimeoutMs);
    EXPECT_TRUE (outcome.getErrorMessage().startsWith ("Another program")) << outcome.getErrorMessage();

    // The other thread's wait goes on, and ends well once the other program lets go.
    EXPECT_TRUE (holder.release());
    restorer.join();
    EXPECT_NE (restored, nullptr);
    EXPECT_EQ (storedNames (file), juce::StringArray ("Kick"));
}

/** Tells of the failures the store reports for nobody in particular. */
struct FailureListener  : public RecordingListener
{
    void storeFailed (const juce::String& title, const juce::String& reason) override
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        failures.add (title + ": " + reason);
    }

    juce::StringArray failures;
};

TEST_F (SnapshotsStore, InstancesRestoredWhileTheLockIsHeldElsewhereFreezeForAboutASecondInAll)
{
    writeFile ({ snapshotElement ("Kick") });
    FailureListener failures;
    store.addListener (&failures);

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<KX_ANALYSER snapshot0=\"Kick\"/>"), state);

    // An editor open in the process shows the store, so each restore loads at once.
    struct EditorShowingTheStore
    {
        EditorShowingTheStore()     { processor.getProjectSnapshots().editorOpened(); }
        ~EditorShowingTheStore()    { processor.getProjectSnapshots().editorClosed(); }

        SnapshotsManager::EditorReference reference;
        PluginProcessor processor;
    } editor;

    constexpr int numInstances = 8;
    std::vector<std::unique_ptr<PluginProcessor>> instances;

    for (int i = 0; i < numInstances; ++i)
        instances.push_back (std::make_unique<PluginProcessor>());

    kxtest::LockHeldElsewhere holder (lockFileIn (home.getFolder()), kx::InterProcessFileLock::Mode::exclusive);
    ASSERT_TRUE (holder.isHolding());

    // A project opened on the message thread restores every instance in turn.
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (auto& instance : instances)
        instance->setStateInformation (state.getData(), (int) state.getSize());

    const auto frozen = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (frozen, 2.0 * SnapshotsFile::messageThreadLockTimeoutMs);   // eight waits would take eight seconds

    // Every restore that could not read says so, once.
    kxtest::dispatchPendingMessages();
    ASSERT_EQ (failures.failures.size(), numInstances);

    for (auto& failure : failures.failures)
        EXPECT_TRUE (failure.contains ("Another program")) << failure;

    EXPECT_TRUE (store.getSnapshots().empty());

    // Once the other program lets go, the next restore loads.
    ASSERT_TRUE (holder.release());
    instances.front()->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (loadedNames(), juce::StringArray ("Kick"));
    store.removeListener (&failures);
}

//==============================================================================
// Files that another tool wrote in a layout of its own, which the store's layout would
// take past what is read.

/** count snapshots "Snapshot <i>" on one line, whose names hold nameTail after their
    number; the last one's element holds a chain of depth nested elements that ends in
    numInnermost empty ones (the usual layout indents each of those by two spaces per
    level: 126 bytes where this takes 4).
*/
juce::MemoryBlock libraryOnOneLine (int count, const juce::String& nameTail, int depth = 0, int numInnermost = 0)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SNAPSHOTS>";

    for (int i = 1; i <= count; ++i)
    {
        out << "<SNAPSHOT name=\"Snapshot " << i << nameTail << "\" colour=\"ff00ff00\">";

        if (i == count)
        {
            for (int level = 0; level < depth; ++level)
                out << "<X>";

            for (int n = 0; n < numInnermost; ++n)
                out << "<a/>";

            for (int level = 0; level < depth; ++level)
                out << "</X>";
        }

        out << "</SNAPSHOT>";
    }

    out << "</SNAPSHOTS>";
    return out.getMemoryBlock();
}

struct LargeFileCase
{
    const char* name;
    int numSnapshots;
    const char* nameTail;       // of every snapshot's name, repeated as often as said
    int nameTailRepeats;
    int depth, numInnermost;    // of the last one's nested elements
    const char* refusal;        // empty when the deletion is stored
};

class LargeFileDeletion  : public SnapshotsStore,
                           public ::testing::WithParamInterface<LargeFileCase>
{
};

TEST_P (LargeFileDeletion, IsNeverRefusedForASizeItDoesNotCause)
{
    const auto& c = GetParam();
    const auto nameTail = juce::String::repeatedString (c.nameTail, c.nameTailRepeats);
    const auto original = libraryOnOneLine (c.numSnapshots, nameTail, c.depth, c.numInnermost);
    writeRawFile (file, original);
    ASSERT_LE ((juce::int64) original.getSize(), kx::SafeXml::maxBytes);

    juce::StringArray names;

    for (int i = 1; i <= c.numSnapshots; ++i)
        names.add ("Snapshot " + juce::String (i) + nameTail);

    const auto first = store.loadSnapshot (names[0]);
    ASSERT_NE (first, nullptr);

    auto outcome = juce::Result::ok();
    const auto deleted = store.deleteSnapshot (first.get(), &outcome);

    if (juce::String (c.refusal).isEmpty())
    {
        ASSERT_TRUE (deleted) << failureOf (outcome);
        const auto after = readBytes (file);
        EXPECT_LT (after.size(), original.getSize());

        // Read back whole, less the one deleted.
        auto stored = juce::StringArray (names);
        stored.remove (0);
        EXPECT_EQ (store.getStoredNames (&outcome), stored);
        EXPECT_TRUE (outcome.wasOk()) << failureOf (outcome);
        return;
    }

    // Nothing the user could delete would make room: no advice to delete.
    EXPECT_FALSE (deleted);
    EXPECT_TRUE (failureOf (outcome).find (c.refusal) != std::string::npos) << failureOf (outcome);
    EXPECT_TRUE (failureOf (outcome).find ("Delete") == std::string::npos) << failureOf (outcome);
    EXPECT_TRUE (readBytes (file) == asString (original));
    EXPECT_EQ (loadedNames(), juce::StringArray (names[0]));
}

INSTANTIATE_TEST_SUITE_P (SnapshotsStore, LargeFileDeletion, ::testing::Values (
    // 2 MiB on one line that the usual layout, with its line breaks and indents, takes to 71 MB.
    LargeFileCase { "DeepElementsOnOneLine", 2, "", 0, 58, 560000, "" },
    // Characters the writer spells as references ("&gt;" for ">"): 25.5 MiB read would take
    // 68 MiB to write after the deletion, in any layout.
    LargeFileCase { "NamesTheWriterSpellsOut", 3, ">", 8704 * 1024, 0, 0,
                    "cannot be written back within 64 MiB" }),
    kxtest::caseName<LargeFileCase>);

} // namespace
