#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace kxtest
{

//==============================================================================
/** How a host hands its blocks over at 48 kHz: a burst of blocksPerBurst blocks, spread
    over burstWithinMs, as the burst's audio starts to play. One block per burst is a host
    calling at an even pace, once per block.
*/
struct HostDelivery
{
    const char* name;
    int blockSize;
    int blocksPerBurst = 1;
    double burstWithinMs = 0.0;

    /** The audio of one burst, in milliseconds: the time from one burst to the next. */
    double getBurstMs() const   { return blocksPerBurst * blockSize * 1000.0 / 48000.0; }

    /** When block k arrives, in milliseconds after the first. */
    double getArrivalMs (int block) const
    {
        return (block / blocksPerBurst) * getBurstMs() + (block % blocksPerBurst) * burstWithinMs / blocksPerBurst;
    }

    /** The longest time without a block while the host plays. */
    double getLongestGapMs() const
    {
        return getBurstMs() - burstWithinMs * (blocksPerBurst - 1) / blocksPerBurst;
    }
};

//==============================================================================
/**
    Plays a signal into meters as a host with a given delivery would, on the test's
    clock: each block is pushed when its time comes, and the meters tick every 16 ms as a
    display would, whether blocks came or not.
*/
class HostPlayer
{
public:
    using Signal = std::function<float (int channel, int index)>;
    using Push = std::function<void (const juce::AudioBuffer<float>&)>;
    using Tick = std::function<void (juce::uint64 nowMs)>;

    HostPlayer (const HostDelivery& deliveryToUse, Push pushToUse, Tick tickToUse, int numChannelsToUse = 2)
        : delivery (deliveryToUse), push (std::move (pushToUse)), tick (std::move (tickToUse)),
          block (numChannelsToUse, deliveryToUse.blockSize)
    {
    }

    /** Plays whole blocks of at least numSamples samples of the signal, from where the
        last play ended, the first block arriving at the next tick.
    */
    void play (int numSamples, const Signal& signal)
    {
        const auto startMs = (double) nextTickMs;

        for (int k = 0; k * delivery.blockSize < numSamples; ++k)
        {
            const auto arrivalMs = startMs + delivery.getArrivalMs (k);

            while ((double) nextTickMs < arrivalMs)
                tickOnce();

            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < delivery.blockSize; ++i)
                    block.setSample (ch, i, signal (ch, position + i));

            position += delivery.blockSize;
            push (block);
        }

        // The host goes on at its pace: the time up to the next burst is part of this play.
        const auto endMs = startMs + delivery.getArrivalMs (((numSamples + delivery.blockSize - 1) / delivery.blockSize
                                                             + delivery.blocksPerBurst - 1) / delivery.blocksPerBurst
                                                            * delivery.blocksPerBurst);

        while ((double) nextTickMs < endMs)
            tickOnce();
    }

    /** Ticks without blocks for the given time. */
    void wait (juce::uint64 ms)
    {
        for (const auto end = nextTickMs + ms; nextTickMs < end;)
            tickOnce();
    }

    /** The time of the next tick; ticks run from 1000 ms on. */
    juce::uint64 getNextTickMs() const noexcept    { return nextTickMs; }

    /** Where the signal's next sample lies. */
    int getPosition() const noexcept               { return position; }

private:
    void tickOnce()
    {
        tick (nextTickMs);
        nextTickMs += 16;
    }

    const HostDelivery delivery;
    const Push push;
    const Tick tick;
    juce::AudioBuffer<float> block;
    juce::uint64 nextTickMs = 1000;
    int position = 0;
};

} // namespace kxtest
