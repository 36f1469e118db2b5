/*
 * Checks kx::LookAndFeel by querying its colours and fonts and by drawing through its methods into
 * off-screen ARGB images, then sampling pixels against expected colours within a per-channel
 * tolerance. Shared helpers paint a component or a drawing callback over a known backdrop, so
 * anything the look and feel leaves untouched reads back as that backdrop. Parameterised suites
 * describe each case as a plain struct whose name field is printed by PrintTo and turned into the
 * test name by kxtest::caseName. Tests that attach the look and feel to a component set it back to
 * nullptr afterwards.
 */
#include <gtest/gtest.h>

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>
#include <kx/lookandfeel/LookAndFeel.h>
#include <kx/lookandfeel/Styles.h>
#include <support/CaseName.h>

#include <functional>

namespace
{

// Filled under the drawings made by paintComponent, by drawInto by default and by the text editor
// test, so untouched pixels read back as this colour and hasInk can measure drawing against it.
const juce::Colour backdrop (0xff204060);

// Renders the component at its current size over the backdrop; the true argument makes JUCE ignore
// the component's alpha level, so the component is drawn fully opaque.
juce::Image paintComponent (juce::Component& component)
{
    // Created cleared to transparent and then fully covered by the backdrop fill on the next line.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    component.paintEntireComponent (g, true);
    return image;
}

// Compares red, green and blue only, each within the tolerance inclusive; alpha is ignored, so a
// transparent pixel matches any colour with the same RGB. Example: actual (100, 50, 0) against
// expected (108, 42, 0) differs by 8, 8 and 0, so it passes at the default 8 and fails at 7.
bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 8)
{
    // The channels are widened to int so each difference can go negative before std::abs.
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 8)
{
    // Returns an AssertionResult rather than a bool so that EXPECT_TRUE (pixelIs (...)) prints the
    // coordinates and both colours when it fails; a tolerance of 0 demands exact RGB.
    const auto actual = image.getPixelAt (x, y);

    if (isNear (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    // toDisplayString (true) shows alpha in the message even though the comparison ignores it.
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

// Rows [top, bottom) of the image that hold any pixel far from the background.
bool hasInk (const juce::Image& image, int top, int bottom, juce::Colour background)
{
    // Scans each row across the full width and returns at the first pixel more than 40 away from
    // the background in any channel; an empty range (top >= bottom) returns false. The wide
    // tolerance keeps faint antialiasing fringes from counting as ink.
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! isNear (image.getPixelAt (x, y), background, 40))
                return true;

    return false;
}

// Gives each test a fresh kx::LookAndFeel; ComboBoxDrawingTest and LabelDrawingTest derive from it
// and attach this same instance to their components.
class LookAndFeelTest : public ::testing::Test
{
protected:
    kx::LookAndFeel lookAndFeel;
};

} // namespace

//==============================================================================
TEST_F (LookAndFeelTest, PopupMenuColoursAndDarkScheme)
{
    // The text colour must be the offWhite constant itself, while the header colour is checked as
    // a raw ARGB value, the same value the section-header test searches for as ink.
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::textColourId), kx::Colours::offWhite);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::headerTextColourId).getARGB(), 0xffb2afaau);
    // Compared with JUCE's own dark scheme, so the look and feel must keep that scheme unchanged.
    EXPECT_EQ (lookAndFeel.getCurrentColourScheme(), juce::LookAndFeel_V4::getDarkColourScheme());
    // tooltipKerning is a public field, read directly.
    EXPECT_FLOAT_EQ (lookAndFeel.tooltipKerning, 0.1f);
}

//==============================================================================
namespace
{

// Describes one font lookup: the component properties to set and the face, height and kerning the
// look and feel must return. Height and kerning are doubles because setProperties stores them as
// double-valued properties.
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

// gtest finds this overload by argument-dependent lookup in the same namespace, so failure
// messages show the case name instead of the struct's bytes.
void PrintTo (const FontChoiceCase& c, std::ostream* os) { *os << c.name; }

// Sets only the properties the case asks for, under the keys fontName, fontHeight and fontKerning,
// so each property left out exercises the look and feel's fallback for it.
void setProperties (juce::Component& c, const FontChoiceCase& param)
{
    if (param.fontName != nullptr)   c.getProperties().set ("fontName", param.fontName);
    // A height or kerning of 0 is still set; only negative values mean absent.
    if (param.fontHeight >= 0)       c.getProperties().set ("fontHeight", param.fontHeight);
    if (param.fontKerning >= 0)      c.getProperties().set ("fontKerning", param.fontKerning);
}

void expectFont (const juce::Font& font, const FontChoiceCase& param)
{
    // Resolves an empty expected name to the name JUCE reports for its default sans-serif font,
    // which the typeface name must then equal.
    const auto expectedName = param.expectedName.isEmpty() ? juce::Font::getDefaultSansSerifFontName()
                                                           : param.expectedName;
    EXPECT_EQ (font.getTypefaceName(), expectedName);
    // EXPECT_FLOAT_EQ allows only a few ULPs, so tabled heights such as 11.9 must match the float
    // the look and feel computes almost exactly.
    EXPECT_FLOAT_EQ (font.getHeight(), param.expectedHeight);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), param.expectedKerning);
}

