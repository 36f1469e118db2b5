/*
 * Reads facts about a VST3 bundle in two ways. loadVST3 creates an instance through JUCE's VST3
 * format. readFactoryClasses opens the bundle's shared library itself, calls ModuleEntry, lists
 * the factory's classes with their 16-byte ids, then calls ModuleExit. readProgramList reaches
 * into a loaded instance for its VST3 component and asks it for unit info. FactoryClass turns a
 * stored class id into hex text or into four-character words.
 */
#include "PluginLoading.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion",
                                     "-Wnon-virtual-dtor", "-Wextra-semi", "-Wunused-parameter")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>

namespace kxhost
{

//==============================================================================
juce::String FactoryClass::getClassIdText() const
{
    // A group size of zero puts no separators between bytes, so the 16 bytes give 32 digits.
    return juce::String::toHexString (classId.data(), (int) classId.size(), 0).toUpperCase();
}

juce::String FactoryClass::getWordAsCharacters (int wordIndex) const
{
    if (wordIndex < 0 || wordIndex > 3)
        return {};

    juce::String text;

    for (int i = 0; i < 4; ++i)
    {
        // Word n is bytes 4n to 4n+3 in stored order, so word 2 is bytes 8 to 11.
        const auto c = (char) classId[(size_t) (wordIndex * 4 + i)];

        // Any byte outside printable ASCII empties the whole word; a byte of 0x80 or more fails
        // one of the two tests whether char is signed or not.
        if (c < 0x20 || c > 0x7e)
            return {};

        text << juce::String::charToString ((juce::juce_wchar) c);
    }

    return text;
}

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadVST3 (const juce::File& bundle,
                                                     double sampleRate,
                                                     int blockSize,
                                                     juce::String& error)
{
    if (! bundle.isDirectory())
    {
        error = "no VST3 bundle at " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "the bundle " + bundle.getFullPathName() + " offers no audio effect";
        return {};
    }

    // Only the first type found is loaded. createInstanceFromDescription may fill error itself,
    // and the generic message below is used only when error stays empty.
    auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);

    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    return instance;
}

//==============================================================================
namespace
{
    /** Text from a fixed-size field of the VST3 SDK, which need not end with a null. */
    template <size_t size>
    juce::String fromField (const char (&field)[size])
    {
        // strnlen stops at the first null or at the field's size, so a field filled to its last
        // byte is read whole without running past it.
        return juce::String (juce::CharPointer_UTF8 (field), juce::CharPointer_UTF8 (field + strnlen (field, size)));
    }

    /** The bundle's shared library for this machine, as the VST3 bundle layout places it. */
    juce::File findModuleFile (const juce::File& bundle)
    {
        // The search is recursive and returns the first library whose folder name ends in -linux,
        // such as x86_64-linux; the architecture is not checked.
        const auto libraries = bundle.getChildFile ("Contents")
                                     .findChildFiles (juce::File::findFiles, true, "*.so");

        for (const auto& library : libraries)
            if (library.getParentDirectory().getFileName().endsWith ("-linux"))
                return library;

        return {};
    }
}

std::vector<FactoryClass> readFactoryClasses (const juce::File& bundle, juce::String& error)
{
    const auto moduleFile = findModuleFile (bundle);

    if (moduleFile == juce::File())
    {
        error = "no shared library inside " + bundle.getFullPathName();
        return {};
    }

    juce::DynamicLibrary library;

    if (! library.open (moduleFile.getFullPathName()))
    {
        error = "could not open " + moduleFile.getFullPathName();
        return {};
    }

    using EntryFunction   = bool (*) (void*);
    using ExitFunction    = bool (*)();
    using FactoryFunction = Steinberg::IPluginFactory* (*)();

    // These are the three exported entry points of a VST3 module; all must be present before any
    // of them is called.
    auto moduleEntry = (EntryFunction) library.getFunction ("ModuleEntry");
    auto moduleExit  = (ExitFunction) library.getFunction ("ModuleExit");
    auto getFactory  = (FactoryFunction) library.getFunction ("GetPluginFactory");

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
    {
        error = "the library lacks the VST3 entry points";
        return {};
    }

    // The module counts its entries, so this is harmless while JUCE's host holds it too.
    if (! moduleEntry (library.getNativeHandle()))
    {
        error = "ModuleEntry failed";
        return {};
    }

    std::vector<FactoryClass> classes;

    // ModuleExit is called below whether or not the factory comes back, pairing the successful
    // ModuleEntry. It runs before the DynamicLibrary's destructor closes the library.
    if (auto* factory = getFactory())
    {
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info {};

            // A class whose info cannot be read is skipped, so indices in the result need not
            // match factory indices.
            if (factory->getClassInfo (i, &info) != Steinberg::kResultOk)
                continue;

            FactoryClass c;
            c.name = fromField (info.name);
            c.category = fromField (info.category);
            // The 16 id bytes are copied as stored, with no reordering.
            std::memcpy (c.classId.data(), info.cid, c.classId.size());
            classes.push_back (c);
        }

        factory->release();
    }
    else
    {
        error = "GetPluginFactory returned nothing";
    }

    moduleExit();
    return classes;
}

//==============================================================================
juce::StringArray readProgramList (juce::AudioPluginInstance& plugin)
{
    struct ComponentFinder  : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override   { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    ComponentFinder finder;
    plugin.getExtensions (finder);
    // The visitor fills component only for a VST3 instance; for any other format it stays null and
    // the list is empty.
    auto* component = finder.component;

    if (component == nullptr)
        return {};

    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;

    // queryInterface adds a reference to unitInfo, which the release at the end gives back. The
    // component pointer is only borrowed and is not released.
    if (component->queryInterface (Steinberg::Vst::IUnitInfo_iid, (void**) &unitInfo) != Steinberg::kResultOk
        || unitInfo == nullptr)
        return {};

    juce::StringArray names;

    // Names from every program list are appended in list order into one array; lists or names that
    // fail to read are skipped.
    for (Steinberg::int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};

        if (unitInfo->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;

        for (Steinberg::int32 i = 0; i < info.programCount; ++i)
        {
            Steinberg::Vst::String128 name {};

            if (unitInfo->getProgramName (info.id, i, name) == Steinberg::kResultOk)
                names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }

    unitInfo->release();
    return names;
}

} // namespace kxhost
