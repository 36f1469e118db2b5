/*
 * Checks the kx look-and-feel: the exact ARGB value of each palette colour, the default fields of
 * the combo box, label and text button style structs, and what each apply function writes onto a
 * JUCE component. Combo boxes and text buttons get their font as three component properties
 * (fontName, fontHeight, fontKerning) alongside their colour IDs. Labels take the font directly
 * and get no such properties. Re-applying a style must overwrite all three properties, and
 * applying a label style must not notify the label's listeners.
 */
#include <gtest/gtest.h>

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>
#include <kx/lookandfeel/Styles.h>

namespace
{

// Default fill for combo boxes and buttons, used for comparing against colour IDs: alpha byte 0x3f
// over zero RGB.
const juce::Colour idleBlack (0x3f000000);

// Reads a named component property as a double so font heights and kerning can be compared as
// numbers.
double property (const juce::Component& c, const char* name)
{
    return static_cast<double> (c.getProperties()[name]);
}

} // namespace

TEST (Colours, PaletteValues)
{
    // Comparing the packed ARGB word catches a change in any channel, alpha included.
    EXPECT_EQ (kx::Colours::green.getARGB(), 0xff33cc4cu);
    EXPECT_EQ (kx::Colours::red.getARGB(), 0xffff5f3fu);
    EXPECT_EQ (kx::Colours::blue.getARGB(), 0xff6666ffu);
    EXPECT_EQ (kx::Colours::yellow.getARGB(), 0xffffff3fu);
    EXPECT_EQ (kx::Colours::purple.getARGB(), 0xffbd54f2u);
    EXPECT_EQ (kx::Colours::grey.getARGB(), 0xff7f7972u);
    EXPECT_EQ (kx::Colours::offWhite.getARGB(), 0xffe5e4e3u);
}

TEST (Styles, Defaults)
{
    const kx::ComboBoxStyle box;
    EXPECT_EQ (box.colour, kx::Colours::offWhite);
    EXPECT_EQ (box.backgroundColour.getARGB(), 0x3f000000u);
    // The combo box default font is Open Sans SemiBold at 18 px with 0.15 extra kerning, and the
    // property test below expects these three values back.
    EXPECT_EQ (box.font.getTypefaceName(), "Open Sans SemiBold");
    EXPECT_FLOAT_EQ (box.font.getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (box.font.getExtraKerningFactor(), 0.15f);

    const kx::LabelStyle label;
    EXPECT_EQ (label.text, "Label");
    // Labels and buttons share openSansSemiBoldFont(), which the button checks pin at 14 px and
    // zero kerning, unlike the combo box default font.
    EXPECT_EQ (label.font, kx::openSansSemiBoldFont());
    EXPECT_EQ (label.justification, juce::Justification::centred);
    EXPECT_EQ (label.textColour, kx::Colours::offWhite);
    EXPECT_EQ (label.outlineColour, juce::Colours::transparentBlack);
    EXPECT_EQ (label.backgroundColour, juce::Colours::transparentBlack);

    const kx::TextButtonStyle button;
    EXPECT_EQ (button.text, "TextButton");
    EXPECT_EQ (button.font, kx::openSansSemiBoldFont());
    EXPECT_FLOAT_EQ (button.font.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (button.font.getExtraKerningFactor(), 0.0f);
    EXPECT_EQ (button.textColourOff, kx::Colours::green);
    EXPECT_EQ (button.textColourOn, kx::Colours::red);
    EXPECT_EQ (button.buttonColour.getARGB(), 0x3f000000u);
}

TEST (Styles, ComboBoxStyleSetsColoursAndFontProperties)
{
    juce::ComboBox box;
    // The empty braces pass a default-constructed ComboBoxStyle, so the expectations mirror the
    // defaults checked above.
    kx::applyComboBoxStyle (box, {});

    // One style colour drives the text, arrow and outline colour IDs alike.
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), kx::Colours::offWhite);
    EXPECT_EQ (box.findColour (juce::ComboBox::arrowColourId), kx::Colours::offWhite);
    EXPECT_EQ (box.findColour (juce::ComboBox::outlineColourId), kx::Colours::offWhite);
    EXPECT_EQ (box.findColour (juce::ComboBox::backgroundColourId), idleBlack);
    EXPECT_EQ (box.getProperties()["fontName"].toString(), "Open Sans SemiBold");
    EXPECT_EQ (property (box, "fontHeight"), 18.0);
    // The kerning is compared against 0.15f widened to double, because the double literal 0.15
    // differs from it in the low bits.
    EXPECT_EQ (property (box, "fontKerning"), (double) 0.15f);
}

