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

/** True when gradient, placed by transform, runs straight down: linear, with its two
    points less than a thousandth of a pixel apart across and at least that far apart
    down. Only such a gradient colours every pixel of a row alike. Cheap; any thread.
*/
bool runsStraightDown (const juce::ColourGradient& gradient, const juce::AffineTransform& transform = {}) noexcept;

/** Fills rows[0 .. numRows - 1] with the colour of a gradient that runs straight down
    (placed by transform) at the centre of each row of an image, premultiplied, as
    ColourGradient::getColourAtPosition gives it (rows beyond the ends take the end
    colours), for drawing an image's pixels a row at a time.

    These are the gradient's own colours at the row centres, not those of
    fillVerticalGradient(), which copies the renderer's lookup table (positions in steps
    of at most 1/256 of a colour stop, mixed premultiplied in eight-bit steps), so the
    two can differ slightly.
    No allocation; any thread.
*/
void getVerticalGradientRows (const juce::ColourGradient& gradient, const juce::AffineTransform& transform,
                              juce::PixelARGB* rows, int numRows) noexcept;

} // namespace kx
