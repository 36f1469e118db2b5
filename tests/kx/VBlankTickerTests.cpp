/*
 * Checks VBlankTicker, which paces a component's timerCallback either from a juce::Timer or, while
 * the component is in a window on the desktop, from the display. The static takeTicksAt and
 * getNextGridTime are checked by tables and by a simulated minute of blanks: from a millisecond
 * count they decide how many ticks a blank delivers and when the next is due, and due times fall
 * on multiples of the period, so independent tickers tick together. The Ticking component shows
 * which source drives the ticks as it goes on and off the desktop, gets or loses a parent, or is
 * stopped.
 */
#include <gtest/gtest.h>
#include <kx/rendering/VBlankTicker.h>
#include <support/CaseName.h>
#include <support/MessageLoop.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

//==============================================================================
struct TickCase
{
    const char* name;
    // The counter time of the blank and the due time before the call; nextDue is what due must
    // hold afterwards.
    juce::uint32 now, due;
    int period;
    int ticks;
    juce::uint32 nextDue;
};

class VBlankTickerTakeTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P (VBlankTickerTakeTicks, TicksFromJustBeforeItsTimeAndSetsTheNext)
{
    const auto& c = GetParam();
    // A copy, because takeTicksAt moves due forward through its reference and the parameter is
    // const.
    auto due = c.due;

    EXPECT_EQ (kx::VBlankTicker::takeTicksAt (c.now, due, c.period), c.ticks);
    EXPECT_EQ (due, c.nextDue);
}

// With period 16 and due 110: a blank up to 2 ms early ticks (108 does, 107 does not); a late
// blank ticks once until it is period - 2 behind (124), then twice, with due moving one period per
// tick; two periods behind or more still gives two ticks, and due jumps to the next grid multiple
// (142 to 144, or 1000 to 1008 for 36). The wrap cases show the difference is taken modulo 2^32:
// 0xfffffffe is 4 ms before 2, and 0xffffffff is 2 ms before 1.
INSTANTIATE_TEST_SUITE_P (Table, VBlankTickerTakeTicks, ::testing::Values (
    TickCase { "TooEarly", 107, 110, 16, 0, 110 },
    TickCase { "JustEarlyEnough", 108, 110, 16, 1, 126 },
    TickCase { "OnTime", 110, 110, 16, 1, 126 },
    TickCase { "LateByLessThanAPeriod", 123, 110, 16, 1, 126 },
    TickCase { "NearlyAPeriodBehindMakesOneUp", 124, 110, 16, 2, 142 },
    TickCase { "APeriodBehindMakesOneUp", 126, 110, 16, 2, 142 },
    TickCase { "TwoPeriodsBehindSkipsToTheGrid", 142, 110, 16, 2, 144 },
    TickCase { "FarBehindSkipsToTheGrid", 1000, 110, 36, 2, 1008 },
    TickCase { "EarlyAcrossTheCounterWrap", 0xfffffffeu, 2, 16, 0, 2 },
    TickCase { "OnTimeAcrossTheCounterWrap", 0xffffffffu, 1, 16, 1, 17 }),
    kxtest::caseName<TickCase>);

TEST (VBlankTickerGrid, IsTheFirstMultipleOfThePeriodAfterNow)
{
    // Strictly after: a now already on the grid (0, 128) moves on a whole period, so 128 gives
    // 144.
    EXPECT_EQ (kx::VBlankTicker::getNextGridTime (0, 36), 36u);
    EXPECT_EQ (kx::VBlankTicker::getNextGridTime (127, 16), 128u);
    EXPECT_EQ (kx::VBlankTicker::getNextGridTime (128, 16), 144u);
    EXPECT_EQ (kx::VBlankTicker::getNextGridTime (1000, 36), 1008u);
}

//==============================================================================
struct RateCase
{
    const char* name;
    double blankHz;
    int period;
};

class VBlankTickerRate : public ::testing::TestWithParam<RateCase> {};

// Blanks at a display's rate, read as the millisecond counter reads them, for a minute:
// the ticks come as often as the period asks, and two tickers started at different times
// tick at the same blanks.
TEST_P (VBlankTickerRate, KeepsThePeriodOnAverageAndSharesBlanks)
{
    const auto& c = GetParam();
    // At 60 Hz this is 16.67 ms, so after truncation the blanks reach the counter 16 or 17 ms
    // apart.
    const auto blankMs = 1000.0 / c.blankHz;
    const double startMs = 5003.0, seconds = 60.0;
    // B starts 7 ms after A, out of A's phase, so only the grid can line their ticks up.
    const auto startB = (juce::uint32) startMs + 7;

    // Both first due times lie on the period's grid.
    auto dueA = kx::VBlankTicker::getNextGridTime ((juce::uint32) startMs, c.period);
    auto dueB = kx::VBlankTicker::getNextGridTime (startB, c.period);
    int ticksA = 0;
    std::vector<std::pair<juce::uint32, int>> blanksA, blanksB;

    for (auto t = startMs; t < startMs + seconds * 1000.0; t += blankMs)
    {
        // Truncating to whole milliseconds mimics the counter reading the blank.
        const auto now = (juce::uint32) t;

        if (const auto n = kx::VBlankTicker::takeTicksAt (now, dueA, c.period); n > 0)
        {
            ticksA += n;
            blanksA.emplace_back (now, n);
        }

        // B only sees blanks from its own start.
        if (now >= startB)
            if (const auto n = kx::VBlankTicker::takeTicksAt (now, dueB, c.period); n > 0)
                blanksB.emplace_back (now, n);
    }

    // A minute is 60000 ms: 3750 ticks for period 16 and about 1579 for 38, within two.
    EXPECT_NEAR ((double) ticksA, seconds * 1000.0 / c.period, 2.0);

    // Once both run, B ticks when A does, as many times.
    ASSERT_FALSE (blanksB.empty());
    std::vector<std::pair<juce::uint32, int>> laterA;

    // Only A's ticks from B's first tick onwards can match; earlier ones came before B started.
    for (const auto& b : blanksA)
        if (b.first >= blanksB.front().first)
            laterA.push_back (b);

    // Compared as ordered pairs: the same blanks, with the same count at each.
    EXPECT_EQ (laterA, blanksB);
}