TEST (Styles, ApplyingAgainReplacesEveryFontProperty)
{
    juce::ComboBox box;
    // This first application fills all three font properties, so the second one must overwrite
    // them rather than only add them.
    kx::applyComboBoxStyle (box, {});

    kx::ComboBoxStyle style;
    style.font = kx::getMontserratFont (11.0f);
    style.colour = kx::Colours::yellow;
    kx::applyComboBoxStyle (box, style);

    EXPECT_EQ (box.getProperties()["fontName"].toString(), "Montserrat Medium");
    EXPECT_EQ (property (box, "fontHeight"), 11.0);
    // Kerning is 0.15 both before and after, so only the name and height checks can tell a
    // replaced property from a stale one.
    EXPECT_EQ (property (box, "fontKerning"), (double) 0.15f);
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), kx::Colours::yellow);
}

TEST (Styles, TextButtonStyleSetsTextColoursAndFontProperties)
{
    juce::TextButton button;
    kx::TextButtonStyle style;
    style.text = "Record";
    style.font = kx::getOpenSansFont (13.0f);
    kx::applyTextButtonStyle (button, style);

    EXPECT_EQ (button.getButtonText(), "Record");
    EXPECT_EQ (button.getProperties()["fontName"].toString(), "Open Sans SemiBold");
    EXPECT_EQ (property (button, "fontHeight"), 13.0);
    // getOpenSansFont (13) carries 0.1 kerning, unlike the 0.15 of the combo box default, and the
    // property records whichever font the style holds.
    EXPECT_EQ (property (button, "fontKerning"), (double) 0.1f);
    // Only the text and font were changed, so the colours stay at the style defaults: green when
    // off, red when on, idle black fill.
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), kx::Colours::green);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), kx::Colours::red);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), idleBlack);
}

TEST (Styles, LabelStyleSetsEverythingWithoutNotifying)
{
    // Counts labelTextChanged callbacks so the test can show that styling sets the text without
    // notifying anyone.
    struct CountingListener : juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override { ++changes; }
        int changes = 0;
    };

    juce::Label label;
    CountingListener listener;
    label.addListener (&listener);

    kx::LabelStyle style;
    style.text = "Decay";
    style.font = kx::getMontserratFont (16.0f);
    style.justification = juce::Justification::centredLeft;
    style.textColour = kx::Colours::grey;
    style.outlineColour = kx::Colours::blue;
    style.backgroundColour = idleBlack;
    kx::applyLabelStyle (label, style);

    EXPECT_EQ (label.getText(), "Decay");
    // The text changed but no callback arrived, so a listener that reacts to user edits is not
    // triggered by styling.
    EXPECT_EQ (listener.changes, 0);
    EXPECT_EQ (label.getFont(), style.font);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), kx::Colours::grey);
    EXPECT_EQ (label.findColour (juce::Label::outlineColourId), kx::Colours::blue);
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), idleBlack);
    // The label gets its font through the label itself, as getFont shows above, so it gets no font
    // properties.
    EXPECT_FALSE (label.getProperties().contains ("fontName"));

    // The listener is declared after the label, so it is destroyed first; removing it here keeps
    // the label from holding a pointer to it after that.
    label.removeListener (&listener);
}
