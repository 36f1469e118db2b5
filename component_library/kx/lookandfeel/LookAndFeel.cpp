/*
 * Draws JUCE's standard controls in the product's flat dark style by overriding LookAndFeel_V4
 * drawing hooks. Text buttons and combo boxes get their font from fontFromProperties, which starts
 * from a default sized to the component and then applies the "fontName", "fontHeight" and
 * "fontKerning" properties that the style appliers store on the component. A button's text and its
 * hover outline both come from buttonTextColour, so both follow the toggle state. Popup menus,
 * call-out boxes and tooltips share the same dark fill with a darkBackground outline. drawLabel
 * wraps the label's text into lines itself before drawing.
 */
#include <kx/lookandfeel/LookAndFeel.h>

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>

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
    // A missing "fontName" reads as a void var, so neither face matches and the caller's default
    // font is kept.
    const auto& properties = component.getProperties();
    const auto name = properties["fontName"].toString();

    // Open Sans is tested first, so a name containing both words picks Open Sans. The embedded
    // faces report "Open Sans SemiBold" and "Montserrat Medium", so fonts built from them always
    // match here.
    if (name.contains ("Open Sans"))
        font = openSansSemiBoldFont();
    else if (name.contains ("Montserrat"))
        font = montserratMediumFont();

    // Each property falls back to the current font's value. If a face was swapped in, that value
    // is the shared font's height of 14, not the caller's default. With no properties at all, a 20
    // px button keeps 0.6 * 20 = 12. The values are read as doubles because setFontProperties
    // stores them that way.
    font.setHeight ((float) static_cast<double> (properties.getWithDefault ("fontHeight", (double) font.getHeight())));
    font.setExtraKerningFactor ((float) static_cast<double> (properties.getWithDefault ("fontKerning", (double) font.getExtraKerningFactor())));
    return font;
}

// Gives the on-colour while the button is toggled on and the off-colour otherwise.
juce::Colour buttonTextColour (const juce::Button& button)
{
    return button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                      : juce::TextButton::textColourOffId);
}

} // namespace

//==============================================================================
LookAndFeel::LookAndFeel()
{
    // These are set on the look and feel itself, so components that set no colour of their own
    // fall back to them.
    setColour (juce::PopupMenu::textColourId, Colours::offWhite);
    setColour (juce::PopupMenu::headerTextColourId, Colours::lightGrey);

    // The dark scheme's value arc (0xFF181F22) is barely darker than its track (0xFF263238);
    // the accent stands out from that track at a contrast of about 6:1.
    setColour (juce::Slider::rotarySliderFillColourId, Colours::green);
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The whole bounds are filled flat: no rounded corners, and no handling of connected edges.
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    g.setColour (backgroundColour);
    g.fillRect (0, 0, width, height);

    // The hover outline uses the current text colour, so it changes with the toggle state just as
    // the text does.
    auto outline = buttonTextColour (button);

    // A button whose text is invisible gets no hover outline either.
    if (outline != juce::Colours::transparentBlack && shouldDrawButtonAsHighlighted)
    {
        // While pressed, the outline moves 40% of the way toward white. For example, a pure green
        // text colour gives an outline of (102, 255, 102).
        if (shouldDrawButtonAsDown)
            outline = outline.interpolatedWith (juce::Colours::white, 0.4f);

        g.setColour (outline);
        g.drawRect (0, 0, width, height, 1);
    }
}

// The default is 0.6 of the button's height, capped at 16: a 20 px button gives 12 and a 30 px
// button gives 16. A stored "fontHeight" then replaces that default whatever the button's size.
juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return fontFromProperties (button, juce::Font (juce::jmin (0.6f * (float) buttonHeight, 16.0f)));
}

// The highlight and pressed flags are ignored here. The text is centred over the whole button with
// no padding, and it is shortened with an ellipsis if it is too wide.
void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (buttonTextColour (button));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight()),
                juce::Justification::centred, true);
}

