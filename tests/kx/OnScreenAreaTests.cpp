/*
 * Checks that kx::OnScreenTracker returns, on each update, only the part of the given area that
 * the previous tick did not cover. Each table row feeds its rectangles in order to one tracker and
 * checks each tick's bounds and pixel count.
 */
#include <gtest/gtest.h>
#include <kx/rendering/OnScreenArea.h>
#include <support/CaseName.h>

#include <vector>

namespace
{

using Rect = juce::Rectangle<int>;

/** The areas on a screen one tick after another, and the area each tick finds new. */
struct TrackerCase
{
    const char* name;
    std::vector<Rect> onScreen;
    std::vector<Rect> expectedNewBounds;   // bounds of what each tick returns
    // Summing width times height over the returned rectangles keeps this exact when the new area
    // is not one rectangle.
    std::vector<int> expectedNewPixels;    // how many pixels that holds
};

class OnScreenTracking : public ::testing::TestWithParam<TrackerCase> {};

TEST_P (OnScreenTracking, ReportsOnlyWhatWasNotOnAScreenBefore)
{
    const auto& c = GetParam();
    kx::OnScreenTracker tracker;

    // One tracker spans all ticks, so each tick depends on the previous one; the three vectors
    // must be equally long.
    for (size_t i = 0; i < c.onScreen.size(); ++i)
    {
        const auto fresh = tracker.update (c.onScreen[i]);
        auto pixels = 0;

        for (const auto& r : fresh)
            pixels += r.getWidth() * r.getHeight();

        EXPECT_EQ (fresh.getBounds(), c.expectedNewBounds[i]) << "tick " << i;
        EXPECT_EQ (pixels, c.expectedNewPixels[i]) << "tick " << i;
    }
}

// In MovesDownAndRight the areas overlap on x 20..60, y 10..30, so 1800 - 800 = 1000 pixels are
// new while bounds span the whole rectangle. After an empty tick, the full 5000 comes back.
INSTANTIATE_TEST_SUITE_P (Table, OnScreenTracking, ::testing::Values (
    TrackerCase { "StaysPut", { Rect (0, 0, 100, 50), Rect (0, 0, 100, 50) },
                  { Rect (0, 0, 100, 50), Rect() }, { 5000, 0 } },
    TrackerCase { "MovesLeftShowingMoreOnTheRight", { Rect (0, 0, 100, 50), Rect (0, 0, 130, 50) },
                  { Rect (0, 0, 100, 50), Rect (100, 0, 30, 50) }, { 5000, 1500 } },
    TrackerCase { "MovesDownAndRight", { Rect (20, 10, 80, 40), Rect (0, 0, 60, 30) },
                  { Rect (20, 10, 80, 40), Rect (0, 0, 60, 30) }, { 3200, 1800 - 40 * 20 } },
    TrackerCase { "LeavesTheScreenAndComesBack", { Rect (0, 0, 100, 50), Rect(), Rect (0, 0, 100, 50) },
                  { Rect (0, 0, 100, 50), Rect(), Rect (0, 0, 100, 50) }, { 5000, 0, 5000 } }),
    kxtest::caseName<TrackerCase>);

} // namespace
