#include <benchmark/benchmark.h>
#include <PluginProcessor.h>
#include <SnapshotsComponent.h>
#include <qv/GlobalMessageId.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

/*  The audio-thread cost of feeding the open editor, per 512-sample stereo block: its two
    analysers and the snapshot recorder, idle or recording, next to the cheapest
    conceivable hand-over, copying the same samples into the same number of destinations
    (two, or three while recording). The ratio of the two ("vsCopy") is the figure we track.

    Arguments: the two analysers' channel modes, and whether the recorder records.
*/
namespace
{
constexpr int blockSize = 512;

juce::AudioBuffer<float> makeBlock()
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (3);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, random.nextFloat() - 0.5f);

    return block;
}

/** The baseline: one channel of the block copied into each destination in turn. */
struct PlainCopy
{
    explicit PlainCopy (int numDestinations)
        : destinations ((size_t) numDestinations, std::vector<float> (blockSize))
    {
    }

    void operator() (const juce::AudioBuffer<float>& block) noexcept
    {
        for (size_t d = 0; d < destinations.size(); ++d)
            std::memcpy (destinations[d].data(), block.getReadPointer ((int) d % block.getNumChannels()),
                         sizeof (float) * blockSize);
    }

    std::vector<std::vector<float>> destinations;
};

/** A processor with the editor's taps in place, set up from the benchmark's arguments:
    two analysers in the given modes and the snapshot recorder, idle or recording.
*/
struct TappedProcessor
{
    explicit TappedProcessor (const benchmark::State& state)
    {
        processor.prepareToPlay (48000.0, blockSize);
        first.setChannelMode ((kx::ChannelMode) (int) state.range (0));
        second.setChannelMode ((kx::ChannelMode) (int) state.range (1));

        if (state.range (2) != 0)
            recorder.messageReceived (GlobalMessageId::recordingToggled);

        processor.addTap (first);
        processor.addTap (second);
        processor.addTap (recorder);
        processor.openTaps();
    }

    ~TappedProcessor()
    {
        processor.removeTaps();
    }

    PluginProcessor processor;
    kx::SpectrumAnalyser first { processor }, second { processor };
    SnapshotsComponent recorder;
};

int getNumDestinations (const benchmark::State& state)
{
    return state.range (2) != 0 ? 3 : 2;
}

std::string getLabel (const benchmark::State& state)
{
    return std::string ((kx::ChannelMode) (int) state.range (0) == kx::ChannelMode::left ? "left/right" : "mid/side")
         + (state.range (2) != 0 ? ", recording" : ", recorder idle");
}

void editorLayouts (benchmark::internal::Benchmark* benchmark)
{
    using kx::ChannelMode;
    benchmark->ArgNames ({ "mode0", "mode1", "recording" });

    for (auto recording : { 0, 1 })
    {
        benchmark->Args ({ (int) ChannelMode::left, (int) ChannelMode::right, recording });
        benchmark->Args ({ (int) ChannelMode::mid, (int) ChannelMode::side, recording });
    }
}
} // namespace

//==============================================================================
static void BM_ProcessBlockTapped (benchmark::State& state)
{
    TappedProcessor tapped (state);
    auto block = makeBlock();
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        tapped.processor.processBlock (block, midi);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (getLabel (state));
}
BENCHMARK (BM_ProcessBlockTapped)->Apply (editorLayouts);

static void BM_PlainCopy (benchmark::State& state)
{
    auto block = makeBlock();
    PlainCopy copy ((int) state.range (0));

    for (auto _ : state)
    {
        copy (block);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_PlainCopy)->ArgName ("destinations")->Arg (2)->Arg (3);

// The two above measured in alternating batches, so that a busy machine slows both alike;
// the "vsCopy" counter is the tapped block's time over the plain copy's.
static void BM_TappedVersusPlainCopy (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int blocksPerBatch = 64;

    TappedProcessor tapped (state);
    PlainCopy copy (getNumDestinations (state));
    auto block = makeBlock();
    juce::MidiBuffer midi;
    Clock::duration tappedTime {}, copyTime {};

    for (auto _ : state)
    {
        const auto start = Clock::now();

        for (int i = 0; i < blocksPerBatch; ++i)
        {
            tapped.processor.processBlock (block, midi);
            benchmark::ClobberMemory();
        }

        const auto middle = Clock::now();

        for (int i = 0; i < blocksPerBatch; ++i)
        {
            copy (block);
            benchmark::ClobberMemory();
        }

        const auto end = Clock::now();
        tappedTime += middle - start;
        copyTime += end - middle;
    }

    const auto numBlocks = (double) state.iterations() * blocksPerBatch;
    const auto nanoseconds = [numBlocks] (Clock::duration d)
    {
        return std::chrono::duration<double, std::nano> (d).count() / numBlocks;
    };

    state.counters["tapped_ns"] = nanoseconds (tappedTime);
    state.counters["copy_ns"] = nanoseconds (copyTime);
    state.counters["vsCopy"] = nanoseconds (tappedTime) / nanoseconds (copyTime);
    state.SetLabel (getLabel (state));
}
BENCHMARK (BM_TappedVersusPlainCopy)->Apply (editorLayouts);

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
