/*
 * Checks the panel that edits the AUTOUPDATE element of the config file: where its controls sit
 * for a given size, how its switch and interval box write to the file and grey the interval row,
 * and the texts they show. Each test builds the panel from a LibraryProcessor inside a
 * TemporaryHome, and one test relies on the config file then starting empty. Controls are reached
 * by their component IDs and changed with synchronous notifications, so the file can be read back
 * straight after each change.
 */
#include <gtest/gtest.h>
#include <kx/lookandfeel/Colours.h>
#include <kx/application/ConfigFile.h>
#include <kx/application/UpdateSettingsComponent.h>

#include "support/LibraryProcessor.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

namespace
{

class UpdateSettings  : public ::testing::Test
{
protected:
    // Looks up a direct child by component ID and casts it to the type the check needs; the ID
    // goes into the failure message so the missing control is named in the output.
    template <typename ComponentType = juce::Component>
    static ComponentType& child (juce::Component& panel, const juce::String& id)
    {
        auto* found = dynamic_cast<ComponentType*> (panel.findChildWithID (id));
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    // Replaces the whole file, so a later write by the panel has only this text to merge into.
    static void writeConfig (const juce::String& text)
    {
        ASSERT_TRUE (kx::getConfigFile().replaceWithText (text));
    }

    static juce::String readConfig()
    {
        return kx::getConfigFile().loadFileAsString();
    }

    static const juce::XmlElement* storedSettings (const juce::XmlElement& root)
    {
        return kx::findConfigElement (root, "AUTOUPDATE");
    }

    // Declared before the processor, so it is constructed first and destroyed last.
    kxtest::TemporaryHome home;
    kxtest::LibraryProcessor processor;
};

//==============================================================================
TEST_F (UpdateSettings, LayoutOfTheWorkedExample)
{
    // With 10 as the second argument, every edge below sits 10 px in from the panel's edges or
    // from the footer: the column runs from x 10 to 323, the side from 343 to 490 (500 - 10), and
    // the content down to 260 (270 - 10).
    kx::UpdateSettingsComponent panel (processor, 10);
    juce::Component side;
    panel.setSideComponent (&side);
    panel.setBounds (0, 0, 500, 300);

    auto& frequencyLabel = child<juce::Label> (panel, "frequencyLabel");
    // t is the width the label's font needs for its text, rounded; the label gets t + 1 and the
    // box starts 5 px after it: 35 + t + 1 + 5 = t + 41.
    const auto t = juce::roundToInt (frequencyLabel.getFont().getStringWidthFloat (frequencyLabel.getText()));
    // The box is 90 wide and the column ends at x 323 (10 + 313), so the fixed expectations below
    // only hold for a font in which t + 131 stays under 323.
    ASSERT_LT (t + 41 + 90, 323) << "the row must have room for the whole box";

    using R = juce::Rectangle<int>;
    // The footer takes a full-width strip at the bottom, y 270 and height 20, leaving 10 px below
    // it.
    EXPECT_EQ (child (panel, "footerLabel").getBounds(),          R (0, 270, 500, 20));
    EXPECT_EQ (child (panel, "titleLabel").getBounds(),           R (10, 10, 313, 20));
    // The switch is 15 px wide and its label starts 10 px after it at x 35, which is the 25 px
    // indent that the interval row shares.
    EXPECT_EQ (child (panel, "autoCheckToggle").getBounds(),      R (10, 40, 15, 20));
    EXPECT_EQ (child (panel, "autoCheckLabel").getBounds(),       R (35, 40, 288, 20));
    // The button has exactly the label's bounds.
    EXPECT_EQ (child (panel, "autoCheckLabelButton").getBounds(), R (35, 40, 288, 20));
    EXPECT_EQ (frequencyLabel.getBounds(),                        R (35, 60, t + 1, 20));
    EXPECT_EQ (child (panel, "frequencyBox").getBounds(),         R (t + 41, 60, 90, 20));
    EXPECT_EQ (child (panel, "contentComponent").getBounds(),     R (10, 90, 313, 170));
    // The side gets what is left right of a 20 px gap after the column: 500 - 10 - 343 = 147 wide
    // and the full inner height of 250.
    EXPECT_EQ (side.getBounds(),                                  R (343, 10, 147, 250));
    // setSideComponent makes the panel the side component's parent.
    EXPECT_EQ (side.getParentComponent(), &panel);
}

TEST_F (UpdateSettings, NarrowPanelGivesTheColumnEverythingAndTheBoxWhatIsLeft)
{
    kx::UpdateSettingsComponent panel (processor, 10);
    juce::Component side;
    panel.setSideComponent (&side);
    panel.setBounds (0, 0, 150, 300);

    // Inner column 130 wide; after the 25 px indent the label takes the remaining 105.
    EXPECT_EQ (child (panel, "titleLabel").getWidth(), 130);
    EXPECT_EQ (child (panel, "frequencyLabel").getWidth(), 105);
    // Nothing is left for the box after the label's 105 px, so its width is 0.
    EXPECT_EQ (child (panel, "frequencyBox").getWidth(), 0);
    // The side gets no width, so the whole inner width of 150 - 2 * 10 = 130 goes to the left
    // column.
    EXPECT_EQ (side.getWidth(), 0);
}

//==============================================================================
TEST_F (UpdateSettings, TheSwitchWritesEnabledAndGreysTheIntervalRow)
{
    writeConfig ("<KX_ANALYSER><AUTOUPDATE enabled=\"1\" frequency=\"2\"/></KX_ANALYSER>");
    kx::UpdateSettingsComponent panel (processor);

    // The switch's state is the opposite of the stored enabled flag: enabled 1 shows it off, and
    // turning it on writes 0.
    auto& toggle = child<juce::ToggleButton> (panel, "autoCheckToggle");
    auto& label = child<juce::Label> (panel, "frequencyLabel");
    auto& box = child<juce::ComboBox> (panel, "frequencyBox");

    // Started from the file: checks on.
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_TRUE (box.isEnabled());

    // The synchronous notification runs the change handler before the next line, so the file can
    // be read back at once.
    toggle.setToggleState (true, juce::sendNotificationSync);

    EXPECT_EQ (storedSettings (*kx::loadConfig())->getStringAttribute ("enabled"), "0");
    EXPECT_EQ (label.findColour (juce::Label::textColourId), kx::Colours::grey);
    // With checks off, the box text takes a fixed ARGB literal instead of kx::Colours::green, and
    // the box is disabled.
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xff1e7a2d));
    EXPECT_FALSE (box.isEnabled());

