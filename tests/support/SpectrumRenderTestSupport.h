#pragma once

#include <kx/analysis/SpectrumMaths.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <optional>

namespace kx::test
{

/** How many pixels of two images of the same size differ by more than the tolerance in
    any premultiplied channel (as stored: a faint pixel's colour, divided by its alpha,
    would magnify the least rounding).
*/
inline int countPixelsApart (const juce::Image& a, const juce::Image& b, int tolerance)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int apart = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* p = pa.getPixelPointer (x, y);
            const auto* q = pb.getPixelPointer (x, y);

            for (int channel = 0; channel < pa.pixelStride; ++channel)
            {
                if (std::abs ((int) p[channel] - (int) q[channel]) > tolerance)
                {
                    ++apart;
                    break;
                }
            }
        }
    }

    return apart;
}

/** The analyser's picture of a curve drawn afresh with juce::Graphics: the normalised curve
    in pixels with its corners rounded to a point's spacing, closed outside the image, its
    area filled as a path, then the 3.5 px outline and the 1.5 px line stroked over it.
*/
inline juce::Image drawCurveAfresh (const juce::Path& curve, int width, int height,
                                    const juce::FillType& area, juce::Colour line)
{
    auto path = curve;
    path.applyTransform (juce::AffineTransform::scale ((float) width, (float) height));
    path = path.createPathWithRoundedCorners ((float) width / 256.0f);

    kx::spectrum::closeCurveBelow (path, (float) width, (float) height, 2.5f);

    juce::Image image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    juce::Graphics g (image);
    g.setFillType (area);
    g.fillPath (path);
    g.setColour (juce::Colour (0xff191817));
    g.strokePath (path, juce::PathStrokeType (3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (line);
    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return image;
}

/** Two pictures of the same size, before and after a change, held against the area that
    was said to have changed (and so is all that gets repainted).
*/
struct ChangedPixels
{
    int numChanged = 0;                              // pixels that differ
    std::optional<juce::Point<int>> firstOutside;    // the first that differs outside the area
    bool bottomRowChanged = false;                   // whether the area reaches the bottom row
};

inline ChangedPixels compareWithChangedArea (const juce::Image& before, const juce::Image& after,
                                             const juce::RectangleList<int>& changed)
{
    ChangedPixels result;

    // Read through one BitmapData each: Image::getPixelAt maps the image anew for every
    // pixel, which at millions of pixels costs seconds (tens under ThreadSanitizer).
    const juce::Image::BitmapData pixelsBefore (before, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsAfter (after, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < before.getHeight(); ++y)
    {
        for (int x = 0; x < before.getWidth(); ++x)
        {
            if (pixelsBefore.getPixelColour (x, y) == pixelsAfter.getPixelColour (x, y))
                continue;

            ++result.numChanged;

            if (! result.firstOutside.has_value() && ! changed.containsPoint ({ x, y }))
                result.firstOutside = juce::Point<int> (x, y);
        }
    }

    for (int x = 0; x < before.getWidth(); ++x)
        result.bottomRowChanged = result.bottomRowChanged || changed.containsPoint ({ x, before.getHeight() - 1 });

    return result;
}

} // namespace kx::test
