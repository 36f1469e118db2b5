/*
 * Tests the configuration store. loadConfig always returns a root tagged KX_ANALYSER, built from a
 * file under a temporary home. changeConfig takes a lock file beside that file, finds an element
 * by tag, runs the callback on it and writes the result back; it can create the element or skip
 * the change when the element is missing. A file that cannot be parsed or is not a plain readable
 * file is never read as settings: a change moves it aside to a numbered .bak-N file before writing
 * a new one. Further tests cover stamps that tell writes apart, lost updates between threads and
 * processes, and a lock that is held or blocked.
 */
#include <gtest/gtest.h>
#include <kx/application/ConfigFile.h>

#include "support/CaseName.h"
#include "support/ChildProcessRoles.h"
#include "support/FilePermissions.h"
#include "support/HostileNode.h"
#include "support/HostileXml.h"
#include "support/LockHeldElsewhere.h"
#include "support/TemporaryHome.h"

#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

// The path the tests expect under the home folder: .veltmor/kx analyser/kx analyser.kxconfig.
juce::File getExpectedFile (const juce::File& home)
{
    return home.getChildFile (".veltmor").getChildFile ("kx analyser").getChildFile ("kx analyser.kxconfig");
}

void writeText (const juce::File& file, const juce::String& text)
{
    // A fresh temporary home has no config folder, so it is made before the file is written.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
}

/** Adds one to the element's "count" and marks the element with the writer's own flag:
    a lost update shows as a count that falls short or a missing flag.
*/
bool countOnce (const juce::String& writer, int index)
{
    // A read, modify and write inside a single changeConfig call. With create, the first call on
    // an empty file makes the element, so every call must return true.
    return kx::changeConfig ("AUTOUPDATE", [&] (juce::XmlElement& element)
    {
        element.setAttribute ("count", element.getIntAttribute ("count") + 1);
        element.setAttribute (writer + juce::String (index), 1);
    }, kx::MissingConfigElement::create);
}

// Each test gets its own temporary home. file is declared after home, so it is initialised from a
// home that already exists.
class ConfigFile  : public ::testing::Test
{
protected:
    kxtest::TemporaryHome home;
    const juce::File file { getExpectedFile (home.getFolder()) };
};

//==============================================================================
TEST_F (ConfigFile, FreshHomeGetsTheFoldersAndAnEmptyFile)
{
    // Precondition: the config folder must not exist yet, so the folders below are made by
    // loadConfig.
    ASSERT_FALSE (home.getFolder().getChildFile (".veltmor").exists());

    const auto root = kx::loadConfig();

    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "KX_ANALYSER");
    EXPECT_EQ (root->getNumAttributes(), 0);
    EXPECT_EQ (root->getNumChildElements(), 0);

    EXPECT_TRUE (file.existsAsFile());
    // loadConfig leaves an empty file, not a written root element.
    EXPECT_EQ (file.getSize(), 0);
    EXPECT_EQ (kx::getConfigFolder(), home.getFolder().getChildFile (".veltmor").getFullPathName());
    EXPECT_EQ (kx::getConfigFile(), file);
}

TEST_F (ConfigFile, GarbageLoadsAsTheEmptyRoot)
{
    writeText (file, "enabled=1 frequency=2 <<<");

    const auto root = kx::loadConfig();

    EXPECT_EQ (root->getTagName(), "KX_ANALYSER");
    EXPECT_EQ (root->getNumChildElements(), 0);
}

