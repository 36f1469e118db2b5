/*
 * Tests kx::TabbedComponent, which draws a bar of equal-width tabs along the top, at most 25
 * pixels tall, above the current tab's content, and selects a tab when the mouse is released on
 * it. A fixture adds plain components as tab contents and calls the mouse handlers directly. It
 * also paints the component over an opaque backdrop so tab shades can be read back as pixel
 * colours. Parameterised suites check how the bar width is split among tabs and which tab a press
 * and release selects. The remaining tests cover content layout and visibility, null contents,
 * out-of-range indices, and the idle, hover and pressed shades.
 */
#include <gtest/gtest.h>

#include <kx/widgets/TabbedComponent.h>
#include <support/CaseName.h>
#include <support/ComponentProbes.h>

namespace
{

using kxtest::mouseAt;
using kxtest::pixelIs;

// Opaque colour painted under the tabs; the current tab draws no fill, so its pixels equal this
// colour.
const juce::Colour backdrop (0xff4080c0);

// Expected pixel for a tab filled with black at the given alpha over the backdrop: the shade test
// below uses 0x1f for hovered, 0x3f for idle and 0x5f for hovered and pressed.
juce::Colour shade (int alpha)
{
    return backdrop.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) alpha));
}

class TabbedComponentTest : public ::testing::Test
{
protected:
    // Tabs are named "Tab 0", "Tab 1" and so on. contents keeps ownership and tabs receives raw
    // pointers. Setting the size last lays out the bar and the contents for the new tabs.
    void addTabs (int count, int width, int height = 100)
    {
        for (int i = 0; i < count; ++i)
        {
            contents.add (new juce::Component());
            tabs.addTab (contents.getLast(), "Tab " + juce::String (i));
        }

        tabs.setCurrentTab (0);
        tabs.setSize (width, height);
    }

    // The move comes first so that the hover state matches the press point, as it would with a
    // real pointer.
    void click (int pressX, int pressY, int releaseX, int releaseY)
    {
        tabs.mouseMove (mouseAt (tabs, pressX, pressY));
        tabs.mouseDown (mouseAt (tabs, pressX, pressY));
        tabs.mouseUp (mouseAt (tabs, releaseX, releaseY));
    }

    juce::Image paint()
    {
        return kxtest::paintOver (backdrop, tabs);
    }

    // Declared before the tabs, so destroyed after them: the tabs never own their contents.
    juce::OwnedArray<juce::Component> contents;
    kx::TabbedComponent tabs;
};

} // namespace

//==============================================================================
namespace
{

// One split case: the bar width and, in order, the width each tab must cover.
struct TabSplitCase
{
    const char* name;
    int width;
    std::vector<int> expectedWidths;
};

// gtest calls this to print the case by its name in failure messages rather than dumping its
// bytes.
void PrintTo (const TabSplitCase& c, std::ostream* os) { *os << c.name; }

class TabSplitTest : public TabbedComponentTest,
                     public ::testing::WithParamInterface<TabSplitCase> {};

} // namespace

// Releasing the mouse on the first and last pixel of every tab selects that tab, so the
// tabs have exactly the expected widths.
TEST_P (TabSplitTest, TabsTileTheBarWithTheExpectedWidths)
{
    const auto& param = GetParam();
    addTabs ((int) param.expectedWidths.size(), param.width);

    std::vector<int> measured;
    int left = 0;

    for (size_t i = 0; i < param.expectedWidths.size(); ++i)
    {
        // Last pixel of tab i; for Three100 with widths 33, 34, 33, tab 1 spans pixels 33 to 66.
        const auto right = left + param.expectedWidths[i] - 1;

        for (auto x : { left, right })
        {
            click (x, 10, x, 10);
            EXPECT_EQ (tabs.getCurrentTab(), (int) i) << "x = " << x;
        }

        // The pixel just left of each later tab must still select the previous tab, so no tab may
        // start earlier than expected.
        if (left > 0)
        {
            click (left - 1, 10, left - 1, 10);
            EXPECT_EQ (tabs.getCurrentTab(), (int) i - 1) << "x = " << left - 1;
        }

        left = right + 1;
    }

    // After the loop, left is the sum of the widths, so the tabs must tile the bar with no gap or
    // overhang.
    EXPECT_EQ (left, param.width);
}

// Boundaries sit at i times width over count, rounded half to even: 701 puts the split at 350.5,
// giving 350, and 703 at 351.5, giving 352. Three tabs over 100 pixels split at 33 and 67, giving
// widths 33, 34 and 33.
INSTANTIATE_TEST_SUITE_P (
    TabbedComponent, TabSplitTest,
    ::testing::Values (TabSplitCase { "Even700", 700, { 350, 350 } },
                       TabSplitCase { "Odd701HalfRoundsDownToEven", 701, { 350, 351 } },
                       TabSplitCase { "Odd703HalfRoundsUpToEven", 703, { 352, 351 } },
                       TabSplitCase { "Three300", 300, { 100, 100, 100 } },
                       TabSplitCase { "Three100", 100, { 33, 34, 33 } },
                       TabSplitCase { "One", 120, { 120 } }),
    kxtest::caseName<TabSplitCase>);

