#pragma once

#include <juce_core/juce_core.h>

namespace kx::native
{

//==============================================================================
/*  The library's calls into the operating system and the compiler, in one place: the rest
    of the library is written against JUCE and the standard library only, so a port starts
    here.
*/

//==============================================================================
/** The number of zero bits below the lowest set bit; bits must not be 0. */
inline int countTrailingZeros (juce::uint64 bits) noexcept
{
    return __builtin_ctzll (bits);
}

/** a - b, or false when the difference does not fit (result is then unspecified). */
inline bool subtractWithoutOverflow (juce::int64 a, juce::int64 b, juce::int64& result) noexcept
{
    return ! __builtin_sub_overflow (a, b, &result);
}

/** Asks for the cache line holding address, to be written soon. Never faults. */
inline void prefetchForWrite (const void* address) noexcept
{
    __builtin_prefetch (address, 1, 3);
}

//==============================================================================
/** Processor features, for choosing a build of vector code while a library loads: these
    may run before the sanitizers' runtimes are up, so they are inlined and uninstrumented.
*/
#define KX_NATIVE_UNINSTRUMENTED __attribute__ ((always_inline, no_sanitize ("address", "thread", "undefined")))

/** Fills in what the feature tests below read; call it first while a library loads. */
KX_NATIVE_UNINSTRUMENTED inline void initialiseCpuFeatures() noexcept   { __builtin_cpu_init(); }

/** True when the processor runs AVX. */
KX_NATIVE_UNINSTRUMENTED inline bool cpuHasAvx() noexcept               { return __builtin_cpu_supports ("avx"); }

/** True when the processor runs AVX-512F and AVX-VNNI. */
KX_NATIVE_UNINSTRUMENTED inline bool cpuHasAvx512AndVnni() noexcept
{
    return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avxvnni");
}

//==============================================================================
/** What readRegularFile() found. */
enum class ReadOutcome
{
    read,       // the whole file is in the block
    missing,    // nothing at the path
    notAFile,   // a folder, a pipe, a device, a link that leads nowhere...
    tooLarge,   // over the limit, or grew past it while being read
    failed      // could not be opened or read (error says why)
};

/** How readRegularFile() treats a symbolic link at the path itself. */
enum class Links { follow, refuse };

/** Reads the regular file at file whole, when it holds at most limit bytes.

    Opened without blocking and without becoming a controlling terminal, then checked on
    the open descriptor, so that a pipe or a device put in the file's place meanwhile is
    refused rather than read or waited for. With Links::refuse a link at the path fails to
    open (ELOOP). On failure, error receives errno.
*/
ReadOutcome readRegularFile (const juce::File& file, juce::int64 limit, Links links,
                             juce::MemoryBlock& bytes, int& error);

/** Renames source to destination unless something is already at the destination;
    a link at the source is renamed itself. On failure, error receives errno (EEXIST when
    the destination was taken).
*/
bool renameWithoutReplacing (const juce::File& source, const juce::File& destination, int& error);

/** A file's identity and times as the file system keeps them, following links. */
struct FileStatus
{
    bool exists = false;
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = 0;
    juce::int64 modifiedNs = 0, changedNs = 0;   // since 1970, in nanoseconds
};

/** The status of the file at file; exists is false when it cannot be looked at. */
FileStatus getFileStatus (const juce::File& file);

/** The wall clock, in nanoseconds since 1970, as file times are kept. */
juce::int64 getWallClockNanoseconds() noexcept;

/** What stands at a path, as inspectPath() finds it. */
struct PathInfo
{
    enum class Kind
    {
        missing,       // nothing there (or a folder on the way is not one)
        regularFile,   // a file; for a link, the file it leads to
        other,         // a folder, a pipe, a device...
        failed         // could not be looked at, or a link that leads nowhere usable
    };

    Kind kind = Kind::failed;
    bool isLink = false;
    juce::File resolved;   // the real path of the file a link leads to; else the path
    int error = 0;         // errno, when failed or missing
};

/** Looks at what stands at file without following a link there; for a link, resolves the
    whole path and looks at what it leads to.
*/
PathInfo inspectPath (const juce::File& file);

/** What stands at file itself, a link not followed, in words for a message: "a folder",
    "a link", "a pipe", "a device", "a socket"; empty for a regular file or nothing.
*/
juce::String describeNonFile (const juce::File& file);

/** Writes bytes to a new file at file (mode 0666 less the umask), which must not exist
    yet, and makes sure every byte reached the disk: a short write is carried on, and a
    full disk or a size limit fails with the system's reason. On failure the new file is
    removed and error receives errno.
*/
bool writeNewFile (const juce::File& file, const void* data, size_t numBytes, int& error);

/** Renames source over destination, replacing what is there (a link itself, never what
    it leads to). On failure, error receives errno.
*/
bool replaceWithRename (const juce::File& source, const juce::File& destination, int& error);

/** The names of what stands in folder, "." and ".." and names that are not UTF-8 left
    out, without looking at any of it (a link there is not followed). Empty when the
    folder cannot be read.
*/
juce::StringArray listFolder (const juce::File& folder);

/** Removes file when what stands there is a regular file; a link (never followed, nor
    removed), a folder or anything else is left as it is. On failure, error receives
    errno: ELOOP for a link, EISDIR for a folder, ENXIO for anything else that is not a
    file.
*/
bool removeRegularFile (const juce::File& file, int& error);

//==============================================================================
/** Opens (creating it, mode 0600) the lock file at file for an advisory whole-file lock;
    a file that exists but cannot be written is opened for reading, which serves the lock
    as well. Never waits: only a regular file is opened, and it is opened without blocking,
    so a pipe or a device put in its place is refused rather than waited for. -1 on failure,
    with errno in error: ELOOP for a link, EISDIR for a folder, ENXIO for a pipe, a device
    or a socket.
*/
int openLockFile (const juce::File& file, int& error);

/** What tryLock() did. */
enum class LockAttempt { locked, busy, failed };

/** Takes the advisory lock on an open lock file, shared or exclusive, without waiting.
    Busy when another holder's mode excludes it. On failure, error receives errno.
*/
LockAttempt tryLock (int descriptor, bool exclusive, int& error);

/** Releases the lock held on descriptor, if any, and closes it. */
void unlockAndClose (int descriptor);

/** The operating system's text for an errno value. */
juce::String describeError (int error);

/** The system's text for an error as part of a sentence, in lower case: "permission
    denied"; "an unknown error" when there is no text.
*/
juce::String reasonFor (const juce::String& systemText);

/** A path in double quotes, as messages name files. */
juce::String quoted (const juce::File& file);

} // namespace kx::native
