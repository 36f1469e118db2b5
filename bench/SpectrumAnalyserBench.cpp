#include <benchmark/benchmark.h>

#include <kx/analysis/SpectrumAnalyser.h>
#include <kx/analysis/SpectrumAnalysis.h>
#include <kx/analysis/SpectrumRenderer.h>
#include <support/MessageLoop.h>
#include <support/SpectrumRenderTestSupport.h>
#include <support/RateOnlyProcessor.h>

#include <algorithm>
#include <vector>

namespace
{

/** One analysis frame and its rendering, as the analyser's thread runs them (copy,
    window, FFT, 256 points, hold, then the image), on the benchmark's thread.
*/
struct Frame
{
    /** Analyses the newest samples and, for a display with a size, renders them. */
    void run (int width, int height)
    {
        analysis.analyse (48000.0, options, (juce::uint64) juce::Time::currentTimeMillis());

        if (width > 0 && height > 0)
            renderer.render (analysis.getCurve().getPath(), areaFill, lineFill, width, height);
    }

    void pushBuffer (const juce::AudioBuffer<float>& block)     { analysis.getIntake().pushBuffer (block); }

    kx::SpectrumAnalysis analysis;
    kx::SpectrumCurve::Options options;
    kx::SpectrumRenderer renderer;
    juce::FillType lineFill { juce::Colour (0xff33cc4c) };
    juce::FillType areaFill { juce::Colour (0x1933cc4c) };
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
    Frame frame;
    const auto order = (int) state.range (0);
    const auto width = (int) state.range (1);

    frame.analysis.getIntake().setFFTOrder (order);
    frame.pushBuffer (makeNoise (2, 1 << order));

    for (auto _ : state)
        frame.run (width, width / 2);

    state.SetLabel (width > 0 ? "with image" : "no image");
}

BENCHMARK (analysisFrame)
    ->ArgNames ({ "order", "width" })
    ->ArgsProduct ({ { 10, 12, 14, 16 }, { 0, 600 } })
    ->Unit (benchmark::kMicrosecond);

const juce::Colour editorBlue { 0xff6666ff };

/** The editor's area fill: its line colour, fading from the top to the bottom. */
juce::FillType makeEditorAreaFill (int height)
{
    return juce::FillType (juce::ColourGradient (editorBlue.withAlpha ((juce::uint8) 0x54), 0.0f, 0.0f,
                                                 editorBlue.withAlpha ((juce::uint8) 0x19), 0.0f, (float) height, false));
}

/** Gives an analyser the editor's default order, a size of width x width / 2 and the
    editor's look: a grey grid, a blue line over a gradient.
*/
void prepareLikeTheEditor (kx::SpectrumAnalyser& analyser, int width)
{
    const auto height = width / 2;
    analyser.prepare ({ 48000.0, 512, 2 });   // as the processor prepares its taps
    analyser.setFFTOrder (13);
    analyser.setSize (width, height);

    analyser.setFrequencyGridColour (juce::Colour (0x3f7f7972));
    analyser.setLevelGridColour (juce::Colour (0x0cf2f0ed));
    analyser.setLineFill (juce::FillType (editorBlue));
    analyser.setAreaFill (makeEditorAreaFill (height));
}

/** The same for a frame run on the benchmark's thread. */
void prepareLikeTheEditor (Frame& frame, int width)
{
    frame.analysis.getIntake().setFFTOrder (13);
    frame.lineFill = juce::FillType (editorBlue);
    frame.areaFill = makeEditorAreaFill (width / 2);
}

/** New noise for every frame, with no hold, so that every frame's curve follows its own
    samples.
*/
class ChangingNoise
{
public:
    ChangingNoise (Frame& frame, int samplesPerFrame)
        : chunk (1, samplesPerFrame)
    {
        frame.options.holdTime = 0.0f;
        frame.options.infiniteHoldTime = 10.0f;
        frame.options.decayTime = 1.0e-6f;
    }

    /** The same for the analyser. */
    ChangingNoise (kx::SpectrumAnalyser& analyser, Frame& frame, int samplesPerFrame)
        : ChangingNoise (frame, samplesPerFrame)
    {
        analyser.setHoldTime (0.0f, 10.0f);
        analyser.setDecayTime (1.0e-6f);
    }

    /** The next frame's samples. */
    const juce::AudioBuffer<float>& next()
    {
        const auto n = chunk.getNumSamples();
        chunk.copyFrom (0, 0, noise, 0, offset, n);
        offset = (offset + n) % (noise.getNumSamples() - n);
        return chunk;
    }