// Both suites share one case type but call different look and feel methods, so their fallback
// heights differ.
class ComboBoxFontTest : public ::testing::TestWithParam<FontChoiceCase> {};
class TextButtonFontTest : public ::testing::TestWithParam<FontChoiceCase> {};

} // namespace

// The box height matters only for the fallback height: NoPropertiesTall (24) expects 16 and
// NoPropertiesShort (14) expects 11.9, which matches 0.85 × height capped at 16 (0.85 × 24 = 20.4,
// capped to 16).
TEST_P (ComboBoxFontTest, ComesFromProperties)
{
    kx::LookAndFeel lookAndFeel;
    juce::ComboBox box;
    // Width is arbitrary; setSize fixes the height that getComboBoxFont reads from the box.
    box.setSize (100, GetParam().height);
    setProperties (box, GetParam());

    expectFont (lookAndFeel.getComboBoxFont (box), GetParam());
}

// The button keeps its default size; only the height argument passed to getTextButtonFont changes
// the fallback: 30 expects 16 and 20 expects 12, matching 0.6 × height capped at 16.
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

// The same rules as the combo box cases, checked through getTextButtonFont with a 30 or 20 px
// height argument.
INSTANTIATE_TEST_SUITE_P (
    LookAndFeel, TextButtonFontTest,
    ::testing::Values (
        FontChoiceCase { "StyledOpenSans", 30, "Open Sans SemiBold", 13.0, (double) 0.1f, "Open Sans SemiBold", 13.0f, 0.1f },
        FontChoiceCase { "FaceOnly", 30, "Montserrat Medium", -1, -1, "Montserrat Medium", 14.0f, 0.0f },
        FontChoiceCase { "NoPropertiesTall", 30, nullptr, -1, -1, "", 16.0f, 0.0f },
        FontChoiceCase { "NoPropertiesShort", 20, nullptr, -1, -1, "", 12.0f, 0.0f }),
    kxtest::caseName<FontChoiceCase>);

// Styles applied through the kx helpers must reach the font lookups. Typeface pointers are
// compared, so the result must share the embedded typeface object, not merely its name; the
// Montserrat style must also come back with 0.15 kerning even though only its font was set.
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

// One drawButtonBackground call: the toggle state, the hover and press flags, the button's off
// text colour, and the colour its border pixels must have.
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

// Distinct opaque colours, so a border pixel shows whether the outline used the fill, the off text
// colour or the on text colour.
const juce::Colour buttonFill (0xff102030);
const juce::Colour offText (0xff33cc4c);
const juce::Colour onText (0xffff5f3f);

class ButtonOutlineTest : public ::testing::TestWithParam<ButtonOutlineCase> {};

} // namespace

// Only the background is drawn. The eight edge samples (corners and edge midpoints) must carry the
// outline colour, or the fill when there is no outline, while pixels one step inside must be
// exactly the fill, so the fill covers the whole bounds including the corners.
TEST_P (ButtonOutlineTest, OutlineFollowsStateAndTextColour)
{
    const auto& param = GetParam();
    kx::LookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize (60, 20);
    button.setToggleState (param.toggleOn, juce::dontSendNotification);
    button.setColour (juce::TextButton::textColourOffId, param.textOff);
    button.setColour (juce::TextButton::textColourOnId, onText);

    // No backdrop fill here: a pixel that drawButtonBackground leaves alone stays transparent
    // black and fails every sample.
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    {
        // The Graphics object lives only in this block, so it is gone before the image is sampled.
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, buttonFill, param.highlighted, param.down);
    }

    // Tolerance 2 allows slight blending on the one-pixel outline.
    for (auto [x, y] : { std::pair { 0, 0 }, { 59, 0 }, { 0, 19 }, { 59, 19 }, { 30, 0 }, { 0, 10 }, { 59, 10 }, { 30, 19 } })
        EXPECT_TRUE (pixelIs (image, x, y, param.expectedEdge, 2));

    // Interior pixels must be the fill exactly, so no outline colour bleeds inward.
    EXPECT_TRUE (pixelIs (image, 1, 1, buttonFill, 0));
    EXPECT_TRUE (pixelIs (image, 30, 10, buttonFill, 0));
    EXPECT_TRUE (pixelIs (image, 58, 18, buttonFill, 0));
}

// An outline appears only while hovered; pressing without hover draws none. When toggled on, the
// outline takes the on text colour; pressing moves the off colour 40 % toward white; a transparent
// text colour suppresses the outline even when the button is hovered and pressed.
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

