/*
 * Builds the update-checker settings panel and keeps its controls in step with the configuration
 * file. The constructor reads the checker's element once, through loadConfig and
 * findConfigElement, to set the switch and the interval box. Only then does it attach its
 * listeners, so that this setup writes nothing back. After that, each change to the switch or the
 * interval box is written straight to the file through storeSetting and changeConfig. resized()
 * lays out a fixed left column, a footer strip and an optional side component, all sized from the
 * margin passed in.
 */
#include "UpdateSettingsComponent.h"
#include <kx/lookandfeel/Colours.h>
#include "ConfigFile.h"
#include "PluginProcessor.h"
#include <kx/core/ProductInfo.h>
#include <kx/lookandfeel/Styles.h>

namespace kx
{

namespace
{
    // The width of the left column. The interval box is frequencyBoxWidth wide, and the footer
    // strip is footerHeight tall.
    constexpr int columnWidth = 333;
    constexpr int footerHeight = 20;
    constexpr int frequencyBoxWidth = 90;

    // Builds a style that changes only the text and its justification from LabelStyle's defaults.
    LabelStyle makeLabelStyle (const juce::String& text, juce::Justification justification)
    {
        LabelStyle style;
        style.text = text;
        style.justification = justification;
        return style;
    }
}

//==============================================================================
UpdateSettingsComponent::UpdateSettingsComponent (PluginProcessor& processorToUse, int marginToUse)
    : processor (&processorToUse),
      margin (marginToUse)
{
    applyLabelStyle (titleLabel, makeLabelStyle ("General Settings", juce::Justification::centredLeft));
    applyLabelStyle (autoCheckLabel, makeLabelStyle ("Automatically check for updates?", juce::Justification::centredLeft));
    applyLabelStyle (frequencyLabel, makeLabelStyle ("Check for updates every", juce::Justification::centredLeft));
    applyLabelStyle (footerLabel, makeLabelStyle (juce::String (product::name) + " " + product::version,
                                                  juce::Justification::centred));
    // With no border, the label's bounds in resized() are exactly the measured width of its text
    // plus 1 px.
    frequencyLabel.setBorderSize ({});

    // Covers the switch's label and takes its clicks; it changes nothing.
    autoCheckLabelButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    // Both the off and the on colours are transparent, so the button stays invisible whichever
    // state it is in.
    autoCheckLabelButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);

    // Item IDs start at 1 because a ComboBox treats 0 as "nothing selected". The selected ID is
    // what gets stored as "frequency".
    frequencyBox.addItem ("Minute", 1);
    frequencyBox.addItem ("Hour",   2);
    frequencyBox.addItem ("Day",    3);
    frequencyBox.addItem ("Week",   4);
    applyComboBoxStyle (frequencyBox, ComboBoxStyle());

    // The controls start from the file; a setting that is absent reads as checks off.
    {
        const auto config = loadConfig();
        const auto settings = AutoUpdateManager::Settings::fromElement (
            findConfigElement (*config, processor->autoUpdateManager->settingsTag));

        // Ticked means checks off, so the stored flag is inverted. No notification is sent, so
        // reading the file writes nothing back.
        autoCheckToggle.setToggleState (! settings.enabled, juce::dontSendNotification);

        // A frequency with no known interval leaves the box with nothing selected.
        if (AutoUpdateManager::getIntervalMs (settings.frequency).has_value())
            frequencyBox.setSelectedId (settings.frequency, juce::dontSendNotification);
    }

    // Runs after the toggle is set, so that the interval row starts greyed exactly when checks are
    // off.
    updateEnabledState();

    // Named after their members, so that the children can be found from outside.
    const std::pair<juce::Component*, const char*> children[] =
    {
        { &titleLabel,           "titleLabel" },
        { &contentComponent,     "contentComponent" },
        { &autoCheckToggle,      "autoCheckToggle" },
        { &autoCheckLabel,       "autoCheckLabel" },
        { &autoCheckLabelButton, "autoCheckLabelButton" },
        { &frequencyLabel,       "frequencyLabel" },
        { &frequencyBox,         "frequencyBox" },
        { &footerLabel,          "footerLabel" }
    };

    // Each child gets its ID before it is added and made visible.
    for (auto& [child, name] : children)
    {
        child->setComponentID (name);
        addAndMakeVisible (child);
    }