// The switch is a circle with side equal to the shorter edge, centred in the button. For example,
// 40 x 24 gives size 24, x 8 and y 0. The integer division drops odd half pixels.
void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                    bool shouldDrawButtonAsHighlighted, bool)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto size = juce::jmin (width, height);
    const auto x = (float) ((width - size) / 2);
    const auto y = (float) ((height - size) / 2);
    const auto s = (float) size;

    g.setColour (Colours::idleBlack);
    // The fill is inset half a pixel so that its edge falls inside the ring stroked below.
    g.fillEllipse (x + 0.5f, y + 0.5f, juce::jmax (0.0f, s - 1.0f), juce::jmax (0.0f, s - 1.0f));

    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const auto tickDisabled = button.findColour (juce::ToggleButton::tickDisabledColourId);

    // The inner dot, half the diameter, is drawn only while the toggle state is off.
    if (! button.getToggleState())
    {
        g.setColour (tick);
        g.fillEllipse (x + s / 4.0f, y + s / 4.0f, juce::jmax (0.0f, s / 2.0f), juce::jmax (0.0f, s / 2.0f));
    }

    // The 1.5 px ring is inset by 1 px, so the stroke stays inside the bounds. It uses the tick
    // colour under the mouse and the disabled tick colour otherwise.
    g.setColour (shouldDrawButtonAsHighlighted ? tick : tickDisabled);
    g.drawEllipse (x + 1.0f, y + 1.0f, juce::jmax (0.0f, s - 2.0f), juce::jmax (0.0f, s - 2.0f), 1.5f);
}

