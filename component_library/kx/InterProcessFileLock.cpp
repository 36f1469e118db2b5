#include "InterProcessFileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kx
{

InterProcessFileLock::InterProcessFileLock (const juce::File& lockFile)
    : file (lockFile)
{
}

InterProcessFileLock::~InterProcessFileLock()
{
    exit();
}

//==============================================================================
InterProcessFileLock::Outcome InterProcessFileLock::enter (Mode newMode, int timeoutMs)
{
    errorText.clear();
    errorCode = 0;

    if (isHeld())
    {
        if (mode == newMode)
            return Outcome::entered;

        exit();
    }

    const auto fd = openLockFile();

    if (fd < 0)
        return Outcome::failed;

    const auto operation = (newMode == Mode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (::flock (fd, operation) == 0)
        {
            descriptor = fd;
            mode = newMode;
            return Outcome::entered;
        }

        const auto error = errno;

        if (error == EINTR)
            continue;

        if (error != EWOULDBLOCK)
        {
            ::close (fd);
            fail (error);
            return Outcome::failed;
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;

        // flock cannot wait for a limited time. A holder keeps the lock for milliseconds
        // and may take it again at once for its next change: a short poll gives this
        // waiter a fair chance at the gap between the two.
        juce::Thread::sleep (1);
    }

    ::close (fd);
    return Outcome::busy;
}

void InterProcessFileLock::exit()
{
    if (! isHeld())
        return;

    ::flock (descriptor, LOCK_UN);
    ::close (descriptor);
    descriptor = -1;
}

//==============================================================================
int InterProcessFileLock::openLockFile()
{
    const auto path = file.getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd >= 0)
        return fd;

    const auto error = errno;

    // flock needs no write access: a lock file that cannot be written, in a folder where
    // nothing can be created, still serves once it exists.
    if (error == EACCES || error == EPERM || error == EROFS)
    {
        const auto readOnly = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

        if (readOnly >= 0)
            return readOnly;
    }

    // The first reason is the one that matters: without write access, a missing file
    // could not be made.
    fail (error);
    return -1;
}

void InterProcessFileLock::fail (int error)
{
    errorCode = error;
    errorText = juce::String::fromUTF8 (std::strerror (error));
}

} // namespace kx
