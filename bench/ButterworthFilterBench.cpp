#include <benchmark/benchmark.h>

#include <kx/audio/ButterworthFilter.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace
{

//==============================================================================
// A block of 512 samples of noise through a low-pass of the given order, over and over.
void filterNoise (benchmark::State& state, double sampleRate, float cutoff, int order)
{
    kx::ButterworthFilter filter;
    filter.designLowPass (sampleRate, cutoff, order);

    juce::Random random (1);
    std::vector<float> noise (512);

    for (auto& sample : noise)
        sample = 2.0f * random.nextFloat() - 1.0f;

    std::vector<float> block (noise.size());

    for (auto _ : state)
    {
        block = noise;
        filter.processBlock ((int) block.size(), block.data());
        benchmark::DoNotOptimize (block.data());
    }

    state.SetItemsProcessed (state.iterations() * (juce::int64) block.size());
}

// At 48 kHz, 1 kHz; arg: the order.
void filterBlock (benchmark::State& state)
{
    filterNoise (state, 48000.0, 1000.0f, (int) state.range (0));
}

BENCHMARK (filterBlock)->DenseRange (2, 10, 2);

// The same at the lowest cut-off against the highest rate, 1 Hz at 384 kHz, where the
// sections' poles sit nearest z = 1; arg: the order.
void filterBlockAtLowCutoff (benchmark::State& state)
{
    filterNoise (state, 384000.0, 1.0f, (int) state.range (0));
}

BENCHMARK (filterBlockAtLowCutoff)->Arg (2)->Arg (10);

// The same after a burst of noise followed by ten seconds of silence: how much the
// decaying histories cost once they fall below the normal range. Args: the order, and 1 to
// run under juce::ScopedNoDenormals as a host's audio thread usually does, 0 without.
void filterBlockAfterSilence (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    std::optional<juce::ScopedNoDenormals> noDenormals;

    if (state.range (1) != 0)
        noDenormals.emplace();

    kx::ButterworthFilter filter;
    filter.designLowPass (48000.0, 1000.0f, order);

    juce::Random random (1);
    std::vector<float> block (512);

    for (auto& sample : block)
        sample = 2.0f * random.nextFloat() - 1.0f;

    filter.processBlock ((int) block.size(), block.data());

    const std::vector<float> silence (block.size(), 0.0f);

    for (int i = 0; i < 48000 * 10 / (int) silence.size(); ++i)
    {
        block = silence;
        filter.processBlock ((int) block.size(), block.data());
    }

    for (auto _ : state)
    {
        block = silence;
        filter.processBlock ((int) block.size(), block.data());
        benchmark::DoNotOptimize (block.data());
    }

    state.SetItemsProcessed (state.iterations() * (juce::int64) block.size());
}

BENCHMARK (filterBlockAfterSilence)->ArgsProduct ({ { 2, 6, 10 }, { 0, 1 } });

} // namespace
