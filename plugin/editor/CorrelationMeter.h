#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <kx/audio/AudioStopDetector.h>
#include <kx/audio/AudioWindow.h>
#include <kx/audio/BlockReceiver.h>
#include <kx/audio/EnvelopeFollower.h>
#include <kx/rendering/OnScreenArea.h>
#include <kx/rendering/VBlankTicker.h>

#include <kx/analysis/LevelMeter.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    How alike the first two input channels are, as a bar from -1 (one is the other
    inverted) through 0 (unrelated) to +1 (the same signal).

    The audio thread hands it blocks through pushBuffer(), which adds each block's first
    two channels to running sums (see Sums). A 16 ms timer on the message thread takes the
    sums and starts them afresh, so every sample that arrived since the last tick is
    measured, together with as many before them as make up windowMs of audio (the level
    meters' RMS window: a low note's cycles fit in it). It moves the shown value a tenth
    of the way toward their correlation and repaints when it changed. While the smoothed
    level of the two channels is below -80 dB it shows 0 (the level counts at most
    kx::LevelSums::ceiling, +24 dBFS, as the level meters' do, so that after a huge sample
    the gate closes on silence as soon as after one at +24 dBFS). A tick without new samples
    measures the last figures again, unless none have come for clearly longer than the
    host's own rhythm (see kx::AudioStopDetector): then it measures silence.

    Construct, use and destroy it on the message thread.
*/
class CorrelationMeter  : public juce::Component,
                          public kx::BlockReceiver,
                          private juce::Timer
{
public:
    //==============================================================================
    /** Starts the 16 ms timer (on a window, ticks as often at its display's vertical
        blank); the level follower rises in 100 ms and falls in 250 ms.
    */
    CorrelationMeter();

    /** Stops the timer before anything it reads is destroyed. */
    ~CorrelationMeter() override;

    //==============================================================================
    /** Takes the rate that the window and the host's rhythm are measured in (48 kHz while
        it is 0); nothing to allocate: the sums have a fixed size and take blocks of any
        length, and the ballistics count ticks. Any thread but the audio thread.
    */
    void prepare (const kx::BlockFormat& format) override   { sampleRate = format.sampleRate; }

    /** Adds the block's first two channels to the sums of the next tick; a block with
        fewer channels adds nothing. Audio thread: two passes over the block, then a few
        additions under the meter's lock; never an allocation.
    */
    void pushBuffer (const juce::AudioBuffer<float>& block) noexcept override;

    /** The value shown, within -1..+1. Message thread. */
    float getCorrelation() const noexcept   { return correlation; }

    /** The least audio the correlation covers, in milliseconds: as long as the level
        meters' RMS window.
    */
    static constexpr int windowMs = kx::LevelMeter::rmsWindowMs;

    //==============================================================================
    /**
        Running sums of two channels: the number of sample frames, each channel's mean,
        and the sums of squares and products of the samples less their means. Blocks are
        summed about their own means and merged pairwise, so a large offset costs no
        precision. Finite samples count as they are, overs of any size included, so an
        over signal reads as the same signal below full scale does; an infinite sample
        counts as the largest finite float of its sign (+-3.4e38), like the largest sample
        a host can send: it weighs and passes as such a sample does, and every sum, in
        double, stays finite. Frames holding a sample that is not a number are left out.
        Allocation-free; any thread (the owner guards shared sums).
    */
    struct Sums
    {
        double count = 0.0, meanX = 0.0, meanY = 0.0, xx = 0.0, yy = 0.0, xy = 0.0;

        /** Adds numSamples frames of the two channels. Vector-friendly passes. */
        void add (const float* left, const float* right, int numSamples) noexcept;

        /** Adds the frames that other holds. */
        void add (const Sums& other) noexcept;

        /** Forgets every frame. */
        void reset() noexcept                       { *this = {}; }

        /** The number of frames added. */
        juce::int64 getNumSamples() const noexcept  { return (juce::int64) count; }

        /** The correlation coefficient, Sxy / sqrt (Sxx Syy), within -1..+1: exactly +1
            for identical channels and -1 for inverted ones; 0 when there is no quotient
            (a silent or constant channel, or nothing added).
        */
        float getCorrelation() const noexcept;

        /** The mean of the two channels' RMS levels (offset included); 0 for nothing. */
        float getLevel() const noexcept;
    };

    /** Where paint() draws the bar for a value in a meter of the given size: from the
        centre toward +1 (right) or -1 (left); empty for values that draw nothing.
    */
    static juce::Rectangle<float> getBarBounds (float value, int width, int height) noexcept;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

protected:
    //==============================================================================
    /** Makes a meter that starts no timer: it ticks only when timerCallback() is called.
        For tests.
    */
    struct ManualTicks {};
    using Clock = std::function<juce::uint64()>;
    explicit CorrelationMeter (ManualTicks, Clock clockToUse = defaultClock);

    /** One tick: takes the sums of the samples that arrived since the last tick (without
        any, the last figures stand until the audio counts as stopped) and repaints when
        the value changed.
    */
    void timerCallback() override;

    /** The area the last tick that changed the value repainted, before it was cut to the
        part on a screen.
    */
    juce::Rectangle<int> getLastRepaintedArea() const noexcept  { return lastRepaintedArea; }

private:
    //==============================================================================
    static juce::uint64 defaultClock()   { return (juce::uint64) juce::Time::currentTimeMillis(); }

    const Clock clock;
    juce::CriticalSection sumsLock;   // guards pendingSums and pendingLongestBlock
    Sums pendingSums;                 // since the last tick
    int pendingLongestBlock = 0;
    std::atomic<double> sampleRate { 0.0 };
    kx::AudioWindow<Sums, 16> window; // the last ticks' sums; message thread
    kx::AudioStopDetector stopDetector;
    kx::EnvelopeFollower levelFollower;
    float measuredLevel = 0.0f, measuredCorrelation = 0.0f;
    float correlation = 0.0f;
    juce::Rectangle<int> lastRepaintedArea;
    kx::OnScreenTracker onScreenTracker;
    kx::VBlankTicker ticker { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrelationMeter)
};