// Drawn onto white so the translucent black shading shows up as the shaded colour. The switch is
// the centred square from x 10 to 30, so (20, 10) is its centre and (11, 10) lies on its left
// ring.
TEST_F (LookAndFeelTest, ToggleButtonIsACircularSwitch)
{
    const juce::Colour tick (0xffff0000), tickDisabled (0xff0000ff), white (0xffffffff);

    // Builds a fresh toggle for each call, so the two states never share a component.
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

    // White under black at alpha 0x3f: the expected colour of the shading between ring and disc
    // when off, and at the centre when on.
    const auto shaded = white.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x3f));

    const auto off = draw (false, false);
    EXPECT_TRUE (pixelIs (off, 20, 10, tick));            // inner disc
    EXPECT_TRUE (pixelIs (off, 11, 10, tickDisabled, 40)); // ring, left edge of the switch
    EXPECT_TRUE (pixelIs (off, 5, 10, white, 0));          // outside the switch
    EXPECT_TRUE (pixelIs (off, 14, 10, shaded, 2));        // between ring and inner disc

    // On and highlighted: the centre shows only the shading, and the ring takes the tick colour
    // instead of the disabled tick colour.
    const auto on = draw (true, true);
    EXPECT_TRUE (pixelIs (on, 20, 10, shaded, 2));         // no inner disc while on
    EXPECT_TRUE (pixelIs (on, 11, 10, tick, 40));          // highlighted ring
}

// The editor is never shown or focused, so its red outlineColourId is expected instead of the blue
// focused colour. The backdrop one pixel in shows the outline is a single pixel wide, and a
// disabled editor gets no outline at all.
TEST_F (LookAndFeelTest, TextEditorOutlineOnlyWhenEnabled)
{
    juce::TextEditor editor;
    editor.setSize (50, 20);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::blue);

    // Redraws from scratch on each call, so the second call sees the change made by setEnabled
    // (false).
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
    // Doing nothing here still lets the box report isPopupActive after return is pressed, as
    // ChevronPointsUpWhileOpen asserts.
    void showPopup() override {}
};

// SetUp attaches the fixture's look and feel and gives fill, arrow and outline distinct colours;
// TearDown clears the popup state and detaches the look and feel.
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
        // The chevron pixel coordinates in the tests below are worked out for this 100 x 20 size.
        box.setBounds (0, 0, 100, 20);
    }

    void TearDown() override
    {
        // Clears the active popup state left by ChevronPointsUpWhileOpen.
        box.hidePopup();
        box.setLookAndFeel (nullptr);
    }

    // The outline colour is set but never expected: with the mouse away, every border sample must
    // stay the fill.
    const juce::Colour boxFill { 0xff102030 }, arrow { 0xffff0000 }, outline { 0xff00ff00 };
    WindowlessComboBox box;
};

} // namespace

// The box has exactly one child, which the look and feel must keep invisible.
TEST_F (ComboBoxDrawingTest, LabelIsHidden)
{
    ASSERT_EQ (box.getNumChildComponents(), 1);
    EXPECT_FALSE (box.getChildComponent (0)->isVisible());
}

// Corners, edge midpoints and the columns 87 and 93 beside the chevron must be the fill exactly,
// so no outline is drawn and the chevron stays inside x 88 to 92.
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

    // Tolerance 60 allows for the antialiased chevron strokes. The left arm and tip on row 10 with
    // the right arm on row 9 trace the downward V.
    EXPECT_TRUE (pixelIs (image, 89, 10, arrow, 60));   // left arm
    EXPECT_TRUE (pixelIs (image, 90, 10, arrow, 60));   // tip, low
    EXPECT_TRUE (pixelIs (image, 91, 9, arrow, 60));    // right arm
    EXPECT_TRUE (pixelIs (image, 90, 7, boxFill, 4));   // nothing above the tip
    EXPECT_TRUE (pixelIs (image, 85, 10, boxFill, 4));
    EXPECT_TRUE (pixelIs (image, 95, 10, boxFill, 4));
}

TEST_F (ComboBoxDrawingTest, ChevronPointsUpWhileOpen)
{
    // The return key opens the popup through the box's own key handling; with showPopup stubbed
    // out, no window appears, but the box is active and the chevron must flip.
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
    // The arm ends at 177 and 182 and the tip at row 21 sit inside left 175 to 180 + 5, while 172,
    // 188 and row 16 must stay fill, so the chevron does not spread beyond its square.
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

// draw attaches the look and feel for one paint only, so each label built on the stack is detached
// before it is destroyed. drawText builds a white, top-left label in the fixture's font at the
// given size.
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

    // A 30 px line height is why the tests treat rows 0 to 30 as the first line and rows from 32
    // on as a second.
    const juce::Font font = kx::openSansSemiBoldFont().withHeight (30.0f);
};

} // namespace

