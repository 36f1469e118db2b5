#pragma once

#include "FilePermissions.h"
#include "LockHeldElsewhere.h"

#include <optional>
#include <sys/resource.h>

namespace kxtest
{

/** Something a file store cannot get past. */
enum class StoreBlocker
{
    fileInPlaceOfFolder,    // the store's folder is a regular file: nothing can be read or written
    unwritableFolder,       // the folder's permissions let nothing be created in it
    lockHeldElsewhere,      // another process holds the lock for longer than the wait
    fileSizeLimit           // RLIMIT_FSIZE: every write fails, even for root
};

/** Makes every file write of this process fail with EFBIG while it exists. */
class ScopedWriteFailure
{
public:
    ScopedWriteFailure();
    ~ScopedWriteFailure();

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;

    ScopedWriteFailure (const ScopedWriteFailure&) = delete;
    ScopedWriteFailure& operator= (const ScopedWriteFailure&) = delete;
};

/**
    Blocks a file store in one of the ways above until unblock() or the object goes.
    Message thread; block() asserts, so call it under ASSERT_NO_FATAL_FAILURE where what
    follows depends on it.
*/
class BlockedStore
{
public:
    /** Blocks the store kept in the folder, whose lock file is given. */
    void block (StoreBlocker, const juce::File& folder, const juce::File& lockFile);

    /** Lifts the block (a folder put in place of the file stays). */
    void unblock();

private:
    std::optional<ScopedWriteFailure> writeFailure;
    std::optional<ScopedFilePermissionsObeyed> obeyPermissions;
    std::unique_ptr<LockHeldElsewhere> holder;
};

} // namespace kxtest
