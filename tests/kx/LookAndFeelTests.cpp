#include <gtest/gtest.h>

#include <kx/Colours.h>
#include <kx/Fonts.h>
#include <kx/LookAndFeel.h>
#include <kx/Styles.h>
#include <support/CaseName.h>

namespace
{

const juce::Colour backdrop (0xff204060);

juce::Image paintComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    component.paintEntireComponent (g, true);
    return image;
}

bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 8)
{
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 8)
{
    const auto actual = image.getPixelAt (x, y);

    if (isNear (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

// Rows [top, bottom) of the image that hold any pixel far from the background.
bool hasInk (const juce::Image& image, int top, int bottom, juce::Colour background)
{
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! isNear (image.getPixelAt (x, y), background, 40))
                return true;

    return false;
}

class LookAndFeelTest : public ::testing::Test
{
protected:
    kx::LookAndFeel lookAndFeel;
};

} // namespace

//==============================================================================
TEST_F (LookAndFeelTest, PopupMenuColoursAndDarkScheme)
{
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::textColourId), kx::Colours::offWhite);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::headerTextColourId).getARGB(), 0xffb2afaau);
    EXPECT_EQ (lookAndFeel.getCurrentColourScheme(), juce::LookAndFeel_V4::getDarkColourScheme());
    EXPECT_FLOAT_EQ (lookAndFeel.tooltipKerning, 0.1f);
}

//==============================================================================
namespace
{

struct FontChoiceCase
{
    const char* name;
    int height;                 // of the combo box, or the button height argument
    const char* fontName;       // nullptr: no property
    double fontHeight;          // < 0: no property
    double fontKerning;         // < 0: no property
    juce::String expectedName;  // empty: JUCE's default face
    float expectedHeight;
    float expectedKerning;
};

void PrintTo (const FontChoiceCase& c, std::ostream* os) { *os << c.name; }

void setProperties (juce::Component& c, const FontChoiceCase& param)
{
    if (param.fontName != nullptr)   c.getProperties().set ("fontName", param.fontName);
    if (param.fontHeight >= 0)       c.getProperties().set ("fontHeight", param.fontHeight);
    if (param.fontKerning >= 0)      c.getProperties().set ("fontKerning", param.fontKerning);
}

void expectFont (const juce::Font& font, const FontChoiceCase& param)
{
    const auto expectedName = param.expectedName.isEmpty() ? juce::Font::getDefaultSansSerifFontName()
                                                           : param.expectedName;
    EXPECT_EQ (font.getTypefaceName(), expectedName);
    EXPECT_FLOAT_EQ (font.getHeight(), param.expectedHeight);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), param.expectedKerning);
}

class ComboBoxFontTest : public ::testing::TestWithParam<FontChoiceCase> {};
class TextButtonFontTest : public ::testing::TestWithParam<FontChoiceCase> {};

} // namespace

TEST_P (ComboBoxFontTest, ComesFromProperties)
{
    kx::LookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (100, GetParam().height);
    setProperties (box, GetParam());

    expectFont (lookAndFeel.getComboBoxFont (box), GetParam());
}

TEST_P (TextButtonFontTest, ComesFromProperties)
{
    kx::LookAndFeel lookAndFeel;
    juce::TextButton button;
    setProperties (button, GetParam());

    expectFont (lookAndFeel.getTextButtonFont (button, GetParam().height), GetParam());
}

INSTANTIATE_TEST_SUITE_P (
    LookAndFeel, ComboBoxFontTest,
    ::testing::Values (
        FontChoiceCase { "StyledOpenSans", 24, "Open Sans SemiBold", 13.0, (double) 0.1f, "Open Sans SemiBold", 13.0f, 0.1f },
        FontChoiceCase { "StyledMontserrat", 24, "Montserrat Medium", 18.0, (double) 0.15f, "Montserrat Medium", 18.0f, 0.15f },
        FontChoiceCase { "FaceOnlyTakesTheFaceDefaults", 24, "Montserrat Medium", -1, -1, "Montserrat Medium", 14.0f, 0.0f },
        FontChoiceCase { "NameIsMatchedByPart", 24, "xx Open Sans", -1, -1, "Open Sans SemiBold", 14.0f, 0.0f },
        FontChoiceCase { "UnknownFaceKeepsDefaultFace", 24, "Comic", 12.0, 0.2, "", 12.0f, 0.2f },
        FontChoiceCase { "NoPropertiesTall", 24, nullptr, -1, -1, "", 16.0f, 0.0f },
        FontChoiceCase { "NoPropertiesShort", 14, nullptr, -1, -1, "", 11.9f, 0.0f }),
    kxtest::caseName<FontChoiceCase>);

