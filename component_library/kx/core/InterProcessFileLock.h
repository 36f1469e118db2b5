#pragma once

#include <juce_core/juce_core.h>

namespace kx
{

//==============================================================================
/**
    An advisory lock on a file, shared by every process that locks the same file: many
    readers at once (shared mode) or one writer alone (exclusive mode). It guards a file
    that several processes of one user read and replace, such as a settings file or a
    library of recordings.

    The lock file is a small empty file of its own, kept beside what it guards in a
    folder of the user's (each user then has a lock of their own, and nothing one user
    runs can hold up another). It is created when first needed, with permissions for
    its owner only, and never removed: removing it could let two writers hold locks on
    two different files of one name.

    Entering waits for at most the given time, polling, and reports why it failed: the
    lock was busy (held by someone else for the whole wait) or the lock file could not be
    opened (see getErrorText()). The lock is held until exit() or the object goes, and
    is released by the system if the process dies. Two objects in one process exclude
    each other as two processes do, so each thread of a process can use its own.

    Any thread; one object is used by one thread at a time.
*/
class InterProcessFileLock
{
public:
    //==============================================================================
    /** Shared: any number of holders at once, none of them exclusive.
        Exclusive: one holder, no shared holders.
    */
    enum class Mode { shared, exclusive };

    /** What enter() achieved. */
    enum class Outcome
    {
        entered,    // the lock is held in the mode asked for
        busy,       // another holder kept it for the whole wait
        failed      // the lock file could not be opened or locked (getErrorText() says why)
    };

    //==============================================================================
    /** A lock on this file; nothing is opened yet. The file's folder must exist by the
        time the lock is entered.
    */
    explicit InterProcessFileLock (const juce::File& lockFile);

    /** Releases the lock if it is held. */
    ~InterProcessFileLock();

    //==============================================================================
    /** Takes the lock in the given mode, trying again until timeoutMs have passed (0:
        one try). The lock file is created if missing; where it cannot be created or
        opened for writing, an existing one is opened for reading, which serves as well.
        Only a regular file serves: anything else at its place (a link, which is never
        followed, a folder, a pipe, a device) fails at once, without being opened or
        waited for.

        A lock already held is first released when it is held in the other mode, so a
        change of mode is not atomic: what was read under a shared lock must be read
        again once the exclusive lock is held.

        Blocks the calling thread for up to timeoutMs; polls every millisecond or two.
    */
    Outcome enter (Mode mode, int timeoutMs);

    /** Releases the lock if it is held. */
    void exit();

    /** True between a successful enter() and exit(). */
    bool isHeld() const noexcept                        { return descriptor >= 0; }

    /** The mode of the lock while it is held. */
    Mode getMode() const noexcept                       { return mode; }

    /** The lock file given to the constructor. */
    const juce::File& getFile() const noexcept          { return file; }

    /** After enter() failed: the system's reason, such as "Permission denied". Empty
        after any other outcome.
    */
    const juce::String& getErrorText() const noexcept   { return errorText; }

    /** After enter() failed: the system's error number (errno), otherwise 0. */
    int getErrorCode() const noexcept                   { return errorCode; }

    //==============================================================================
    /** How many times, since the library was loaded, an enter() of this process found
        the lock taken and waited for it. A caller that must never wait (one trying
        again later from the message thread) can check that it did not. Any thread.
    */
    static juce::uint32 getNumWaits() noexcept;

private:
    //==============================================================================
    int openLockFile();
    void fail (int error);

    const juce::File file;
    int descriptor = -1;
    Mode mode = Mode::shared;
    juce::String errorText;
    int errorCode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterProcessFileLock)
};

} // namespace kx
