#include "ConfigFile.h"
#include <juce_events/juce_events.h>
#include <kx/core/InterProcessFileLock.h>
#include <kx/core/Native.h>
#include <kx/core/ProductInfo.h>
#include <kx/core/SafeXml.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kx
{

namespace
{
    // "KX Analyser" gives KX_ANALYSER.
    juce::String getRootTag()
    {
        return juce::String (product::name).toUpperCase().replaceCharacter (' ', '_');
    }

    juce::File getConfigFilePlace()
    {
        const auto folderName = juce::String (product::name).toLowerCase();

        return juce::File (getConfigFolder())
                   .getChildFile (folderName)
                   .getChildFile (folderName + ".kxconfig");
    }

    /** The tree of a document that was read, under the product's root tag; an empty root
        when there is none.
    */
    std::unique_ptr<juce::XmlElement> toConfigRoot (std::unique_ptr<juce::XmlElement> document)
    {
        if (document == nullptr)
            return std::make_unique<juce::XmlElement> (getRootTag());

        document->setTagName (getRootTag());
        return document;
    }

    /** True when a write would destroy something at the file's place that was not read:
        anything but nothing, an empty file or a document that parsed.
    */
    bool mustBeKept (SafeXml::FileStatus status) noexcept
    {
        return status != SafeXml::FileStatus::parsed
            && status != SafeXml::FileStatus::missing
            && status != SafeXml::FileStatus::empty;
    }

    /** Renames what stands at the file's place (a link itself, not what it leads to) to
        the first free "<name>.bak-<n>" beside it, never over an earlier one. False when
        it stays where it is.
    */
    bool moveAside (const juce::File& file)
    {
        const auto source = file.getFullPathName();

        for (int n = 1; n < 10000; ++n)
        {
            const auto backup = source + ".bak-" + juce::String (n);

            int error = 0;

            if (native::renameWithoutReplacing (file, juce::File (backup), error))
                return true;

            if (error != EEXIST)
                return false;
        }

        return false;
    }

    // Ticks of file system times are a few milliseconds; two seconds covers any of them
    // and a clock that is set slightly differently on a file server.
    constexpr juce::int64 recentChangeNs = 2000000000;

    // A cycle takes milliseconds; a process that holds the lock far longer is stuck,
    // and waiting for it for ever would freeze the caller: the settings panel runs on
    // the message thread, whose window must not freeze for more than about a second.
    constexpr int messageThreadLockTimeoutMs = 1000, otherThreadLockTimeoutMs = 3000;

    int getLockTimeoutMs()
    {
        return juce::MessageManager::existsAndIsCurrentThread() ? messageThreadLockTimeoutMs
                                                                : otherThreadLockTimeoutMs;
    }

    using kx::native::quoted;
    using kx::native::reasonFor;

    /** Hands the result to the caller who asked for it; true when it is a success. */
    bool report (juce::Result* outcome, const juce::Result& result)
    {
        if (outcome != nullptr)
            *outcome = result;

        return result.wasOk();
    }

    /** Why the lock could not be entered, naming what stands in the way. */
    juce::Result describeLockFailure (const InterProcessFileLock& lock, InterProcessFileLock::Outcome outcome)
    {
        const auto& lockFile = lock.getFile();

        if (outcome == InterProcessFileLock::Outcome::busy)
            return juce::Result::fail ("Another program is changing the configuration file " + quoted (getConfigFilePlace())
                                       + ". Try again in a moment.");

        if (const auto what = native::describeNonFile (lockFile); what.isNotEmpty())
            return juce::Result::fail ("The configuration lock file " + quoted (lockFile) + " is " + what
                                       + ", where a file should be.");

        return juce::Result::fail ("The configuration lock file " + quoted (lockFile) + " cannot be used ("
                                   + reasonFor (lock.getErrorText()) + ").");
    }

    /** The lock every writer of the configuration takes, in every process of the user:
        a file beside the configuration, in the user's own folder.
    */
    juce::File getConfigLockFile()
    {
        const auto place = getConfigFilePlace();
        return place.getSiblingFile (place.getFileName() + ".lock");
    }
}

//==============================================================================
juce::String getConfigFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
               .getChildFile (".veltmor")
               .getFullPathName();
}