TEST_F (ConfigFile, RootOfAnotherTagKeepsItsChildrenAndIsStoredUnderTheProductTag)
{
    // A root with a different tag and an attribute; the loaded root takes the product tag but
    // keeps the attribute and both children in order.
    writeText (file, "<OTHER a=\"b\"><AUTOUPDATE frequency=\"2\"/><PRESETS last=\"x\"/></OTHER>");

    const auto root = kx::loadConfig();
    EXPECT_EQ (root->getTagName(), "KX_ANALYSER");
    EXPECT_EQ (root->getStringAttribute ("a"), "b");
    ASSERT_EQ (root->getNumChildElements(), 2);
    EXPECT_EQ (root->getChildElement (1)->getStringAttribute ("last"), "x");

    // skip is enough here because AUTOUPDATE already exists in the file.
    ASSERT_TRUE (kx::changeConfig ("AUTOUPDATE", [] (juce::XmlElement& e) { e.setAttribute ("enabled", 1); },
                                   kx::MissingConfigElement::skip));

    const auto stored = juce::XmlDocument::parse (file);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getTagName(), "KX_ANALYSER");
    EXPECT_EQ (stored->getChildByName ("PRESETS")->getStringAttribute ("last"), "x");
    // Attributes the callback did not touch are kept when the file is written.
    EXPECT_EQ (stored->getChildByName ("AUTOUPDATE")->getStringAttribute ("frequency"), "2");
    EXPECT_EQ (stored->getChildByName ("AUTOUPDATE")->getStringAttribute ("enabled"), "1");
}

TEST_F (ConfigFile, ElementTagsMatchIgnoringCaseAndAttributesExactly)
{
    // The tag is in lower case and the attribute has a capital E.
    writeText (file, "<KX_ANALYSER><autoupdate Enabled=\"1\"/></KX_ANALYSER>");

    ASSERT_TRUE (kx::changeConfig ("AUTOUPDATE", [] (juce::XmlElement& e)
    {
        // Attribute names are looked up by exact case, so "enabled" is not found.
        EXPECT_FALSE (e.hasAttribute ("enabled"));
        e.setAttribute ("frequency", 3);
    }, kx::MissingConfigElement::skip));

    const auto root = kx::loadConfig();
    ASSERT_EQ (root->getNumChildElements(), 1);
    auto* element = root->getChildElement (0);
    // The matched element keeps the case its tag had in the file.
    EXPECT_EQ (element->getTagName(), "autoupdate");
    EXPECT_EQ (element->getStringAttribute ("Enabled"), "1");
    EXPECT_EQ (element->getStringAttribute ("frequency"), "3");
}

TEST_F (ConfigFile, AMissingElementIsCreatedOnlyWhenAsked)
{
    writeText (file, "<KX_ANALYSER><PRESETS/></KX_ANALYSER>");
    const auto before = file.loadFileAsString();

    bool called = false;
    // With skip, a missing element means the callback never runs, the call returns false and the
    // file's bytes stay as they were.
    EXPECT_FALSE (kx::changeConfig ("AUTOUPDATE", [&] (juce::XmlElement&) { called = true; },
                                    kx::MissingConfigElement::skip));
    EXPECT_FALSE (called);
    EXPECT_EQ (file.loadFileAsString(), before);

    EXPECT_TRUE (kx::changeConfig ("AUTOUPDATE", [] (juce::XmlElement& e) { e.setAttribute ("frequency", 4); },
                                   kx::MissingConfigElement::create));

    const auto root = kx::loadConfig();
    ASSERT_EQ (root->getNumChildElements(), 2);
    EXPECT_TRUE (root->getChildElement (0)->hasTagName ("PRESETS"));
    // A created element goes after the existing children.
    EXPECT_TRUE (root->getChildElement (1)->hasTagName ("AUTOUPDATE"));
    EXPECT_EQ (root->getChildElement (1)->getStringAttribute ("frequency"), "4");
}

TEST_F (ConfigFile, WrittenValuesLoadBack)
{
    ASSERT_TRUE (kx::changeConfig ("AUTOUPDATE", [] (juce::XmlElement& e)
    {
        e.setAttribute ("enabled", "1");
        e.setAttribute ("frequency", 2);
        // A large millisecond count must come back as the same double.
        e.setAttribute ("timeOfLastUpdate", 1765591234567.0);
    }, kx::MissingConfigElement::create));

    const auto root = kx::loadConfig();
    auto* element = root->getChildByName ("AUTOUPDATE");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("enabled"), "1");
    EXPECT_EQ (element->getStringAttribute ("frequency"), "2");
    EXPECT_EQ (element->getDoubleAttribute ("timeOfLastUpdate"), 1765591234567.0);
}

