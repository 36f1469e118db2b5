/*
 * Draws the product's widgets: buttons and combo boxes as flat fills with a one-pixel outline
 * shown only on hover, a circular toggle, text-editor outlines that follow focus, and labels that
 * wrap their own text. Text buttons and combo boxes both get their font through
 * fontFromProperties, which starts from a size tied to the component's height and lets the
 * component's stored properties replace the face, height and kerning. drawComboBox draws the box's
 * text itself, so positionComboBoxText hides the box's label. Colours are looked up on each
 * component with findColour at draw time, so a colour set on the component wins over the scheme.
 */
#include <kx/LookAndFeel.h>

#include <kx/Colours.h>
#include <kx/Fonts.h>

namespace kx
{

namespace
{

/*  Combo boxes and text buttons have no font of their own; the style appliers leave one in
    the component's properties. A face whose name we know replaces the default font whole
    (height 14, no kerning) before the stored height and kerning are applied.
*/
juce::Font fontFromProperties (const juce::Component& component, juce::Font font)
{
    // A missing "fontName" matches neither face and leaves the font the caller passed in.
    const auto& properties = component.getProperties();
    const auto name = properties["fontName"].toString();

    if (name.contains ("Open Sans"))
        font = openSansSemiBoldFont();
    else if (name.contains ("Montserrat"))
        font = montserratMediumFont();

    // The default is the font's current height, so a face swapped in above with no stored
    // "fontHeight" keeps the face's own height, not the size the caller worked out.
    font.setHeight ((float) static_cast<double> (properties.getWithDefault ("fontHeight", (double) font.getHeight())));
    font.setExtraKerningFactor ((float) static_cast<double> (properties.getWithDefault ("fontKerning", (double) font.getExtraKerningFactor())));
    return font;
}

juce::Colour buttonTextColour (const juce::Button& button)
{
    // A toggled-on button uses the "on" text colour, and so does its hover outline.
    return button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                      : juce::TextButton::textColourOffId);
}

} // namespace

//==============================================================================
LookAndFeel::LookAndFeel()
{
    // Set once here, so every popup menu drawn with this look and feel uses these unless the menu
    // sets its own.
    setColour (juce::PopupMenu::textColourId, Colours::offWhite);
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffb2afaa));
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    g.setColour (backgroundColour);
    g.fillRect (0, 0, width, height);

    // The outline takes the text colour, so it matches the text whatever colour that is.
    auto outline = buttonTextColour (button);

    // A button whose text is invisible gets no hover outline either.
    if (outline != juce::Colours::transparentBlack && shouldDrawButtonAsHighlighted)
    {
        // Pressed, the outline moves 40% of the way towards white.
        if (shouldDrawButtonAsDown)
            outline = outline.interpolatedWith (juce::Colours::white, 0.4f);

        g.setColour (outline);
        g.drawRect (0, 0, width, height, 1);
    }
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The height follows the button and is capped at 16: a 20-pixel button gets 12, a 30-pixel one
    // gets 16 rather than 18.
    return fontFromProperties (button, juce::Font (juce::jmin (0.6f * (float) buttonHeight, 16.0f)));
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (buttonTextColour (button));
    // Uses the same font getter, so text and measurement agree; too long a text ends in an
    // ellipsis.
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight()),
                juce::Justification::centred, true);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                    bool shouldDrawButtonAsHighlighted, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    // The switch is a circle as wide as the smaller side, centred; integer division floors the
    // offset, so 25 by 20 gives size 20 and x 2.
    const auto size = juce::jmin (width, height);
    const auto x = (float) ((width - size) / 2);
    const auto y = (float) ((height - size) / 2);
    const auto s = (float) size;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x3f));
    g.fillEllipse (x + 0.5f, y + 0.5f, juce::jmax (0.0f, s - 1.0f), juce::jmax (0.0f, s - 1.0f));

    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const auto tickDisabled = button.findColour (juce::ToggleButton::tickDisabledColourId);

    // The inner dot, half the diameter, is drawn only while the toggle state is off; at size 20 it
    // sits at x + 5 with diameter 10.
    if (! button.getToggleState())
    {
        g.setColour (tick);
        g.fillEllipse (x + s / 4.0f, y + s / 4.0f, juce::jmax (0.0f, s / 2.0f), juce::jmax (0.0f, s / 2.0f));
    }

    // The ring shows the tick colour only while hovered; the jmax clamps keep sizes non-negative
    // below 2 pixels.
    g.setColour (shouldDrawButtonAsHighlighted ? tick : tickDisabled);
    g.drawEllipse (x + 1.0f, y + 1.0f, juce::jmax (0.0f, s - 2.0f), juce::jmax (0.0f, s - 2.0f), 1.5f);
}