juce::File getConfigFile()
{
    auto file = getConfigFilePlace();

    // Threads and processes may make the folders at once: JUCE's createDirectory gives up
    // when another makes a parent first, while create_directories takes a folder that
    // exists as made. A failure shows later as a file that does not load.
    std::error_code ignored;
    std::filesystem::create_directories (file.getParentDirectory().getFullPathName().toStdString(), ignored);
    file.create();
    return file;
}

std::unique_ptr<juce::XmlElement> loadConfig()
{
    return toConfigRoot (SafeXml::readFile (getConfigFile(), maxConfigFileBytes).document);
}

//==============================================================================
bool ConfigFileStamp::isSameFileAs (const ConfigFileStamp& other) const noexcept
{
    return exists == other.exists
        && device == other.device
        && inode == other.inode
        && size == other.size
        && modifiedNs == other.modifiedNs
        && changedNs == other.changedNs;
}

ConfigFileStamp stampConfigFile()
{
    ConfigFileStamp stamp;
    const auto status = native::getFileStatus (getConfigFilePlace());

    if (! status.exists)
        return stamp;

    stamp.exists = true;
    stamp.device = status.device;
    stamp.inode = status.inode;
    stamp.size = status.size;
    stamp.modifiedNs = status.modifiedNs;
    stamp.changedNs = status.changedNs;

    const auto nowNs = native::getWallClockNanoseconds();

    stamp.isRecent = std::abs (nowNs - stamp.modifiedNs) < recentChangeNs
                  || std::abs (nowNs - stamp.changedNs) < recentChangeNs;
    return stamp;
}

juce::XmlElement* findConfigElement (const juce::XmlElement& root, const juce::String& tag)
{
    // Not getChildByName: it asserts that a match differs in case from the tag.
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

//==============================================================================
namespace
{
    /** The load-change-write cycle itself, under the caller's locks. */
    bool changeConfigFile (const juce::String& elementTag,
                           const std::function<void (juce::XmlElement&)>& change,
                           MissingConfigElement whenMissing,
                           juce::Result* outcome)
    {
        const auto file = getConfigFile();
        auto content = SafeXml::readFile (file, maxConfigFileBytes);
        auto root = toConfigRoot (std::move (content.document));
        auto* element = findConfigElement (*root, elementTag);

        if (element == nullptr)
        {
            // Nothing to change is no failure, but nothing was written.
            if (whenMissing == MissingConfigElement::skip)
            {
                report (outcome, juce::Result::ok());
                return false;
            }

            element = root->createNewChildElement (elementTag);
        }

        // What could not be read is the user's, whatever it holds: keep it aside, or
        // write nothing.
        if (mustBeKept (content.status) && ! moveAside (file))
            return report (outcome, juce::Result::fail ("The configuration file " + quoted (file)
                                                        + " cannot be read and could not be put aside."));

        change (*element);

        // writeTo writes a temporary file beside the target and renames it over the
        // target, so a reader never sees half a file.
        if (! root->writeTo (file, juce::XmlElement::TextFormat()))
            return report (outcome, juce::Result::fail ("The configuration file cannot be written in "
                                                        + quoted (file.getParentDirectory()) + "."));

        return report (outcome, juce::Result::ok());
    }
}

bool changeConfig (const juce::String& elementTag,
                   const std::function<void (juce::XmlElement&)>& change,
                   MissingConfigElement whenMissing,
                   juce::Result* outcome)
{
    // The lock file lives in the configuration's folder, which this creates.
    getConfigFile();

    // One object per cycle: the lock excludes other threads of this process as it
    // excludes other processes.
    InterProcessFileLock lock (getConfigLockFile());

    const auto entered = lock.enter (InterProcessFileLock::Mode::exclusive, getLockTimeoutMs());

    if (entered != InterProcessFileLock::Outcome::entered)
        return report (outcome, describeLockFailure (lock, entered));

    return changeConfigFile (elementTag, change, whenMissing, outcome);
}

} // namespace kx
