#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

class PluginProcessor;

//==============================================================================
/**
    A settings panel for the version checker of a kx::PluginProcessor. Its left column,
    333 px wide, holds a title row, a switch with its label and a row choosing the
    interval between checks, then a content area; a footer strip runs along the bottom
    and an optional side component fills the area right of the column.

    The switch's toggle state on means automatic checks off. The switch and the interval
    box write "enabled" and "frequency" into the checker's element of the configuration
    file the moment they change (creating the element if the file has none); the panel
    keeps no copy of the settings and starts from what the file holds.

    Each child's component ID is its member's name ("frequencyBox", ...). The processor
    must outlive the panel. Message thread only.
*/
class UpdateSettingsComponent  : public juce::Component,
                                 private juce::Button::Listener,
                                 private juce::ComboBox::Listener
{
public:
    //==============================================================================
    /** Reads the current settings from the configuration file into the controls. */
    explicit UpdateSettingsComponent (PluginProcessor& processorToUse, int marginToUse = 10);
    ~UpdateSettingsComponent() override;

    //==============================================================================
    /** Puts a component (not owned; may be null) right of the left column, replacing the
        previous one. The owner keeps it alive while it is shown here.
    */
    void setSideComponent (juce::Component* newSideComponent);

    /** Greys and disables the interval row while the switch says checks are off. */
    void updateEnabledState();

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void storeSetting (const juce::String& attribute, int value);

    //==============================================================================
    PluginProcessor* processor;
    const int margin;
    int rowHeight = 0;

    juce::Label titleLabel;
    juce::Component contentComponent;
    juce::ToggleButton autoCheckToggle;
    juce::Label autoCheckLabel;
    juce::TextButton autoCheckLabelButton;
    juce::Label frequencyLabel;
    juce::ComboBox frequencyBox;
    juce::Label footerLabel;
    juce::Component* sideComponent = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateSettingsComponent)
};

} // namespace kx
