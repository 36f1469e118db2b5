#include "ConfigFile.h"
#include "ProductInfo.h"

namespace kx
{

namespace
{
    // "KX Analyser" gives KX_ANALYSER.
    juce::String getRootTag()
    {
        return juce::String (product::name).toUpperCase().replaceCharacter (' ', '_');
    }

    // A cycle takes milliseconds; a process that holds the lock far longer is stuck,
    // and waiting for it for ever would freeze the caller (the settings panel runs on
    // the message thread).
    constexpr int interProcessLockTimeoutMs = 3000;

    /** Serialises the write cycles. An InterProcessLock alone does not: it is counted per
        object, and the system's file locks it rests on belong to a whole process, so
        two threads of one process would both get it.
    */
    struct WriteLock
    {
        juce::CriticalSection inProcess;
        juce::InterProcessLock acrossProcesses { "veltmor " + juce::String (product::name).toLowerCase() + " config" };
    };

    WriteLock& getWriteLock()
    {
        static WriteLock lock;
        return lock;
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
    const auto folderName = juce::String (product::name).toLowerCase();

    auto file = juce::File (getConfigFolder())
                    .getChildFile (folderName)
                    .getChildFile (folderName + ".kxconfig");

    // Creates the folders too; a failure shows later as a file that does not load.
    file.create();
    return file;
}

std::unique_ptr<juce::XmlElement> loadConfig()
{
    auto root = juce::XmlDocument::parse (getConfigFile());

    if (root == nullptr)
        return std::make_unique<juce::XmlElement> (getRootTag());

    root->setTagName (getRootTag());
    return root;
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
bool changeConfig (const juce::String& elementTag,
                   const std::function<void (juce::XmlElement&)>& change,
                   MissingConfigElement whenMissing)
{
    auto& lock = getWriteLock();
    const juce::ScopedLock inProcess (lock.inProcess);

    if (! lock.acrossProcesses.enter (interProcessLockTimeoutMs))
        return false;

    const juce::ScopeGuard exitAcrossProcesses { [&lock] { lock.acrossProcesses.exit(); } };

    auto root = loadConfig();
    auto* element = findConfigElement (*root, elementTag);

    if (element == nullptr)
    {
        if (whenMissing == MissingConfigElement::skip)
            return false;

        element = root->createNewChildElement (elementTag);
    }

    change (*element);

    // writeTo writes a temporary file beside the target and renames it over the target,
    // so a reader never sees half a file.
    return root->writeTo (getConfigFile(), juce::XmlElement::TextFormat());
}

} // namespace kx