//==============================================================================
namespace
{

/** A press and a release on two tabs 700 pixels wide in all, the first one current. */
struct ClickCase
{
    const char* name;
    juce::Point<int> press, release;
    // Index current after the release; tab 0 stays current when the release selects nothing.
    int expectedTab;
};

void PrintTo (const ClickCase& c, std::ostream* os) { *os << c.name; }

class TabClickTest : public TabbedComponentTest,
                     public ::testing::WithParamInterface<ClickCase> {};

} // namespace

TEST_P (TabClickTest, SelectsTheTabUnderTheRelease)
{
    const auto& param = GetParam();
    addTabs (2, 700);

    // Only the release point decides. A press on tab 1 released below the bar keeps tab 0, and a
    // press below the bar released on tab 1 selects it.
    click (param.press.x, param.press.y, param.release.x, param.release.y);

    EXPECT_EQ (tabs.getCurrentTab(), param.expectedTab);
    // Exactly the current tab's content is visible, the other one is hidden.
    EXPECT_EQ (contents[0]->isVisible(), param.expectedTab == 0);
    EXPECT_EQ (contents[1]->isVisible(), param.expectedTab == 1);
}

INSTANTIATE_TEST_SUITE_P (
    TabbedComponent, TabClickTest,
    ::testing::Values (ClickCase { "ReleaseOnTheOtherTab", { 100, 10 }, { 500, 10 }, 1 },
                       ClickCase { "ReleaseBelowTheBarSelectsNothing", { 500, 10 }, { 500, 60 }, 0 },
                       ClickCase { "PressBelowTheBarThenReleaseOnATab", { 500, 60 }, { 500, 10 }, 1 }),
    kxtest::caseName<ClickCase>);

TEST_F (TabbedComponentTest, ContentsFillTheSpaceBelowTheBar)
{
    // The bar takes the top 25 pixels of the 200, and every content fills the 300 by 175 area
    // below it.
    addTabs (2, 300, 200);

    for (auto* content : contents)
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 25, 300, 175));

    // At 20 pixels tall the bar is clipped to the component height, leaving contents at y 20 with
    // zero height.
    tabs.setSize (300, 20);

    for (auto* content : contents)
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 20, 300, 0));

    // A 20-px component is all bar.
    click (250, 15, 250, 15);
    // x 250 lies in the second of two 150-pixel tabs, and y 15 is still within the clipped bar.
    EXPECT_EQ (tabs.getCurrentTab(), 1);
}

//==============================================================================
TEST_F (TabbedComponentTest, FirstTabBecomesCurrentLaterContentsKeepTheirVisibility)
{
    // Components start hidden; only shown is made visible before it is added.
    juce::Component first, shown, hidden;
    shown.setVisible (true);

    tabs.addTab (&first, "First");
    // The first tab added becomes current at once and its content is shown; later additions leave
    // visibility as it was.
    EXPECT_EQ (tabs.getCurrentTab(), 0);
    EXPECT_TRUE (first.isVisible());

    tabs.addTab (&shown, "Shown");
    tabs.addTab (&hidden, "Hidden");
    EXPECT_TRUE (first.isVisible());
    EXPECT_TRUE (shown.isVisible());
    EXPECT_FALSE (hidden.isVisible());
    EXPECT_EQ (shown.getParentComponent(), &tabs);

    // Choosing a tab hides every content except the current one.
    tabs.setCurrentTab (0);
    EXPECT_TRUE (first.isVisible());
    EXPECT_FALSE (shown.isVisible());
    EXPECT_FALSE (hidden.isVisible());

    // These contents are locals that die before the fixture's tabs, so they are detached first.
    tabs.removeAllChildren();
}

TEST_F (TabbedComponentTest, IndexOutsideTheTabsHidesEveryContent)
{
    addTabs (2, 300);
    // Index 5 is past the two tabs, so no tab is current.
    tabs.setCurrentTab (5);

    EXPECT_FALSE (contents[0]->isVisible());
    EXPECT_FALSE (contents[1]->isVisible());

    const auto image = paint();
    // With no current tab, both tabs draw the idle shade.
    EXPECT_TRUE (pixelIs (image, 2, 2, shade (0x3f)));
    EXPECT_TRUE (pixelIs (image, 297, 2, shade (0x3f)));
}