//==============================================================================
juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// For example "kx analyser.kxconfig.bak-1", in the same folder as the file.
juce::File getBackup (const juce::File& file, int n)
{
    return file.getSiblingFile (file.getFileName() + ".bak-" + juce::String (n));
}

bool setEnabled (kx::MissingConfigElement whenMissing)
{
    return kx::changeConfig ("AUTOUPDATE", [] (juce::XmlElement& e) { e.setAttribute ("enabled", 1); }, whenMissing);
}

class HostileConfig  : public ConfigFile,
                       public ::testing::WithParamInterface<kxtest::HostileText> {};

TEST_P (HostileConfig, LoadsEmptyAndIsKeptAsideBeforeAChange)
{
    const auto& text = GetParam().bytes;
    // The exact bytes, kept so the backup can be compared with them byte for byte.
    const juce::MemoryBlock original (text.data(), text.size());
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    const auto root = kx::loadConfig();
    EXPECT_EQ (root->getTagName(), "KX_ANALYSER");
    EXPECT_EQ (root->getNumAttributes(), 0);
    EXPECT_EQ (root->getNumChildElements(), 0);

    // A writer that finds no element of its own writes nothing, and moves nothing.
    EXPECT_FALSE (setEnabled (kx::MissingConfigElement::skip));
    EXPECT_EQ (readBytes (file), original);
    EXPECT_FALSE (getBackup (file, 1).exists());

    // One that creates its element keeps the file aside, whole, and starts a new one.
    EXPECT_TRUE (setEnabled (kx::MissingConfigElement::create));
    EXPECT_EQ (readBytes (getBackup (file, 1)), original);

    const auto stored = kx::loadConfig();
    ASSERT_EQ (stored->getNumChildElements(), 1);
    EXPECT_EQ (stored->getChildElement (0)->getStringAttribute ("enabled"), "1");
}

INSTANTIATE_TEST_SUITE_P (ConfigFile, HostileConfig,
                          ::testing::ValuesIn (kxtest::makeHostileTexts ("KX_ANALYSER", "a=\"1\"")),
                          kxtest::caseName<kxtest::HostileText>);

// Each unreadable file gets the next free number, so the second backup is bak-2 and bak-1 still
// holds the first text.
TEST_F (ConfigFile, EarlierBackupsAreNeverReplaced)
{
    writeText (file, "first <<<");
    ASSERT_TRUE (setEnabled (kx::MissingConfigElement::create));
    writeText (file, "second <<<");
    ASSERT_TRUE (setEnabled (kx::MissingConfigElement::create));

    EXPECT_EQ (getBackup (file, 1).loadFileAsString(), "first <<<");
    EXPECT_EQ (getBackup (file, 2).loadFileAsString(), "second <<<");
    EXPECT_NE (kx::loadConfig()->getChildByName ("AUTOUPDATE"), nullptr);
}

//==============================================================================
enum class ConfigPlace { fifo, linkToDevZero, folder, huge, overLimit, unreadable };

struct ConfigPlaceCase
{
    std::string name;
    ConfigPlace place;
};

class ConfigPlaces  : public ConfigFile,
                      public ::testing::WithParamInterface<ConfigPlaceCase> {};

