#include "HostedPlugin.h"

#include <host/Passthrough.h>
#include <support/CaseName.h>

namespace kxhost::test
{

namespace
{
    /** The plug-in runs in this process, so it shares this process's temporary home. */
    void storeSnapshots (const juce::StringArray& names)
    {
        const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".veltmor").getChildFile (".kx analyser").getChildFile ("snapshots.xml");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());

        juce::XmlElement root ("SNAPSHOTS");

        for (auto& name : names)
        {
            auto* snapshot = root.createNewChildElement ("SNAPSHOT");
            snapshot->setAttribute ("name", name);
            snapshot->setAttribute ("colour", "ff33cccc");
        }

        ASSERT_TRUE (root.writeTo (file));
    }

    juce::StringArray snapshotNamesIn (const juce::XmlElement& settings)
    {
        juce::StringArray names;

        for (int i = 0; i < settings.getNumAttributes(); ++i)
            if (settings.getAttributeName (i).startsWith ("snapshot"))
                names.add (settings.getAttributeValue (i));

        return names;
    }
}

//==============================================================================
using HostState = HostedPlugin;

TEST_F (HostState, RoundTripGivesBackTheSameBytes)
{
    const auto first = saveHostState (*plugin);
    ASSERT_GT (first.getSize(), 0u);

    plugin->setStateInformation (first.getData(), (int) first.getSize());
    const auto second = saveHostState (*plugin);

    EXPECT_EQ (first, second);
    EXPECT_EQ (getComponentChunk (first), getComponentChunk (second));
}

TEST_F (HostState, ComponentChunkHoldsTheSettingsElementWithItsDefaults)
{
    const auto chunk = getComponentChunk (saveHostState (*plugin));
    ASSERT_GT (chunk.getSize(), 8u);
    EXPECT_EQ (std::memcmp (chunk.getData(), "VC2!", 4), 0);

    auto settings = readSettings (chunk);
    ASSERT_NE (settings, nullptr);

    EXPECT_EQ (settings->getTagName(), "KX_ANALYSER");
    EXPECT_EQ (settings->getStringAttribute ("lastWidth"), "720");
    EXPECT_EQ (settings->getStringAttribute ("lastHeight"), "360");
    EXPECT_EQ (settings->getStringAttribute ("channelLayout"), "1");
    EXPECT_EQ (settings->getStringAttribute ("analyserDecayTime"), "2.0");
    EXPECT_EQ (settings->getStringAttribute ("analyserHoldTime"), "0.5");
    EXPECT_EQ (settings->getStringAttribute ("analyserRange"), "96.0");
    EXPECT_EQ (settings->getStringAttribute ("analyserFFTOrder"), "13");
    EXPECT_EQ (settings->getStringAttribute ("analyserTilt"), "-12.0");
}

TEST_F (HostState, SettingsRestoredThroughTheHostAreSavedAgain)
{
    const auto original = saveHostState (*plugin);
    auto settings = readSettings (getComponentChunk (original));
    ASSERT_NE (settings, nullptr);

    settings->setAttribute ("lastWidth", 1000);
    settings->setAttribute ("channelLayout", 4);
    settings->setAttribute ("analyserFFTOrder", 15);
    settings->setAttribute ("analyserTilt", 4.5);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*settings, edited);
    const auto restored = withComponentChunk (original, edited);
    plugin->setStateInformation (restored.getData(), (int) restored.getSize());

    auto saved = getSavedSettings (*plugin);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("lastWidth"), 1000);
    EXPECT_EQ (saved->getIntAttribute ("channelLayout"), 4);
    EXPECT_EQ (saved->getIntAttribute ("analyserFFTOrder"), 15);
    EXPECT_EQ (saved->getDoubleAttribute ("analyserTilt"), 4.5);

    plugin->setStateInformation (original.getData(), (int) original.getSize());
    EXPECT_EQ (saveHostState (*plugin), original);
}

//==============================================================================
/** The plug-in's saved state as a host keeps it: given back through the host's own
    state calls, and read back the same way. */