INSTANTIATE_TEST_SUITE_P (
    LookAndFeel, TextButtonFontTest,
    ::testing::Values (
        FontChoiceCase { "StyledOpenSans", 30, "Open Sans SemiBold", 13.0, (double) 0.1f, "Open Sans SemiBold", 13.0f, 0.1f },
        FontChoiceCase { "FaceOnly", 30, "Montserrat Medium", -1, -1, "Montserrat Medium", 14.0f, 0.0f },
        FontChoiceCase { "NoPropertiesTall", 30, nullptr, -1, -1, "", 16.0f, 0.0f },
        FontChoiceCase { "NoPropertiesShort", 20, nullptr, -1, -1, "", 12.0f, 0.0f }),
    kxtest::caseName<FontChoiceCase>);

TEST_F (LookAndFeelTest, StyledComponentsDrawInTheEmbeddedFaces)
{
    juce::TextButton button;
    kx::TextButtonStyle buttonStyle;
    buttonStyle.font = kx::getOpenSansFont (13.0f);
    kx::applyTextButtonStyle (button, buttonStyle);

    const auto buttonFont = lookAndFeel.getTextButtonFont (button, 30);
    EXPECT_EQ (buttonFont.getTypefacePtr(), kx::openSansSemiBoldFont().getTypefacePtr());

    juce::ComboBox box;
    kx::ComboBoxStyle boxStyle;
    boxStyle.font = kx::getMontserratFont (15.0f);
    kx::applyComboBoxStyle (box, boxStyle);

    const auto boxFont = lookAndFeel.getComboBoxFont (box);
    EXPECT_EQ (boxFont.getTypefacePtr(), kx::montserratMediumFont().getTypefacePtr());
    EXPECT_FLOAT_EQ (boxFont.getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (boxFont.getExtraKerningFactor(), 0.15f);
}

//==============================================================================
namespace
{

struct ButtonOutlineCase
{
    const char* name;
    bool toggleOn;
    bool highlighted;
    bool down;
    juce::Colour textOff;
    juce::Colour expectedEdge;   // backdrop-coloured fill when no outline is drawn
};

void PrintTo (const ButtonOutlineCase& c, std::ostream* os) { *os << c.name; }

const juce::Colour buttonFill (0xff102030);
const juce::Colour offText (0xff33cc4c);
const juce::Colour onText (0xffff5f3f);

class ButtonOutlineTest : public ::testing::TestWithParam<ButtonOutlineCase> {};

} // namespace

TEST_P (ButtonOutlineTest, OutlineFollowsStateAndTextColour)
{
    const auto& param = GetParam();
    kx::LookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize (60, 20);
    button.setToggleState (param.toggleOn, juce::dontSendNotification);
    button.setColour (juce::TextButton::textColourOffId, param.textOff);
    button.setColour (juce::TextButton::textColourOnId, onText);

    juce::Image image (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, buttonFill, param.highlighted, param.down);
    }

    for (auto [x, y] : { std::pair { 0, 0 }, { 59, 0 }, { 0, 19 }, { 59, 19 }, { 30, 0 }, { 0, 10 }, { 59, 10 }, { 30, 19 } })
        EXPECT_TRUE (pixelIs (image, x, y, param.expectedEdge, 2));

    EXPECT_TRUE (pixelIs (image, 1, 1, buttonFill, 0));
    EXPECT_TRUE (pixelIs (image, 30, 10, buttonFill, 0));
    EXPECT_TRUE (pixelIs (image, 58, 18, buttonFill, 0));
}

INSTANTIATE_TEST_SUITE_P (
    LookAndFeel, ButtonOutlineTest,
    ::testing::Values (
        ButtonOutlineCase { "IdleHasNone", false, false, false, offText, buttonFill },
        ButtonOutlineCase { "DownWithoutHoverHasNone", false, false, true, offText, buttonFill },
        ButtonOutlineCase { "HoveredInOffTextColour", false, true, false, offText, offText },
        ButtonOutlineCase { "HoveredOnInOnTextColour", true, true, false, offText, onText },
        ButtonOutlineCase { "PressedIsLighter", false, true, true, offText, offText.interpolatedWith (juce::Colours::white, 0.4f) },
        ButtonOutlineCase { "InvisibleTextNeverOutlined", false, true, true, juce::Colours::transparentBlack, buttonFill }),
    kxtest::caseName<ButtonOutlineCase>);

