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
    const juce::Colour green    { 0xff33cc4c };

    /** Text of text buttons while on; channel and palette colour. */
    const juce::Colour red      { 0xffff5f3f };

    /** Channel and palette colour. */
    const juce::Colour blue     { 0xff6666ff };

    /** Channel and palette colour. */
    const juce::Colour yellow   { 0xffffff3f };

    /** Channel and palette colour. */
    const juce::Colour purple   { 0xffbd54f2 };

    /** Inactive text (unselected tabs, disabled labels); palette colour. */
    const juce::Colour grey     { 0xff7f7972 };

    /** Main text colour: labels, combo boxes, tooltips, popup-menu items, the selected tab. */
    const juce::Colour offWhite { 0xffe5e4e3 };
} // namespace Colours

} // namespace kx