// The bottom-right pixel must be exactly red, so the background fills the whole bounds.
TEST_F (LabelDrawingTest, FillsBackground)
{
    juce::Label label;
    label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    label.setSize (40, 20);

    EXPECT_TRUE (pixelIs (draw (label), 39, 19, juce::Colours::red, 0));
}

TEST_F (LabelDrawingTest, LastWordMovesToTheNextLineWhenTwoFit)
{
    // The width of "Hold Time" plus 4 px of slack, rounded: the first two words fit on one line
    // but the whole text does not.
    const auto width = juce::roundToInt (font.getStringWidthFloat ("Hold Time")) + 4;

    // 60 px holds two 30 px lines, so "Value" must show up below row 32.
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
    // 400 px fits the whole text; the 90 px height would allow three lines, but only the first may
    // hold ink.
    const auto image = drawText ("Hold Time Value", 400, 90);

    EXPECT_TRUE (hasInk (image, 0, 30, backdrop));
    EXPECT_FALSE (hasInk (image, 32, 90, backdrop));
}

TEST_F (LabelDrawingTest, LabelLowerThanALineStillWraps)
{
    // maxLines is 0: the wrapping has no line limit, so "Time" goes onto a second line
    // even though it lies outside the label.
    const auto width = juce::roundToInt (font.getStringWidthFloat ("Hold Time")) + 4;
    // Narrow enough for "Hold" alone, and only 20 px high, less than one 30 px line.
    const auto lower = drawText ("Hold Time", juce::roundToInt (font.getStringWidthFloat ("Hold")) + 4, 20);
    const auto wide = drawText ("Hold Time", width, 20);

    // Same first line ("Hold" alone on it) only when the label is narrow.
    EXPECT_FALSE (lower.getBounds().isEmpty());
    // Clips the 4 px strip just right of where "Hold" ends; it must hold no ink, so nothing
    // follows "Hold" on the first line.
    EXPECT_NE (hasInk (lower.getClippedImage ({ juce::roundToInt (font.getStringWidthFloat ("Hold")), 0, 4, 20 }), 0, 20, backdrop),
               true);
    EXPECT_TRUE (hasInk (wide, 0, 20, backdrop));
}

// While the editor is showing, drawLabel must paint only the background. The image starts
// transparent, so every pixel must be within 40 of red: the background covers everything and no
// text is drawn.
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

    // hideEditor (true) discards the edit before the look and feel is detached.
    label.hideEditor (true);
    label.setLookAndFeel (nullptr);
}

//==============================================================================
// Menus, call-out boxes, tooltips, resizers, scroll bars and sliders, drawn through the
// look and feel's methods into images (popup menus need a window manager to open).
namespace
{

// Expected panel and outline colours; outline is also the dark ring expected around the large
// slider thumb.
const juce::Colour panel (0xff33302e);
const juce::Colour outline (0xff191817);

// Like paintComponent but for a bare drawing callback, so look and feel methods can be called
// without a component; the background defaults to backdrop, and the corner resizer passes black.
juce::Image drawInto (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                      juce::Colour background = backdrop)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g);
    return image;
}

/** The first and last columns holding a pixel near the colour; (-1, -1) when none. */
juce::Range<int> inkColumns (const juce::Image& image, juce::Colour colour, int tolerance = 40)
{
    int first = -1, last = -1;

    // Scans column by column and breaks out of a column at its first match, since one pixel is
    // enough to mark it; first is set once and last keeps moving right. Example: matches only in
    // columns 10 and 14 give (10, 14), whose getLength() is 4.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (isNear (image.getPixelAt (x, y), colour, tolerance))
            {
                if (first < 0)
                    first = x;

                last = x;
                break;
            }

    return { first, last };
}

} // namespace

// The centre is panel, and the outermost pixel at each edge midpoint is outline.
TEST_F (LookAndFeelTest, PopupMenuBackgroundIsAFlatPanelWithAnOutline)
{
    const auto image = drawInto (100, 50, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 100, 50); });

    EXPECT_TRUE (pixelIs (image, 50, 25, panel, 2));
    EXPECT_TRUE (pixelIs (image, 0, 25, outline, 2));
    EXPECT_TRUE (pixelIs (image, 99, 25, outline, 2));
    EXPECT_TRUE (pixelIs (image, 50, 0, outline, 2));
    EXPECT_TRUE (pixelIs (image, 50, 49, outline, 2));
}

