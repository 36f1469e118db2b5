/*
 * Builds the default style records from the shared fonts and product colours, and copies a record
 * onto a control. Labels take the font directly. Combo boxes and text buttons have no font setter,
 * so setFontProperties records the font's typeface name, height and kerning as component
 * properties, which LookAndFeel reads back each time it draws. Applying again overwrites the same
 * settings.
 */
#include <kx/lookandfeel/Styles.h>

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>

namespace kx
{

namespace
{

void setFontProperties (juce::Component& component, const juce::Font& font)
{
    auto& properties = component.getProperties();
    // LookAndFeel matches this name by substring, so only fonts whose typeface name contains "Open
    // Sans" or "Montserrat" change the face. Any other name keeps LookAndFeel's default face, with
    // the stored height and kerning.
    properties.set ("fontName", font.getTypefaceName());
    // Height and kerning are stored as doubles because the reader casts the var to double.
    properties.set ("fontHeight", (double) font.getHeight());
    properties.set ("fontKerning", (double) font.getExtraKerningFactor());
}

} // namespace

//==============================================================================
ComboBoxStyle::ComboBoxStyle()
    : colour (Colours::offWhite),
      backgroundColour (Colours::idleBlack),
      font (openSansSemiBoldFont().withHeight (18.0f).withExtraKerningFactor (0.15f))
{
}

LabelStyle::LabelStyle()
    : text ("Label"),
      font (openSansSemiBoldFont()),
      justification (juce::Justification::centred),
      textColour (Colours::offWhite),
      outlineColour (juce::Colours::transparentBlack),
      backgroundColour (juce::Colours::transparentBlack)
{
}

TextButtonStyle::TextButtonStyle()
    : text ("TextButton"),
      font (openSansSemiBoldFont()),
      textColourOff (Colours::green),
      textColourOn (Colours::red),
      buttonColour (Colours::idleBlack)
{
}

//==============================================================================
void applyComboBoxStyle (juce::ComboBox& comboBox, const ComboBoxStyle& style)
{
    // One colour drives the arrow, the hover outline and the text.
    comboBox.setColour (juce::ComboBox::arrowColourId, style.colour);
    comboBox.setColour (juce::ComboBox::backgroundColourId, style.backgroundColour);
    comboBox.setColour (juce::ComboBox::outlineColourId, style.colour);
    comboBox.setColour (juce::ComboBox::textColourId, style.colour);
    setFontProperties (comboBox, style.font);
}

void applyLabelStyle (juce::Label& label, const LabelStyle& style)
{
    // dontSendNotification means the label's listeners are not told about this text change.
    label.setText (style.text, juce::dontSendNotification);
    label.setFont (style.font);
    label.setJustificationType (style.justification);
    label.setColour (juce::Label::textColourId, style.textColour);
    label.setColour (juce::Label::outlineColourId, style.outlineColour);
    label.setColour (juce::Label::backgroundColourId, style.backgroundColour);
}

void applyTextButtonStyle (juce::TextButton& button, const TextButtonStyle& style)
{
    button.setButtonText (style.text);
    setFontProperties (button, style.font);
    button.setColour (juce::TextButton::textColourOffId, style.textColourOff);
    button.setColour (juce::TextButton::buttonColourId, style.buttonColour);
    button.setColour (juce::TextButton::textColourOnId, style.textColourOn);
}

} // namespace kx
