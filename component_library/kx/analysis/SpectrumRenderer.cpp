#include "SpectrumRenderer.h"

#include <kx/lookandfeel/Colours.h>
#include "SpectrumCurve.h"
#include "SpectrumMaths.h"
#include <kx/rendering/VerticalGradientFill.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kx
{

//==============================================================================
juce::Rectangle<int> SpectrumRenderer::getRenderSize (int width, int height) noexcept
{
    if (width <= 0 || height <= 0)
        return {};

    // Above the cap the image is drawn smaller and stretched when painted, so that neither
    // a frame's time nor its memory grows with a huge window.
    const auto area = (double) width * (double) height;

    if (area <= (double) maxRenderPixels)
        return { width, height };

    const auto scale = std::sqrt ((double) maxRenderPixels / area);
    return { juce::jmax (1, (int) (width * scale)), juce::jmax (1, (int) (height * scale)) };
}

SpectrumRenderer::SpectrumRenderer (std::function<bool()> shouldStopFunction)
    : stopCheck (std::move (shouldStopFunction))
{
}

bool SpectrumRenderer::shouldStop() const
{
    return stopCheck != nullptr && stopCheck();
}

juce::Image SpectrumRenderer::getImage() const
{
    const juce::ScopedLock sl (shownLock);
    return shown.image;
}

bool SpectrumRenderer::render (const juce::Path& curve, const juce::FillType& areaFillToUse,
                               const juce::FillType& lineFillToUse, int width, int height)
{
    const auto renderSize = getRenderSize (width, height);

    if (renderSize.isEmpty())
        return false;

    // An unchanged curve in unchanged colours needs no new image, and no repaint.
    if (curve == renderedPath && areaFillToUse == renderedAreaFill && lineFillToUse == renderedLineFill
         && width == renderedWidth && height == renderedHeight)
        return false;

    const auto w = renderSize.getWidth();
    const auto h = renderSize.getHeight();
    const auto toRender = juce::AffineTransform::scale ((float) w / (float) width, (float) h / (float) height);

    // Round the corners in pixels, to about one point spacing: rounding the normalised
    // curve would cut every corner at its segments' midpoints and flatten narrow peaks by
    // tens of dB.
    auto path = curve;
    path.applyTransform (juce::AffineTransform::scale ((float) w, (float) h));
    path = path.createPathWithRoundedCorners ((float) w / (float) SpectrumCurve::numPoints);
    findColumnTops (path, w, columnTops);

    // Everything drawn lies below the curve less the outline stroke, in every strip of
    // columns; below the curve and its stroke the area's colour depends on the row alone.
    // A mitred joint of a stroke reaches up to three thicknesses past its side's end (then
    // it is bevelled), and anti-aliasing one pixel more.
    StripRows newTops, newBottoms, curveTops;
    const auto outlineThickness = lineThickness + 2.0f;
    const auto margin = outlineThickness * 3.5f + 1.0f;
    findStripRows (path, w, h, margin, curveTops, newBottoms);

    // Where the curve runs below the image, so does the area: nothing there can be kept.
    StripRows curveBottoms;
    findStripRows (path, w, h, 0.0f, curveTops, curveBottoms);

    spectrum::closeCurveBelow (path, (float) w, (float) h, lineThickness + 1.0f);

    StripRows closedBottoms;
    findStripRows (path, w, h, margin, newTops, closedBottoms);

    // Where the strokes are laid straight into the pixels, their outlines bound what they
    // draw far more closely than a margin for the longest mitre all along the curve.
    const auto canRasterise = strokes.setPath (path);
    const juce::PathStrokeType outlineStroke (outlineThickness, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt);

    if (canRasterise)
    {
        findOutlineRows (strokes.getOutline (outlineStroke.getStrokeThickness()), w, h, newTops, newBottoms);

        for (size_t strip = 0; strip < (size_t) numStrips; ++strip)
            newBottoms[strip] = juce::jmax (newBottoms[strip], curveBottoms[strip]);
    }

    const auto areaFill = areaFillToUse.transformed (toRender);
    const auto areaByRows = (int) columnTops.size() == w && findRowColours (areaFill, h);

    // The two images take turns; only the part the older one used needs clearing. Laid
    // down a row at a time in the same colours, the area below both curves and their
    // strokes is already there.
    StripRows keptRows;
    keptRows.fill (h);

    if (backImage.getWidth() != w || backImage.getHeight() != h)
    {
        backImage = juce::Image (juce::Image::ARGB, w, h, true, juce::NativeImageType());
        backTops.fill (h);
        backBottoms.fill (0);
        backAreaByRows = false;
    }
    else
    {
        if (areaByRows && backAreaByRows && backAreaFill == areaFill)
            for (size_t strip = 0; strip < (size_t) numStrips; ++strip)
                keptRows[strip] = juce::jmax (backBottoms[strip], newBottoms[strip]);

        // Row by row: Image::clear would build a graphics context for every strip.
        const juce::Image::BitmapData pixels (backImage, juce::Image::BitmapData::writeOnly);

        for (int strip = 0; strip < numStrips; ++strip)
        {
            const auto band = getStripBand (strip, backTops[(size_t) strip], h, w, h);

            for (auto y = band.getY(); y < juce::jmin (band.getBottom(), keptRows[(size_t) strip]); ++y)
                std::memset (pixels.getPixelPointer (band.getX(), y), 0, (size_t) (band.getWidth() * pixels.pixelStride));
        }
    }

    // Until the frame is complete the image holds no area to keep.
    backAreaByRows = false;

    if (*std::min_element (newTops.begin(), newTops.end()) < h)
    {
        juce::Graphics g (backImage);

        if (areaByRows)
        {
            fillAreaByRows (backImage, keptRows);
        }
        else
        {
            g.setFillType (areaFill);
            g.fillPath (path);
        }

        if (shouldStop())
            return false;

        // Both strokes straight into the pixels where they are solid colours, the same
        // pixels the path stroke gives without its edge tables, in one sweep down the
        // image; anything else as a path.
        const juce::PathStrokeType lineStroke (lineThickness, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::butt);
        const auto outlineColour = Colours::darkBackground;
        const auto lineFill = lineFillToUse.transformed (toRender);

        if (! (canRasterise && lineFill.isColour()
                && strokes.stroke (backImage, outlineStroke.getStrokeThickness(), outlineColour,
                                   lineStroke.getStrokeThickness(), lineFill.colour)))
        {
            if (! (canRasterise && strokes.stroke (backImage, outlineStroke.getStrokeThickness(), outlineColour)))
            {
                g.setColour (outlineColour);
                g.strokePath (path, outlineStroke);
            }

            if (shouldStop())
                return false;

            g.setFillType (lineFill);
            g.strokePath (path, lineStroke);
        }
    }

    backAreaByRows = areaByRows;
    backAreaFill = areaFill;

    // New colours or a new size change every row under the curve.
    const auto repaintsWholeArea = ! (areaFillToUse == renderedAreaFill && lineFillToUse == renderedLineFill
                                      && width == renderedWidth && height == renderedHeight);

    backTops = newTops;
    backBottoms = newBottoms;
    std::swap (backAreaByRows, shownAreaByRows);
    std::swap (backAreaFill, shownAreaFill);
    renderedPath = curve;
    renderedAreaFill = areaFillToUse;
    renderedLineFill = lineFillToUse;
    renderedWidth = width;
    renderedHeight = height;

    // Hand the image over; paint draws under the same lock, so the one handed back is free
    // to draw into next time.
    {
        const juce::ScopedLock sl (shownLock);
        std::swap (shown.image, backImage);
        std::swap (shown.tops, backTops);
        std::swap (shownBottoms, backBottoms);

        for (size_t strip = 0; strip < (size_t) numStrips; ++strip)
        {
            shown.changedTops[strip] = juce::jmin (shown.tops[strip], backTops[strip]);
            shown.changedBottoms[strip] = repaintsWholeArea ? h : juce::jmax (shownBottoms[strip], backBottoms[strip]);
        }
    }

    return true;
}

juce::Rectangle<int> SpectrumRenderer::getStripBand (int strip, int top, int bottom, int width, int height) noexcept
{
    const auto left = strip * width / numStrips;
    const auto right = (strip + 1) * width / numStrips;
    top = juce::jlimit (0, height, top);
    bottom = juce::jlimit (top, height, bottom);
    return { left, top, right - left, bottom - top };
}

namespace
{
    /** An area of an image of imageW x imageH in the coordinates of a display of
        displayW x displayH that it is stretched over.
    */
    juce::Rectangle<int> toDisplayArea (juce::Rectangle<int> imageArea, int imageW, int imageH,
                                        int displayW, int displayH) noexcept
    {
        if (imageW == displayW && imageH == displayH)
            return imageArea;

        // Edges map the same way for neighbouring strips, so stretched bands still tile.
        const auto mapX = [&] (int x) { return (int) ((juce::int64) x * displayW / imageW); };
        const auto mapY = [&] (int y) { return (int) ((juce::int64) y * displayH / imageH); };

        const auto left = mapX (imageArea.getX()), right = mapX (imageArea.getRight());
        const auto top = mapY (imageArea.getY()), bottom = mapY (imageArea.getBottom());
        return { left, top, right - left, bottom - top };
    }
}

juce::RectangleList<int> SpectrumRenderer::getStripAreas (const juce::Image& image, const StripRows& tops,
                                                          std::optional<StripRows> bottoms,
                                                          int displayWidth, int displayHeight)
{
    juce::RectangleList<int> area;
    const auto imageW = image.getWidth();
    const auto imageH = image.getHeight();

    if (imageW <= 0 || imageH <= 0)
        return area;

    // A stretched image blends each pixel into its neighbours' places on screen too, and
    // band edges fall between screen pixels.
    const auto isStretched = imageW != displayWidth || imageH != displayHeight;
    const juce::Rectangle<int> imageBounds (imageW, imageH);
    const juce::Rectangle<int> displayBounds (displayWidth, displayHeight);

    for (int strip = 0; strip < numStrips; ++strip)
    {
        const auto bottom = bottoms.has_value() ? (*bottoms)[(size_t) strip] : imageH;
        const auto band = getStripBand (strip, tops[(size_t) strip], bottom, imageW, imageH);

        if (band.isEmpty())
            continue;

        if (isStretched)
            area.addWithoutMerging (toDisplayArea (band.expanded (1).getIntersection (imageBounds),
                                                   imageW, imageH, displayWidth, displayHeight)
                                        .expanded (1).getIntersection (displayBounds));
        else
            area.addWithoutMerging (band);
    }

    return area;
}

juce::RectangleList<int> SpectrumRenderer::getChangedArea (int displayWidth, int displayHeight) const
{
    juce::RectangleList<int> area;

    withShown ([&] (const Shown& s)
    {
        area = getStripAreas (s.image, s.changedTops, s.changedBottoms, displayWidth, displayHeight);
    });

    return area;
}

void SpectrumRenderer::findColumnTops (const juce::Path& curve, int width, std::vector<float>& tops)
{
    tops.assign ((size_t) juce::jmax (0, width), std::numeric_limits<float>::infinity());

    // The curve runs left to right: walk its flattened segments and take its height at the
    // centre of each column they cross; beyond its ends it continues level.
    juce::PathFlatteningIterator it (curve);
    auto first = true;
    juce::Point<float> previous;

    const auto setColumns = [&] (juce::Point<float> a, juce::Point<float> b)
    {
        const auto firstColumn = juce::jmax (0, (int) std::ceil (a.x - 0.5f));
        const auto lastColumn = juce::jmin (width - 1, (int) std::floor (b.x - 0.5f));

        for (auto x = firstColumn; x <= lastColumn; ++x)
        {
            const auto centre = (float) x + 0.5f;
            const auto y = b.x > a.x ? a.y + (b.y - a.y) * (centre - a.x) / (b.x - a.x) : juce::jmin (a.y, b.y);
            tops[(size_t) x] = juce::jmin (tops[(size_t) x], y);
        }
    };

    while (it.next())
    {
        const juce::Point<float> a (it.x1, it.y1), b (it.x2, it.y2);

        if (first)
        {
            setColumns ({ -1.0e9f, a.y }, a);
            first = false;
        }

        setColumns (a.x <= b.x ? a : b, a.x <= b.x ? b : a);
        previous = b;
    }

    if (! first)
        setColumns (previous, { 1.0e9f, previous.y });
}

bool SpectrumRenderer::findRowColours (const juce::FillType& fill, int h)
{
    // The outline stroke covers the area's top edge, so the area can be laid down a row at
    // a time, each row in one colour, without building the path's edge table: for a solid
    // colour, or a gradient that changes only from top to bottom.
    if (fill.getOpacity() < 1.0f || fill.isTiledImage())
        return false;

    rowColours.resize ((size_t) h);

    if (fill.isColour())
    {
        std::fill (rowColours.begin(), rowColours.end(), fill.colour.getPixelARGB());
        return true;
    }

    if (fill.isGradient() && runsStraightDown (*fill.gradient, fill.transform))
    {
        getVerticalGradientRows (*fill.gradient, fill.transform, rowColours.data(), h);
        return true;
    }

    return false;
}

void SpectrumRenderer::fillAreaByRows (juce::Image& image, const StripRows& keptRows)
{
    const auto w = image.getWidth(), h = image.getHeight();

    // A row's pixel belongs to the area when its centre lies below the curve; each
    // column's rows from its strip's kept row down are there already.
    columnFirstRows.resize ((size_t) w);
    columnEndRows.resize ((size_t) w);

    for (int x = 0; x < w; ++x)
    {
        const auto top = columnTops[(size_t) x];
        columnFirstRows[(size_t) x] = top < (float) h ? juce::jmax (0, (int) std::ceil (top - 0.5f)) : h;
    }

    for (int strip = 0; strip < numStrips; ++strip)
    {
        const auto band = getStripBand (strip, 0, h, w, h);
        std::fill (columnEndRows.begin() + band.getX(), columnEndRows.begin() + band.getRight(), keptRows[(size_t) strip]);
    }

    // Sixteen columns (a cache line of pixels) at a time: each column down to the lowest
    // first row of the sixteen, then whole rows of sixteen. A column at a time all the way
    // down would touch a new cache line with every pixel.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto* firstRows = columnFirstRows.data();
    const auto* endRows = columnEndRows.data();
    constexpr int blockWidth = 16;

    const auto fillColumn = [&] (int x, int from, int to)
    {
        for (auto y = from; y < to; ++y)
            reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y))[x] = rowColours[(size_t) y].getNativeARGB();
    };

    for (int left = 0; left < w; left += blockWidth)
    {
        const auto right = juce::jmin (w, left + blockWidth);
        const auto blockFull = *std::max_element (firstRows + left, firstRows + right);
        const auto blockEnd = *std::min_element (endRows + left, endRows + right);

        for (auto x = left; x < right; ++x)
            fillColumn (x, firstRows[x], juce::jmin (blockFull, endRows[x]));

        for (auto y = blockFull; y < blockEnd; ++y)
        {
            auto* line = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y));
            std::fill (line + left, line + right, rowColours[(size_t) y].getNativeARGB());
        }

        for (auto x = left; x < right; ++x)
            fillColumn (x, juce::jmax (blockFull, blockEnd), endRows[x]);
    }
}