    // The listeners are attached last, so none of the setup above counts as a user change.
    autoCheckToggle.addListener (this);
    frequencyBox.addListener (this);
}

UpdateSettingsComponent::~UpdateSettingsComponent()
{
    frequencyBox.removeListener (this);
    autoCheckToggle.removeListener (this);
}

//==============================================================================
void UpdateSettingsComponent::setSideComponent (juce::Component* newSideComponent)
{
    // The previous side component is only detached, never deleted; its owner keeps it.
    if (sideComponent != nullptr)
        removeChildComponent (sideComponent);

    sideComponent = newSideComponent;

    if (sideComponent != nullptr)
        addAndMakeVisible (sideComponent);

    // Lays out again so that the new component gets the area right of the column.
    resized();
}

void UpdateSettingsComponent::updateEnabledState()
{
    const auto checksOff = autoCheckToggle.getToggleState();

    frequencyLabel.setColour (juce::Label::textColourId, checksOff ? Colours::grey : Colours::offWhite);
    frequencyBox.setColour (juce::ComboBox::textColourId,
                            checksOff ? Colours::green.interpolatedWith (juce::Colours::black, 0.4f) : Colours::green);
    frequencyBox.setEnabled (! checksOff);
}

//==============================================================================
void UpdateSettingsComponent::buttonClicked (juce::Button* button)
{
    // Only the switch counts. The invisible label button has no listener here.
    if (button != &autoCheckToggle)
        return;

    updateEnabledState();
    // The file holds the inverse of the toggle: ticked (checks off) stores enabled = 0.
    storeSetting ("enabled", autoCheckToggle.getToggleState() ? 0 : 1);
}

void UpdateSettingsComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &frequencyBox)
        storeSetting ("frequency", frequencyBox.getSelectedId());
}

void UpdateSettingsComponent::storeSetting (const juce::String& attribute, int value)
{
    // The checker never creates its element; the first change made here does.
    changeConfig (processor->autoUpdateManager->settingsTag, [&] (juce::XmlElement& element)
    {
        element.setAttribute (attribute, value);
    }, MissingConfigElement::create);
}

//==============================================================================
void UpdateSettingsComponent::paint (juce::Graphics&)
{
}

void UpdateSettingsComponent::resized()
{
    const auto m = margin;
    // The row height is twice the margin but no more than 25 px: a margin of 10 gives 20, and a
    // margin of 15 gives 25.
    rowHeight = juce::jmin (2 * m, 25);

    auto area = getLocalBounds();
    area.removeFromBottom (m);
    // The footer is cut from the bottom after the margin, so it sits one margin above the lower
    // edge.
    footerLabel.setBounds (area.removeFromBottom (footerHeight));

    auto left = area.removeFromLeft (columnWidth);
    const auto right = area;

    auto inner = left.reduced (m);
    titleLabel.setBounds (inner.removeFromTop (rowHeight));
    inner.removeFromTop (m);

    auto block = inner.removeFromTop (2 * rowHeight);
    auto top = block.removeFromTop (rowHeight);
    // The switch is 1.5 margins wide (15 px at a margin of 10), followed by a gap of one margin
    // before the label.
    autoCheckToggle.setBounds (top.removeFromLeft (juce::roundToInt (1.5 * m)));
    top.removeFromLeft (m);
    autoCheckLabel.setBounds (top);
    // The invisible button lies exactly over the label to receive its clicks.
    autoCheckLabelButton.setBounds (top);

    auto row = block;
    // The interval row is indented by 2.5 margins, which lines it up past the switch and its gap.
    row.removeFromLeft (juce::roundToInt (2.5 * m));
    // The label is as wide as its text plus 1 px; the box follows after half a margin.
    frequencyLabel.setBounds (row.removeFromLeft (juce::roundToInt (frequencyLabel.getFont().getStringWidthFloat (frequencyLabel.getText())) + 1));
    row.removeFromLeft (m / 2);
    frequencyBox.setBounds (row.removeFromLeft (frequencyBoxWidth));

    inner.removeFromTop (m);
    // Whatever height is left in the column, after one more margin, goes to the content area.
    contentComponent.setBounds (inner);

    if (sideComponent != nullptr)
        sideComponent->setBounds (right.reduced (m));
}

} // namespace kx
