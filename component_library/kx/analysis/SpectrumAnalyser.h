#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <kx/audio/BlockReceiver.h>
#include <kx/audio/ChannelMode.h>
#include <kx/rendering/OnScreenArea.h>
#include <kx/lookandfeel/Colours.h>
#include "SpectrumAnalysis.h"
#include "SpectrumCurve.h"
#include "SpectrumIntake.h"
#include "SpectrumMaths.h"
#include "SpectrumRenderer.h"
#include <kx/rendering/VBlankTicker.h>

#include <atomic>
#include <functional>
#include <vector>

namespace kx
{

//==============================================================================
/**
    A live spectrum display: a smoothed curve of the newest samples on a logarithmic
    frequency axis from 20 Hz to 20 kHz, with peak hold, decay, a level range and a tilt.

    The audio thread hands every block to pushBuffer(), which stores one value per
    sample (chosen by the channel mode) in a ring. A thread of the analyser's own,
    "KX SpectrumAnalyser", wakes every 25 ms, takes the newest 2^order samples, applies
    a Hann window and an FFT, maps the magnitudes onto 256 log-spaced points (each showing
    the loudest bin between its neighbours, so a tone keeps its level wherever it lies),
    applies the tilt, the peak hold and the decay, and renders the curve into an image,
    but only once the display has shown the previous one and only if the curve changed.
    A timer repaints, about 26 times a second, just the strips of columns that a new image
    changes; paint() draws the background, the frequency and level grids with their
    labels, then that image. Above maxRenderPixels the image is rendered smaller and
    stretched, so a frame's cost is bounded whatever the window's size; on a window that
    large, paint() draws the image only where the window lies on a screen.

    It runs three pieces, each with its own job: a SpectrumIntake takes the blocks in and
    transforms the newest samples, a SpectrumCurve turns the magnitudes into the curve
    (the two make up the SpectrumAnalysis that runs a frame), and a SpectrumRenderer
    draws the curve into the images paint() shows. This class
    owns the thread that drives them, the ticker that paces the repaints, and paint().

    Construct, configure and destroy it on the message thread. The destructor stops the
    analysis thread, waiting for its frame to end, before anything it uses is destroyed.
*/
class SpectrumAnalyser  : public juce::Component,
                          public BlockReceiver,
                          private juce::Thread,
                          private juce::Timer
{
public:
    //==============================================================================
    /** Orders the FFT accepts; setFFTOrder() bounds its argument to them. */
    static constexpr int minFFTOrder = SpectrumIntake::minFFTOrder;
    static constexpr int maxFFTOrder = SpectrumIntake::maxFFTOrder;

    /** Number of display points on the curve. */
    static constexpr int numPoints = SpectrumCurve::numPoints;

    /** The most pixels a frame renders; a larger component gets a smaller image, stretched
        when painted.
    */
    static constexpr int maxRenderPixels = SpectrumRenderer::maxRenderPixels;

    /** The size of the image a frame renders for a component of the given size: the same
        size up to maxRenderPixels, else scaled down keeping its proportions. Empty for an
        empty component.
    */
    static juce::Rectangle<int> getRenderSize (int width, int height) noexcept;

    /** The image is handed over, cleared, painted and repainted in this many strips of
        columns, each only from its curve's top down.
    */
    static constexpr int numStrips = SpectrumRenderer::numStrips;

    //==============================================================================
    /** Creates the analyser with an FFT of order 12 for the processor whose blocks it will
        be handed, then starts the analysis thread and the repaint timer. It has no sample
        rate until it is prepared. Message thread.
    */
    explicit SpectrumAnalyser (juce::AudioProcessor& processor);

    /** Stops the analysis thread (at most one second), then frees everything. */
    ~SpectrumAnalyser() override;

    //==============================================================================
    /** Appends one value per sample of the block to the ring, as the channel mode takes
        it (channels the block lacks read as silence).

        Audio thread. No allocation: a mode that works its values out does so with vector
        operations straight into the ring, in at most two runs. The ring lock is held only
        for that (the run's cache lines are asked for before), and the analysis thread
        takes it only to copy the ring, setFFTOrder() only to swap in a new one.
    */
    void pushBuffer (const juce::AudioBuffer<float>& block) noexcept override;

    /** Takes the rate of the blocks to come, which the next frame maps bins with; nothing
        to allocate, as the ring is sized by the FFT order, whatever the blocks. Any thread
        but the audio thread; only stores a value.
    */
    void prepare (const BlockFormat& format) override  { setSampleRate (format.sampleRate); }

    /** Uses an FFT of 2^order points (order bounded to 10..16), a new Hann window and an
        emptied ring of that size; the bins are mapped with the rate last prepared.

        Message thread. Builds the FFT and the ring outside the locks, so the audio and
        analysis threads only wait for pointer swaps.
    */
    void setFFTOrder (int order);

    /** The order in use, after bounding. Any thread. */
    int getFFTOrder() const noexcept                    { return analysis.getIntake().getFFTOrder(); }

    /** Tells the analyser the rate of its audio without preparing it, for an owner that
        feeds it blocks itself; the next frame maps bins with it. Any thread; only stores
        a value.
    */
    void setSampleRate (double newSampleRate) noexcept  { sampleRate.store (newSampleRate); }

    /** Chooses what pushBuffer() takes from each block; takes effect from the next
        block. Any thread.
    */
    void setChannelMode (ChannelMode newMode) noexcept  { analysis.getIntake().setChannelMode (newMode); }

    /** The mode pushBuffer() uses. Any thread. */
    ChannelMode getChannelMode() const noexcept         { return analysis.getIntake().getChannelMode(); }

    //==============================================================================
    /** Tilts the curve: +tiltDb at 20 Hz, -tiltDb at 20 kHz, linear in log frequency
        (a negative tilt raises the highs). Message thread; from the next frame.
    */
    void setTilt (float tiltDb);

    /** Seconds over which a held peak falls to the bottom of the range after its hold.
        Message thread; from the next frame.
    */
    void setDecayTime (float seconds);

    /** Seconds a peak is held before it decays; when seconds equals infiniteSeconds the
        peaks are held for ever. Message thread; from the next frame.
    */
    void setHoldTime (float seconds, float infiniteSeconds);

    /** Level at the bottom (range start) and top (range end) edges in dB, set together.
        Non-finite levels are ignored. Message thread; from the next frame and paint.
    */
    void setLevelRange (juce::Range<float> range);

    /** Level at the bottom edge, dB. Any thread. */
    float getMinDb() const;

    /** Level at the top edge, dB. Any thread. */
    float getMaxDb() const;

    //==============================================================================
    /** Colour of the frequency grid; a fully transparent colour hides the grid and its
        labels. Message thread.
    */
    void setFrequencyGridColour (juce::Colour colour);

    /** Colour of the level grid; a fully transparent colour hides the grid and its
        labels. Message thread.
    */
    void setLevelGridColour (juce::Colour colour);

    /** Shows or hides the frequency labels (only drawn with the grid). Message thread. */
    void setShowFrequencyLabels (bool shouldShow);

    /** Shows or hides the dB labels (only drawn with the grid). Message thread. */
    void setShowLevelLabels (bool shouldShow);

    /** Fill painted over the whole component before the grids. Message thread. */
    void setBackgroundFill (const juce::FillType& fill);

    /** Stroke of the curve; taken by the next frame. Message thread. */
    void setLineFill (const juce::FillType& fill);

    /** Fill under the curve; taken by the next frame. Message thread. */
    void setAreaFill (const juce::FillType& fill);

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    /** Everything the owner may change that the analysis thread or paint reads. A frame
        copies it once under settingsLock, so it never sees half of a change.
    */
    struct Settings
    {
        SpectrumCurve::Options curve;

        juce::Colour frequencyGridColour { Colours::darkGrey };
        bool showFrequencyGrid = true;
        bool showFrequencyLabels = true;
        juce::Colour levelGridColour { Colours::darkGrey };
        bool showLevelGrid = true;
        bool showLevelLabels = true;

        juce::FillType backgroundFill { juce::Colours::transparentBlack };
        juce::FillType lineFill { Colours::green };
        juce::FillType areaFill { juce::Colour (0x1933cc4c) };
    };

    void run() override;
    void timerCallback() override;

    void renderFrame (const Settings&);
    Settings getSettings() const;

    /** Applies change (bool (Settings&), false when nothing changed) under the settings
        lock, and repaints only after a change. Message thread.
    */
    template <typename Change>
    void changePaintedSettings (Change&&);
    static juce::Font getLabelFont();

    //==============================================================================
    juce::AudioProcessor& processor;   // whose taps feed it; its rate comes with prepare()

    // The intake is fed by the audio thread; the curve is touched only by the analysis thread.
    SpectrumAnalysis analysis { [this] { return threadShouldExit(); } };
    std::atomic<double> sampleRate { 0.0 };   // as last prepared or set; 0 until then

    std::atomic<int> imageWidth { 0 };
    std::atomic<int> imageHeight { 0 };

    mutable juce::CriticalSection settingsLock;
    Settings settings;

    const std::vector<float> frequencyLabels { 50.0f, 100.0f, 200.0f, 500.0f,
                                               1000.0f, 2000.0f, 5000.0f, 10000.0f };

    // Draws the curve into the image paint shows, on the analysis thread.
    SpectrumRenderer renderer { [this] { return threadShouldExit(); } };

    // Set when an image is handed over, cleared once paint has drawn it after the timer
    // asked for its repaint (a paint of some other area before that may not cover it).
    std::atomic<bool> framePending { false };
    bool repaintRequested = false;   // message thread only
    int ticksAwaitingPaint = 0;      // message thread only
    static constexpr int maxTicksAwaitingPaint = 10;
    OnScreenTracker onScreenTracker; // message thread only
    VBlankTicker ticker { *this, *this };

    // Milliseconds between the end of one analysis frame and the start of the next.
    static constexpr juce::uint32 analysisIntervalMs = 25;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyser)
};

} // namespace kx
