/*
 * Puts a file store into one of the StoreBlocker states and takes it out again. Only a folder
 * replaced by a file changes the filesystem directly; each other block lives in an owned member
 * whose destructor lifts it: a write limit, dropped capabilities, or a child process holding the
 * lock. unblock() therefore just resets those members.
 */
#include "BlockedStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace kxtest
{

ScopedWriteFailure::ScopedWriteFailure()
{
    // SIGXFSZ is ignored before the limit drops, so that going over the limit makes a write fail
    // with EFBIG instead of ending the test process.
    previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    getrlimit (RLIMIT_FSIZE, &previous);
    auto limited = previous;
    // Only the soft limit is lowered; the hard limit stays, which lets the destructor raise the
    // soft limit back to its saved value.
    limited.rlim_cur = 1;
    setrlimit (RLIMIT_FSIZE, &limited);
}

ScopedWriteFailure::~ScopedWriteFailure()
{
    // The limit is lifted before the handler comes back, so no write can raise SIGXFSZ under the
    // default action in between.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);
}

void BlockedStore::block (StoreBlocker blocker, const juce::File& folder, const juce::File& lockFile)
{
    switch (blocker)
    {
        case StoreBlocker::fileInPlaceOfFolder:
            ASSERT_TRUE (folder.deleteRecursively());
            ASSERT_TRUE (folder.replaceWithText ("in the way"));
            break;

        case StoreBlocker::unwritableFolder:
            // Mode 0500 leaves the owner read and search but no write; a root thread would ignore
            // it, hence the capabilities dropped next.
            ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0500), 0);
            obeyPermissions.emplace();
            ASSERT_TRUE (obeyPermissions->isObeying());
            break;

        case StoreBlocker::lockHeldElsewhere:
            holder = std::make_unique<LockHeldElsewhere> (lockFile, kx::InterProcessFileLock::Mode::exclusive);
            ASSERT_TRUE (holder->isHolding());
            break;

        case StoreBlocker::fileSizeLimit:
            writeFailure.emplace();
            break;
    }
}

void BlockedStore::unblock()
{
    // The folder's mode and a file put in its place are left as they are; only the scoped members
    // are reset.
    writeFailure.reset();
    obeyPermissions.reset();
    holder.reset();
}

} // namespace kxtest
