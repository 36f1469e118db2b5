/*
 * Takes a flock on the lock file and polls without blocking until a deadline. enter() opens the
 * file through the native helpers and retries every millisecond. On success it keeps the
 * descriptor, which isHeld() and exit() rely on. fail() records errno and its text for every
 * failed outcome. numWaits is shared by all objects in the process.
 */
#include "InterProcessFileLock.h"

#include "Native.h"

#include <atomic>

namespace kx
{

namespace
{
    // Each enter() that found the lock busy adds one at most, however long it polled.
    std::atomic<juce::uint32> numWaits { 0 };
}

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

    // The same mode returns at once. The other mode is released first, so another process may take
    // the lock in the gap.
    if (isHeld())
    {
        if (mode == newMode)
            return Outcome::entered;

        exit();
    }

    const auto fd = openLockFile();

    if (fd < 0)
        return Outcome::failed;

    // jmax turns a negative timeout into 0, so it also means one try.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);
    bool waited = false;

    for (;;)
    {
        int error = 0;
        const auto attempt = native::tryLock (fd, newMode == Mode::exclusive, error);

        if (attempt == native::LockAttempt::locked)
        {
            descriptor = fd;
            mode = newMode;
            return Outcome::entered;
        }

        if (attempt == native::LockAttempt::failed)
        {
            native::unlockAndClose (fd);
            fail (error);
            return Outcome::failed;
        }

        // Checked after the attempt, so a timeout of 0 still tries once.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;

        if (! waited)
        {
            waited = true;
            ++numWaits;
        }

        // flock cannot wait for a limited time. A holder keeps the lock for milliseconds
        // and may take it again at once for its next change: a short poll gives this
        // waiter a fair chance at the gap between the two.
        juce::Thread::sleep (1);
    }

    // On busy the descriptor stays -1, so isHeld() remains false.
    native::unlockAndClose (fd);
    return Outcome::busy;
}

juce::uint32 InterProcessFileLock::getNumWaits() noexcept
{
    return numWaits.load();
}

void InterProcessFileLock::exit()
{
    if (! isHeld())
        return;

    native::unlockAndClose (descriptor);
    descriptor = -1;
}

//==============================================================================
int InterProcessFileLock::openLockFile()
{
    int error = 0;
    const auto fd = native::openLockFile (file, error);

    if (fd < 0)
        fail (error);

    return fd;
}

void InterProcessFileLock::fail (int error)
{
    errorCode = error;
    errorText = native::describeError (error);
}

} // namespace kx