//==============================================================================
void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Editors inside alert windows and disabled editors get no outline at all.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr || ! editor.isEnabled())
        return;

    // A read-only editor never shows the focused colour, even with focus.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();

    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = box.getWidth();
    const auto h = box.getHeight();

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, w, h);

    // Like buttons, the box shows its outline only while hovered and enabled.
    if (box.isMouseOverOrDragging() && box.isEnabled())
    {
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);
    }

    g.setFont (getComboBoxFont (box));
    g.setColour (box.findColour (juce::ComboBox::textColourId));
    // The text spans from half a height in to one height short of the right edge, leaving the last
    // square for the chevron; it is cut, not ellipsised.
    g.drawText (box.getText(),
                juce::Rectangle<float> (0.5f * (float) h, 0.0f, (float) w - 1.5f * (float) h, 0.95f * (float) h),
                juce::Justification::centred, false);

    // A chevron 2s wide and s high, centred in the box's last square.
    const auto s = juce::roundToInt (0.125 * height);
    // With height 24 and a wide box: s is 3, left is w - 15, top 10 and bottom 13.
    const auto m = juce::jmin (w, h);
    const auto left = (float) ((m - 2 * s) / 2 + w - m);
    const auto top = (float) ((h - s) / 2);
    const auto bottom = top + (float) s;
    const auto fs = (float) s;

    juce::Path chevron;

    // The chevron points up while the popup is open, down otherwise.
    if (box.isPopupActive())
    {
        chevron.startNewSubPath (left, bottom);
        chevron.lineTo (left + fs, top);
        chevron.lineTo (left + 2.0f * fs, bottom);
    }
    else
    {
        chevron.startNewSubPath (left, top);
        chevron.lineTo (left + fs, bottom);
        chevron.lineTo (left + 2.0f * fs, top);
    }

    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return fontFromProperties (box, juce::Font (juce::jmin (0.85f * (float) box.getHeight(), 16.0f)));
}

void LookAndFeel::positionComboBoxText (juce::ComboBox&, juce::Label& label)
{
    label.setVisible (false);
}

//==============================================================================
void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRect (label.getLocalBounds());

    if (label.isBeingEdited())
        return;

    const auto font = label.getFont();
    const auto width = (float) label.getWidth();
    // Floored: a 40-pixel label with a 14-pixel font holds 2 lines.
    const auto maxLines = (int) std::floor ((float) label.getHeight() / font.getHeight());

    // The whole text is one element, so line breaks already in it do not count towards maxLines.
    juce::StringArray lines (label.getText());
    auto lastLineFits = [&] { return font.getStringWidthFloat (lines[lines.size() - 1]) <= width; };

    // Moves words from the end of the last line to a new line until it fits, the label
    // holds no more lines, or the last line is a single word. With maxLines 0 (a label
    // lower than one line) only the second and third end it.
    while (! juce::Thread::currentThreadShouldExit())
    {
        if (lastLineFits() || lines.size() == maxLines)
            break;

        juce::String carry;

        while (! juce::Thread::currentThreadShouldExit())
        {
            const auto last = lines.size() - 1;
            const auto line = lines[last];
            // With no space left the line comes back unchanged, which is how a single word is
            // detected below.
            lines.set (last, line.upToLastOccurrenceOf (" ", false, false));

            if (lines[last] == line)
                break;

            // Each removed word keeps its leading space; the space at the front is dropped when
            // the carry becomes a line, so "a b c" becomes "a b" and "c".
            carry = line.fromLastOccurrenceOf (" ", true, false) + carry;

            if (lastLineFits())
                break;
        }

        lines.add (carry.fromFirstOccurrenceOf (" ", false, false));
    }

    g.setFont (font);
    g.setColour (label.findColour (juce::Label::textColourId));
    // A horizontal scale of 1.0 means the text is never squeezed to fit.
    g.drawFittedText (lines.joinIntoString ("\n"), 0, 0, label.getWidth(), label.getHeight(),
                      label.getJustificationType(), 1, 1.0f);
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

} // namespace kx
