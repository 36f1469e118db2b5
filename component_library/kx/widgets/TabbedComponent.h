#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

//==============================================================================
/**
    A flat bar of equal-width tabs along the top edge (25 px high) with one content
    component per tab below it, of which only the current one is visible.

    The bar is drawn here, not by the look and feel: the current tab shows whatever lies
    beneath the component, the others are shaded black (lighter under the mouse, darker
    while pressed), captions in Open Sans SemiBold 14. A tab is selected when the mouse is
    released over it, whichever tab was pressed.

    The contents are not owned: the owner keeps them alive for as long as this component
    lives. Message thread only.
*/
class TabbedComponent : public juce::Component
{
public:
    //==============================================================================
    /** One tab: its content (not owned; may be null, then there is nothing to show) and
        its caption.
    */
    struct Tab
    {
        juce::Component* content = nullptr;
        juce::String name;
    };

    //==============================================================================
    TabbedComponent();
    ~TabbedComponent() override;

    /** Appends a tab and adds its content as a child without changing the content's
        visibility. The first tab added becomes the current one; the owner calls
        setCurrentTab() after adding the others to hide their contents.
    */
    void addTab (juce::Component* content, const juce::String& name);

    /** Shows the content of the tab at index and hides the others. An index outside the
        tabs hides every content and leaves no tab current. Does not repaint the bar.
    */
    void setCurrentTab (int index);

    /** The index last given to setCurrentTab(), -1 before the first tab is added. */
    int getCurrentTab() const noexcept                  { return currentTab; }

    //==============================================================================
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

    //==============================================================================
    /** Caption colour of every tab but the current one; set by the owner. */
    juce::Colour unselectedTextColour;

    /** Caption colour of the current tab; set by the owner. */
    juce::Colour selectedTextColour;

private:
    //==============================================================================
    juce::Rectangle<int> getTabArea (int index) const;
    int getTabAt (juce::Point<int> position) const;

    juce::OwnedArray<Tab> tabs;
    juce::Rectangle<int> tabBarBounds;
    int currentTab = -1;
    int hoveredTab = -1;
    int pressedTab = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedComponent)
};

} // namespace kx