TEST_P (ConfigPlaces, AreNeverReadAndAreKeptAsideBeforeAChange)
{
    const auto path = file.getFullPathName().toStdString();
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const auto settings = juce::String ("<KX_ANALYSER><AUTOUPDATE frequency=\"2\"/></KX_ANALYSER>");

    // Used only by the unreadable case, and held until the end of the test so loadConfig and
    // changeConfig both run without superuser access.
    std::optional<kxtest::ScopedFilePermissionsObeyed> obeyPermissions;

    switch (GetParam().place)
    {
        case ConfigPlace::fifo:          ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); break;
        case ConfigPlace::linkToDevZero: ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0); break;
        case ConfigPlace::folder:        ASSERT_TRUE (file.createDirectory().wasOk()); break;

        case ConfigPlace::huge:
            // 200 MB, without writing them: a sparse file.
            ASSERT_TRUE (file.replaceWithText (settings));
            // truncate grows the file to 200 MB with no data written.
            ASSERT_EQ (::truncate (path.c_str(), 200 * 1024 * 1024), 0);
            break;

        case ConfigPlace::overLimit:
            // The settings plus maxConfigFileBytes spaces, so the file is over the limit by the
            // length of the settings.
            ASSERT_TRUE (file.replaceWithText (settings + juce::String::repeatedString (" ", (int) kx::maxConfigFileBytes)));
            break;

        case ConfigPlace::unreadable:
            ASSERT_TRUE (file.replaceWithText (settings));
            ASSERT_EQ (::chmod (path.c_str(), 0), 0);

            // The superuser reads any file; this thread gives that up for the test.
            obeyPermissions.emplace();
            ASSERT_TRUE (obeyPermissions->isObeying());
            break;
    }

    struct stat before {};
    // lstat does not follow a link, so this records the link, pipe, folder or file itself.
    ASSERT_EQ (::lstat (path.c_str(), &before), 0);

    // Neither a pipe (which would block) nor a device (which never ends) is opened.
    const auto root = kx::loadConfig();
    EXPECT_EQ (root->getNumChildElements(), 0);

    EXPECT_TRUE (setEnabled (kx::MissingConfigElement::create));

    // The very thing that was there has been moved aside, untouched.
    struct stat after {};
    ASSERT_EQ (::lstat (getBackup (file, 1).getFullPathName().toRawUTF8(), &after), 0);
    // The same inode and type under the backup name means the entry was renamed, not copied or
    // recreated.
    EXPECT_EQ (after.st_ino, before.st_ino);
    EXPECT_EQ (after.st_mode, before.st_mode);
    EXPECT_EQ (after.st_size, before.st_size);

    const auto stored = kx::loadConfig();
    ASSERT_EQ (stored->getNumChildElements(), 1);
    EXPECT_EQ (stored->getChildElement (0)->getStringAttribute ("enabled"), "1");
}

INSTANTIATE_TEST_SUITE_P (ConfigFile, ConfigPlaces, ::testing::Values (
    ConfigPlaceCase { "Fifo",           ConfigPlace::fifo },
    ConfigPlaceCase { "LinkToDevZero",  ConfigPlace::linkToDevZero },
    ConfigPlaceCase { "Folder",         ConfigPlace::folder },
    ConfigPlaceCase { "Huge",           ConfigPlace::huge },
    ConfigPlaceCase { "OverTheLimit",   ConfigPlace::overLimit },
    ConfigPlaceCase { "Unreadable",     ConfigPlace::unreadable }),
    kxtest::caseName<ConfigPlaceCase>);

TEST_F (ConfigFile, AFileAtTheLimitIsRead)
{
    const juce::String settings ("<KX_ANALYSER><AUTOUPDATE frequency=\"2\"/></KX_ANALYSER>");
    // The settings are ASCII, so length in characters equals length in bytes and the file is
    // exactly at the limit.
    writeText (file, settings + juce::String::repeatedString (" ", (int) kx::maxConfigFileBytes - settings.length()));
    ASSERT_EQ (file.getSize(), kx::maxConfigFileBytes);

    const auto root = kx::loadConfig();
    ASSERT_NE (root->getChildByName ("AUTOUPDATE"), nullptr);
    EXPECT_EQ (root->getChildByName ("AUTOUPDATE")->getStringAttribute ("frequency"), "2");
}

