#include "VBlankTicker.h"

namespace kx
{

VBlankTicker::VBlankTicker (juce::Component& c, juce::Timer& t)
    : component (c), ownerTimer (t)
{
    component.addComponentListener (this);
}

VBlankTicker::~VBlankTicker()
{
    stop();
    component.removeComponentListener (this);
}

//==============================================================================
void VBlankTicker::start (int newPeriodMs)
{
    stop();
    periodMs = juce::jmax (1, newPeriodMs);
    dueMs = getNextGridTime (juce::Time::getMillisecondCounter(), periodMs);

    if (component.getPeer() != nullptr)
        followPeer();
    else
        followTimer();
}

void VBlankTicker::stop()
{
    periodMs = 0;
    ownerTimer.stopTimer();
    juce::Timer::stopTimer();
    attachment = {};
    followingDisplay = false;
}

//==============================================================================
juce::uint32 VBlankTicker::getNextGridTime (juce::uint32 nowMs, int period) noexcept
{
    return (nowMs / (juce::uint32) period + 1) * (juce::uint32) period;
}

int VBlankTicker::takeTicksAt (juce::uint32 nowMs, juce::uint32& due, int period) noexcept
{
    // Displays blank at most every 4 ms or so (240 Hz and below): a tick may be taken up
    // to 2 ms early, so the blanks around a due time share out its lateness.
    constexpr int earlyMs = 2;
    int ticks = 0;

    while (ticks < 2 && (int) (nowMs - due) >= -earlyMs)
    {
        ++ticks;
        due += (juce::uint32) period;
    }

    if ((int) (nowMs - due) >= 0)
        due = getNextGridTime (nowMs, period);

    return ticks;
}

//==============================================================================
void VBlankTicker::componentParentHierarchyChanged (juce::Component&)
{
    if (periodMs <= 0)
        return;

    if (component.getPeer() != nullptr)
        followPeer();
    else
        followTimer();
}

void VBlankTicker::followPeer()
{
    // The attachment follows the component from window to window by itself.
    ownerTimer.stopTimer();

    if (! followingDisplay)
    {
        attachment = juce::VBlankAttachment (&component, [this] { onVBlank(); });
        followingDisplay = true;
        lastBlankMs = juce::Time::getMillisecondCounter();
        juce::Timer::startTimer (watchdogMs);
    }
}

void VBlankTicker::followTimer()
{
    juce::Timer::stopTimer();
    attachment = {};
    followingDisplay = false;

    if (! ownerTimer.isTimerRunning())
        ownerTimer.startTimer (periodMs);
}

void VBlankTicker::timerCallback()
{
    // A window taken off the desktop, or one whose blanks stopped: back to the timer.
    const auto sinceBlank = (int) (juce::Time::getMillisecondCounter() - lastBlankMs);

    if (component.getPeer() == nullptr || sinceBlank > watchdogMs)
        followTimer();
}

void VBlankTicker::onVBlank()
{
    if (periodMs <= 0)
        return;

    lastBlankMs = juce::Time::getMillisecondCounter();

    for (auto ticks = takeTicksAt (lastBlankMs, dueMs, periodMs); ticks > 0 && periodMs > 0; --ticks)
        ownerTimer.timerCallback();
}

} // namespace kx