class HostSavedState  : public PreparedHostedPlugin<512>
{
protected:
    void restore (const juce::XmlElement& settings)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (settings, chunk);

        const auto edited = withComponentChunk (saveHostState (*plugin), chunk);
        ASSERT_FALSE (edited.isEmpty());
        plugin->setStateInformation (edited.getData(), (int) edited.getSize());
    }
};

TEST_F (HostSavedState, RoundTripRestoresSettingsAndLoadsTheNamedSnapshots)
{
    storeSnapshots ({ "Host P", "Host Q", "Host R" });

    juce::XmlElement settings ("KX_ANALYSER");
    settings.setAttribute ("lastWidth", 1280);
    settings.setAttribute ("lastHeight", 800);
    settings.setAttribute ("channelLayout", 4);
    settings.setAttribute ("analyserDecayTime", 3.25);
    settings.setAttribute ("analyserHoldTime", 1.5);
    settings.setAttribute ("analyserRange", 72.0);
    settings.setAttribute ("analyserFFTOrder", 15);
    settings.setAttribute ("analyserTilt", 4.5);
    settings.setAttribute ("snapshot0", "Host Q");
    settings.setAttribute ("snapshot1", "Host P");
    settings.setAttribute ("snapshot2", "Not stored");
    restore (settings);

    const auto saved = getSavedSettings (*plugin);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "KX_ANALYSER");

    for (int i = 0; i < 8; ++i)
    {
        const auto key = settings.getAttributeName (i);
        EXPECT_EQ (saved->getAttributeName (i), key);
        EXPECT_EQ (saved->getStringAttribute (key), settings.getStringAttribute (key)) << key;
    }

    // The store is shared by the whole library, so earlier tests may have loaded more.
    const auto names = snapshotNamesIn (*saved);
    EXPECT_GE (names.indexOf ("Host Q"), 0);
    EXPECT_GT (names.indexOf ("Host P"), names.indexOf ("Host Q"));
    EXPECT_FALSE (names.contains ("Host R"));
    EXPECT_FALSE (names.contains ("Not stored"));
}

//==============================================================================
struct HostileCase
{
    const char* name;
    const char* key;
    const char* text;
    const char* savedAs;
};

class HostHostileState  : public HostSavedState,
                          public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P (HostHostileState, IsSanitisedAndAudioStillPassesBitForBit)
{
    juce::XmlElement settings ("KX_ANALYSER");
    settings.setAttribute (GetParam().key, GetParam().text);
    restore (settings);

    const auto saved = getSavedSettings (*plugin);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute (GetParam().key), GetParam().savedAs);

    juce::Random random (42);
    juce::String firstDifference;

    runOnAudioThread ([&]
    {
        for (int i = 0; i < 8 && firstDifference.isEmpty(); ++i)
            firstDifference = processAndCompare (*plugin, 512, random);
    });

    EXPECT_TRUE (firstDifference.isEmpty()) << firstDifference;
}

INSTANTIATE_TEST_SUITE_P (HostSavedState, HostHostileState, ::testing::Values (
    HostileCase { "FFTOrderTooHigh",       "analyserFFTOrder",  "99",          "16" },
    HostileCase { "FFTOrderThatWouldWrap", "analyserFFTOrder",  "4294967309",  "16" },
    HostileCase { "FFTOrderText",          "analyserFFTOrder",  "big",         "13" },
    HostileCase { "RangeZero",             "analyserRange",     "0",           "60.0" },
    HostileCase { "RangeNaN",              "analyserRange",     "nan",         "96.0" },
    HostileCase { "TiltInfinite",          "analyserTilt",      "-inf",        "-12.0" },
    HostileCase { "LayoutOutOfRange",      "channelLayout",     "42",          "6" },
    HostileCase { "WidthNegative",         "lastWidth",         "-720",        "720" },
    HostileCase { "HeightHuge",            "lastHeight",        "99999999999", "9000" },
    HostileCase { "DecayHuge",             "analyserDecayTime", "1e308",       "10.0" }),
    kxtest::caseName<HostileCase>);

} // namespace kxhost::test
