#include <benchmark/benchmark.h>

#include <kx/SpectrumAnalyser.h>
#include <support/RateOnlyProcessor.h>

#include <algorithm>
#include <vector>

namespace
{

/** An analyser whose frames run on the benchmark's thread instead of its own. */
class FrameAnalyser  : public kx::SpectrumAnalyser
{
public:
    explicit FrameAnalyser (juce::AudioProcessor& p)
        : SpectrumAnalyser (p, [] { return (juce::uint64) juce::Time::currentTimeMillis(); })
    {
        prepare ({ p.getSampleRate(), 512, 2 });
    }

    using SpectrumAnalyser::analyse;
    using SpectrumAnalyser::getChangedArea;
};

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples)
{
    juce::Random random (1);
    juce::AudioBuffer<float> block (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);

    return block;
}

//==============================================================================
// One analysis frame (copy, window, FFT, 256 points, hold) and, when the analyser has a
// size, its rendering; args: FFT order, width (0 = no rendering).
void analysisFrame (benchmark::State& state)
{
    kxtest::RateOnlyProcessor processor { 48000.0 };
    FrameAnalyser analyser (processor);
    const auto order = (int) state.range (0);
    const auto width = (int) state.range (1);

    analyser.setFFTOrder (order);
    analyser.setSize (width, width / 2);
    analyser.pushBuffer (makeNoise (2, 1 << order));

    for (auto _ : state)
        analyser.analyse();

    state.SetLabel (width > 0 ? "with image" : "no image");
}

BENCHMARK (analysisFrame)
    ->ArgNames ({ "order", "width" })
    ->ArgsProduct ({ { 10, 12, 14, 16 }, { 0, 600 } })
    ->Unit (benchmark::kMicrosecond);

/** Gives an analyser the editor's default order, a size of width x width / 2 and the
    editor's look: a grey grid, a blue line over a gradient.
*/
void prepareLikeTheEditor (kx::SpectrumAnalyser& analyser, int width)
{
    const auto height = width / 2;
    analyser.setFFTOrder (13);
    analyser.setSize (width, height);

    const juce::Colour blue { 0xff6666ff };
    analyser.setFrequencyGridColour (juce::Colour (0x3f7f7972));
    analyser.setLevelGridColour (juce::Colour (0x0cf2f0ed));
    analyser.setLineFill (juce::FillType (blue));
    analyser.setAreaFill (juce::FillType (juce::ColourGradient (blue.withAlpha ((juce::uint8) 0x54), 0.0f, 0.0f,
                                                                blue.withAlpha ((juce::uint8) 0x19), 0.0f, (float) height, false)));
}

/** New noise for every frame, with no hold, so that every frame's curve follows its own
    samples.
*/
class ChangingNoise
{
public:
    ChangingNoise (kx::SpectrumAnalyser& analyser, int samplesPerFrame)
        : chunk (1, samplesPerFrame)
    {
        analyser.setHoldTime (0.0f, 10.0f);
        analyser.setDecayTime (1.0e-6f);
    }

    void pushNextFrame (kx::SpectrumAnalyser& analyser)
    {
        const auto n = chunk.getNumSamples();
        chunk.copyFrom (0, 0, noise, 0, offset, n);
        offset = (offset + n) % (noise.getNumSamples() - n);
        analyser.pushBuffer (chunk);
    }

private:
    juce::AudioBuffer<float> noise = makeNoise (1, 1 << 16), chunk;
    int offset = 0;
};

// A frame whose curve changes every time (new noise each frame), rendered at an editor's
// size in its look: what the analysis thread spends per frame; args: width (height half).
void changingFrame (benchmark::State& state)
{
    kxtest::RateOnlyProcessor processor { 48000.0 };
    FrameAnalyser analyser (processor);
    prepareLikeTheEditor (analyser, (int) state.range (0));
    ChangingNoise noise (analyser, 1024);

    for (auto _ : state)
    {
        noise.pushNextFrame (analyser);
        analyser.analyse();
    }
}

