#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kx
{

//==============================================================================
/** The product's Montserrat Medium font: height 14 (JUCE's default), no extra kerning.

    Its typeface is built from the font file embedded in the library, never looked up
    among the fonts installed on the machine, and reports the name "Montserrat Medium".
    It is created on the first call and shared by everything in the process; every copy
    of the returned font draws with that typeface.

    Cheap after the first call. Safe to call from any thread.
*/
const juce::Font& montserratMediumFont();

/** The product's Open Sans SemiBold font: height 14, no extra kerning.

    Built like montserratMediumFont(); its typeface reports the name "Open Sans SemiBold".
    Safe to call from any thread.
*/
const juce::Font& openSansSemiBoldFont();

//==============================================================================
/** A copy of montserratMediumFont() at the given height with the product's letter
    spacing for Montserrat (extra kerning factor 0.15). The shared font is not changed.
*/
juce::Font getMontserratFont (float height);

/** A copy of openSansSemiBoldFont() at the given height with the product's letter
    spacing for Open Sans (extra kerning factor 0.1). The shared font is not changed.
*/
juce::Font getOpenSansFont (float height);

} // namespace kx
