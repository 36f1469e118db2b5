#pragma once

#include <juce_core/juce_core.h>

namespace kx
{

//==============================================================================
/**
    Tells a meter's tick when the audio has stopped: some hosts stop calling the plug-in
    when playback stops or the input falls silent, and a meter that kept showing the last
    figures would freeze on them.

    Each tick reports whether it found new samples. The time between the last two ticks
    that did stands for the duration of a host's block (blocks shorter than a tick arrive
    every tick; a gap longer than longestBlockMs is a pause, not a block); once no samples have come for clearly longer than that, twice as long and
    at least minimumGapMs, the audio counts as stopped until samples come again.

    Plain arithmetic, message thread (the owner's tick).
*/
class AudioStopDetector
{
public:
    /** The shortest wait without samples after which the audio counts as stopped. */
    static constexpr juce::uint64 minimumGapMs = 100;

    /** The longest time between two arrivals taken for the duration of a block. */
    static constexpr juce::uint64 longestBlockMs = 1000;

    /** Call once per tick with whether it took new samples and the tick's time in
        milliseconds; returns true when the audio counts as stopped (also before any
        samples have come).
    */
    bool update (bool tookNewSamples, juce::uint64 nowMs) noexcept
    {
        if (tookNewSamples)
        {
            // A gap of more than a second is a pause, not the length of a host's block.
            const auto gap = hasSamples && nowMs > lastArrivalMs ? nowMs - lastArrivalMs : 0;
            arrivalIntervalMs = gap <= longestBlockMs ? gap : 0;
            lastArrivalMs = nowMs;
            hasSamples = true;
            stopped = false;
            return false;
        }

        if (! hasSamples)
            return true;

        const auto limit = juce::jmax (minimumGapMs, 2 * arrivalIntervalMs);
        stopped = stopped || (nowMs > lastArrivalMs && nowMs - lastArrivalMs > limit);
        return stopped;
    }

private:
    juce::uint64 lastArrivalMs = 0, arrivalIntervalMs = 0;
    bool hasSamples = false, stopped = true;
};

} // namespace kx