TEST_F (LookAndFeelTest, PopupMenuSeparatorIsOneLineAcrossTheMiddle)
{
    // 20 px high: 9.5 rounds to 10 (halves to even), so the line is row 10, from x 5 to 94.
    const auto image = drawInto (100, 20, [&] (juce::Graphics& g)
    {
        // The first flag marks the item as a separator, so the text "Ignored" and the other flags
        // are passed but must not show.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 100, 20 }, true, true, true, true, false, "Ignored", {}, nullptr, nullptr);
    });

    // White at alpha 0x7f over the backdrop: the colour expected along the separator line.
    const auto line = backdrop.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x7f));

    EXPECT_TRUE (pixelIs (image, 5, 10, line, 2));
    EXPECT_TRUE (pixelIs (image, 94, 10, line, 2));
    EXPECT_TRUE (pixelIs (image, 4, 10, backdrop, 0));
    EXPECT_TRUE (pixelIs (image, 95, 10, backdrop, 0));
    EXPECT_TRUE (pixelIs (image, 50, 9, backdrop, 0));
    EXPECT_TRUE (pixelIs (image, 50, 11, backdrop, 0));
    // No ink on any row but 10, so the separator is exactly one pixel high.
    EXPECT_FALSE (hasInk (image, 0, 10, backdrop));
    EXPECT_FALSE (hasInk (image, 11, 20, backdrop));
}

TEST_F (LookAndFeelTest, PopupMenuSeparatorInRowsTooLowStaysInside)
{
    // Rows at or below the item's height must stay backdrop; at height 0 that is the whole 4 px
    // image, so even an empty item may not draw its separator.
    for (int height : { 0, 1, 2 })
    {
        const auto image = drawInto (100, 4, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 100, height }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });

        EXPECT_FALSE (hasInk (image, height, 4, backdrop)) << "height " << height;
    }
}

namespace
{

// One menu row state; row is overlaid on backdrop to get the expected pixel, so a transparent row
// means the backdrop itself.
struct MenuRowCase
{
    const char* name;
    bool active;
    bool highlighted;
    bool ticked;
    juce::Colour row;     // drawn over the backdrop; transparent: no fill
};

class PopupMenuRowTest : public ::testing::TestWithParam<MenuRowCase> {};

} // namespace

// Columns 1 and 98 must show the row fill and columns 0 and 99 exact backdrop, so the fill is
// inset by one pixel on each side; rows 2 and 17 lie inside it.
TEST_P (PopupMenuRowTest, RowFill)
{
    const auto& c = GetParam();
    kx::LookAndFeel lookAndFeel;
    const auto image = drawInto (100, 20, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 100, 20 }, false, c.active, c.highlighted, c.ticked, false,
                                       {}, {}, nullptr, nullptr);
    });

    const auto expected = backdrop.overlaidWith (c.row);
    EXPECT_TRUE (pixelIs (image, 1, 2, expected, 2));
    EXPECT_TRUE (pixelIs (image, 98, 17, expected, 2));
    EXPECT_TRUE (pixelIs (image, 0, 2, backdrop, 0));
    EXPECT_TRUE (pixelIs (image, 99, 2, backdrop, 0));
}

// Highlight gives translucent black and a tick gives translucent white, which wins over highlight;
// an inactive item gets no fill whether highlighted or ticked.
INSTANTIATE_TEST_SUITE_P (Table, PopupMenuRowTest, ::testing::Values (
    MenuRowCase { "Plain",               true,  false, false, juce::Colour (0x00000000) },
    MenuRowCase { "Highlighted",         true,  true,  false, juce::Colour (0x3f000000) },
    MenuRowCase { "Ticked",              true,  false, true,  juce::Colour (0x3fffffff) },
    MenuRowCase { "TickedWinsHighlight", true,  true,  true,  juce::Colour (0x3fffffff) },
    MenuRowCase { "InactiveHighlighted", false, true,  false, juce::Colour (0x00000000) },
    MenuRowCase { "InactiveTicked",      false, false, true,  juce::Colour (0x00000000) }),
    kxtest::caseName<MenuRowCase>);

// Red is passed as the item's own text colour. Its first red column must lie between 10 and 12,
// which leaves room for antialiasing and the glyph's side bearing.
TEST_F (LookAndFeelTest, PopupMenuItemTextStartsTenPixelsInInItsColour)
{
    const juce::Colour red (0xffff0000);

    const auto given = drawInto (200, 20, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 20 }, false, true, false, false, false, "Mid", {}, nullptr, &red);
    });

    const auto columns = inkColumns (given, red, 60);
    EXPECT_GE (columns.getStart(), 10);
    EXPECT_LE (columns.getStart(), 12);

    // Without a colour of its own the item uses the menu's text colour.
    const auto fallback = drawInto (200, 20, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 20 }, false, true, false, false, false, "Mid", {}, nullptr, nullptr);
    });

    EXPECT_GE (inkColumns (fallback, kx::Colours::offWhite, 60).getStart(), 10);
    // getStart () of -1 means no red ink anywhere, so the given colour does not leak into the
    // fallback drawing.
    EXPECT_LT (inkColumns (fallback, red, 60).getStart(), 0);
}