    toggle.setToggleState (false, juce::sendNotificationSync);

    EXPECT_EQ (storedSettings (*kx::loadConfig())->getStringAttribute ("enabled"), "1");
    EXPECT_EQ (label.findColour (juce::Label::textColourId), kx::Colours::offWhite);
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), kx::Colours::green);
    EXPECT_TRUE (box.isEnabled());
}

TEST_F (UpdateSettings, ChoosingAnIntervalKeepsTheOtherSettingsOnDisk)
{
    writeConfig ("<KX_ANALYSER><AUTOUPDATE enabled=\"1\" frequency=\"1\"/></KX_ANALYSER>");
    kx::UpdateSettingsComponent panel (processor);

    // Written by someone else (the checker) after the panel read the file.
    writeConfig ("<KX_ANALYSER><PRESETS last=\"x\"/>"
                 "<AUTOUPDATE enabled=\"0\" frequency=\"1\" timeOfLastUpdate=\"1765591234567\"/></KX_ANALYSER>");

    // The change is merged into what is on disk now, not into the panel's copy from construction:
    // enabled stays 0 although the panel read 1, and timeOfLastUpdate and the PRESETS element are
    // kept.
    child<juce::ComboBox> (panel, "frequencyBox").setSelectedId (3, juce::sendNotificationSync);

    const auto root = kx::loadConfig();
    const auto* settings = storedSettings (*root);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("frequency"), "3");
    EXPECT_EQ (settings->getStringAttribute ("enabled"), "0");
    EXPECT_EQ (settings->getStringAttribute ("timeOfLastUpdate"), "1765591234567");
    EXPECT_EQ (kx::findConfigElement (*root, "PRESETS")->getStringAttribute ("last"), "x");
}

TEST_F (UpdateSettings, TheFirstChangeCreatesTheCheckersElement)
{
    kx::UpdateSettingsComponent panel (processor);

    // Nothing on disk reads as checks off.
    auto& toggle = child<juce::ToggleButton> (panel, "autoCheckToggle");
    auto& box = child<juce::ComboBox> (panel, "frequencyBox");
    EXPECT_TRUE (toggle.getToggleState());
    // No file means no interval is selected (ID 0) and the box starts disabled.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_FALSE (box.isEnabled());
    // Constructing the panel writes nothing.
    EXPECT_EQ (readConfig(), "");

    toggle.setToggleState (false, juce::sendNotificationSync);

    const auto root = kx::loadConfig();
    // The first write creates a root holding the AUTOUPDATE element and nothing else.
    ASSERT_EQ (root->getNumChildElements(), 1);
    EXPECT_EQ (root->getChildElement (0)->getTagName(), "AUTOUPDATE");
    EXPECT_EQ (root->getChildElement (0)->getStringAttribute ("enabled"), "1");
}

TEST_F (UpdateSettings, ClickingTheSwitchLabelWritesNothing)
{
    writeConfig ("<KX_ANALYSER><AUTOUPDATE enabled=\"1\" frequency=\"2\"/></KX_ANALYSER>");
    kx::UpdateSettingsComponent panel (processor);
    const auto before = readConfig();

    // triggerClick delivers its click through the message queue, so pending messages are
    // dispatched before the file and the switch are checked.
    child<juce::Button> (panel, "autoCheckLabelButton").triggerClick();
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (readConfig(), before);
    EXPECT_FALSE (child<juce::ToggleButton> (panel, "autoCheckToggle").getToggleState());
}

TEST_F (UpdateSettings, TextsOfTheControls)
{
    kx::UpdateSettingsComponent panel (processor);

    EXPECT_EQ (child<juce::Label> (panel, "titleLabel").getText(), "General Settings");
    EXPECT_EQ (child<juce::Label> (panel, "autoCheckLabel").getText(), "Automatically check for updates?");
    EXPECT_EQ (child<juce::Label> (panel, "frequencyLabel").getText(), "Check for updates every");

    auto& box = child<juce::ComboBox> (panel, "frequencyBox");
    // The four intervals have item IDs 1 to 4 in list order, the same IDs the frequency attribute
    // stores.
    ASSERT_EQ (box.getNumItems(), 4);

    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ (box.getItemId (id - 1), id);
}

} // namespace