TEST_F (LookAndFeelTest, ToggleButtonIsACircularSwitch)
{
    const juce::Colour tick (0xffff0000), tickDisabled (0xff0000ff), white (0xffffffff);

    auto draw = [&] (bool on, bool highlighted)
    {
        juce::ToggleButton toggle;
        toggle.setSize (40, 20);   // the switch is the centred 20 x 20 square
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.setColour (juce::ToggleButton::tickColourId, tick);
        toggle.setColour (juce::ToggleButton::tickDisabledColourId, tickDisabled);

        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        g.fillAll (white);
        lookAndFeel.drawToggleButton (g, toggle, highlighted, false);
        return image;
    };

    const auto shaded = white.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x3f));

    const auto off = draw (false, false);
    EXPECT_TRUE (pixelIs (off, 20, 10, tick));            // inner disc
    EXPECT_TRUE (pixelIs (off, 11, 10, tickDisabled, 40)); // ring, left edge of the switch
    EXPECT_TRUE (pixelIs (off, 5, 10, white, 0));          // outside the switch
    EXPECT_TRUE (pixelIs (off, 14, 10, shaded, 2));        // between ring and inner disc

    const auto on = draw (true, true);
    EXPECT_TRUE (pixelIs (on, 20, 10, shaded, 2));         // no inner disc while on
    EXPECT_TRUE (pixelIs (on, 11, 10, tick, 40));          // highlighted ring
}

TEST_F (LookAndFeelTest, TextEditorOutlineOnlyWhenEnabled)
{
    juce::TextEditor editor;
    editor.setSize (50, 20);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::blue);

    auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 50, 20, true);
        juce::Graphics g (image);
        g.fillAll (backdrop);
        lookAndFeel.drawTextEditorOutline (g, 50, 20, editor);
        return image;
    };

    const auto enabled = draw();
    EXPECT_TRUE (pixelIs (enabled, 0, 0, juce::Colours::red, 0));
    EXPECT_TRUE (pixelIs (enabled, 49, 19, juce::Colours::red, 0));
    EXPECT_TRUE (pixelIs (enabled, 1, 1, backdrop, 0));

    editor.setEnabled (false);
    EXPECT_TRUE (pixelIs (draw(), 0, 0, backdrop, 0));
}

//==============================================================================
namespace
{

// Opens its popup state without a popup window: the test server has no window manager.
struct WindowlessComboBox : juce::ComboBox
{
    void showPopup() override {}
};

class ComboBoxDrawingTest : public LookAndFeelTest
{
protected:
    void SetUp() override
    {
        box.setLookAndFeel (&lookAndFeel);
        box.setColour (juce::ComboBox::backgroundColourId, boxFill);
        box.setColour (juce::ComboBox::arrowColourId, arrow);
        box.setColour (juce::ComboBox::outlineColourId, outline);
        box.setColour (juce::ComboBox::textColourId, juce::Colours::white);
        box.setBounds (0, 0, 100, 20);
    }

    void TearDown() override
    {
        box.hidePopup();
        box.setLookAndFeel (nullptr);
    }

    const juce::Colour boxFill { 0xff102030 }, arrow { 0xffff0000 }, outline { 0xff00ff00 };
    WindowlessComboBox box;
};

} // namespace

TEST_F (ComboBoxDrawingTest, LabelIsHidden)
{
    ASSERT_EQ (box.getNumChildComponents(), 1);
    EXPECT_FALSE (box.getChildComponent (0)->isVisible());
}

TEST_F (ComboBoxDrawingTest, FillWithoutOutlineWhileMouseIsAway)
{
    const auto image = paintComponent (box);

    for (auto [x, y] : { std::pair { 0, 0 }, { 99, 19 }, { 50, 0 }, { 0, 10 }, { 87, 10 }, { 93, 10 } })
        EXPECT_TRUE (pixelIs (image, x, y, boxFill, 0));
}

// 100 x 20: the chevron is 2s = 4 wide and s = 2 high (0.125 x 20 = 2.5 rounds to even),
// from x = 88 to 92, y = 9 to 11.
TEST_F (ComboBoxDrawingTest, ChevronPointsDownWhileClosed)
{
    const auto image = paintComponent (box);

    EXPECT_TRUE (pixelIs (image, 89, 10, arrow, 60));   // left arm
    EXPECT_TRUE (pixelIs (image, 90, 10, arrow, 60));   // tip, low
    EXPECT_TRUE (pixelIs (image, 91, 9, arrow, 60));    // right arm
    EXPECT_TRUE (pixelIs (image, 90, 7, boxFill, 4));   // nothing above the tip
    EXPECT_TRUE (pixelIs (image, 85, 10, boxFill, 4));
    EXPECT_TRUE (pixelIs (image, 95, 10, boxFill, 4));
}