TEST_F (LookAndFeelTest, PopupMenuSectionHeaderIsCentredMontserrat)
{
    const auto image = drawInto (200, 30, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawPopupMenuSectionHeader (g, { 0, 0, 200, 30 }, "Snapshots");
    });

    // The header ink is found by the same colour the look and feel reports for headerTextColourId;
    // the ASSERT stops the test if no header text was drawn.
    const auto columns = inkColumns (image, juce::Colour (0xffb2afaa), 60);
    ASSERT_GE (columns.getStart(), 0);

    // Centred: as much room left as right; about as wide as the text in Montserrat 16 with
    // 0.15 kerning (its ink lacks the last letter's spacing; at 14 px it would be 11 px narrower).
    EXPECT_NEAR (columns.getStart(), 199 - columns.getEnd(), 3);
    EXPECT_NEAR ((float) columns.getLength(), kx::getMontserratFont (16.0f).getStringWidthFloat ("Snapshots"), 6.0f);
}

// The path's edges lie at 10.5 and 89.5. The test expects outline at column 10 and row 89 and
// backdrop at column 8, so the outline is thin and follows the path. The parent and content only
// give the CallOutBox something to place.
TEST_F (LookAndFeelTest, CallOutBoxIsAPanelWithAThinOutlineAndBorderOne)
{
    juce::Path outlinePath;
    outlinePath.addRectangle (10.5f, 10.5f, 79.0f, 79.0f);
    juce::Image cache;

    juce::Component parent, content;
    parent.setSize (300, 300);
    content.setSize (50, 50);
    juce::CallOutBox box (content, { 100, 100, 10, 10 }, &parent);

    const auto image = drawInto (100, 100, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawCallOutBoxBackground (box, g, outlinePath, cache);
    });

    EXPECT_TRUE (pixelIs (image, 50, 50, panel, 2));
    EXPECT_TRUE (pixelIs (image, 10, 50, outline, 2));
    EXPECT_TRUE (pixelIs (image, 50, 89, outline, 2));
    EXPECT_TRUE (pixelIs (image, 8, 50, backdrop, 0));
    // cache must stay invalid, so the look and feel draws directly and never fills the image cache
    // it is handed.
    EXPECT_FALSE (cache.isValid());
    EXPECT_EQ (lookAndFeel.getCallOutBoxBorderSize (box), 1);
}

// The fill is sampled at x 3, inside the outline on columns 0 and 119; the offWhite text must be
// centred to within 3 px.
TEST_F (LookAndFeelTest, TooltipIsAGreyPanelWithCentredText)
{
    const auto image = drawInto (120, 30, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, "Tip", 120, 30); });

    EXPECT_TRUE (pixelIs (image, 3, 15, juce::Colour (0xff4c4944), 2));
    EXPECT_TRUE (pixelIs (image, 0, 15, outline, 2));
    EXPECT_TRUE (pixelIs (image, 119, 15, outline, 2));

    const auto columns = inkColumns (image, kx::Colours::offWhite, 60);
    ASSERT_GE (columns.getStart(), 0);
    EXPECT_NEAR (columns.getStart(), 119 - columns.getEnd(), 3);
}

namespace
{

// bright: whether the lines must be brighter than in the idle drawing.
struct ResizerCase
{
    const char* name;
    bool over;
    bool dragging;
    bool bright;
};

class CornerResizerTest : public ::testing::TestWithParam<ResizerCase> {};

} // namespace

// Each case is drawn on black next to an idle drawing; points on the lines must have some
// brightness and (2, 2) must stay exactly black.
TEST_P (CornerResizerTest, BrightOnlyWhileHoveredWithoutDragging)
{
    const auto& c = GetParam();
    kx::LookAndFeel lookAndFeel;
    const auto black = juce::Colours::black;

    const auto draw = [&] (bool over, bool dragging)
    {
        return drawInto (20, 20, [&] (juce::Graphics& g) { lookAndFeel.drawCornerResizer (g, 20, 20, over, dragging); }, black);
    };

    // The lines run from (20 t, 21) to (21, 20 t) for t = 0, 0.25, 0.5, 0.75: pixel (10, 10)
    // lies on the first, (15, 15) on the third; (2, 2) is above them all.
    const auto image = draw (c.over, c.dragging);
    const auto plain = draw (false, false);

    EXPECT_GT (image.getPixelAt (10, 10).getBrightness(), 0.05f);
    EXPECT_GT (image.getPixelAt (15, 15).getBrightness(), 0.05f);
    EXPECT_EQ (image.getPixelAt (2, 2), black);

    // Bright cases must beat the idle brightness by more than 0.03; every other case must match
    // the idle pixel exactly, so dragging cancels the hover brightening.
    if (c.bright)
        EXPECT_GT (image.getPixelAt (10, 10).getBrightness(), plain.getPixelAt (10, 10).getBrightness() + 0.03f);
    else
        EXPECT_EQ (image.getPixelAt (10, 10), plain.getPixelAt (10, 10));
}

