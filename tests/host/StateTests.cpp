#include "HostedPlugin.h"

namespace kxhost::test
{

namespace
{
    /** The plug-in's own settings element at the front of its chunk. */
    std::unique_ptr<juce::XmlElement> getSettings (const juce::MemoryBlock& chunk)
    {
        return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    }

    juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    }
}

//==============================================================================
using HostState = HostedPlugin;

TEST_F (HostState, RoundTripGivesBackTheSameBytes)
{
    const auto first = saveState (*plugin);
    ASSERT_GT (first.getSize(), 0u);

    plugin->setStateInformation (first.getData(), (int) first.getSize());
    const auto second = saveState (*plugin);

    EXPECT_EQ (first, second);
    EXPECT_EQ (getComponentChunk (first), getComponentChunk (second));
}

TEST_F (HostState, ComponentChunkHoldsTheSettingsElementWithItsDefaults)
{
    const auto chunk = getComponentChunk (saveState (*plugin));
    ASSERT_GT (chunk.getSize(), 8u);
    EXPECT_EQ (std::memcmp (chunk.getData(), "VC2!", 4), 0);

    auto settings = getSettings (chunk);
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
    const auto original = saveState (*plugin);
    auto settings = getSettings (getComponentChunk (original));
    ASSERT_NE (settings, nullptr);

    settings->setAttribute ("lastWidth", 1000);
    settings->setAttribute ("channelLayout", 4);
    settings->setAttribute ("analyserFFTOrder", 15);
    settings->setAttribute ("analyserTilt", 4.5);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*settings, edited);
    const auto restored = withComponentChunk (original, edited);
    plugin->setStateInformation (restored.getData(), (int) restored.getSize());

    auto saved = getSettings (getComponentChunk (saveState (*plugin)));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("lastWidth"), 1000);
    EXPECT_EQ (saved->getIntAttribute ("channelLayout"), 4);
    EXPECT_EQ (saved->getIntAttribute ("analyserFFTOrder"), 15);
    EXPECT_EQ (saved->getDoubleAttribute ("analyserTilt"), 4.5);

    plugin->setStateInformation (original.getData(), (int) original.getSize());
    EXPECT_EQ (saveState (*plugin), original);
}

} // namespace kxhost::test