TEST_F (TabbedComponentTest, NullContentIsSkipped)
{
    juce::Component page;
    // A null content still takes a tab slot in the bar; it just has nothing to show or lay out.
    tabs.addTab (nullptr, "Empty");
    tabs.addTab (&page, "Page");
    tabs.setSize (200, 100);

    tabs.setCurrentTab (1);
    EXPECT_TRUE (page.isVisible());
    // page fills the 200 by 75 area below the 25-pixel bar.
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 25, 200, 75));

    // Releasing on the null tab selects index 0 and hides page.
    click (10, 10, 10, 10);
    EXPECT_EQ (tabs.getCurrentTab(), 0);
    EXPECT_FALSE (page.isVisible());

    const auto image = paint();
    // The page tab is no longer current, so it shows the idle shade.
    EXPECT_TRUE (pixelIs (image, 198, 2, shade (0x3f)));

    // page is a local destroyed before the fixture's tabs, so it is detached first.
    tabs.removeAllChildren();
}

//==============================================================================
TEST_F (TabbedComponentTest, TabShadesFollowHoverAndPress)
{
    // Three 100-pixel tabs with tab 0 current, so x 150 is tab 1 and x 250 is tab 2.
    addTabs (3, 300);

    // Current tab: no fill. Others idle.
    auto image = paint();
    EXPECT_TRUE (pixelIs (image, 2, 2, backdrop));
    EXPECT_TRUE (pixelIs (image, 102, 2, shade (0x3f)));
    EXPECT_TRUE (pixelIs (image, 202, 2, shade (0x3f)));

    // Hovered: lighter.
    tabs.mouseMove (mouseAt (tabs, 150, 10));
    image = paint();
    EXPECT_TRUE (pixelIs (image, 102, 2, shade (0x1f)));
    EXPECT_TRUE (pixelIs (image, 202, 2, shade (0x3f)));

    // Hovered and pressed: darker.
    tabs.mouseDown (mouseAt (tabs, 150, 10));
    image = paint();
    EXPECT_TRUE (pixelIs (image, 102, 2, shade (0x5f)));

    // A drag moves neither hover nor press: pressed without hover is idle.
    tabs.mouseMove (mouseAt (tabs, 250, 10));
    image = paint();
    EXPECT_TRUE (pixelIs (image, 102, 2, shade (0x3f)));
    EXPECT_TRUE (pixelIs (image, 202, 2, shade (0x1f)));

    // Moving below the bar changes nothing.
    tabs.mouseMove (mouseAt (tabs, 50, 60));
    image = paint();
    EXPECT_TRUE (pixelIs (image, 202, 2, shade (0x1f)));

    // Leaving clears hover, and both non-current tabs return to idle even though tab 1 was
    // pressed.
    tabs.mouseExit (mouseAt (tabs, 50, 200));
    image = paint();
    EXPECT_TRUE (pixelIs (image, 102, 2, shade (0x3f)));
    EXPECT_TRUE (pixelIs (image, 202, 2, shade (0x3f)));
}

TEST_F (TabbedComponentTest, HighlightLiesOnTheTabUnderThePointerAtTheBoundary)
{
    addTabs (2, 700);
    // No tab is current, so both tabs draw a shade and the boundary at pixel 350 can be read from
    // the fill.
    tabs.setCurrentTab (-1);

    // Pixel 349 is the last of the first 350-pixel tab; the highlight must switch exactly where
    // the click hit test does.
    tabs.mouseMove (mouseAt (tabs, 349, 10));
    auto image = paint();
    EXPECT_TRUE (pixelIs (image, 349, 2, shade (0x1f)));
    EXPECT_TRUE (pixelIs (image, 350, 2, shade (0x3f)));

    tabs.mouseMove (mouseAt (tabs, 350, 10));
    image = paint();
    EXPECT_TRUE (pixelIs (image, 349, 2, shade (0x3f)));
    EXPECT_TRUE (pixelIs (image, 350, 2, shade (0x1f)));
}

TEST_F (TabbedComponentTest, NothingIsDrawnBelowTheBar)
{
    addTabs (2, 300);
    const auto image = paint();

    // Row 24 is the last of the 25-pixel bar and shows the idle shade of tab 1; row 25 is content
    // area, which the tabs leave unpainted.
    EXPECT_TRUE (pixelIs (image, 250, 24, shade (0x3f)));
    EXPECT_TRUE (pixelIs (image, 250, 25, backdrop));
}

TEST_F (TabbedComponentTest, WithoutTabsNothingIsDrawnOrSelected)
{
    // Without tabs, a click finds nothing to select, the current index stays -1 and painting draws
    // nothing.
    tabs.setSize (300, 100);
    click (10, 10, 10, 10);

    EXPECT_EQ (tabs.getCurrentTab(), -1);
    EXPECT_TRUE (pixelIs (paint(), 10, 10, backdrop));
}