//==============================================================================
TEST_F (ConfigFile, StampsTellEveryWriteApart)
{
    // Stamped before any file exists.
    const auto missing = kx::stampConfigFile();
    EXPECT_FALSE (missing.exists);

    ASSERT_TRUE (setEnabled (kx::MissingConfigElement::create));
    const auto first = kx::stampConfigFile();
    EXPECT_TRUE (first.exists);
    EXPECT_FALSE (first.isSameFileAs (missing));
    // Two stamps of an unchanged file must match.
    EXPECT_TRUE (first.isSameFileAs (kx::stampConfigFile()));

    // Just written: a change within the same tick of the file's clock could not be seen.
    EXPECT_TRUE (first.isRecent);

    // The same text again, the same size, at once: still another file.
    ASSERT_TRUE (setEnabled (kx::MissingConfigElement::create));
    EXPECT_FALSE (kx::stampConfigFile().isSameFileAs (first));

    // A change of its times alone, in place, is a change too.
    const auto second = kx::stampConfigFile();
    // Only the modification time is moved back an hour; the content and size stay the same.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    EXPECT_FALSE (kx::stampConfigFile().isSameFileAs (second));
}

//==============================================================================
TEST_F (ConfigFile, StressTwoThreadsKeepEachOthersChanges)
{
    constexpr int cycles = 100;

    // Each thread makes 100 changes and flags each one, so both threads together must give a count
    // of 200 and all 200 flags.
    auto write = [] (juce::String writer)
    {
        for (int i = 0; i < cycles; ++i)
            EXPECT_TRUE (countOnce (writer, i));
    };

    std::thread first (write, "a");
    std::thread second (write, "b");
    first.join();
    second.join();

    const auto root = kx::loadConfig();
    auto* element = root->getChildByName ("AUTOUPDATE");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getIntAttribute ("count"), 2 * cycles);

    for (int i = 0; i < cycles; ++i)
    {
        EXPECT_TRUE (element->hasAttribute ("a" + juce::String (i))) << i;
        EXPECT_TRUE (element->hasAttribute ("b" + juce::String (i))) << i;
    }
}

