/*
 * Holds an InterProcessFileLock from a child process, so the test sees contention from another
 * process. The constructor gives the holdInterProcessFileLock role a fresh temporary folder for
 * its ready and release marker files, then waits for the ready file. release() creates the release
 * file and waits for a clean exit, and kill() ends the child at once. The destructor releases the
 * lock and deletes the folder.
 */
#include "LockHeldElsewhere.h"

#include "ChildProcessRoles.h"
#include "MessageLoop.h"

namespace kxtest
{

namespace
{
    // Takes the lock in the given mode at once, says so with the ready file, and keeps it
    // until the release file appears or it is killed.
    const ChildRoleRegistration holdLockRole ("holdInterProcessFileLock", [] (const juce::StringArray& args)
    {
        // The arguments come in the constructor's order: lock path, mode word, ready path, release
        // path.
        const juce::File lockFile (args[0]), ready (args[2]), release (args[3]);
        kx::InterProcessFileLock lock (lockFile);
        const auto mode = args[1] == "exclusive" ? kx::InterProcessFileLock::Mode::exclusive
                                                 : kx::InterProcessFileLock::Mode::shared;

        // A wait of 0 means the child does not wait for the lock: it exits with 1 if the lock is
        // taken or the ready file cannot be made.
        if (lock.enter (mode, 0) != kx::InterProcessFileLock::Outcome::entered || ! ready.create())
            return 1;

        // Each pass sleeps at least 1 ms, so it gives up with exit code 2 after no less than a
        // minute.
        for (int waited = 0; ! release.exists(); ++waited)
        {
            if (waited > 60000)
                return 2;

            juce::Thread::sleep (1);
        }

        return 0;
    });
}

LockHeldElsewhere::LockHeldElsewhere (const juce::File& lockFile, kx::InterProcessFileLock::Mode mode)
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("kx-lock-" + juce::Uuid().toString()))
{
    // A new Uuid gives each holder its own folder, so holders never share marker files.
    folder.createDirectory();
    ready = folder.getChildFile ("ready");
    releaseFile = folder.getChildFile ("release");

    process = startChildRole ("holdInterProcessFileLock",
                              { lockFile.getFullPathName(),
                                mode == kx::InterProcessFileLock::Mode::exclusive ? "exclusive" : "shared",
                                ready.getFullPathName(), releaseFile.getFullPathName() });

    if (process != nullptr)
        dispatchMessagesUntil ([this] { return ready.exists() || ! process->isRunning(); }, 30000);

    // Only the ready file decides whether the lock is held.
    holding = ready.exists();
}

LockHeldElsewhere::~LockHeldElsewhere()
{
    // The child watches for the release file inside the folder, so it is released before the
    // folder goes.
    release();
    folder.deleteRecursively();
}

bool LockHeldElsewhere::isHolding() const
{
    return holding;
}

bool LockHeldElsewhere::release()
{
    if (process == nullptr)
        return false;

    releaseFile.create();
    // True only when the child exits with 0 within 20 s, as it does after seeing the release file.
    const auto ended = process->waitForProcessToFinish (20000) && process->getExitCode() == 0;
    // The process is dropped either way, so a second release() or kill() returns false.
    process.reset();
    holding = false;
    return ended;
}

bool LockHeldElsewhere::kill()
{
    if (process == nullptr)
        return false;

    // The wait reaps the killed child, which frees its lock.
    const auto killed = process->kill() && process->waitForProcessToFinish (20000);
    process.reset();
    holding = false;
    return killed;
}

} // namespace kxtest
