#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"
#include <support/FakeAudioThread.h>

//==============================================================================
TEST (PluginProcessorStress, TapsComeAndGoWhileBlocksArePlayed)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 4096);

    kxtest::FakeAudioThread audio (processor, 7);

    // Rounds for three seconds (a few hundred in a release build, fewer under the
    // sanitizers), and never fewer than twenty.
    const auto end = juce::Time::getMillisecondCounter() + 3000;

    int round = 0;

    for (; round < 20 || juce::Time::getMillisecondCounter() < end; ++round)
    {
        juce::OwnedArray<kx::SpectrumAnalyser> analysers;

        for (int i = 0; i < 2; ++i)
        {
            auto* analyser = analysers.add (new kx::SpectrumAnalyser (processor));
            analyser->setFFTOrder (10 + round % 7);
            processor.addTap (*analyser);
        }

        processor.openTaps();

        // Reconfigure while blocks are flowing, as the settings page does.
        for (auto* analyser : analysers)
            analyser->setFFTOrder (16 - round % 7);

        processor.prepareToPlay (round % 2 == 0 ? 44100.0 : 96000.0, 4096);

        // Let a few blocks reach the taps before they are removed.
        audio.waitForBlocks (3, 10000);

        processor.removeTaps();
        // Only now may the analysers go.
    }

    EXPECT_GE (audio.getNumBlocks(), round * 3);
    EXPECT_FALSE (processor.editorOpen.load());
}
