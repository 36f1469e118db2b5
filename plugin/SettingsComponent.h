#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

//==============================================================================
/**
    The "Settings" page of the editor's tab column. Stands empty until its controls and
    its Record button are built.
*/
class SettingsComponent  : public juce::Component
{
public:
    explicit SettingsComponent (PluginProcessor&) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
