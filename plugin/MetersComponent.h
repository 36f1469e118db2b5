#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

//==============================================================================
/**
    The "Meters" page of the editor's tab column. Stands empty until its level meters,
    correlation meter and channel layout box are built; it registers no taps yet.
*/
class MetersComponent  : public juce::Component
{
public:
    explicit MetersComponent (PluginProcessor&) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetersComponent)
};
