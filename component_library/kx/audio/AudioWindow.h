#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace kx
{

//==============================================================================
/**
    The figures of the last few meter ticks that took samples, and their total over the
    newest stretch of audio: a window measured in audio, not in ticks, so a reading does
    not depend on how the host spaces its blocks.

    Figures is a set of running sums with reset(), add (const Figures&) and
    getNumSamples(); the window keeps its own copies, so a tick's figures can be started
    afresh once added. Whatever Figures need prepared is prepared through forEach().

    No allocation once prepared; one thread at a time (the owner guards it).
*/
template <typename Figures, int maxTicks>
class AudioWindow
{
public:
    /** Calls fn for every set of figures held, for preparing them. */
    template <typename Function>
    void forEach (Function&& fn)
    {
        for (auto& figures : ticks)
            fn (figures);

        fn (total);
    }

    /** Forgets every tick: the next window starts with the next tick's samples. */
    void clear() noexcept
    {
        numTicks = 0;
        total.reset();
    }

    /** Keeps a tick's figures as the newest and totals the newest ticks until they hold
        at least minimumSamples sample frames (or every tick kept, if they hold fewer):
        every sample of the newest tick counts, and as many before it as the window needs.
        Costs one addition of figures per tick totalled.
    */
    const Figures& add (const Figures& tick, juce::int64 minimumSamples) noexcept
    {
        newest = (newest + 1) % maxTicks;
        ticks[(size_t) newest].reset();
        ticks[(size_t) newest].add (tick);
        numTicks = juce::jmin (numTicks + 1, maxTicks);

        total.reset();

        for (int back = 0; back < numTicks && total.getNumSamples() < minimumSamples; ++back)
            total.add (ticks[(size_t) ((newest - back + maxTicks) % maxTicks)]);

        return total;
    }

    /** The total the last add() worked out; empty after clear(). */
    const Figures& getTotal() const noexcept     { return total; }

private:
    std::array<Figures, (size_t) maxTicks> ticks {};
    Figures total {};
    int newest = 0, numTicks = 0;
};

} // namespace kx
