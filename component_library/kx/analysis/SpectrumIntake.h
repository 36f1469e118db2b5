#pragma once

#include <kx/audio/ChannelMode.h>
#include <kx/audio/SampleRingBuffer.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kx
{

//==============================================================================
/**
    Where a live spectrum's audio comes in and is transformed: the audio thread appends
    each block, one value per sample as the channel mode takes it, to a ring of the
    newest 2^order samples; the analysing thread copies them out, applies a Hann window
    and takes the magnitudes of an FFT of that size.

    One lock guards the ring: the audio thread holds it only to store a block, the
    analysing thread only to copy the ring, and setFFTOrder() only to swap in a new one.
    Another guards the FFT and its window, which the analysing thread holds while it
    transforms and setFFTOrder() while it swaps them, so the audio thread never waits
    for a transform.
*/
class SpectrumIntake
{
public:
    //==============================================================================
    /** Orders the FFT accepts; setFFTOrder() bounds its argument to them. */
    static constexpr int minFFTOrder = 10;
    static constexpr int maxFFTOrder = 16;

    /** An intake with an FFT of order 12 and the average channel mode. Allocates room for
        the largest frame, so that no later frame allocates.
    */
    SpectrumIntake();

    //==============================================================================
    /** Appends one value per sample of the block to the ring, as the channel mode takes
        it (channels the block lacks read as silence).

        Audio thread. No allocation: a mode that works its values out does so with vector
        operations straight into the ring, in at most two runs, under the ring lock (the
        run's cache lines are asked for before it is taken).
    */
    void pushBuffer (const juce::AudioBuffer<float>& block) noexcept;

    /** Chooses what pushBuffer() takes from each block; takes effect from the next
        block. Any thread.
    */
    void setChannelMode (ChannelMode newMode) noexcept  { channelMode.store (newMode); }

    /** The mode pushBuffer() uses. Any thread. */
    ChannelMode getChannelMode() const noexcept         { return channelMode.load(); }

    /** Uses an FFT of 2^order points (order bounded to minFFTOrder..maxFFTOrder), a new
        Hann window and an emptied ring of that size.

        Message thread. Builds the FFT and the ring outside the locks, so the audio and
        analysing threads only wait for pointer swaps.
    */
    void setFFTOrder (int order);

    /** The order in use, after bounding. Any thread. */
    int getFFTOrder() const noexcept                    { return fftOrder.load(); }

    //==============================================================================
    /** Copies the ring's 2^order newest stored values, oldest first, to destination,
        under the ring lock. Any thread.
    */
    void copyNewestSamples (float* destination) const;

    /** Copies the newest samples out of the ring (under its lock, without allocating),
        for transform(). The analysing thread.
    */
    void copyFrame();

    /** Windows and transforms the samples copyFrame() took, with the FFT of this moment,
        and returns its size: its magnitudes of bins 0 .. size / 2 are then at
        getMagnitudes(). The analysing thread; no allocation.
    */
    int transform();

    /** The magnitudes the last transform() left, as many as half its size plus one. The
        analysing thread.
    */
    const float* getMagnitudes() const noexcept        { return workBuffer.data(); }

private:
    //==============================================================================
    std::unique_ptr<juce::dsp::FFT> fft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;   // as long as the FFT
    juce::CriticalSection fftLock;
    std::atomic<int> fftOrder { 12 };

    SampleRingBuffer ringBuffer;
    std::atomic<ChannelMode> channelMode { ChannelMode::average };

    std::vector<float> workBuffer;   // touched only by the analysing thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumIntake)
};

} // namespace kx
