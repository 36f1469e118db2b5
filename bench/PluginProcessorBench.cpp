#include <benchmark/benchmark.h>
#include "editor/CorrelationMeter.h"
#include "processor/PluginProcessor.h"
#include "snapshots/SnapshotsComponent.h"
#include <kx/analysis/LevelMeter.h>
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

    The editor's Meters page taps the processor too: four level meters and the correlation
    meter, each adding the whole block to its running figures. BM_WholeEditorVersusPlainCopy
    measures every tap of a stereo editor the same way.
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
    SnapshotsComponent recorder { processor.getPendingRecordings() };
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

namespace
{
/** Feeds the processor and the plain copy the same block in alternating batches, so that a
    busy machine slows both alike, and reports both times per block; the "vsCopy" counter
    is the tapped block's time over the plain copy's.
*/
void measureAgainstPlainCopy (benchmark::State& state, PluginProcessor& processor, int numDestinations)
{
    using Clock = std::chrono::steady_clock;
    constexpr int blocksPerBatch = 64;

    PlainCopy copy (numDestinations);
    auto block = makeBlock();
    juce::MidiBuffer midi;
    Clock::duration tappedTime {}, copyTime {};

    for (auto _ : state)
    {
        const auto start = Clock::now();

        for (int i = 0; i < blocksPerBatch; ++i)
        {
            processor.processBlock (block, midi);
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
}

/** Every tap of a stereo editor, in the editor's order: the recorder, the two analysers
    (left and right), the correlation meter, then a peak and a level meter for each
    channel pair. Argument: whether the recorder records.
*/
struct WholeEditorTaps
{
    explicit WholeEditorTaps (const benchmark::State& state)
    {
        processor.prepareToPlay (48000.0, blockSize);
        first.setChannelMode (kx::ChannelMode::left);
        second.setChannelMode (kx::ChannelMode::right);

        if (state.range (0) != 0)
            recorder.messageReceived (GlobalMessageId::recordingToggled);

        processor.addTap (recorder);
        processor.addTap (first);
        processor.addTap (second);
        processor.addTap (correlationMeter);

        for (auto* meter : { &peakMeterA, &levelMeterA, &peakMeterB, &levelMeterB })
            processor.addTap (*meter);

        processor.openTaps();
    }

    ~WholeEditorTaps()
    {
        processor.removeTaps();
    }

    /** The channels the taps read of each block: one per analyser, both for each of the
        five meters, and one for the recorder while it records.
    */
    static int getNumDestinations (const benchmark::State& state)
    {
        return 2 + 5 * 2 + (state.range (0) != 0 ? 1 : 0);
    }

    PluginProcessor processor;
    SnapshotsComponent recorder { processor.getPendingRecordings() };
    kx::SpectrumAnalyser first { processor }, second { processor };
    CorrelationMeter correlationMeter;
    kx::LevelMeter peakMeterA, levelMeterA, peakMeterB, levelMeterB;
};
} // namespace

static void BM_TappedVersusPlainCopy (benchmark::State& state)
{
    TappedProcessor tapped (state);
    measureAgainstPlainCopy (state, tapped.processor, getNumDestinations (state));
    state.SetLabel (getLabel (state));
}
BENCHMARK (BM_TappedVersusPlainCopy)->Apply (editorLayouts);

static void BM_WholeEditorVersusPlainCopy (benchmark::State& state)
{
    WholeEditorTaps taps (state);
    measureAgainstPlainCopy (state, taps.processor, WholeEditorTaps::getNumDestinations (state));
    state.SetLabel (state.range (0) != 0 ? "recording" : "recorder idle");
}
BENCHMARK (BM_WholeEditorVersusPlainCopy)->ArgName ("recording")->Arg (0)->Arg (1);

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
