#pragma once

#include "BlockReceiver.h"

#include <array>

namespace kx
{

//==============================================================================
/**
    Tells a meter's tick when the audio has stopped: some hosts stop calling the plug-in
    when playback stops or the input falls silent, and a meter that kept showing the last
    figures would freeze on them.

    Hosts do not all call at an even pace: some hand over many blocks at once and then
    nothing for a while (processing ahead, or a large device buffer in small steps), some
    hand over one very large block at a time. So each tick reports what it took, and the
    detector keeps the longest wait it has seen in the last few seconds that belongs to
    the host's rhythm:
    - the length of the longest block taken, since a host need not call again before the
      audio it handed over has played;
    - a wait between two arrivals that the audio soon made up for: within a quarter of
      the wait (and at least two ticks) after it, at least half as much audio as the wait
      lasted arrived. A host that resumes after a pause delivers audio only as fast as it
      plays, so that pause is no rhythm.
    Once nothing has come for clearly longer than that rhythm, twice as long and at least
    minimumGapMs, the audio counts as stopped until samples come again.

    Plain arithmetic, no allocation; message thread (the owner's tick).
*/
class AudioStopDetector
{
public:
    /** The shortest wait without samples after which the audio counts as stopped. */
    static constexpr juce::uint64 minimumGapMs = 100;

    /** How long a wait or a block is remembered as the host's rhythm. */
    static constexpr juce::uint64 memoryMs = 5000;

    /** Call once per tick with the sample frames it took (0 for none), the length of the
        longest block among them, the rate of the audio (0 when unknown: 48 kHz is taken)
        and the tick's time in milliseconds; returns true when the audio counts as stopped
        (also before any samples have come).
    */
    bool update (juce::int64 numSamplesTaken, int longestBlock, double sampleRate, juce::uint64 nowMs) noexcept
    {
        if (numSamplesTaken > 0)
        {
            const auto msPerSample = 1000.0 / getRateOrDefault (sampleRate);

            // A wait still unconfirmed once its time to be made up for has passed is no rhythm.
            if (hasCandidate && (nowMs < candidateStartMs || (double) (nowMs - candidateStartMs) > getConfirmationMs()))
                hasCandidate = false;

            // A wait is a run of ticks that found nothing; the next arrival ends it.
            if (hasSamples && nowMs > lastArrivalMs && ! lastTickTookSamples)
            {
                candidateGapMs = (double) (nowMs - lastArrivalMs);
                candidateStartMs = nowMs;
                candidateAudioMs = 0.0;
                hasCandidate = true;
            }

            if (hasCandidate)
            {
                candidateAudioMs += (double) numSamplesTaken * msPerSample;

                if (candidateAudioMs * 2.0 >= candidateGapMs)
                {
                    remember (candidateGapMs, nowMs);
                    hasCandidate = false;
                }
            }

            remember ((double) longestBlock * msPerSample, nowMs);
            lastArrivalMs = nowMs;
            lastTickTookSamples = true;
            hasSamples = true;
            stopped = false;
            return false;
        }

        lastTickTookSamples = false;

        if (! hasSamples)
            return true;

        const auto limit = juce::jmax ((double) minimumGapMs, 2.0 * getRhythmMs (nowMs));
        stopped = stopped || (nowMs > lastArrivalMs && (double) (nowMs - lastArrivalMs) > limit);
        return stopped;
    }

    /** The longest wait or block remembered as the host's rhythm at the given time, in
        milliseconds; 0 for none.
    */
    double getRhythmMs (juce::uint64 nowMs) const noexcept
    {
        auto longest = 0.0;

        for (const auto& slot : slots)
            if (slot.used && nowMs / slotMs - slot.index < numSlots)
                longest = juce::jmax (longest, slot.longestMs);

        return longest;
    }

private:
    // One slot per second of the memory, each with the longest rhythm noted in it.
    static constexpr juce::uint64 slotMs = 1000;
    static constexpr juce::uint64 numSlots = memoryMs / slotMs;
    static constexpr double tickMs = 16.0;

    struct Slot
    {
        juce::uint64 index = 0;
        double longestMs = 0.0;
        bool used = false;
    };

    double getConfirmationMs() const noexcept
    {
        return juce::jmax (2.0 * tickMs, candidateGapMs / 4.0);
    }

    void remember (double ms, juce::uint64 nowMs) noexcept
    {
        const auto index = nowMs / slotMs;
        auto& slot = slots[(size_t) (index % numSlots)];

        if (! slot.used || slot.index != index)
            slot = { index, 0.0, true };

        slot.longestMs = juce::jmax (slot.longestMs, ms);
    }

    std::array<Slot, (size_t) numSlots> slots {};
    juce::uint64 lastArrivalMs = 0, candidateStartMs = 0;
    double candidateGapMs = 0.0, candidateAudioMs = 0.0;
    bool hasSamples = false, lastTickTookSamples = false, hasCandidate = false, stopped = true;
};

} // namespace kx
