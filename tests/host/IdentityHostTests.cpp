/*
 * Checks what a host learns about the loaded plug-in without playing it. This covers its
 * description, factory class IDs, buses, latency, MIDI, parameters and program list. It also
 * checks which main input and output layouts it accepts. The layout cases run on the unprepared
 * base fixture and check that asking about a layout leaves the current stereo layout in place.
 */
#include "HostedPlugin.h"

#include <host/PluginReport.h>
#include <support/CaseName.h>

namespace kxhost::test
{

//==============================================================================
using HostIdentity = HostedPlugin;

TEST_F (HostIdentity, DescriptionNamesTheProductItsMakerAndVersion)
{
    const auto description = plugin->getPluginDescription();

    EXPECT_EQ (description.name, "KX Analyser");
    EXPECT_EQ (plugin->getName(), "KX Analyser");
    EXPECT_EQ (description.manufacturerName, "Veltmor");
    // KX_PROJECT_VERSION is a compile definition supplied by the build.
    EXPECT_EQ (description.version, KX_PROJECT_VERSION);   // the CMake project's
    EXPECT_EQ (description.pluginFormatName, "VST3");
    // The category is a "|"-separated list, so the check looks for an "Fx" token rather than
    // comparing the whole string.
    EXPECT_TRUE (juce::StringArray::fromTokens (description.category, "|", {}).contains ("Fx"))
        << description.category;
    EXPECT_FALSE (description.isInstrument);
}

TEST_F (HostIdentity, FactoryClassIdsCarryTheManufacturerAndPluginCodes)
{
    juce::String error;
    // The classes are read from the bundle's factory, apart from the loaded instance, so every
    // class it exports is checked.
    const auto classes = readFactoryClasses (getBuiltBundle(), error);
    ASSERT_FALSE (classes.empty()) << error;

    int numAudioModules = 0;

    for (const auto& c : classes)
    {
        EXPECT_EQ (c.name, "KX Analyser") << c.category;
        // Words 2 and 3 of each class ID are compared as four characters each.
        EXPECT_EQ (c.getWordAsCharacters (2), "Velt") << c.getClassIdText();
        EXPECT_EQ (c.getWordAsCharacters (3), "kxan") << c.getClassIdText();

        // Only the audio module class is counted, so other classes in the factory do not affect
        // the count of one.
        if (c.category == "Audio Module Class")
            ++numAudioModules;
    }

    EXPECT_EQ (numAudioModules, 1);
}

TEST_F (HostIdentity, HasOneStereoInputAndOneStereoOutput)
{
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);

    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabled());
}

TEST_F (HostIdentity, NoLatencyNoMidiAndOnlyTheWrappersBypassParameter)
{
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());

    // Exactly one parameter, and it must be the bypass parameter.
    ASSERT_EQ (plugin->getParameters().size(), 1);
    EXPECT_EQ (plugin->getBypassParameter(), plugin->getParameters().getFirst());
}

TEST_F (HostIdentity, ListsOneNamedProgram)
{
    const auto programs = readProgramList (*plugin);

    ASSERT_EQ (programs.size(), 1);
    EXPECT_EQ (programs[0], "Default");
}

//==============================================================================
struct LayoutCase
{
    // name is printed for the case and names it in the test list.
    const char* name;
    juce::AudioChannelSet input, output;
    // accepted is the answer acceptsLayout is expected to give.
    bool accepted;
};

// Lets gtest print a case by its name instead of dumping its bytes.
[[maybe_unused]] void PrintTo (const LayoutCase& layout, std::ostream* out)
{
    *out << layout.name;
}

// This fixture stays on the unprepared HostedPlugin, because probing bus layouts needs the plug-in
// unprepared.
class HostLayouts  : public HostedPlugin,
                     public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (HostLayouts, AcceptsEqualMainInputAndOutputSetsOnly)
{
    const auto& layout = GetParam();

    EXPECT_EQ (acceptsLayout (*plugin, layout.input, layout.output), layout.accepted);

    // Asking must leave the plug-in as it was.
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // If a probe left the layout changed, later cases and suites would start from a different
    // layout than stereo.
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

// Equal input and output sets are accepted, from mono up to 5.1, and mismatched pairs are
// rejected.
INSTANTIATE_TEST_SUITE_P (Layouts, HostLayouts,
    ::testing::Values (LayoutCase { "MonoMono",       juce::AudioChannelSet::mono(),   juce::AudioChannelSet::mono(),   true },
                       LayoutCase { "StereoStereo",   juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
                       LayoutCase { "FiveOneFiveOne", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), true },
                       LayoutCase { "StereoMono",     juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(),   false },
                       LayoutCase { "MonoStereo",     juce::AudioChannelSet::mono(),   juce::AudioChannelSet::stereo(), false }),
    kxtest::caseName<LayoutCase>);

} // namespace kxhost::test
