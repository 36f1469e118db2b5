#pragma once

#include <juce_events/juce_events.h>

#include <vector>

namespace kxhost
{

//==============================================================================
/**
    Watches the message loop from inside it: a timer ticking every few milliseconds
    notes the time between two of its ticks. Whatever keeps the message thread busy (a
    paint, a timer of the plug-in's, opening or closing a window) delays the next tick by
    as long, so the longest gap less one period is the longest stall.

    A measuring aid for kxhost's report. Message thread only.
*/
class StallProbe  : private juce::Timer
{
public:
    /** Starts ticking every periodMs milliseconds. */
    explicit StallProbe (int periodMs = 5);
    ~StallProbe() override;

    /** One gap between two ticks: when it ended (milliseconds after the first tick), how
        long it lasted, and how much of that the message thread spent on a CPU; the rest
        it waited (for the display server, or for a CPU on a busy machine).
    */
    struct Gap
    {
        double endMs = 0.0, lengthMs = 0.0, cpuMs = 0.0;
    };

    /** How many ticks there were. */
    int getNumTicks() const noexcept                        { return numTicks; }

    /** The longest gap so far (all zero before two ticks). */
    Gap getLongestGap() const noexcept                      { return longest; }

    /** Every gap longer than longGapMs, in order. */
    const std::vector<Gap>& getLongGaps() const noexcept    { return longGaps; }

    static constexpr double longGapMs = 50.0;

private:
    void timerCallback() override;
    static double getThreadCpuMs() noexcept;

    double firstTickMs = 0.0, lastTickMs = 0.0, lastTickCpuMs = 0.0;
    int numTicks = 0;
    Gap longest;
    std::vector<Gap> longGaps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StallProbe)
};

} // namespace kxhost
