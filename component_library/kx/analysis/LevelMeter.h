#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <kx/audio/AudioStopDetector.h>
#include <kx/audio/AudioWindow.h>
#include <kx/audio/BlockReceiver.h>
#include <kx/audio/ChannelMode.h>
#include <kx/audio/EnvelopeFollower.h>
#include <kx/audio/LevelSums.h>
#include <kx/rendering/OnScreenArea.h>
#include <kx/rendering/VBlankTicker.h>

#include <array>
#include <atomic>
#include <functional>

namespace kx
{

//==============================================================================
/**
    A bar meter: the smoothed RMS level and the held peak of the audio it is fed, in dB
    on a curved scale, drawn bottom to top when the meter is narrower than it is high and
    left to right otherwise.

    The audio thread hands it whole blocks through pushBuffer(), which adds each block to
    running figures (peak magnitude, sums of squares and count of the values the channel
    mode takes) in storage that prepare() allocated. A 16 ms timer on the message thread
    takes the figures and starts them afresh, so every sample that arrived since the last
    tick is measured: the peak of those samples, and the RMS of those and of as many before
    them as make up rmsWindowMs of audio (so a low tone's RMS does not swing with where its
    cycles fall between two ticks, nor with how the host spaces its blocks). A tick without
    new samples keeps the last measurement, unless none have come for clearly longer than
    the host's own rhythm (see AudioStopDetector): then it measures silence. It smooths
    the RMS with an envelope follower counting 60 steps per second, holds the peak for
    peakHoldTime milliseconds of wall-clock time (a peak as high as the held one holds it
    again) and then lets it fall by peakDecayFactor on each tick. It repaints only when
    what it draws has changed.

    Levels above full scale measure true up to LevelSums::ceiling (+24.08 dBFS) and draw
    as overs, 1.1 of the bar (see toProportion()); a sample of any size beyond, infinite or
    not a number measures as one at the ceiling, so the held peak falls back from it to
    full scale within peakHoldTime and 24 dB of decay (55 ticks at the Meters page's 0.95).

    Construct, configure and destroy it on the message thread.
*/
class LevelMeter  : public juce::Component,
                    public BlockReceiver,
                    private juce::Timer
{
public:
    //==============================================================================
    /** What paint() draws. Other values draw the background only. */
    enum class MeterStyle : int
    {
        levelAndPeakLine = 0,   /**< a bar up to the level, a 2-pixel line at the held peak */
        levelOnly = 1,          /**< a bar up to the level */
        peakOnly = 2            /**< a bar up to the held peak, in the peak colour */
    };

    /** Colours, set with setColour() like those of JUCE's own components. */
    enum ColourIds
    {
        levelColourId      = 0x192049,  /**< tip of the level bar; default kx::Colours::green */
        peakColourId       = 0x192050,  /**< peak line and peak bar; default green, alpha 0x7F */
        backgroundColourId = 0x192051   /**< filled first; default black, alpha 0x3F */
    };

    /** Where hold times are measured: milliseconds. */
    using Clock = std::function<juce::uint64()>;

    //==============================================================================
    /** A meter in style levelAndPeakLine on -60..0 dB, refreshed every 16 ms. */
    LevelMeter();

    /** Stops the timer before anything it reads is destroyed. */
    ~LevelMeter() override;

    //==============================================================================
    /** Allocates sums for blocks of up to format.numChannels channels, so that pushBuffer()
        never allocates, and takes the rate that the RMS window and the host's rhythm are
        measured in (48 kHz while it is 0); the sums take blocks of any length, and the
        ballistics count ticks. Any thread but the audio thread (the processor calls it
        while preparing or registering the meter).
    */
    void prepare (const BlockFormat& format) override;

    /** Adds the block to the figures of the next tick, as the channel mode takes it.
        Audio thread: a pass over the block's channels, then a few additions under the
        meter's lock; never an allocation.
    */
    void pushBuffer (const juce::AudioBuffer<float>& block) noexcept override;

    //==============================================================================
    /** Sets the scale of the bar (every part of the range is copied). Message thread. */
    void setRange (const juce::NormalisableRange<float>& newRange);
    const juce::NormalisableRange<float>& getRange() const noexcept   { return range; }

    /** Restarts the 16 ms refresh timer with the follower counting 60 steps per second.
        On a window the ticks come at its display's vertical blank, as often on average.
    */
    void startRefreshTimer();

    //==============================================================================
    /** Peak and RMS of the samples the last tick measured, linear. Message thread. */
    float getPeak() const noexcept          { return peak; }
    float getRms() const noexcept           { return rms; }

    /** The smoothed RMS level and the held peak that paint() shows, linear. */
    float getLevel() const noexcept         { return level; }
    float getHeldPeak() const noexcept      { return heldPeak; }

    //==============================================================================
    /** The share of the meter's length that a linear value fills: its dB value within the
        range, as 0..1 raised to curveExponent; the range start for silence or no number,
        and 1.1 (past the end) at 0 dB and above.
    */
    static float toProportion (float value, const juce::NormalisableRange<float>& range,
                               float curveExponent) noexcept;

    /** The part of a meter of the given style and size whose pixels differ between drawing
        one level and peak proportion and drawing another: the bar's colours run over its
        whole length, so everything from the meter's start to the furthest end of either
        drawing (the bottom up, or the left rightwards). Empty when nothing drawn changes.
    */
    static juce::Rectangle<int> getChangedArea (MeterStyle style, int width, int height,
                                                float levelBefore, float peakBefore,
                                                float levelAfter, float peakAfter) noexcept;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void colourChanged() override;

    //==============================================================================
    /** What is drawn. Message thread; repaint() after changing it. */
    MeterStyle meterStyle = MeterStyle::levelAndPeakLine;

    /** The bar's proportion is the normalised dB value raised to this power. */
    float curveExponent = 1.5f;

    /** Which value per sample frame is measured; from the next block. Read by the audio
        thread.
    */
    std::atomic<ChannelMode> channelMode { ChannelMode::average };

    /** Smooths the RMS once per tick; its attack and release times are the owner's to set. */
    EnvelopeFollower follower;

    /** The least audio the RMS covers, in milliseconds: the newest tick's samples and as
        many ticks' before them as make it up.
    */
    static constexpr int rmsWindowMs = 100;

    /** Milliseconds a raised peak is held before it decays. */
    float peakHoldTime = 750.0f;

    /** Factor applied to the held peak on every tick after the hold. */
    float peakDecayFactor = 0.9f;

protected:
    //==============================================================================
    /** Makes a meter that measures hold times on the given clock and starts no timer:
        it ticks only when timerCallback() is called. For tests.
    */
    explicit LevelMeter (Clock clockToUse);

    /** The area the last tick repainted, before it was cut to the part on a screen. */
    juce::Rectangle<int> getLastRepaintedArea() const noexcept  { return lastRepaintedArea; }

    /** One tick: takes the figures of the samples that arrived since the last tick (if
        any), updates the hold and the smoothed level, and repaints if the drawing changed.
    */
    void timerCallback() override;

private:
    //==============================================================================
    LevelMeter (Clock, bool startTimerNow);

    void paintVertical (juce::Graphics&, float levelProportion, float peakProportion);
    void paintHorizontal (juce::Graphics&, float levelProportion, float peakProportion);

    //==============================================================================
    const Clock clock;
    juce::NormalisableRange<float> range { -60.0f, 0.0f };
    juce::CriticalSection sumsLock;   // guards pendingSums, pendingLongestBlock and window
    LevelSums pendingSums;            // since the last tick
    int pendingLongestBlock = 0;
    LevelSums blockSums;              // the audio thread's own, for one block
    std::atomic<double> sampleRate { 0.0 };

    // The figures of the last ticks that took samples, from which the RMS is taken; guarded
    // by sumsLock, as prepare() replaces them. Ticks come about every 16 ms, so these hold
    // more than rmsWindowMs of audio.
    AudioWindow<LevelSums, 16> window;
    AudioStopDetector stopDetector;

    float peak = 0.0f;
    float rms = 0.0f;
    float level = 0.0f;
    float heldPeak = 0.0f;
    juce::uint64 heldPeakTimeMs = 0;

    // The proportions of the last repaint, so that an unchanged meter is not repainted.
    float paintedLevelProportion = -1.0f;
    float paintedPeakProportion = -1.0f;
    juce::Rectangle<int> lastRepaintedArea;
    OnScreenTracker onScreenTracker;
    VBlankTicker ticker { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace kx