    void pushNextFrame (Frame& frame)   { frame.pushBuffer (next()); }

private:
    juce::AudioBuffer<float> noise = makeNoise (1, 1 << 16), chunk;
    int offset = 0;
};

// A frame whose curve changes every time (new noise each frame), rendered at an editor's
// size in its look: what the analysis thread spends per frame; args: width (height half).
void changingFrame (benchmark::State& state)
{
    Frame frame;
    const auto width = (int) state.range (0);
    prepareLikeTheEditor (frame, width);
    ChangingNoise noise (frame, 1024);

    for (auto _ : state)
    {
        noise.pushNextFrame (frame);
        frame.run (width, width / 2);
    }
}

BENCHMARK (changingFrame)->ArgName ("width")->Arg (720)->Arg (1600)->Unit (benchmark::kMicrosecond);

/** Message thread. Delivers messages until the analyser's thread has drawn the noise it
    was given (its blue curve shows in the top half of a slice of it, where the grids are
    grey); false if it never did.
*/
bool waitForTheCurve (kx::SpectrumAnalyser& analyser)
{
    const auto slice = analyser.getLocalBounds().withWidth (200).withX (analyser.getWidth() / 2);

    return kxtest::dispatchMessagesUntil ([&]
    {
        const auto image = analyser.createComponentSnapshot (slice, true, 1.0f);

        for (int y = 0; y < image.getHeight() / 2; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > 0 && pixel.getBlue() > pixel.getRed() + 0x40)
                    return true;

        return false;
    }, 10000);
}

// paint() of a framed analyser in the editor's look onto an opaque window-sized image: what
// the message thread spends per repaint; args: width (height half; at 16000 the image is
// stretched from the render size cap).
void paintFrame (benchmark::State& state)
{
    kxtest::RateOnlyProcessor processor { 48000.0 };
    kx::SpectrumAnalyser analyser (processor);
    const auto width = (int) state.range (0);
    prepareLikeTheEditor (analyser, width);
    analyser.pushBuffer (makeNoise (1, 1 << 13));

    if (! waitForTheCurve (analyser))
    {
        state.SkipWithError ("the analyser drew no frame");
        return;
    }

    juce::Image window (juce::Image::RGB, width, width / 2, true);

    for (auto _ : state)
    {
        juce::Graphics g (window);
        g.fillAll (juce::Colour (0xff191817));
        analyser.paintEntireComponent (g, false);
    }
}

BENCHMARK (paintFrame)->ArgName ("width")->Arg (720)->Arg (1600)->Arg (16000)->Unit (benchmark::kMicrosecond);

/** Paints the analyser into window as a repaint of the given area does. */
void paintStrips (juce::Image& window, const juce::RectangleList<int>& area, kx::SpectrumAnalyser& analyser)
{
    juce::Graphics g (window);
    g.reduceClipRegion (area);
    g.fillAll (juce::Colour (0xff191817));
    analyser.paintEntireComponent (g, false);
}

// What the message thread spends on one repaint of the strips a new frame changed, as the
// display's timer asks for it, painted into a window-sized ARGB image like the one the
// X11 peer paints into; args: width (height half). The noise changes every frame, so the
// whole width repaints around the curve. Untimed, the analyser's thread draws each new
// frame, and the same frame analysed and rendered on the benchmark's thread (the same
// samples after the same images) tells which strips it changed.
void paintChangedStrips (benchmark::State& state)
{
    kxtest::RateOnlyProcessor processor { 48000.0 };
    kx::SpectrumAnalyser analyser (processor);
    const auto width = (int) state.range (0);
    prepareLikeTheEditor (analyser, width);

    Frame frame;
    prepareLikeTheEditor (frame, width);
    ChangingNoise noise (analyser, frame, 8192);

    const auto& first = noise.next();
    analyser.pushBuffer (first);
    frame.pushBuffer (first);
    frame.run (width, width / 2);

    if (! waitForTheCurve (analyser))
    {
        state.SkipWithError ("the analyser drew no frame");
        return;
    }

    // A new frame changes the curve all along: a narrow slice shows it.
    const auto slice = analyser.getLocalBounds().withWidth (32).withX (width / 2);
    juce::Image window (juce::Image::ARGB, width, width / 2, true);
    auto shown = analyser.createComponentSnapshot (slice, true, 1.0f);
    juce::int64 pixels = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto& chunk = noise.next();
        analyser.pushBuffer (chunk);
        frame.pushBuffer (chunk);
        frame.run (width, width / 2);
        const auto changed = frame.renderer.getChangedArea (width, width / 2);

        for (const auto& r : changed)
            pixels += r.getWidth() * r.getHeight();

        // Until the analyser shows the new frame; polled without sleeping, so that the
        // core stays as busy as it is when frames follow each other on one thread.
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        auto drawn = false;

        while (! drawn && juce::Time::getMillisecondCounter() < end)
        {
            kxtest::dispatchPendingMessages();
            auto picture = analyser.createComponentSnapshot (slice, true, 1.0f);
            drawn = kx::test::countPixelsApart (picture, shown, 0) != 0;

            if (drawn)
                shown = picture;
        }

        if (! drawn)
        {
            state.SkipWithError ("the analyser drew no new frame");
            break;
        }

        // Painted once untimed, so that the image is in this core's caches, as it is when
        // the frame was rendered on the same thread just before: an image fresh from the
        // analyser's thread makes the first paint wait for it to come from another core.
        paintStrips (window, changed, analyser);
        state.ResumeTiming();

        paintStrips (window, changed, analyser);
    }

    state.counters["pixels"] = benchmark::Counter ((double) pixels / (double) state.iterations());
}

// Each frame waits for the analyser's thread: a fixed number keeps the run short.
BENCHMARK (paintChangedStrips)->ArgName ("width")->Arg (720)->Arg (1600)->Iterations (100)->Unit (benchmark::kMicrosecond);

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
    kx::SpectrumAnalyser analyser (processor);
    analyser.setChannelMode (kx::ChannelMode::mid);
    const auto block = makeNoise (2, (int) state.range (0));

    for (auto _ : state)
        analyser.pushBuffer (block);

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

BENCHMARK (pushBlock)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);

} // namespace
