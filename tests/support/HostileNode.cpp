/*
 * Makes the nodes of HostileNode at a path with POSIX calls, reporting each failure as a
 * juce::Result with the call's name and errno text, and tells what stands at a path without
 * following links. PipeWatchdog's thread sleeps on a condition variable until it is dismissed or
 * the time runs out. After a timeout it keeps opening the pipe for writing until the destructor
 * dismisses it.
 */
#include "HostileNode.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace kxtest
{

juce::Result makeHostileNode (HostileNode node, const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    // failed reads errno, so it must be called straight after the call that failed.
    const auto failed = [] (const char* what) { return juce::Result::fail (juce::String (what) + ": " + juce::String (std::strerror (errno))); };

    switch (node)
    {
        case HostileNode::pipeOnlyItsOwnerReads:
            // Mode 0400 is read-only, even for the owner.
            return ::mkfifo (path.c_str(), 0400) == 0 ? juce::Result::ok() : failed ("mkfifo");

        case HostileNode::pipe:
            return ::mkfifo (path.c_str(), 0600) == 0 ? juce::Result::ok() : failed ("mkfifo");

        case HostileNode::folder:
            return file.createDirectory();

        case HostileNode::device:
            return ::mknod (path.c_str(), S_IFCHR | 0600, makedev (1, 3)) == 0 ? juce::Result::ok() : failed ("mknod");

        case HostileNode::socket:
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;

            // sun_path must hold the path and its terminating zero, so a path exactly as long as
            // sun_path is refused.
            if (path.size() >= sizeof (address.sun_path))
                return juce::Result::fail ("the path is too long for a socket");

            // The copy includes the terminating zero.
            std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
            const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

            if (fd < 0)
                return failed ("socket");

            // Binding creates the socket file at the path; closing the descriptor does not remove
            // it.
            const auto bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
            const auto result = bound ? juce::Result::ok() : failed ("bind");
            ::close (fd);   // the socket file stays
            return result;
        }

        case HostileNode::link:
        {
            // The target sits beside the link with ".elsewhere" appended: "state.xml" points to
            // "state.xml.elsewhere".
            const auto elsewhere = file.getSiblingFile (file.getFileName() + ".elsewhere");

            if (! elsewhere.create())
                return juce::Result::fail ("the link's file cannot be made");

            return ::symlink (elsewhere.getFullPathName().toRawUTF8(), path.c_str()) == 0 ? juce::Result::ok() : failed ("symlink");
        }
    }

    // Reached only for a value outside the enum's listed cases.
    return juce::Result::fail ("unknown node");
}

juce::String describeHostileNode (HostileNode node)
{
    switch (node)
    {
        case HostileNode::pipeOnlyItsOwnerReads:
        // Both kinds of pipe share one description.
        case HostileNode::pipe:     return "a pipe";
        case HostileNode::folder:   return "a folder";
        case HostileNode::device:   return "a device";
        case HostileNode::socket:   return "a socket";
        case HostileNode::link:     return "a link";
    }

    return {};
}

bool needsPermissionsObeyed (HostileNode node)
{
    return node == HostileNode::pipeOnlyItsOwnerReads;
}

unsigned int fileTypeAt (const juce::File& file)
{
    struct stat info {};
    // lstat reports a link's own type rather than its target's. A failed call gives 0, which is no
    // S_IFMT type.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (unsigned int) (info.st_mode & S_IFMT) : 0u;
}

//==============================================================================
PipeWatchdog::PipeWatchdog (const juce::File& pipe, int timeoutMs)
{
    // The path is copied as a std::string, so the thread never touches the caller's File.
    thread = std::thread ([this, path = pipe.getFullPathName().toStdString(), timeoutMs]
    {
        std::unique_lock<std::mutex> lock (mutex);

        // The predicate guards against spurious wakeups: the thread returns at once if dismissed
        // before the time runs out.
        if (condition.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return dismissed; }))
            return;

        // freed is set before the first open, so hadToFree is true as soon as freeing begins.
        freed = true;

        // A writer that opens and closes lets every reader waiting in open() go on; one
        // that comes later waits again, so keep at it until dismissed.
        while (! condition.wait_for (lock, std::chrono::milliseconds (1), [this] { return dismissed; }))
            if (const auto fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                ::close (fd);
    });
}

PipeWatchdog::~PipeWatchdog()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // dismissed changes under the mutex, so the thread cannot check it just before it is set
        // and then sleep through the notify.
        dismissed = true;
    }

    condition.notify_all();
    // The join waits for any open in progress to finish.
    thread.join();
}

} // namespace kxtest