//==============================================================================
void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Text editors inside an AlertWindow, and disabled editors, get no outline at all.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr || ! editor.isEnabled())
        return;

    // hasKeyboardFocus(true) also counts focus held by a child. A read-only editor keeps the
    // normal outline colour even when it has focus.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();

    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // The box's own size is used rather than the width parameter. The height parameter is used
    // only for the chevron's size.
    const auto w = box.getWidth();
    const auto h = box.getHeight();

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, w, h);

    // The outline appears only on hover, and only while the box is enabled.
    if (box.isMouseOverOrDragging() && box.isEnabled())
    {
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);
    }

    g.setFont (getComboBoxFont (box));
    g.setColour (box.findColour (juce::ComboBox::textColourId));
    // The text area leaves h/2 on the left and a full square of side h on the right for the
    // chevron. For example, w 120 and h 24 give x 12 and width 84, ending at 96. The text is
    // centred with no ellipsis.
    g.drawText (box.getText(),
                juce::Rectangle<float> (0.5f * (float) h, 0.0f, (float) w - 1.5f * (float) h, 0.95f * (float) h),
                juce::Justification::centred, false);

    // A chevron 2s wide and s high, centred in the box's last square.
    const auto s = juce::roundToInt (0.125 * height);
    const auto m = juce::jmin (w, h);
    // With w 120 and h 24: s = 3, m = 24, left = (24 - 6) / 2 + 96 = 105, top = (24 - 3) / 2 = 10
    // and bottom = 13. The chevron spans x 105 to 111 inside the last 24 px square.
    const auto left = (float) ((m - 2 * s) / 2 + w - m);
    const auto top = (float) ((h - s) / 2);
    const auto bottom = top + (float) s;
    const auto fs = (float) s;

    juce::Path chevron;

    // The chevron points up while the popup is open and down otherwise.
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
    // The stroke is 1.5 px wide with curved joints and rounded ends.
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The default is 0.85 of the box height, capped at 16: 18 px gives 15.3 and 24 px gives 16. A
    // stored "fontHeight", such as ComboBoxStyle's default of 18, overrides this.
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
    // The background is filled even while the label is being edited, with the editor drawn on top
    // of it.
    g.fillRect (label.getLocalBounds());

    // While editing, the label's TextEditor shows the text, so nothing more is drawn.
    if (label.isBeingEdited())
        return;

    const auto font = label.getFont();
    const auto width = (float) label.getWidth();
    // The number of whole lines the height holds. For example, height 40 with a font of height 14
    // gives 2, and a label lower than one line gives 0.
    const auto maxLines = (int) std::floor ((float) label.getHeight() / font.getHeight());

    // The array starts as a single element holding the whole text. Wrapping then splits it only at
    // spaces.
    juce::StringArray lines (label.getText());
    auto lastLineFits = [&] { return font.getStringWidthFloat (lines[lines.size() - 1]) <= width; };

    // Moves words from the end of the last line to a new line until it fits, the label
    // holds no more lines, or the last line is a single word. With maxLines 0 (a label
    // lower than one line) only the second and third end it.
    while (! juce::Thread::currentThreadShouldExit())
    {
        // The loop also stops if the current juce::Thread is asked to exit.
        if (lastLineFits() || lines.size() == maxLines)
            break;

        // Collects the words taken off the last line in this pass, each with its leading space.
        juce::String carry;

        while (! juce::Thread::currentThreadShouldExit())
        {
            const auto last = lines.size() - 1;
            const auto line = lines[last];
            lines.set (last, line.upToLastOccurrenceOf (" ", false, false));

            // No space was left to cut at. If this happens on the first try, carry stays empty and
            // an empty line is added, which fits and ends the outer loop.
            if (lines[last] == line)
                break;

            // For example, in "hello big wide world" with room for only "hello big", "world" and
            // then "wide" are moved, making carry " wide world".
            carry = line.fromLastOccurrenceOf (" ", true, false) + carry;

            if (lastLineFits())
                break;
        }

        // The first space is stripped, so the new line starts with a word: " wide world" becomes
        // "wide world". If this line is still too wide, the next pass of the outer loop splits it
        // again.
        lines.add (carry.fromFirstOccurrenceOf (" ", false, false));
    }

    g.setFont (font);
    g.setColour (label.findColour (juce::Label::textColourId));
    // Horizontal scale 1 means the text is never squashed to fit.
    g.drawFittedText (lines.joinIntoString ("\n"), 0, 0, label.getWidth(), label.getHeight(),
                      label.getJustificationType(), 1, 1.0f);
}

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // The label's own font is returned unchanged; no height is derived from the label's size.
    return label.getFont();
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (Colours::background);
    g.fillRect (0, 0, width, height);

    g.setColour (Colours::darkBackground);
    // The 1 px outline frames the panel. drawPopupMenuItem leaves a 1 px margin on each side so
    // that this outline stays visible.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool,
                                     const juce::String& text, const juce::String&,
                                     const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // The separator is inset 5 px from each side, with its width clamped at zero for very
        // narrow rows.
        auto line = area.withTrimmedLeft (5).withWidth (juce::jmax (0, area.getWidth() - 10));
        // Places the 1 px line on the middle row. For example, height 9 gives round(4.0) = 4, the
        // middle of rows 0 to 8.
        line.removeFromTop (juce::jmax (0, juce::roundToInt (0.5f * (float) area.getHeight() - 0.5f)));

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x7f));
        g.fillRect (line.removeFromTop (1));
        return;
    }

    auto rowColour = juce::Colours::transparentBlack;

    // Only active rows are tinted. A ticked row takes the white tint even when it is also
    // highlighted.
    if (isActive && isTicked)
        rowColour = juce::Colours::white.withAlpha ((juce::uint8) 0x3f);
    else if (isActive && isHighlighted)
        rowColour = Colours::idleBlack;

    g.setColour (rowColour);
    g.fillRect (area.getX() + 1, area.getY(), area.getWidth() - 2, area.getHeight());

    // Copies the shared font so that changing the height does not touch it. For example, a 20 px
    // row gives text 14 high.
    auto font = openSansSemiBoldFont();
    font.setHeight (0.7f * (float) area.getHeight());
    font.setExtraKerningFactor (0.1f);
    g.setFont (font);

    // A colour supplied by the menu item takes precedence over the look and feel's popup text
    // colour.
    g.setColour (textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId));
    // The text gets 10 px margins on each side and is kept to one line.
    g.drawFittedText (text, area.getX() + 10, area.getY(), juce::jmax (0, area.getWidth() - 20), area.getHeight(),
                      juce::Justification::centredLeft, 1);
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    // This colour is read from the look and feel, not from the menu, so it is the lightGrey set in
    // the constructor unless changed later.
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.setFont (getMontserratFont (16.0f));
    g.drawText (sectionName, area.toFloat(), juce::Justification::centred, true);
}

//==============================================================================
void LookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    // This is the same fill and outline pair as drawPopupMenuBackground, so call-out boxes match
    // popup menus.
    g.setColour (Colours::background);
    g.fillPath (path);

    g.setColour (Colours::darkBackground);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

int LookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    // The 1 px border matches the 1 px stroke drawn in drawCallOutBoxBackground.
    return 1;
}

