#include <gtest/gtest.h>
#include <PluginProcessor.h>

#include <atomic>
#include <thread>

namespace
{

/** Plays blocks of varying size into the processor the way a host's audio thread does:
    each call under the processor's callback lock, as JUCE's wrappers hold it. */
class FakeAudioThread
{
public:
    explicit FakeAudioThread (PluginProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~FakeAudioThread()
    {
        stop = true;
        thread.join();
    }

    int getNumBlocks() const noexcept   { return numBlocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        juce::Random random (7);
        const int sizes[] = { 1, 17, 64, 512, 4096, 0, 333 };
        size_t next = 0;

        while (! stop)
        {
            const int size = sizes[next++ % std::size (sizes)];

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, size);

            {
                const juce::ScopedLock sl (processor.getCallbackLock());
                processor.processBlock (block, midi);
            }

            ++numBlocks;
        }
    }

    PluginProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };
    std::thread thread;
};

} // namespace

//==============================================================================
TEST (PluginProcessorStress, TapsComeAndGoWhileBlocksArePlayed)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 4096);

    FakeAudioThread audio (processor);

    for (int round = 0; round < 200; ++round)
    {
        juce::OwnedArray<kx::SpectrumAnalyser> analysers;

        for (int i = 0; i < 2; ++i)
        {
            auto* analyser = analysers.add (new kx::SpectrumAnalyser (processor));
            analyser->setFFTOrder (10 + round % 7);
            processor.analysers.push_back (analyser);
        }

        processor.openTaps();

        // Reconfigure while blocks are flowing, as the settings page does.
        for (auto* analyser : analysers)
            analyser->setFFTOrder (16 - round % 7);

        processor.prepareToPlay (round % 2 == 0 ? 44100.0 : 96000.0, 4096);

        // Let a few blocks reach the taps before they are removed.
        const int seen = audio.getNumBlocks();
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;

        while (audio.getNumBlocks() < seen + 3 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        processor.removeTaps();
        // Only now may the analysers go.
    }

    EXPECT_GE (audio.getNumBlocks(), 200 * 3);
    EXPECT_FALSE (processor.editorOpen.load());
}
