/*
 * Each timer tick records wall-clock time and thread CPU time. From the second tick on, the gap
 * since the previous tick updates the longest gap and is kept when it exceeds longGapMs.
 */
#include "StallProbe.h"

#include <ctime>

namespace kxhost
{

StallProbe::StallProbe (int periodMs)
{
    startTimer (periodMs);
}

StallProbe::~StallProbe()
{
    stopTimer();
}

double StallProbe::getThreadCpuMs() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

void StallProbe::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto cpuNow = getThreadCpuMs();

    // The first tick only sets the origin, since there is no earlier tick to measure from.
    if (numTicks == 0)
    {
        firstTickMs = now;
    }
    else
    {
        const Gap gap { now - firstTickMs, now - lastTickMs, cpuNow - lastTickCpuMs };

        if (gap.lengthMs > longest.lengthMs)
            longest = gap;

        if (gap.lengthMs > longGapMs)
            longGaps.push_back (gap);
    }

    lastTickMs = now;
    lastTickCpuMs = cpuNow;
    ++numTicks;
}

} // namespace kxhost
