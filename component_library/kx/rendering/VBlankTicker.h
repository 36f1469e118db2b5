#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

//==============================================================================
/**
    Runs a component's timer in step with its display while it is on one.

    A display component that repaints from its own juce::Timer wakes the message thread
    for every tick, apart from the repaint tick its window already runs at the display's
    vertical blank (on Linux, about 100 times a second under a virtual display). While the
    component is on a window, a VBlankTicker stops the timer and calls its timerCallback()
    from that vertical-blank tick instead, as often on average as the timer's period, so
    its repaints are painted in the same pass and wake nothing of their own. Off any
    window, the timer runs as usual; so it does again if the blanks stop coming (a window
    taken off the desktop says nothing to the components on it), after at most a second.

    The timer is the owner's own (a base or a member); the ticker only starts, stops and
    calls it. Everything happens on the message thread. Destroy the ticker before the
    component and the timer (as a member of the component that is both, it is).
*/
class VBlankTicker  : private juce::ComponentListener,
                      private juce::Timer
{
public:
    //==============================================================================
    /** A stopped ticker for component and its timer. */
    VBlankTicker (juce::Component& component, juce::Timer& timer);

    /** Stops the timer and leaves the component's display. */
    ~VBlankTicker() override;

    //==============================================================================
    /** Ticks about every periodMs (at least 1) from now on: from the display while the
        component is on a window, else from the timer at that period.
    */
    void start (int periodMs);

    /** No more ticks until the next start(). */
    void stop();

    /** The period given to start(), or 0 when stopped. */
    int getPeriodMs() const noexcept            { return periodMs; }

    /** True while ticks come from the display rather than the timer. */
    bool isFollowingDisplay() const noexcept    { return followingDisplay; }

    //==============================================================================
    /** The first multiple of periodMs after nowMs. Ticks fall due on multiples of their
        period, so components with the same period tick at the same blank, and those that
        share an area are painted in one pass.
    */
    static juce::uint32 getNextGridTime (juce::uint32 nowMs, int periodMs) noexcept;

    /** How many ticks the vertical blank at nowMs takes, from the one due at dueMs, which
        it moves on: a tick from a little before its time (half of the shortest likely
        blank interval), and a second one if the blanks have fallen a period behind, so
        that ticks keep their period on average even when the blanks come more slowly.
        Further behind (a stalled message thread), the next tick is due at the first
        multiple of the period after nowMs, and none are made up.
    */
    static int takeTicksAt (juce::uint32 nowMs, juce::uint32& dueMs, int periodMs) noexcept;

private:
    //==============================================================================
    void componentParentHierarchyChanged (juce::Component&) override;
    void timerCallback() override;
    void followPeer();
    void followTimer();
    void onVBlank();

    static constexpr int watchdogMs = 1000;

    juce::Component& component;
    juce::Timer& ownerTimer;
    juce::VBlankAttachment attachment;
    bool followingDisplay = false;
    int periodMs = 0;
    juce::uint32 dueMs = 0, lastBlankMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VBlankTicker)
};

} // namespace kx
