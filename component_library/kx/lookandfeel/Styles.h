#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

/*  Style records for JUCE's standard controls. Each is a plain value: build one, change the
    fields that differ, pass it to its applier and let it go; the control keeps copies of
    everything. Applying again overwrites the same settings.

    Combo boxes and text buttons have no font of their own, so their appliers store the
    record's font in the component properties "fontName" (the typeface name), "fontHeight"
    and "fontKerning" (both doubles), from which kx::LookAndFeel builds the font it draws with.
*/

//==============================================================================
/** How a combo box looks: one colour for its text, arrow and outline, a background, a font. */
struct ComboBoxStyle
{
    ComboBoxStyle();

    juce::Colour colour;            /**< text, arrow and outline; default kx::Colours::offWhite */
    juce::Colour backgroundColour;  /**< default black with alpha byte 0x3F */
    juce::Font font;                /**< default Open Sans SemiBold, height 18, extra kerning 0.15 */

    JUCE_LEAK_DETECTOR (ComboBoxStyle)
};

/** How a label looks. */
struct LabelStyle
{
    LabelStyle();

    juce::String text;                  /**< default "Label" */
    juce::Font font;                    /**< default kx::openSansSemiBoldFont() (height 14, no extra kerning) */
    juce::Justification justification;  /**< default centred */
    juce::Colour textColour;            /**< default kx::Colours::offWhite */
    juce::Colour outlineColour;         /**< default transparent black */
    juce::Colour backgroundColour;      /**< default transparent black */

    JUCE_LEAK_DETECTOR (LabelStyle)
};

/** How a text button looks. */
struct TextButtonStyle
{
    TextButtonStyle();

    juce::String text;              /**< default "TextButton" */
    juce::Font font;                /**< default kx::openSansSemiBoldFont() (height 14, no extra kerning) */
    juce::Colour textColourOff;     /**< default kx::Colours::green */
    juce::Colour textColourOn;      /**< default kx::Colours::red */
    juce::Colour buttonColour;      /**< default black with alpha byte 0x3F */

    JUCE_LEAK_DETECTOR (TextButtonStyle)
};

//==============================================================================
/** Sets the box's arrow, background, outline and text colours and its font properties.
    Message thread.
*/
void applyComboBoxStyle (juce::ComboBox& comboBox, const ComboBoxStyle& style);

/** Sets the label's text (without notifying its listeners), font, justification and its
    text, outline and background colours. Message thread.
*/
void applyLabelStyle (juce::Label& label, const LabelStyle& style);

/** Sets the button's text, its font properties and its off-text, button and on-text
    colours. Message thread.
*/
void applyTextButtonStyle (juce::TextButton& button, const TextButtonStyle& style);

} // namespace kx
