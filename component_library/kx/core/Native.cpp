#include "Native.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kx::native
{

namespace
{
    /** The errno that tells why something that is not a regular file cannot be used as one. */
    int errorForNonFile (mode_t mode) noexcept
    {
        if (S_ISDIR (mode))  return EISDIR;
        if (S_ISLNK (mode))  return ELOOP;
        return ENXIO;
    }
}

ReadOutcome readRegularFile (const juce::File& file, juce::int64 limit, Links links,
                             juce::MemoryBlock& bytes, int& error)
{
    const auto flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), flags);

    if (fd < 0)
    {
        error = errno;

        if (error == ENOENT || error == ENOTDIR)
        {
            // A link that leads nowhere is something, and not a file.
            struct stat linkInfo {};
            return ::lstat (file.getFullPathName().toRawUTF8(), &linkInfo) == 0 ? ReadOutcome::notAFile
                                                                                : ReadOutcome::missing;
        }

        return ReadOutcome::failed;
    }

    auto outcome = ReadOutcome::failed;
    struct stat info {};

    if (::fstat (fd, &info) != 0)
        error = errno;
    else if (! S_ISREG (info.st_mode))
        outcome = ReadOutcome::notAFile;
    else if ((juce::int64) info.st_size > limit)
        outcome = ReadOutcome::tooLarge;
    else
    {
        // Room for one byte more than allowed, to notice a file that grew since fstat.
        const auto capacity = (size_t) juce::jmax ((juce::int64) 0, limit) + 1;
        bytes.setSize (juce::jmin (capacity, (size_t) info.st_size + 1));
        size_t total = 0;

        for (;;)
        {
            if (total == bytes.getSize())
            {
                if (total == capacity)
                {
                    outcome = ReadOutcome::tooLarge;
                    break;
                }

                bytes.setSize (juce::jmin (capacity, total * 2));
            }

            const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
            {
                error = errno;
                break;
            }

            if (n == 0)
            {
                bytes.setSize (total);
                outcome = ReadOutcome::read;
                break;
            }

            total += (size_t) n;
        }
    }

    ::close (fd);
    return outcome;
}

bool renameWithoutReplacing (const juce::File& source, const juce::File& destination, int& error)
{
    constexpr unsigned int renameNoReplace = 1;   // RENAME_NOREPLACE, which older C libraries lack

    if (::syscall (SYS_renameat2, AT_FDCWD, source.getFullPathName().toRawUTF8(),
                   AT_FDCWD, destination.getFullPathName().toRawUTF8(), renameNoReplace) == 0)
        return true;

    error = errno;
    return false;
}

namespace
{
    juce::int64 toNanoseconds (const timespec& time) noexcept
    {
        return (juce::int64) time.tv_sec * 1000000000 + (juce::int64) time.tv_nsec;
    }
}

FileStatus getFileStatus (const juce::File& file)
{
    FileStatus status;
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return status;

    status.exists = true;
    status.device = (juce::uint64) info.st_dev;
    status.inode = (juce::uint64) info.st_ino;
    status.size = (juce::int64) info.st_size;
    status.modifiedNs = toNanoseconds (info.st_mtim);
    status.changedNs = toNanoseconds (info.st_ctim);
    return status;
}

juce::int64 getWallClockNanoseconds() noexcept
{
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    return toNanoseconds (now);
}

PathInfo inspectPath (const juce::File& file)
{
    PathInfo result;
    result.resolved = file;
    struct stat info {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        result.error = errno;
        result.kind = (result.error == ENOENT || result.error == ENOTDIR) ? PathInfo::Kind::missing
                                                                         : PathInfo::Kind::failed;
        return result;
    }

    if (S_ISLNK (info.st_mode))
    {
        result.isLink = true;
        char resolved[PATH_MAX];

        if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr
             || ::stat (resolved, &info) != 0)
        {
            result.error = errno;
            result.kind = PathInfo::Kind::failed;
            return result;
        }

        result.resolved = juce::File (juce::String::fromUTF8 (resolved));
    }

    result.kind = S_ISREG (info.st_mode) ? PathInfo::Kind::regularFile : PathInfo::Kind::other;
    return result;
}