TEST_F (ComboBoxDrawingTest, ChevronPointsUpWhileOpen)
{
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (box.isPopupActive());

    const auto image = paintComponent (box);

    EXPECT_TRUE (pixelIs (image, 89, 9, arrow, 60));    // left arm
    EXPECT_TRUE (pixelIs (image, 90, 9, arrow, 60));    // tip, high
    EXPECT_TRUE (pixelIs (image, 91, 10, arrow, 60));   // right arm
    EXPECT_TRUE (pixelIs (image, 90, 12, boxFill, 4));  // nothing below the tip
}

TEST_F (ComboBoxDrawingTest, ChevronSitsInTheLastSquareOfAWideTallBox)
{
    // 200 x 40: s = 5, m = 40, left = 175, top = 17, bottom = 22.
    box.setBounds (0, 0, 200, 40);
    const auto image = paintComponent (box);

    EXPECT_TRUE (pixelIs (image, 177, 19, arrow, 60));
    EXPECT_TRUE (pixelIs (image, 180, 21, arrow, 60));
    EXPECT_TRUE (pixelIs (image, 182, 19, arrow, 60));
    EXPECT_TRUE (pixelIs (image, 180, 16, boxFill, 4));
    EXPECT_TRUE (pixelIs (image, 172, 19, boxFill, 4));
    EXPECT_TRUE (pixelIs (image, 188, 19, boxFill, 4));
}

//==============================================================================
namespace
{

class LabelDrawingTest : public LookAndFeelTest
{
protected:
    juce::Image draw (juce::Label& label)
    {
        label.setLookAndFeel (&lookAndFeel);
        auto image = paintComponent (label);
        label.setLookAndFeel (nullptr);
        return image;
    }

    juce::Image drawText (const juce::String& text, int width, int height)
    {
        juce::Label label;
        label.setFont (font);
        label.setJustificationType (juce::Justification::topLeft);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setText (text, juce::dontSendNotification);
        label.setSize (width, height);
        return draw (label);
    }

    const juce::Font font = kx::openSansSemiBoldFont().withHeight (30.0f);
};

} // namespace

TEST_F (LabelDrawingTest, FillsBackground)
{
    juce::Label label;
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    label.setSize (40, 20);

    EXPECT_TRUE (pixelIs (draw (label), 39, 19, juce::Colours::red, 0));
}

TEST_F (LabelDrawingTest, LastWordMovesToTheNextLineWhenTwoFit)
{
    const auto width = juce::roundToInt (font.getStringWidthFloat ("Hold Time")) + 4;

    const auto twoLines = drawText ("Hold Time Value", width, 60);
    EXPECT_TRUE (hasInk (twoLines, 0, 30, backdrop));
    EXPECT_TRUE (hasInk (twoLines, 32, 60, backdrop));

    // One line's height: the text stays on one line.
    const auto oneLine = drawText ("Hold Time Value", width, 59);
    EXPECT_TRUE (hasInk (oneLine, 0, 30, backdrop));
    EXPECT_FALSE (hasInk (oneLine, 32, 59, backdrop));
}

TEST_F (LabelDrawingTest, TextThatFitsStaysOnOneLine)
{
    const auto image = drawText ("Hold Time Value", 400, 90);

    EXPECT_TRUE (hasInk (image, 0, 30, backdrop));
    EXPECT_FALSE (hasInk (image, 32, 90, backdrop));
}

TEST_F (LabelDrawingTest, LabelLowerThanALineStillWraps)
{
    // maxLines is 0: the wrapping has no line limit, so "Time" goes onto a second line
    // even though it lies outside the label.
    const auto width = juce::roundToInt (font.getStringWidthFloat ("Hold Time")) + 4;
    const auto lower = drawText ("Hold Time", juce::roundToInt (font.getStringWidthFloat ("Hold")) + 4, 20);
    const auto wide = drawText ("Hold Time", width, 20);

    // Same first line ("Hold" alone on it) only when the label is narrow.
    EXPECT_FALSE (lower.getBounds().isEmpty());
    EXPECT_NE (hasInk (lower.getClippedImage ({ juce::roundToInt (font.getStringWidthFloat ("Hold")), 0, 4, 20 }), 0, 20, backdrop),
               true);
    EXPECT_TRUE (hasInk (wide, 0, 20, backdrop));
}

TEST_F (LabelDrawingTest, LabelBeingEditedShowsOnlyItsBackground)
{
    juce::Label label;
    label.setText ("Hold", juce::dontSendNotification);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setSize (100, 30);
    label.setEditable (true);
    label.setLookAndFeel (&lookAndFeel);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    juce::Image image (juce::Image::ARGB, 100, 30, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawLabel (g, label);
    }

    EXPECT_FALSE (hasInk (image, 0, 30, juce::Colours::red));

    label.hideEditor (true);
    label.setLookAndFeel (nullptr);
}