void SpectrumRenderer::findOutlineRows (const std::vector<juce::Line<float>>& outline, int width, int height,
                                        StripRows& tops, StripRows& bottoms)
{
    tops.fill (height);
    bottoms.fill (0);

    if (width <= 0)
        return;

    const auto stripOf = [width] (int column) { return ((column + 1) * numStrips - 1) / width; };

    // An edge wholly beside, above or below the image draws nothing there: the samples of
    // the outline beyond a side all land on that side's edge, where they cancel. Any other
    // edge marks the strips of the columns it spans, a pixel wider for anti-aliasing, with
    // the rows between its ends, a pixel more each way.
    for (const auto& edge : outline)
    {
        // An edge's samples are placed from its start rounded to 1/256 of a row, so a
        // shallow edge's may land past its ends: take in where its first and last can be.
        const auto range = StrokeRasteriser::getSampleRange (edge);
        const auto left = juce::jmin (edge.getStartX(), edge.getEndX(), range.getStart());
        const auto right = juce::jmax (edge.getStartX(), edge.getEndX(), range.getEnd());
        const auto top = juce::jmin (edge.getStartY(), edge.getEndY());
        const auto bottom = juce::jmax (edge.getStartY(), edge.getEndY());

        if (! (right > 0.0f && left < (float) width && bottom > 0.0f && top < (float) height))
            continue;

        const auto first = stripOf (juce::jlimit (0, width - 1, (int) std::floor (left) - 1));
        const auto last = stripOf (juce::jlimit (0, width - 1, (int) std::ceil (right) + 1));
        const auto firstRow = juce::jlimit (0, height, (int) std::floor (top) - 1);
        const auto endRow = juce::jlimit (0, height, (int) std::ceil (bottom) + 1);

        for (auto strip = first; strip <= last; ++strip)
        {
            tops[(size_t) strip] = juce::jmin (tops[(size_t) strip], firstRow);
            bottoms[(size_t) strip] = juce::jmax (bottoms[(size_t) strip], endRow);
        }
    }
}

