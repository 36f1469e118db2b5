#include <benchmark/benchmark.h>
#include <PluginProcessor.h>

#include <cstring>
#include <vector>

/*  The audio-thread cost of feeding the open editor's two analysers, per 512-sample
    stereo block, next to the cheapest conceivable hand-over: copying the same samples
    into the same number of destinations. The ratio of the two is the figure we track.
*/
namespace
{
constexpr int blockSize = 512;
constexpr int numDestinations = 2;

juce::AudioBuffer<float> makeBlock()
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (3);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, random.nextFloat() - 0.5f);

    return block;
}
} // namespace

static void BM_ProcessBlockTwoAnalysers (benchmark::State& state)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    kx::SpectrumAnalyser left (processor), right (processor);
    left.setChannelMode (kx::ChannelMode::left);
    right.setChannelMode (kx::ChannelMode::right);
    processor.analysers = { &left, &right };
    processor.openTaps();

    auto block = makeBlock();
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        benchmark::ClobberMemory();
    }

    processor.removeTaps();
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_ProcessBlockTwoAnalysers);

static void BM_PlainCopyIntoTwoDestinations (benchmark::State& state)
{
    auto block = makeBlock();
    std::vector<float> destinations[numDestinations];

    for (auto& d : destinations)
        d.resize (blockSize);

    for (auto _ : state)
    {
        for (int d = 0; d < numDestinations; ++d)
            std::memcpy (destinations[d].data(), block.getReadPointer (d), sizeof (float) * blockSize);

        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_PlainCopyIntoTwoDestinations);

static void BM_ProcessBlockEditorClosed (benchmark::State& state)
{
    PluginProcessor processor;
    auto block = makeBlock();
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ProcessBlockEditorClosed);