TEST_F (ConfigFile, TheLockIsTheUsersOwnBesideTheFile)
{
    ASSERT_TRUE (countOnce ("a", 0));

    // Kept in the user's own folder, readable and writable by the user alone.
    const auto lockFile = file.getSiblingFile ("kx analyser.kxconfig.lock");
    struct stat info {};
    ASSERT_EQ (::lstat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    // Only the permission bits are compared, and they must be 0600.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (info.st_uid, ::getuid());
}

TEST_F (ConfigFile, AWriterElsewhereThatDoesNotLetGoMakesTheChangeFailAndWritesNothing)
{
    ASSERT_TRUE (countOnce ("a", 0));
    const auto before = file.loadFileAsString();

    // Holds the lock exclusively from outside this process while the change is tried.
    kxtest::LockHeldElsewhere holder (file.getSiblingFile ("kx analyser.kxconfig.lock"),
                                      kx::InterProcessFileLock::Mode::exclusive);
    ASSERT_TRUE (holder.isHolding());

    // Starts as ok, so the message checked below can only come from the failed call.
    auto outcome = juce::Result::ok();
    EXPECT_FALSE (kx::changeConfig ("AUTOUPDATE", [] (juce::XmlElement& e) { e.setAttribute ("b", 1); },
                                    kx::MissingConfigElement::create, &outcome));
    EXPECT_EQ (outcome.getErrorMessage(), "Another program is changing the configuration file \"" + file.getFullPathName()
                                          + "\". Try again in a moment.");
    EXPECT_EQ (file.loadFileAsString(), before);

    // Once the other writer lets go, changes go through again.
    ASSERT_TRUE (holder.release());
    EXPECT_TRUE (countOnce ("b", 0));
    // One count from writer a and one from writer b; the change that failed added nothing.
    EXPECT_EQ (kx::loadConfig()->getChildByName ("AUTOUPDATE")->getIntAttribute ("count"), 2);
}

struct ConfigLockPlaceCase
{
    const char* name;
    kxtest::HostileNode node;
};

class ConfigLockPlaces  : public ConfigFile,
                          public ::testing::WithParamInterface<ConfigLockPlaceCase> {};

TEST_P (ConfigLockPlaces, EndAChangeAtOnceAndSayWhatIsThere)
{
    const auto& c = GetParam();
    ASSERT_TRUE (countOnce ("a", 0));
    const auto before = file.loadFileAsString();
    const auto lockFile = file.getSiblingFile ("kx analyser.kxconfig.lock");
    // The lock file made by the first change is removed so the node can take its place.
    ASSERT_TRUE (lockFile.deleteFile());

    // A node that this system or user cannot make skips the test instead of failing it.
    if (const auto made = kxtest::makeHostileNode (c.node, lockFile); made.failed())
        GTEST_SKIP() << "cannot be made here: " << made.getErrorMessage();

    auto outcome = juce::Result::ok();

    {
        // A pipe opened only for reading waits for a writer: the watchdog turns a hang
        // into a failure.
        kxtest::PipeWatchdog watchdog (lockFile, 10000);
        std::optional<kxtest::ScopedFilePermissionsObeyed> obeyed;

        if (kxtest::needsPermissionsObeyed (c.node))
        {
            obeyed.emplace();
            ASSERT_TRUE (obeyed->isObeying());
        }

        EXPECT_FALSE (kx::changeConfig ("AUTOUPDATE", [] (juce::XmlElement& e) { e.setAttribute ("b", 1); },
                                        kx::MissingConfigElement::create, &outcome));
        // changeConfig must return on its own, not be freed by the watchdog.
        EXPECT_FALSE (watchdog.hadToFree());
    }

    EXPECT_EQ (outcome.getErrorMessage(), "The configuration lock file \"" + lockFile.getFullPathName() + "\" is "
                                          + kxtest::describeHostileNode (c.node) + ", where a file should be.");
    EXPECT_EQ (file.loadFileAsString(), before);
}

INSTANTIATE_TEST_SUITE_P (ConfigFile, ConfigLockPlaces, ::testing::Values (
    ConfigLockPlaceCase { "PipeOnlyItsOwnerReads", kxtest::HostileNode::pipeOnlyItsOwnerReads },
    ConfigLockPlaceCase { "Folder",                kxtest::HostileNode::folder },
    ConfigLockPlaceCase { "Device",                kxtest::HostileNode::device }),
    kxtest::caseName<ConfigLockPlaceCase>);

// Child process: waits for the go file, then counts as fast as it can.
const kxtest::ChildRoleRegistration countInConfigRole ("countInConfig", [] (const juce::StringArray& args)
{
    // Arguments: the writer name, the number of changes, and the path of the go file.
    const auto writer = args[0];
    const auto cycles = args[1].getIntValue();
    const juce::File go (args[2]);

    // Waits for the go file so both children start counting together. After more than 20000 waits
    // of 1 ms it gives up with exit code 3; a failed change exits with code 1.
    for (int waited = 0; ! go.exists(); ++waited)
    {
        if (waited > 20000)
            return 3;

        juce::Thread::sleep (1);
    }

    for (int i = 0; i < cycles; ++i)
        if (! countOnce (writer, i))
            return 1;

    return 0;
});

TEST_F (ConfigFile, TwoProcessesKeepEachOthersChanges)
{
    constexpr int cycles = 50;
    // Runs both child roles with 50 changes each and uses the go file to start them together.
    kxtest::runTwoChildRolesTogether ("countInConfig", { "a", juce::String (cycles) }, { "b", juce::String (cycles) },
                                      home.getFolder().getChildFile ("go"));
    // The helper may fail an assertion inside itself, so the test stops here if it did.
    ASSERT_FALSE (HasFatalFailure());

    const auto root = kx::loadConfig();
    auto* element = root->getChildByName ("AUTOUPDATE");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getIntAttribute ("count"), 2 * cycles);
    // The flag from each writer's last change must be there, so neither writer's final write was
    // lost.
    EXPECT_TRUE (element->hasAttribute ("a" + juce::String (cycles - 1)));
    EXPECT_TRUE (element->hasAttribute ("b" + juce::String (cycles - 1)));
}

} // namespace
