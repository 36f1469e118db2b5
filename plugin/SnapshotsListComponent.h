#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The legend of the loaded snapshots, over the analyser area. Shows no rows until the
    rows are built; it lets clicks through to what lies beneath.
*/
class SnapshotsListComponent  : public juce::Component
{
public:
    SnapshotsListComponent()
    {
        setInterceptsMouseClicks (false, false);
    }

    /** The area the rows cover, in the parent's coordinates: none while there are no rows. */
    juce::Rectangle<int> getRowsBounds() const    { return getBounds().removeFromRight (juce::jmin (getWidth(), 50)).withHeight (0); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapshotsListComponent)
};
