#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <kx/BlockReceiver.h>
#include <kx/EnvelopeFollower.h>
#include <kx/LatestBlock.h>
#include <kx/OnScreenArea.h>
#include <kx/VBlankTicker.h>

//==============================================================================
/**
    How alike the first two input channels are, as a bar from -1 (one is the other
    inverted) through 0 (unrelated) to +1 (the same signal).

    The audio thread hands it blocks through pushBuffer(), a plain copy into storage that
    prepare() allocated. A 16 ms timer on the message thread measures the newest block,
    moves the shown value a tenth of the way toward it and repaints when it changed;
    while the smoothed level of the two channels is below -80 dB it shows 0.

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
    /** Allocates room for blocks of up to numChannels x maxSamples, so that pushBuffer()
        never allocates. Any thread but the audio thread.
    */
    void prepare (int numChannels, int maxSamples) override;

    /** Keeps a copy of the block for the next ticks. Audio thread: a plain copy under the
        meter's block lock, never an allocation.
    */
    void pushBuffer (const juce::AudioBuffer<float>& block) noexcept override;

    /** The value shown, within -1..+1. Message thread. */
    float getCorrelation() const noexcept   { return correlation; }

    //==============================================================================
    /** The raw value of two channels whose RMS levels are given: with x and y each
        sample less its channel's RMS level, 2 Sxy / sqrt (Sxx Syy) - 1, clamped to
        -1..+1. For channels without DC this is their correlation coefficient. A
        channel that holds one value throughout gives no quotient: 0.
    */
    static float computeRawCorrelation (const float* left, const float* right, int numSamples,
                                        float leftRms, float rightRms) noexcept;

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
    explicit CorrelationMeter (ManualTicks);

    /** One tick: measures the block in store (a block is measured on every tick until
        the next one replaces it) and repaints when the value changed.
    */
    void timerCallback() override;

    /** The area the last tick that changed the value repainted, before it was cut to the
        part on a screen.
    */
    juce::Rectangle<int> getLastRepaintedArea() const noexcept  { return lastRepaintedArea; }

private:
    //==============================================================================
    kx::LatestBlock latestBlock;
    kx::EnvelopeFollower levelFollower;
    float correlation = 0.0f;
    juce::Rectangle<int> lastRepaintedArea;
    kx::OnScreenTracker onScreenTracker;
    kx::VBlankTicker ticker { *this, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrelationMeter)
};
