#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    A lock shared by every process of one user that uses the same snapshot folder: an
    exclusive advisory lock (flock) on a file in that folder. Another user, with another
    home, has another lock file, so nothing one user runs can block another.

    The lock is held from a successful tryEnter() until the object goes or exit() is
    called, and is released by the system if the process dies. Two objects in one
    process exclude each other too.

    Any thread; one object is used by one thread.
*/
class SnapshotsFileLock
{
public:
    /** The lock of this lock file; nothing is opened yet. */
    explicit SnapshotsFileLock (const juce::File& lockFile);
    ~SnapshotsFileLock();

    /** Creates the lock file if needed and takes the lock, trying again until timeoutMs
        have passed. False when the lock was not had in time or the file cannot be opened
        (its folder must exist; a link in its place is not followed).
    */
    bool tryEnter (int timeoutMs);

    /** Releases the lock if it is held. */
    void exit();

    bool isHeld() const noexcept     { return descriptor >= 0; }

private:
    const juce::File file;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsFileLock)
};