void SpectrumRenderer::findStripRows (const juce::Path& curve, int width, int height, float margin,
                                      StripRows& tops, StripRows& bottoms)
{
    tops.fill (height);
    bottoms.fill (0);

    if (width <= 0)
        return;

    // Every point of a line or curve segment lies between the highest and the lowest of its
    // end and control points, so each segment marks the strips it spans with those heights,
    // widened by the margin on every side.
    const auto mark = [&] (float x0, float x1, float yTop, float yBottom)
    {
        if (! (std::isfinite (x0) && std::isfinite (x1) && std::isfinite (yTop) && std::isfinite (yBottom)))
            return;

        // The stroke reaches as far sideways as up and down.
        const auto first = juce::jlimit (0, numStrips - 1, (int) std::floor ((juce::jmin (x0, x1) - margin) * numStrips / (float) width));
        const auto last  = juce::jlimit (0, numStrips - 1, (int) std::floor ((juce::jmax (x0, x1) + margin) * numStrips / (float) width));
        const auto top = juce::jlimit (0, height, (int) std::floor (yTop - margin));
        const auto bottom = juce::jlimit (0, height, (int) std::ceil (yBottom + margin));

        for (auto strip = first; strip <= last; ++strip)
        {
            tops[(size_t) strip] = juce::jmin (tops[(size_t) strip], top);
            bottoms[(size_t) strip] = juce::jmax (bottoms[(size_t) strip], bottom);
        }
    };

    juce::Point<float> previous;

    for (juce::Path::Iterator it (curve); it.next();)
    {
        using E = juce::Path::Iterator;

        switch (it.elementType)
        {
            case E::startNewSubPath:
                previous = { it.x1, it.y1 };
                mark (it.x1, it.x1, it.y1, it.y1);
                break;

            case E::lineTo:
                mark (previous.x, it.x1, juce::jmin (previous.y, it.y1), juce::jmax (previous.y, it.y1));
                previous = { it.x1, it.y1 };
                break;

            case E::quadraticTo:
                mark (juce::jmin (previous.x, it.x1, it.x2), juce::jmax (previous.x, it.x1, it.x2),
                      juce::jmin (previous.y, it.y1, it.y2), juce::jmax (previous.y, it.y1, it.y2));
                previous = { it.x2, it.y2 };
                break;

            case E::cubicTo:
                mark (juce::jmin (previous.x, it.x1, it.x2, it.x3), juce::jmax (previous.x, it.x1, it.x2, it.x3),
                      juce::jmin (previous.y, it.y1, it.y2, it.y3), juce::jmax (previous.y, it.y1, it.y2, it.y3));
                previous = { it.x3, it.y3 };
                break;

            case E::closePath:
            default:
                break;
        }
    }
}

} // namespace kx
