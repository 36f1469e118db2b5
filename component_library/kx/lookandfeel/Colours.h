#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kx
{

/** The product's palette: the named colours shared by the pages, meters and widgets.
    Constants, safe to read from any thread.
*/
namespace Colours
{
    /** Accent: default analyser and meter colour, text of text buttons while off. */
    inline const juce::Colour green    { 0xff33cc4c };

    /** Text of text buttons while on; channel and palette colour. */
    inline const juce::Colour red      { 0xffff5f3f };

    /** Channel and palette colour. */
    inline const juce::Colour blue     { 0xff6666ff };

    /** Channel and palette colour. */
    inline const juce::Colour yellow   { 0xffffff3f };

    /** Channel and palette colour. */
    inline const juce::Colour purple   { 0xffbd54f2 };

    /** Inactive text (unselected tabs, disabled labels); palette colour. */
    inline const juce::Colour grey     { 0xff7f7972 };

    /** Main text colour: labels, combo boxes, tooltips, popup-menu items, the selected tab. */
    inline const juce::Colour offWhite { 0xffe5e4e3 };

    /** Secondary text: headings, the version in the header, scale and row numbers, popup-menu headers. */
    inline const juce::Colour lightGrey { 0xffb2afaa };

    /** Grids, the hovered row of a list. */
    inline const juce::Colour darkGrey  { 0xff4c4944 };

    /** Palette, snapshot and control colour. */
    inline const juce::Colour orange    { 0xffffbf3f };

    /** Palette, snapshot and control colour. */
    inline const juce::Colour cyan      { 0xff33cccc };

    /** Palette, snapshot and control colour. */
    inline const juce::Colour skyBlue   { 0xff1597d8 };

    /** Palette, snapshot and control colour. */
    inline const juce::Colour pink      { 0xffff59c7 };

    /** Background: the top of the editor's gradient, popup menus and call-out boxes. */
    inline const juce::Colour background { 0xff33302e };

    /** Dark background: the bottom of the editor's gradient; outlines of curves, popup
        menus, call-out boxes and tooltips.
    */
    inline const juce::Colour darkBackground { 0xff191817 };

    /** Black at alpha 0x3F: the fill under idle controls, meters and bands, and the shade
        over the analysers' area.
    */
    inline const juce::Colour idleBlack { 0x3f000000 };
} // namespace Colours

} // namespace kx
