/*
 * A tab bar with one content component per tab. The Tab records belong to an OwnedArray, but the
 * contents do not. resized() sets the bar's bounds and gives every content the area below it. Tab
 * rectangles are never stored: getTabArea() derives them from tabBarBounds whenever hit testing or
 * painting needs them. The mouse handlers track hovered and pressed indices for the shading, and a
 * release over the bar makes that tab current through setCurrentTab(), which only toggles the
 * contents' visibility.
 */
#include <kx/widgets/TabbedComponent.h>

#include <kx/lookandfeel/Fonts.h>

namespace kx
{

namespace
{
    constexpr int tabBarHeight = 25;
}

//==============================================================================
TabbedComponent::TabbedComponent() = default;

TabbedComponent::~TabbedComponent() = default;

void TabbedComponent::addTab (juce::Component* content, const juce::String& name)
{
    // Tested before adding, so only the very first tab is made current.
    const auto wasEmpty = tabs.isEmpty();
    tabs.add (new Tab { content, name });

    // A null content is still a tab with a caption, but nothing is added as a child.
    if (content != nullptr)
        addChildComponent (content);

    if (wasEmpty)
        setCurrentTab (0);

    // Gives the new content its bounds below the bar.
    resized();
}

void TabbedComponent::setCurrentTab (int index)
{
    // Not range-checked: an index with no tab hides every content.
    currentTab = index;

    for (int i = 0; i < tabs.size(); ++i)
        if (auto* content = tabs.getUnchecked (i)->content)
            content->setVisible (i == index);
}

//==============================================================================
void TabbedComponent::resized()
{
    // Clamped, so a component only 20 px high gets a 20 px bar and the contents get zero height.
    const auto barHeight = juce::jmin (getHeight(), tabBarHeight);
    tabBarBounds = { 0, 0, getWidth(), barHeight };

    for (auto* tab : tabs)
        if (tab->content != nullptr)
            tab->content->setBounds (0, barHeight, getWidth(), getHeight() - barHeight);
}

juce::Rectangle<int> TabbedComponent::getTabArea (int index) const
{
    // Each tab takes its share of what is left, so rounding never leaves a gap at the end:
    // 701 px over two tabs is 350 + 351, 703 px is 352 + 351.
    auto remaining = tabBarBounds;
    juce::Rectangle<int> area;

    // Recomputes every earlier tab's width on each call; at the last index the divisor is 1, so
    // that tab takes everything that remains.
    for (int i = 0; i <= index; ++i)
        area = remaining.removeFromLeft (juce::roundToInt ((float) remaining.getWidth() / (float) (tabs.size() - i)));

    return area;
}

int TabbedComponent::getTabAt (juce::Point<int> position) const
{
    for (int i = 0; i < tabs.size(); ++i)
        if (getTabArea (i).contains (position))
            return i;

    // Returned for a point that lies in no tab.
    return -1;
}

//==============================================================================
void TabbedComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    // Moves outside the bar leave hoveredTab unchanged.
    if (tabBarBounds.contains (position))
    {
        hoveredTab = getTabAt (position);
        repaint();
    }
}

void TabbedComponent::mouseExit (const juce::MouseEvent&)
{
    // Also clears the press, so leaving mid-press drops the pressed shading.
    hoveredTab = -1;
    pressedTab = -1;
    repaint();
}

void TabbedComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    if (tabBarBounds.contains (position))
    {
        pressedTab = getTabAt (position);
        repaint();
    }
}

void TabbedComponent::mouseUp (const juce::MouseEvent& event)
{
    // Cleared first, so a release outside the bar also ends the pressed look.
    pressedTab = -1;
    const auto position = event.getPosition();

    if (tabBarBounds.contains (position))
    {
        setCurrentTab (getTabAt (position));
        repaint();
    }
}

//==============================================================================
void TabbedComponent::paint (juce::Graphics& g)
{
    // Clipped so that painting never reaches the contents below the bar.
    g.reduceClipRegion (tabBarBounds);
    g.setFont (getOpenSansFont (14.0f));

    for (int i = 0; i < tabs.size(); ++i)
    {
        const auto area = getTabArea (i);

        // The current tab is not filled, so whatever lies beneath the component shows through.
        if (i == currentTab)
        {
            g.setColour (selectedTextColour);
        }
        else
        {
            // Hovered and pressed is the darkest (0x5f), hovered alone the lightest (0x1f), and
            // everything else, including pressed but not hovered, 0x3f.
            const auto alpha = (i == hoveredTab && i == pressedTab) ? 0x5f
                             : (i == hoveredTab)                     ? 0x1f
                                                                     : 0x3f;
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) alpha));
            g.fillRect (area);
            g.setColour (unselectedTextColour);
        }

        g.drawText (tabs.getUnchecked (i)->name, area.toFloat(), juce::Justification::centred, true);
    }
}

} // namespace kx