juce::String describeNonFile (const juce::File& file)
{
    struct stat info {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    switch (info.st_mode & S_IFMT)
    {
        case S_IFREG:   return {};
        case S_IFDIR:   return "a folder";
        case S_IFLNK:   return "a link";
        case S_IFIFO:   return "a pipe";
        case S_IFCHR:
        case S_IFBLK:   return "a device";
        case S_IFSOCK:  return "a socket";
        default:        return "not a file";
    }
}

bool writeNewFile (const juce::File& file, const void* data, size_t numBytes, int& error)
{
    const auto path = file.getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);

    if (fd < 0)
    {
        error = errno;
        return false;
    }

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;
    auto ok = true;

    // write() may take part of the bytes (a disk that fills up takes what fits, then
    // fails): go on until all are taken or it says why not.
    while (ok && written < numBytes)
    {
        const auto n = ::write (fd, bytes + written, numBytes - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            error = (n < 0) ? errno : ENOSPC;
            ok = false;
            break;
        }

        written += (size_t) n;
    }

    // Some file systems only find out at the flush or the close that the data has no room.
    if (ok && ::fsync (fd) != 0 && errno != EINVAL && errno != EROFS)
    {
        error = errno;
        ok = false;
    }

    if (::close (fd) != 0 && ok && errno != EINTR)
    {
        error = errno;
        ok = false;
    }

    if (! ok)
        ::unlink (path.toRawUTF8());

    return ok;
}

bool replaceWithRename (const juce::File& source, const juce::File& destination, int& error)
{
    if (::rename (source.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
        return true;

    error = errno;
    return false;
}

juce::StringArray listFolder (const juce::File& folder)
{
    juce::StringArray names;
    auto* stream = ::opendir (folder.getFullPathName().toRawUTF8());

    if (stream == nullptr)
        return names;

    while (const auto* entry = ::readdir (stream))
    {
        // A name that is not UTF-8 could not be given back as a juce::File.
        if (! juce::CharPointer_UTF8::isValidString (entry->d_name, (int) std::strlen (entry->d_name)))
            continue;

        const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

        if (name != "." && name != "..")
            names.add (name);
    }

    ::closedir (stream);
    return names;
}

bool removeRegularFile (const juce::File& file, int& error)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (::lstat (path.toRawUTF8(), &info) != 0)
    {
        error = errno;
        return false;
    }

    if (! S_ISREG (info.st_mode))
    {
        error = errorForNonFile (info.st_mode);
        return false;
    }

    // unlink() takes a link that got there meanwhile away itself, never what it leads to.
    if (::unlink (path.toRawUTF8()) == 0)
        return true;

    error = errno;
    return false;
}

//==============================================================================
int openLockFile (const juce::File& file, int& error)
{
    const auto path = file.getFullPathName();

    // Opening a pipe for reading waits for a writer, and opening a device may wait for
    // the device: only a regular file is ever opened. The check on the open descriptor
    // catches one put in place meanwhile; O_NONBLOCK keeps that open from waiting.
    struct stat info {};

    if (::lstat (path.toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
    {
        error = errorForNonFile (info.st_mode);
        return -1;
    }

    constexpr int common = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    auto fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | common, 0600);

    if (fd < 0)
    {
        error = errno;

        // flock needs no write access: a lock file that cannot be written, in a folder
        // where nothing can be created, still serves once it exists. The first reason is
        // the one that matters: without write access, a missing file could not be made.
        if (error == EACCES || error == EPERM || error == EROFS)
            fd = ::open (path.toRawUTF8(), O_RDONLY | common);

        if (fd < 0)
            return -1;
    }

    if (::fstat (fd, &info) != 0)
    {
        error = errno;
        ::close (fd);
        return -1;
    }

    if (! S_ISREG (info.st_mode))
    {
        error = errorForNonFile (info.st_mode);
        ::close (fd);
        return -1;
    }

    return fd;
}

LockAttempt tryLock (int descriptor, bool exclusive, int& error)
{
    const auto operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;

    for (;;)
    {
        if (::flock (descriptor, operation) == 0)
            return LockAttempt::locked;

        if (errno == EINTR)
            continue;

        if (errno == EWOULDBLOCK)
            return LockAttempt::busy;

        error = errno;
        return LockAttempt::failed;
    }
}

void unlockAndClose (int descriptor)
{
    if (descriptor < 0)
        return;

    ::flock (descriptor, LOCK_UN);
    ::close (descriptor);
}

juce::String describeError (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

juce::String reasonFor (const juce::String& systemText)
{
    if (systemText.isEmpty())
        return "an unknown error";

    return systemText.substring (0, 1).toLowerCase() + systemText.substring (1);
}

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

} // namespace kx::native
