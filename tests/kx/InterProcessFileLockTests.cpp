/*
 * Tests for kx::InterProcessFileLock, a lock on a file in shared or exclusive mode whose enter
 * (mode, timeoutMs) returns entered, busy or failed. Each test locks a file in a TemporaryHome.
 * LockHeldElsewhere holds the lock from another process, so exclusion is checked both between two
 * Lock objects in one process and across processes. Further tests cover timeouts and the wait
 * counter, handover when a holder exits or its process is killed, and mode changes. The rest cover
 * the lock file's permissions and failures reported with errno codes: missing folders, links,
 * unwritable folders and nodes that are not regular files.
 */
#include <gtest/gtest.h>
#include <kx/core/InterProcessFileLock.h>

#include "support/CaseName.h"
#include "support/LockHeldElsewhere.h"
#include "support/FilePermissions.h"
#include "support/HostileNode.h"
#include "support/TemporaryHome.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace
{

using Lock = kx::InterProcessFileLock;
using Mode = Lock::Mode;
using Outcome = Lock::Outcome;

class InterProcessFileLockTest  : public ::testing::Test
{
protected:
    kxtest::TemporaryHome home;
    // Only a path; the file does not exist until a lock enters.
    const juce::File lockFile { home.getFolder().getChildFile ("things.lock") };
};

//==============================================================================
struct ExclusionCase
{
    const char* name;
    Mode held, wanted;
    Outcome expected;
};

class LockExclusion  : public InterProcessFileLockTest,
                       public ::testing::WithParamInterface<ExclusionCase>
{
};

TEST_P (LockExclusion, HoldsAcrossProcessesAndWithinOne)
{
    const auto& c = GetParam();

    {
        // Another object of this process, as another thread would use.
        Lock first (lockFile), second (lockFile);
        // A timeout of 0 asks once and answers at once.
        ASSERT_EQ (first.enter (c.held, 0), Outcome::entered);
        EXPECT_EQ (second.enter (c.wanted, 0), c.expected);
        // isHeld is true only after an enter that returned entered.
        EXPECT_EQ (second.isHeld(), c.expected == Outcome::entered);
    }

    kxtest::LockHeldElsewhere other (lockFile, c.held);
    ASSERT_TRUE (other.isHolding());

    Lock lock (lockFile);
    EXPECT_EQ (lock.enter (c.wanted, 0), c.expected);
    // busy leaves the error text empty.
    EXPECT_TRUE (lock.getErrorText().isEmpty());

    lock.exit();
    EXPECT_TRUE (other.release());

    // Released by the other process: free in every mode.
    EXPECT_EQ (lock.enter (Mode::exclusive, 0), Outcome::entered);
}

INSTANTIATE_TEST_SUITE_P (InterProcessFileLock, LockExclusion, ::testing::Values (
    ExclusionCase { "SharedBesideShared",       Mode::shared,    Mode::shared,    Outcome::entered },
    ExclusionCase { "ExclusiveBesideShared",    Mode::shared,    Mode::exclusive, Outcome::busy },
    ExclusionCase { "SharedBesideExclusive",    Mode::exclusive, Mode::shared,    Outcome::busy },
    ExclusionCase { "ExclusiveBesideExclusive", Mode::exclusive, Mode::exclusive, Outcome::busy }),
    kxtest::caseName<ExclusionCase>);

//==============================================================================
TEST_F (InterProcessFileLockTest, ABusyLockIsWaitedForUntilItsTimeoutOnly)
{
    Lock holder (lockFile), waiter (lockFile);
    ASSERT_EQ (holder.enter (Mode::exclusive, 0), Outcome::entered);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // A 300 ms timeout must take at least 300 ms before answering busy.
    EXPECT_EQ (waiter.enter (Mode::shared, 300), Outcome::busy);
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_GE (waited, 300.0);
    EXPECT_LT (waited, 10000.0);   // bounded: a loaded machine may add a little, not a hang
    EXPECT_FALSE (waiter.isHeld());
}

struct WaitCountCase
{
    const char* name;
    bool held;             // by another object, as another thread would hold it
    int timeoutMs;
    // How much the process-wide counter getNumWaits should rise during the one enter.
    juce::uint32 expectedWaits;
};

class LockWaitCount  : public InterProcessFileLockTest,
                       public ::testing::WithParamInterface<WaitCountCase>
{
};

TEST_P (LockWaitCount, CountsOnlyEntersThatFoundTheLockTakenAndWaited)
{
    const auto& c = GetParam();
    Lock holder (lockFile), lock (lockFile);

    if (c.held)
    {
        ASSERT_EQ (holder.enter (Mode::exclusive, 0), Outcome::entered);
    }

    const auto before = Lock::getNumWaits();
    EXPECT_EQ (lock.enter (Mode::exclusive, c.timeoutMs), c.held ? Outcome::busy : Outcome::entered);
    EXPECT_EQ (Lock::getNumWaits() - before, c.expectedWaits);
}

INSTANTIATE_TEST_SUITE_P (InterProcessFileLock, LockWaitCount, ::testing::Values (
    WaitCountCase { "FreeWithATimeout",  false, 1000, 0 },
    WaitCountCase { "TakenWithoutOne",   true,  0,    0 },
    WaitCountCase { "TakenWithATimeout", true,  20,   1 }),
    kxtest::caseName<WaitCountCase>);

TEST_F (InterProcessFileLockTest, AWaiterGetsTheLockWhenTheHolderLetsGo)
{
    Lock holder (lockFile);
    ASSERT_EQ (holder.enter (Mode::exclusive, 0), Outcome::entered);

    std::atomic<bool> started { false };
    std::atomic<Outcome> outcome { Outcome::failed };

    std::thread waiter ([&]
    {
        Lock lock (lockFile);
        started = true;
        outcome = lock.enter (Mode::exclusive, 20000);
    });

    // Spins until the thread has made its Lock; exit may then come before or during the enter, and
    // either way the 20 s wait must end in entered.
    while (! started)
        std::this_thread::yield();

    holder.exit();
    waiter.join();
    EXPECT_EQ (outcome.load(), Outcome::entered);
}

TEST_F (InterProcessFileLockTest, TheSystemReleasesTheLockOfAProcessThatDies)
{
    kxtest::LockHeldElsewhere other (lockFile, Mode::exclusive);
    ASSERT_TRUE (other.isHolding());

    Lock lock (lockFile);
    ASSERT_EQ (lock.enter (Mode::shared, 0), Outcome::busy);

    // Once that process is killed, the lock it held must become free within the 20 s timeout.
    ASSERT_TRUE (other.kill());

    EXPECT_EQ (lock.enter (Mode::exclusive, 20000), Outcome::entered);
}

TEST_F (InterProcessFileLockTest, ChangingModeLetsTheOtherModeIn)
{
    Lock lock (lockFile), other (lockFile);

    ASSERT_EQ (lock.enter (Mode::exclusive, 0), Outcome::entered);
    EXPECT_EQ (lock.getMode(), Mode::exclusive);
    // Entering again in another mode switches this object's mode, so another object can then share
    // the lock.
    ASSERT_EQ (lock.enter (Mode::shared, 0), Outcome::entered);
    EXPECT_EQ (lock.getMode(), Mode::shared);
    EXPECT_EQ (other.enter (Mode::shared, 0), Outcome::entered);

    // An exclusive lock is not had while another holds it shared, and the shared one
    // given up to ask for it is gone too.
    EXPECT_EQ (lock.enter (Mode::exclusive, 0), Outcome::busy);
    EXPECT_FALSE (lock.isHeld());

    other.exit();
    EXPECT_EQ (lock.enter (Mode::exclusive, 0), Outcome::entered);
}

//==============================================================================
TEST_F (InterProcessFileLockTest, TheLockFileIsTheOwnersAloneAndStays)
{
    {
        // The Lock is destroyed at the end of this scope, yet the file must remain.
        Lock lock (lockFile);
        ASSERT_EQ (lock.enter (Mode::shared, 0), Outcome::entered);
    }

    struct stat info {};
    ASSERT_EQ (::stat (lockFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    // Readable and writable by its owner only.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

struct FailureCase
{
    const char* name;
    std::function<void (const juce::File& lockFile)> prepare;
    int expectedError;
};

class LockFailure  : public InterProcessFileLockTest,
                     public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P (LockFailure, IsReportedWithTheSystemsReason)
{
    // Breaks the place where the lock file should be before any Lock is made.
    GetParam().prepare (lockFile);

    kxtest::ScopedFilePermissionsObeyed obeyed;
    // Checked first, so the expected errors can only come from the lock.
    ASSERT_TRUE (obeyed.isObeying());

    // Both modes must fail with the same errno, and strerror's text for it.
    for (auto mode : { Mode::shared, Mode::exclusive })
    {
        Lock lock (lockFile);
        EXPECT_EQ (lock.enter (mode, 100), Outcome::failed);
        EXPECT_FALSE (lock.isHeld());
        EXPECT_EQ (lock.getErrorCode(), GetParam().expectedError);
        EXPECT_EQ (lock.getErrorText(), juce::String (std::strerror (GetParam().expectedError)));
    }
}

INSTANTIATE_TEST_SUITE_P (InterProcessFileLock, LockFailure, ::testing::Values (
    FailureCase { "NoFolder", [] (const juce::File& lockFile)
                  {
                      // The lock file's folder is removed, and enter must report ENOENT.
                      ASSERT_TRUE (lockFile.getParentDirectory().deleteRecursively());
                  }, ENOENT },
    FailureCase { "LinkInItsPlace", [] (const juce::File& lockFile)
                  {
                      const auto elsewhere = lockFile.getSiblingFile ("elsewhere");
                      ASSERT_TRUE (elsewhere.create());
                      // lockFile becomes a link to an existing file, and enter must refuse it with
                      // ELOOP.
                      ASSERT_TRUE (elsewhere.createSymbolicLink (lockFile, false));
                  }, ELOOP },
    FailureCase { "UnwritableFolderWithoutTheFile", [] (const juce::File& lockFile)
                  {
                      // A folder without write permission, so the missing file cannot be created.
                      ASSERT_EQ (::chmod (lockFile.getParentDirectory().getFullPathName().toRawUTF8(), 0500), 0);
                  }, EACCES }),
    kxtest::caseName<FailureCase>);

//==============================================================================
struct NonFileCase
{
    const char* name;
    // The kind of node kxtest::makeHostileNode puts at the lock file's path.
    kxtest::HostileNode node;
    int expectedError;
};

class NonFileInItsPlace  : public InterProcessFileLockTest,
                           public ::testing::WithParamInterface<NonFileCase>
{
};

TEST_P (NonFileInItsPlace, FailsAtOnceAndIsLeftAsItIs)
{
    const auto& c = GetParam();

    // Skipped where the helper cannot create that node.
    if (const auto made = kxtest::makeHostileNode (c.node, lockFile); made.failed())
        GTEST_SKIP() << "cannot be made here: " << made.getErrorMessage();

    const auto type = kxtest::fileTypeAt (lockFile);

    for (auto mode : { Mode::shared, Mode::exclusive })
    {
        // A pipe opened for reading would wait for a writer for ever.
        kxtest::PipeWatchdog watchdog (lockFile, 10000);
        std::optional<kxtest::ScopedFilePermissionsObeyed> obeyed;

        if (kxtest::needsPermissionsObeyed (c.node))
        {
            obeyed.emplace();
            ASSERT_TRUE (obeyed->isObeying());
        }

        Lock lock (lockFile);
        EXPECT_EQ (lock.enter (mode, 100), Outcome::failed);
        // The watchdog did not have to step in, so enter returned without blocking on a pipe.
        EXPECT_FALSE (watchdog.hadToFree());
        EXPECT_FALSE (lock.isHeld());
        EXPECT_EQ (lock.getErrorCode(), c.expectedError);
    }

    // The node is still of the same type, so the lock neither replaced nor removed it.
    EXPECT_EQ (kxtest::fileTypeAt (lockFile), type);
}

// ENXIO for pipes, device and socket, EISDIR for a folder, ELOOP for a link.
INSTANTIATE_TEST_SUITE_P (InterProcessFileLock, NonFileInItsPlace, ::testing::Values (
    NonFileCase { "PipeOnlyItsOwnerReads", kxtest::HostileNode::pipeOnlyItsOwnerReads, ENXIO },
    NonFileCase { "Pipe",                  kxtest::HostileNode::pipe,                  ENXIO },
    NonFileCase { "Folder",                kxtest::HostileNode::folder,                EISDIR },
    NonFileCase { "Device",                kxtest::HostileNode::device,                ENXIO },
    NonFileCase { "Socket",                kxtest::HostileNode::socket,                ENXIO },
    NonFileCase { "Link",                  kxtest::HostileNode::link,                  ELOOP }),
    kxtest::caseName<NonFileCase>);

TEST_F (InterProcessFileLockTest, AnExistingLockFileServesInAFolderThatCannotBeWritten)
{
    {
        Lock lock (lockFile);
        ASSERT_EQ (lock.enter (Mode::exclusive, 0), Outcome::entered);
    }

    // Both the file and its folder are made read-only.
    ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), 0400), 0);
    ASSERT_EQ (::chmod (home.getFolder().getFullPathName().toRawUTF8(), 0500), 0);

    {
        kxtest::ScopedFilePermissionsObeyed obeyed;
        ASSERT_TRUE (obeyed.isObeying());

        Lock reader (lockFile), other (lockFile);
        EXPECT_EQ (reader.enter (Mode::shared, 0), Outcome::entered);
        // An existing read-only file still serves: shared locks enter, and the exclusive one is
        // busy rather than failed.
        EXPECT_EQ (other.enter (Mode::exclusive, 0), Outcome::busy);
    }

    // Gives the folder its write permission back.
    ASSERT_EQ (::chmod (home.getFolder().getFullPathName().toRawUTF8(), 0700), 0);
}

} // namespace