//==============================================================================
void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    auto font = openSansSemiBoldFont();
    // Kerning comes from the public tooltipKerning field, so the owner can change it. The height
    // is fixed at 16 whatever the tooltip's size.
    font.setExtraKerningFactor (tooltipKerning);
    font.setHeight (16.0f);

    g.fillAll (Colours::darkGrey);

    g.setColour (Colours::darkBackground);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);

    g.setFont (font);
    g.setColour (Colours::offWhite);
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
}

void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    // The higher alpha applies only while hovering without dragging. The same lower alpha is used
    // both at rest and while dragging.
    const auto alpha = (isMouseOver && ! isMouseDragging) ? 0x3f : 0x26;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alpha));

    const auto width = (float) w;
    const auto height = (float) h;

    // With t at 0, 0.25, 0.5 and 0.75, each line runs from the bottom edge to the right edge. The
    // first line is the full diagonal. Each end sits 1 px outside the bounds, so the ends are
    // clipped.
    for (int i = 0; i < 4; ++i)
    {
        const auto t = 0.25f * (float) i;
        g.drawLine (width * t, height + 1.0f, width + 1.0f, height * t, 1.0f);
    }
}

void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                 bool isMouseOver, bool isMouseDown)
{
    g.setColour (scrollbar.findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (x, y, width, height);

    auto thumbColour = scrollbar.findColour (juce::ScrollBar::thumbColourId);

    // Pressing takes precedence over hovering: the thumb moves 20% toward black when pressed and
    // 20% toward white on hover.
    if (isMouseDown)
        thumbColour = thumbColour.interpolatedWith (juce::Colours::black, 0.2f);
    else if (isMouseOver)
        thumbColour = thumbColour.interpolatedWith (juce::Colours::white, 0.2f);

    g.setColour (thumbColour);

    if (isScrollbarVertical)
        g.fillRect (x, thumbStartPosition, width, thumbSize);
    else
        g.fillRect (thumbStartPosition, y, thumbSize, height);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Every style other than LinearHorizontal is drawn by LookAndFeel_V4 unchanged.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // Below 12 px the track and the thumb would get negative sizes; they shrink to nothing.
    const auto trackHeight = juce::jmax (0, juce::roundToInt (0.5f * (float) (height - 10)) - 1);
    // For example, height 30 gives trackHeight round(10) - 1 = 9, trackY = y + 10 and a thumb
    // radius of 10.
    const auto trackY = y + (height - trackHeight) / 2;
    const juce::Rectangle<int> track (x, trackY, width, trackHeight);

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (track);

    const auto p = juce::roundToInt (sliderPos);
    // The filled part runs from the track's left edge to the thumb centre. When the thumb is left
    // of x, the width is clamped to 0 and nothing is filled.
    const auto filled = track.withLeft (juce::jmin (x, p)).withWidth (juce::jmax (0, p - x));
    const auto trackColour = slider.findColour (juce::Slider::trackColourId);

    if (! filled.isEmpty())
    {
        // A horizontal gradient runs from the track colour darkened 40% at the left to the full
        // colour at the thumb.
        g.setGradientFill (juce::ColourGradient (trackColour.interpolatedWith (juce::Colours::black, 0.4f),
                                                 (float) filled.getX(), 0.0f,
                                                 trackColour, (float) filled.getRight(), 0.0f, false));
        // Inset by 1 px, so a border of background colour shows around the filled part.
        g.fillRect (filled.reduced (1));
    }

    // The thumb's diameter is height minus 10, never negative. It matches the track size computed
    // above.
    const auto r = juce::jmax (0.0f, 0.5f * (float) (height - 10));
    const auto cy = (float) trackY + 0.5f * (float) trackHeight;
    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);

    if (slider.isMouseOverOrDragging())
    {
        g.setColour (thumbColour.withAlpha ((juce::uint8) 0x19));
        // The hover halo extends 5 px beyond the thumb, in the thumb colour at a low alpha.
        g.fillEllipse (sliderPos - r - 5.0f, cy - r - 5.0f, 2.0f * r + 10.0f, 2.0f * r + 10.0f);
    }

    g.setColour (Colours::darkBackground);
    g.fillEllipse (sliderPos - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour (thumbColour);
    const auto inner = juce::jmax (0.0f, 2.0f * r - 2.0f);
    // The dark disc drawn first shows as a 1 px rim around this inner disc.
    g.fillEllipse (sliderPos - r + 1.0f, cy - r + 1.0f, inner, inner);
}

} // namespace kx
