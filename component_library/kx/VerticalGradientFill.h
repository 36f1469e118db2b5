#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kx
{

//==============================================================================
/**
    Fills area with an opaque gradient that runs straight down (its two points share
    their x), one solid row at a time: the colours of Graphics::fillRect with that
    gradient, at the cost of a plain fill, where the gradient fill blends every pixel.

    Rows are coloured from JUCE's own lookup table of the gradient, placed as its software
    renderer places them for a context whose origin lies on a whole device pixel, so the
    pixels equal the gradient fill's there (and lie within one step of its table
    elsewhere). A gradient this cannot reproduce (translucent, slanted, radial) and a
    scaled context take the ordinary gradient fill.

    Any thread that owns the Graphics; allocates only the gradient's table.
*/
void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<int> area, const juce::ColourGradient& gradient);

} // namespace kx