INSTANTIATE_TEST_SUITE_P (Table, VBlankTickerRate, ::testing::Values (
    RateCase { "MetersAtAVirtualDisplaysHundredHertz", 100.0, 16 },
    RateCase { "AnalysersAtAVirtualDisplaysHundredHertz", 100.0, 38 },
    RateCase { "MetersAtSixtyHertz", 60.0, 16 },
    RateCase { "AnalysersAtSixtyHertz", 60.0, 38 },
    RateCase { "MetersAtOneHundredAndFortyFourHertz", 144.0, 16 },
    RateCase { "AnalysersAtFiftyHertz", 50.0, 38 }),
    kxtest::caseName<RateCase>);

//==============================================================================
struct Ticking  : public juce::Component,
                  private juce::Timer
{
    Ticking()   { setSize (40, 20); }

    // Exposes the private Timer's state, which the tests use to tell which source is driving the
    // ticks.
    bool isTimerRunningNow() const { return isTimerRunning(); }

    int ticks = 0;
    // The ticker is given this object twice, as the component whose window it follows and as the
    // timer it runs off a window.
    kx::VBlankTicker ticker { *this, *this };

private:
    // Every tick lands here, whether from the timer or from the display while the timer is
    // stopped.
    void timerCallback() override   { ++ticks; }
};

TEST (VBlankTickerOffAWindow, TicksFromTheTimer)
{
    Ticking ticking;
    // The component is not on the desktop, so start runs the timer.
    ticking.ticker.start (16);

    EXPECT_TRUE (ticking.isTimerRunningNow());
    EXPECT_FALSE (ticking.ticker.isFollowingDisplay());
    // Dispatches messages for up to 5000 ms, waiting for three ticks.
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return ticking.ticks >= 3; }, 5000));

    ticking.ticker.stop();
    EXPECT_FALSE (ticking.isTimerRunningNow());
    // stop also clears the period to 0.
    EXPECT_EQ (ticking.ticker.getPeriodMs(), 0);
}

TEST (VBlankTickerOnAWindow, TicksFromTheDisplayWithTheTimerStoppedAndBackOffIt)
{
    Ticking ticking;
    ticking.ticker.start (16);
    ASSERT_TRUE (ticking.isTimerRunningNow());

    // Going onto the desktop switches to the display and stops the timer without any message being
    // dispatched.
    ticking.addToDesktop (0);
    ticking.setVisible (true);

    EXPECT_TRUE (ticking.ticker.isFollowingDisplay());
    EXPECT_FALSE (ticking.isTimerRunningNow());

    const auto before = ticking.ticks;
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return ticking.ticks >= before + 5; }, 5000));
    EXPECT_FALSE (ticking.isTimerRunningNow());

    // Restarting on the window stays with the display.
    ticking.ticker.start (36);
    EXPECT_TRUE (ticking.ticker.isFollowingDisplay());
    EXPECT_FALSE (ticking.isTimerRunningNow());

    // Taken off the desktop, the component hears nothing: the blanks stop, and the timer
    // takes over.
    ticking.removeFromDesktop();

    // Here the switch back to the timer is not immediate, so messages are dispatched until the
    // timer runs.
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return ticking.isTimerRunningNow(); }, 5000));
    EXPECT_FALSE (ticking.ticker.isFollowingDisplay());

    const auto offWindow = ticking.ticks;
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return ticking.ticks >= offWindow + 3; }, 5000));
}

TEST (VBlankTickerOnAWindow, AChildFollowsItsParentsWindow)
{
    juce::Component parent;
    parent.setSize (80, 40);
    Ticking ticking;
    ticking.ticker.start (16);

    // A parent not on the desktop has no display to follow.
    parent.addAndMakeVisible (ticking);
    EXPECT_FALSE (ticking.ticker.isFollowingDisplay());

    parent.addToDesktop (0);
    parent.setVisible (true);
    EXPECT_TRUE (ticking.ticker.isFollowingDisplay());
    EXPECT_FALSE (ticking.isTimerRunningNow());

    const auto before = ticking.ticks;
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return ticking.ticks >= before + 5; }, 5000));

    // Removing the child switches back to the timer at once, unlike taking a window off the
    // desktop.
    parent.removeChildComponent (&ticking);
    EXPECT_FALSE (ticking.ticker.isFollowingDisplay());
    EXPECT_TRUE (ticking.isTimerRunningNow());
}

TEST (VBlankTickerOnAWindow, AStoppedTickerNeitherTicksNorTimes)
{
    Ticking ticking;
    // Already on the desktop when started, so stop must undo the display following as well.
    ticking.addToDesktop (0);
    ticking.ticker.start (16);
    ticking.ticker.stop();

    EXPECT_FALSE (ticking.ticker.isFollowingDisplay());
    EXPECT_FALSE (ticking.isTimerRunningNow());

    // A window appearing later starts nothing either.
    ticking.removeFromDesktop();
    // Going back onto the desktop must not restart a stopped ticker.
    ticking.addToDesktop (0);
    EXPECT_FALSE (ticking.ticker.isFollowingDisplay());
    EXPECT_FALSE (ticking.isTimerRunningNow());
}

} // namespace
