#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kx
{

//==============================================================================
/**
    Blends an ARGB image onto what a juce::Graphics draws into, pixel for pixel, without
    JUCE's per-pixel work for a tiled fill.

    Drawing one image strip by strip through juce::Graphics either fills each strip with
    the image as a tiled pattern, which finds every pixel's source with an integer
    division, or draws a clipped image per strip, which builds an edge table as tall as
    the strip. blendOnto() instead reads JUCE's software renderer's own target, clip and
    translation and blends each clip rectangle's rows with vector operations, the same
    sums JUCE's PixelARGB::blend() makes, so every pixel comes out the same.

    It works only where that is plainly the same as drawing the image unscaled at full
    opacity: JUCE's software renderer with no scale or rotation, a clip of rectangles,
    and ARGB on both sides. Anywhere else it draws nothing and says so, and the caller
    draws through JUCE.
*/
class ImageBlend
{
public:
    //==============================================================================
    /** Blends image, its top left at origin in g's coordinates, over g's target inside
        areas (in g's coordinates) and g's clip, as g.drawImageAt (image, origin.x,
        origin.y) would at g's current opacity of 1.

        Returns false, having drawn nothing, when g is not JUCE's software renderer or its
        state is one this does not handle (a transform other than a translation, a clip
        that is not rectangles, an opacity below 1, an image or target not ARGB). Any
        thread that may draw into g; allocates nothing.
    */
    static bool blendOnto (juce::Graphics& g, const juce::Image& image, juce::Point<int> origin,
                           const juce::RectangleList<int>& areas);

    /** dest[i] = source[i] blended over dest[i], premultiplied ARGB, for i < numPixels:
        per channel min (255, source + (dest * (256 - source alpha)) / 256), the integer
        division rounding down, exactly as juce::PixelARGB::blend().
    */
    static void blendRow (juce::PixelARGB* dest, const juce::PixelARGB* source, int numPixels) noexcept;

private:
    ImageBlend() = delete;
};

} // namespace kx