BENCHMARK (changingFrame)->ArgName ("width")->Arg (720)->Arg (1600)->Unit (benchmark::kMicrosecond);

// paint() of a framed analyser in the editor's look onto an opaque window-sized image: what
// the message thread spends per repaint; args: width (height half; at 16000 the image is
// stretched from the render size cap).
void paintFrame (benchmark::State& state)
{
    kxtest::RateOnlyProcessor processor { 48000.0 };
    FrameAnalyser analyser (processor);
    const auto width = (int) state.range (0);
    prepareLikeTheEditor (analyser, width);
    analyser.pushBuffer (makeNoise (1, 1 << 13));
    analyser.analyse();

    juce::Image window (juce::Image::RGB, width, width / 2, true);

    for (auto _ : state)
    {
        juce::Graphics g (window);
        g.fillAll (juce::Colour (0xff191817));
        analyser.paintEntireComponent (g, false);
    }
}

BENCHMARK (paintFrame)->ArgName ("width")->Arg (720)->Arg (1600)->Arg (16000)->Unit (benchmark::kMicrosecond);

// What the message thread spends on one repaint of the strips a new frame changed, as the
// display's timer asks for it, painted into a window-sized ARGB image like the one the
// X11 peer paints into; args: width (height half). The noise changes every frame, so the
// whole width repaints around the curve.
void paintChangedStrips (benchmark::State& state)
{
    kxtest::RateOnlyProcessor processor { 48000.0 };
    FrameAnalyser analyser (processor);
    const auto width = (int) state.range (0);
    prepareLikeTheEditor (analyser, width);
    ChangingNoise noise (analyser, 8192);

    juce::Image window (juce::Image::ARGB, width, width / 2, true);
    juce::int64 pixels = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        noise.pushNextFrame (analyser);
        analyser.analyse();
        const auto changed = analyser.getChangedArea();

        for (const auto& r : changed)
            pixels += r.getWidth() * r.getHeight();

        state.ResumeTiming();

        juce::Graphics g (window);
        g.reduceClipRegion (changed);
        g.fillAll (juce::Colour (0xff191817));
        analyser.paintEntireComponent (g, false);
    }

    state.counters["pixels"] = benchmark::Counter ((double) pixels / (double) state.iterations());
}

BENCHMARK (paintChangedStrips)->ArgName ("width")->Arg (720)->Arg (1600)->Unit (benchmark::kMicrosecond);

// The transform alone at the same size, on a fresh copy of the same samples each time;
// arg 1 = 1 computes only the bins 0..N/2 the frame reads.
void bareFrequencyOnlyFFT (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    const auto positiveOnly = state.range (1) != 0;
    const auto size = 1 << order;
    const juce::dsp::FFT fft (order);

    const auto noise = makeNoise (1, size);
    std::vector<float> data ((size_t) size * 2, 0.0f);

    for (auto _ : state)
    {
        std::copy_n (noise.getReadPointer (0), size, data.begin());
        std::fill (data.begin() + size, data.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (data.data(), positiveOnly);
        benchmark::DoNotOptimize (data.data());
    }
}

BENCHMARK (bareFrequencyOnlyFFT)
    ->ArgNames ({ "order", "positiveOnly" })
    ->ArgsProduct ({ { 10, 12, 14, 16 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

// The audio thread's share: one stereo block in mid mode.
void pushBlock (benchmark::State& state)
{
    kxtest::RateOnlyProcessor processor { 48000.0 };
    FrameAnalyser analyser (processor);
    analyser.setChannelMode (kx::ChannelMode::mid);
    const auto block = makeNoise (2, (int) state.range (0));

    for (auto _ : state)
        analyser.pushBuffer (block);

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

BENCHMARK (pushBlock)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);

} // namespace
