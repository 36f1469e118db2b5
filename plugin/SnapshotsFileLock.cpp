/*
 * Takes an exclusive flock on the lock file by retrying a non-blocking attempt until a deadline,
 * since flock itself has no timeout, and keeps the descriptor open while held; exit(), also run by
 * the destructor, unlocks and closes it.
 */
#include "SnapshotsFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SnapshotsFileLock::SnapshotsFileLock (const juce::File& lockFile)
    : file (lockFile)
{
}

SnapshotsFileLock::~SnapshotsFileLock()
{
    exit();
}

bool SnapshotsFileLock::tryEnter (int timeoutMs)
{
    if (isHeld())
        return true;

    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = fd;
            return true;
        }

        // Contention and interruption retry; any other error gives up at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;

        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
            break;

        // A write holds the lock for milliseconds: poll briefly rather than block without
        // a limit, which flock cannot do.
        juce::Thread::sleep ((int) juce::jmin ((juce::uint32) 5, deadline - now));
    }

    ::close (fd);
    return false;
}

void SnapshotsFileLock::exit()
{
    if (! isHeld())
        return;

    ::flock (descriptor, LOCK_UN);
    ::close (descriptor);
    // -1 is what isHeld() reads as not held.
    descriptor = -1;
}
