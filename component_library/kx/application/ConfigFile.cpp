#include "ConfigFile.h"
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
    // and waiting for it for ever would freeze the caller (the settings panel runs on
    // the message thread).
    constexpr int interProcessLockTimeoutMs = 3000;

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
                           MissingConfigElement whenMissing)
    {
        const auto file = getConfigFile();
        auto content = SafeXml::readFile (file, maxConfigFileBytes);
        auto root = toConfigRoot (std::move (content.document));
        auto* element = findConfigElement (*root, elementTag);

        if (element == nullptr)
        {
            if (whenMissing == MissingConfigElement::skip)
                return false;

            element = root->createNewChildElement (elementTag);
        }

        // What could not be read is the user's, whatever it holds: keep it aside, or
        // write nothing.
        if (mustBeKept (content.status) && ! moveAside (file))
            return false;

        change (*element);

        // writeTo writes a temporary file beside the target and renames it over the
        // target, so a reader never sees half a file.
        return root->writeTo (file, juce::XmlElement::TextFormat());
    }
}

bool changeConfig (const juce::String& elementTag,
                   const std::function<void (juce::XmlElement&)>& change,
                   MissingConfigElement whenMissing)
{
    // The lock file lives in the configuration's folder, which this creates.
    getConfigFile();

    // One object per cycle: the lock excludes other threads of this process as it
    // excludes other processes.
    InterProcessFileLock lock (getConfigLockFile());

    if (lock.enter (InterProcessFileLock::Mode::exclusive, interProcessLockTimeoutMs)
            != InterProcessFileLock::Outcome::entered)
        return false;

    return changeConfigFile (elementTag, change, whenMissing);
}

} // namespace kx