INSTANTIATE_TEST_SUITE_P (Table, CornerResizerTest, ::testing::Values (
    ResizerCase { "Idle",              false, false, false },
    ResizerCase { "Hovered",           true,  false, true },
    ResizerCase { "Dragging",          false, true,  false },
    ResizerCase { "HoveredAndDragging", true, true,  false }),
    kxtest::caseName<ResizerCase>);

namespace
{

struct ScrollbarCase
{
    const char* name;
    bool vertical;
    bool over;
    bool down;
    juce::Colour expectedThumb;
};

class ScrollbarTest : public ::testing::TestWithParam<ScrollbarCase> {};

const juce::Colour thumbGrey (0xff808080);
const juce::Colour trackBlue (0xff102030);

} // namespace

// The thumb starts at 20 with size 30, so positions 20 to 49 are thumb; 19 and 50 must be exactly
// the track colour, so backgroundColourId fills the track right up to the thumb.
TEST_P (ScrollbarTest, PlainTrackAndThumb)
{
    const auto& c = GetParam();
    kx::LookAndFeel lookAndFeel;
    juce::ScrollBar scrollbar (c.vertical);
    scrollbar.setColour (juce::ScrollBar::thumbColourId, thumbGrey);
    scrollbar.setColour (juce::ScrollBar::backgroundColourId, trackBlue);

    const auto w = c.vertical ? 20 : 100;
    const auto h = c.vertical ? 100 : 20;
    const auto image = drawInto (w, h, [&] (juce::Graphics& g)
    {
        lookAndFeel.drawScrollbar (g, scrollbar, 0, 0, w, h, c.vertical, 20, 30, c.over, c.down);
    });

    // Maps a position along the scroll axis to the pixel on the 20 px bar's centre line: vertical
    // gives (10, p), horizontal gives (p, 10).
    const auto along = [&] (int position) { return c.vertical ? juce::Point<int> (10, position) : juce::Point<int> (position, 10); };

    EXPECT_TRUE (pixelIs (image, along (20).x, along (20).y, c.expectedThumb, 1));
    EXPECT_TRUE (pixelIs (image, along (49).x, along (49).y, c.expectedThumb, 1));
    EXPECT_TRUE (pixelIs (image, along (19).x, along (19).y, trackBlue, 0));
    EXPECT_TRUE (pixelIs (image, along (50).x, along (50).y, trackBlue, 0));
}

// 0x80 moved 20 % toward white: 0x80 + 0.2 x 0x7F = 0x99; toward black: 0.8 x 0x80 = 0x66.
INSTANTIATE_TEST_SUITE_P (Table, ScrollbarTest, ::testing::Values (
    ScrollbarCase { "VerticalIdle",          true,  false, false, juce::Colour (0xff808080) },
    ScrollbarCase { "VerticalHovered",       true,  true,  false, juce::Colour (0xff999999) },
    ScrollbarCase { "VerticalPressed",       true,  false, true,  juce::Colour (0xff666666) },
    ScrollbarCase { "PressedWinsOverHover",  true,  true,  true,  juce::Colour (0xff666666) },
    ScrollbarCase { "HorizontalIdle",        false, false, false, juce::Colour (0xff808080) },
    ScrollbarCase { "HorizontalHovered",     false, true,  false, juce::Colour (0xff999999) }),
    kxtest::caseName<ScrollbarCase>);

namespace
{

// Pure primaries, so a sample tells background, track and thumb apart even at tolerance 1.
const juce::Colour sliderBackground (0xff0000ff);
const juce::Colour sliderTrack (0xffff0000);
const juce::Colour sliderThumb (0xff00ff00);

// A plain helper, not a gtest fixture. draw makes the image 20 px wider than the track's right end
// and passes x and x + width as the minimum and maximum positions, so position is in pixels.
struct SliderDrawing
{
    SliderDrawing()
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setColour (juce::Slider::backgroundColourId, sliderBackground);
        slider.setColour (juce::Slider::trackColourId, sliderTrack);
        slider.setColour (juce::Slider::thumbColourId, sliderThumb);
    }

    juce::Image draw (int x, int y, int width, int height, float position, int imageHeight = 60)
    {
        return drawInto (x + width + 20, imageHeight, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawLinearSlider (g, x, y, width, height, position, (float) x, (float) (x + width),
                                          juce::Slider::LinearHorizontal, slider);
        });
    }

    kx::LookAndFeel lookAndFeel;
    juce::Slider slider;
};

} // namespace

