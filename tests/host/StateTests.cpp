#include "HostedPlugin.h"

namespace kxhost::test
{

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

} // namespace kxhost::test
