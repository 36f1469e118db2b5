#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kxtest
{

/** Things that can stand where a program expects a small file of its own. */
enum class HostileNode
{
    pipeOnlyItsOwnerReads,  // mode 0400: an ordinary user can open it only for reading, which waits for a writer
    pipe,                   // mode 0600
    folder,
    device,                 // a character device (the null device's numbers)
    socket,                 // a Unix socket bound at the path
    link                    // a symbolic link to a file elsewhere
};

/** Makes the node at file (its folder must exist). A failure says why it cannot be made
    here: only a device needs a privilege (CAP_MKNOD).
*/
juce::Result makeHostileNode (HostileNode, const juce::File& file);

/** What a message calls the node: "a pipe", "a folder", "a device", "a socket", "a link". */
juce::String describeHostileNode (HostileNode);

/** True when the node shows its fault only to a thread that obeys file permissions, as
    an ordinary user's does (the superuser opens the pipe for writing too, which never waits).
*/
bool needsPermissionsObeyed (HostileNode);

/** The file type bits (S_IFMT) of what stands at file, a link not followed; 0 if nothing. */
unsigned int fileTypeAt (const juce::File& file);

//==============================================================================
/**
    Guards a test against a pipe that it might wait on for ever: when it is not dismissed
    within the time, it keeps opening the pipe for writing, which lets a reader stuck in
    open() go on, and notes that it had to. The test then fails instead of hanging.
    Make it before the thread gives up its privileges (ScopedFilePermissionsObeyed): its
    own thread takes the creator's, and needs them to open a pipe that only its owner
    may read.
*/
class PipeWatchdog
{
public:
    PipeWatchdog (const juce::File& pipe, int timeoutMs);

    /** Dismisses the watchdog. */
    ~PipeWatchdog();

    /** True when the time ran out before the watchdog was dismissed. */
    bool hadToFree() const noexcept    { return freed; }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool dismissed = false;
    std::atomic<bool> freed { false };
    std::thread thread;

    PipeWatchdog (const PipeWatchdog&) = delete;
    PipeWatchdog& operator= (const PipeWatchdog&) = delete;
};

} // namespace kxtest