TEST (LinearSliderDrawing, TwentyPixelsHigh)
{
    // trackHeight round (5) - 1 = 4 at y + 8; thumb radius 5 centred on (position, y + 10).
    SliderDrawing s;
    const auto image = s.draw (0, 10, 100, 20, 50.0f);

    // The track starts at y + 8 = 18 and is 4 rows high: rows 18 to 21 are background, and rows 17
    // and 22 stay untouched.
    EXPECT_TRUE (pixelIs (image, 80, 18, sliderBackground, 1));
    EXPECT_TRUE (pixelIs (image, 80, 21, sliderBackground, 1));
    EXPECT_TRUE (pixelIs (image, 80, 17, backdrop, 0));
    EXPECT_TRUE (pixelIs (image, 80, 22, backdrop, 0));

    // The filled part, inset by a pixel, darkest at its left and full at its right.
    EXPECT_TRUE (pixelIs (image, 0, 19, sliderBackground, 1));
    EXPECT_TRUE (pixelIs (image, 1, 19, sliderTrack.interpolatedWith (juce::Colours::black, 0.4f), 12));
    EXPECT_TRUE (pixelIs (image, 44, 19, sliderTrack, 20));
    EXPECT_TRUE (pixelIs (image, 30, 18, sliderBackground, 1));

    // Thumb: green inside, a dark ring, nothing beyond 5 px from the centre.
    EXPECT_TRUE (pixelIs (image, 50, 20, sliderThumb, 2));
    EXPECT_TRUE (pixelIs (image, 50, 14, backdrop, 0));
    EXPECT_TRUE (pixelIs (image, 50, 25, backdrop, 0));
}

TEST (LinearSliderDrawing, TwentyOnePixelsHigh)
{
    // 5.5 rounds to 6 (halves to even): trackHeight 5 at y + 8.
    SliderDrawing s;
    const auto image = s.draw (0, 10, 100, 21, 50.0f);

    // With 21 px the track is 5 rows, 18 to 22, with rows 17 and 23 left untouched.
    EXPECT_TRUE (pixelIs (image, 80, 18, sliderBackground, 1));
    EXPECT_TRUE (pixelIs (image, 80, 22, sliderBackground, 1));
    EXPECT_TRUE (pixelIs (image, 80, 17, backdrop, 0));
    EXPECT_TRUE (pixelIs (image, 80, 23, backdrop, 0));
}

TEST (LinearSliderDrawing, LargeThumbHasADarkRing)
{
    // 40 px: r = 15, trackHeight 14 at y + 13, centre y + 20.
    SliderDrawing s;
    const auto image = s.draw (0, 0, 100, 40, 50.0f);

    EXPECT_TRUE (pixelIs (image, 50, 20, sliderThumb, 2));
    // Column 64 is 14 px from the centre at 50, just inside r = 15, where the ring must be near
    // the outline colour; row 4, 16 px above, is backdrop.
    EXPECT_TRUE (pixelIs (image, 64, 20, outline, 40));
    EXPECT_TRUE (pixelIs (image, 50, 4, backdrop, 0));
}

TEST (LinearSliderDrawing, PositionAtOrLeftOfTheStartFillsNothing)
{
    SliderDrawing s;

    // Both the start itself and a position left of it must leave the whole track as background.
    for (auto position : { 10.0f, 4.0f })
    {
        const auto image = s.draw (10, 10, 100, 20, position);

        // Sampling starts at 20, clear of the thumb's 5 px radius around position 10; ASSERT stops
        // at the first failing pixel instead of reporting up to 90.
        for (int x = 20; x < 110; ++x)
            ASSERT_TRUE (pixelIs (image, x, 19, sliderBackground, 1)) << "position " << position;
    }
}

TEST (LinearSliderDrawing, LowSlidersStayWithinTheirHeight)
{
    SliderDrawing s;

    // Heights from 0 up to 12, placed at y 20 in a 60 px image: nothing may appear above row 20 or
    // at or below row 20 + height.
    for (int height : { 0, 4, 10, 11, 12 })
    {
        const auto image = s.draw (0, 20, 100, height, 50.0f);
        EXPECT_FALSE (hasInk (image, 0, 20, backdrop)) << "height " << height;
        EXPECT_FALSE (hasInk (image, 20 + height, 60, backdrop)) << "height " << height;
    }
}

// A vertical slider must be drawn pixel for pixel as LookAndFeel_V4 draws it; position 60 lies
// halfway between minimum 120 and maximum 0.
TEST (LinearSliderDrawing, OtherStylesAreJucesOwn)
{
    kx::LookAndFeel lookAndFeel;
    juce::LookAndFeel_V4 plain;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 30, 120);

    const auto draw = [&] (juce::LookAndFeel& laf)
    {
        return drawInto (30, 120, [&] (juce::Graphics& g)
        {
            laf.drawLinearSlider (g, 0, 0, 30, 120, 60.0f, 120.0f, 0.0f, juce::Slider::LinearVertical, slider);
        });
    };

    const auto ours = draw (lookAndFeel);
    const auto theirs = draw (plain);

    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ (ours.getPixelAt (x, y), theirs.getPixelAt (x, y)) << x << ", " << y;

    // Confirms something was drawn, so two blank images cannot pass the equality check on their
    // own.
    EXPECT_TRUE (hasInk (ours, 0, 120, backdrop));
}
