#include "StrokeRasteriser.h"
#include <kx/core/Native.h>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace kx
{

namespace
{
    int countTrailingZeros (juce::uint64 bits) noexcept
    {
        return native::countTrailingZeros (bits);
    }

    // Coordinates past this would overflow the 1/256-pixel integers the sampling uses.
    constexpr float maxCoordinate = 1.0e6f;

    // A flattened line shorter than this (squared) joins the next, as in the renderer.
    constexpr float minSectionLengthSquared = 0.0001f;
}

//==============================================================================
bool StrokeRasteriser::setPath (const juce::Path& path)
{
    segments.clear();
    outlineEdges.clear();
    outlineThickness = 0.0f;

    // The tolerance strokePath flattens with on an unscaled context.
    juce::PathFlatteningIterator it (path, {}, juce::Path::defaultToleranceForMeasurement);

    const auto usable = [] (float v) { return std::abs (v) <= maxCoordinate; };   // false for NaN

    while (it.next())
    {
        if (it.closesSubPath || ! (usable (it.x1) && usable (it.y1) && usable (it.x2) && usable (it.y2)))
        {
            segments.clear();
            return false;
        }

        segments.push_back ({ { it.x1, it.y1 }, { it.x2, it.y2 }, it.subPathIndex == 0, it.isLastInSubpath() });
    }

    return true;
}

bool StrokeRasteriser::stroke (juce::Image& image, float thickness, juce::Colour colour)
{
    return strokeLayers (image, { { { thickness, colour } } }, 1);
}

bool StrokeRasteriser::stroke (juce::Image& image, float underThickness, juce::Colour underColour,
                               float overThickness, juce::Colour overColour)
{
    return strokeLayers (image, { { { underThickness, underColour }, { overThickness, overColour } } }, 2);
}

bool StrokeRasteriser::strokeLayers (juce::Image& image, std::array<LayerStroke, 2> strokes, int numStrokes)
{
    if (! image.isARGB())
        return false;

    for (int i = 0; i < numStrokes; ++i)
        if (! (strokes[(size_t) i].thickness > 0.0f))
            return false;

    const auto width = image.getWidth(), height = image.getHeight();

    if (width <= 0 || height <= 0)
        return true;

    prepareCells (width, height);

    for (int i = 0; i < numStrokes; ++i)
    {
        auto& layer = layers[(size_t) i];
        prepareColours (layer, strokes[(size_t) i].colour);

        for (const auto& edge : getOutline (strokes[(size_t) i].thickness))
            addEdge (layer, edge.getStart(), edge.getEnd());
    }

    sweepRows (image, numStrokes);
    return true;
}

const std::vector<juce::Line<float>>& StrokeRasteriser::getOutline (float thickness)
{
    if (thickness == outlineThickness && thickness > 0.0f)
        return outlineEdges;

    outlineEdges.clear();
    outlineThickness = thickness;

    if (! (thickness > 0.0f))
        return outlineEdges;

    const auto halfWidth = 0.5f * thickness;
    const auto maxMiterSquared = 9.0f * thickness * thickness;

    // Lines shorter than the minimum are merged into the next one, so that their sides'
    // directions stay meaningful; the last line of a sub-path is kept whatever its length.
    sections.clear();
    juce::Point<float> sectionStart;

    for (const auto& segment : segments)
    {
        if (segment.startsSubPath)
        {
            if (! sections.empty())
                addSubPathOutline (maxMiterSquared);

            sections.clear();
            sectionStart = segment.start;
        }

        auto dx = segment.end.x - sectionStart.x;
        auto dy = segment.end.y - sectionStart.y;
        const auto lengthSquared = dx * dx + dy * dy;

        if (lengthSquared <= minSectionLengthSquared && ! segment.endsSubPath)
            continue;

        Section section { sectionStart, segment.end, {}, {} };
        const auto length = std::sqrt (lengthSquared);

        if (length == 0.0f)
        {
            section.left = section.right = { sectionStart, sectionStart };
        }
        else
        {
            const auto offset = halfWidth / length;
            dx *= offset;
            dy *= offset;

            section.left  = { sectionStart.x + dy, sectionStart.y - dx, segment.end.x + dy, segment.end.y - dx };
            section.right = { segment.end.x - dy, segment.end.y + dx, sectionStart.x - dy, sectionStart.y + dx };
        }

        sections.push_back (section);
        sectionStart = segment.end;
    }

    if (! sections.empty())
        addSubPathOutline (maxMiterSquared);

    return outlineEdges;
}

juce::Range<float> StrokeRasteriser::getSampleRange (juce::Line<float> edge) noexcept
{
    // Each sample lies at the edge's x halfway down its step, measured from the start's
    // height rounded to 1/256 of a row; the middles lie between the first and the last
    // 1/256 row the edge covers.
    const auto y1 = juce::roundToInt (edge.getStartY() * 256.0f);
    const auto y2 = juce::roundToInt (edge.getEndY() * 256.0f);

    if (y1 == y2)
        return juce::Range<float>::withStartAndLength (edge.getStartX(), 0.0f);

    const double startX = 256.0f * edge.getStartX();
    const double slope = (edge.getEndX() - edge.getStartX()) / (edge.getEndY() - edge.getStartY());
    const auto xFirst = (float) ((startX + slope * (juce::jmin (y1, y2) - y1)) / 256.0);
    const auto xLast = (float) ((startX + slope * (juce::jmax (y1, y2) - 1 - y1)) / 256.0);
    return { juce::jmin (xFirst, xLast), juce::jmax (xFirst, xLast) };
}

void StrokeRasteriser::prepareCells (int width, int height)
{
    if (width != cellsWidth || height != cellsHeight)
    {
        for (auto& layer : layers)
            layer.firstEdgeOfRow.assign ((size_t) height, -1);

        firstSampleOfPixel.assign ((size_t) width, -1);
        occupiedPixels.assign ((size_t) (width + 63) / 64, 0);
        cellsWidth = width;
        cellsHeight = height;
    }

    for (auto& layer : layers)
    {
        layer.edges.clear();
        layer.activeEdges.clear();
        layer.maxRowSamples = 0;
        layer.firstRow = std::numeric_limits<int>::max();
        layer.lastRow = -1;
    }
}

forcedinline juce::uint32 StrokeRasteriser::blendOver (juce::uint32 pixel, const Blend& colour) noexcept
{
   #if defined (__SSE2__)
    // Four 16-bit channels at once: no product exceeds 255 x 256, no sum 510.
    const auto lanes = _mm_load_si128 (reinterpret_cast<const __m128i*> (&colour));
    const auto under = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 ((int) pixel), _mm_setzero_si128());
    const auto kept = _mm_srli_epi16 (_mm_mullo_epi16 (under, _mm_unpackhi_epi64 (lanes, lanes)), 8);
    const auto sum = _mm_add_epi16 (kept, lanes);
    return (juce::uint32) _mm_cvtsi128_si32 (_mm_packus_epi16 (sum, sum));
   #else
    juce::uint32 result = 0;

    for (int channel = 0; channel < 4; ++channel)
    {
        const auto under = (pixel >> (8 * channel)) & 255;
        const auto sum = colour.channels[channel] + ((under * colour.keep[channel]) >> 8);
        result |= (juce::uint32) std::min (sum, 255u) << (8 * channel);
    }

    return result;
   #endif
}

void StrokeRasteriser::prepareColours (Layer& layer, juce::Colour colour)
{
    if (colour == layer.colour && layer.hasColour)
        return;

    layer.colour = colour;
    layer.hasColour = true;

    // blend (source, alpha) scales each channel by alpha / 256 before it blends, full
    // coverage (255) by 256 / 256, and a run blends the source with its alpha multiplied:
    // worked out once for every level, each pixel's blend is the plain one.
    const auto source = colour.getPixelARGB();
    const auto fullColour = source.getNativeARGB();
    layer.fullColour = fullColour;

    const auto toBlend = [] (juce::uint32 native)
    {
        Blend blend;

        for (int channel = 0; channel < 4; ++channel)
        {
            blend.channels[channel] = (juce::uint16) ((native >> (8 * channel)) & 255);
            blend.keep[channel] = (juce::uint16) (256 - (native >> 24));
        }

        return blend;
    };

    for (int alpha = 0; alpha < 256; ++alpha)
    {
        const auto factor = (juce::uint32) (alpha == 255 ? 256 : alpha);
        juce::uint32 scaled = 0;

        for (int channel = 0; channel < 4; ++channel)
            scaled |= ((factor * ((fullColour >> (8 * channel)) & 255)) >> 8) << (8 * channel);

        layer.pixelBlends[(size_t) alpha] = toBlend (scaled);

        auto run = source;
        run.multiplyAlpha (alpha);
        layer.runBlends[(size_t) alpha] = toBlend (run.getNativeARGB());
    }
}

void StrokeRasteriser::sweepRows (juce::Image& image, int numLayers)
{
    // Row by row, as the renderer composites its edge table, each layer over the one
    // before while the row is at hand: each edge crossing the row adds its steps' samples
    // to the lists of their pixels; between samples the winding is constant and its level,
    // capped at full, covers whole pixels, while a pixel holding samples sums each
    // stretch's width times its level.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto rightLimit = cellsWidth * 256 - 1;
    auto firstRow = std::numeric_limits<int>::max(), lastRow = -1;

    for (int i = 0; i < numLayers; ++i)
    {
        firstRow = juce::jmin (firstRow, layers[(size_t) i].firstRow);
        lastRow = juce::jmax (lastRow, layers[(size_t) i].lastRow);
    }

    for (auto y = firstRow; y <= lastRow; ++y)
    {
        auto* line = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y));

        for (int layerIndex = 0; layerIndex < numLayers; ++layerIndex)
        {
            auto& layer = layers[(size_t) layerIndex];
            auto& edges = layer.edges;
            auto& activeEdges = layer.activeEdges;
            auto& maxRowSamples = layer.maxRowSamples;

            for (auto e = layer.firstEdgeOfRow[(size_t) y]; e >= 0; e = edges[(size_t) e].nextStarting)
            {
                activeEdges.push_back (edges[(size_t) e]);
                maxRowSamples += edges[(size_t) e].maxRowSamples;
            }

            layer.firstEdgeOfRow[(size_t) y] = -1;

            if (activeEdges.empty())
                continue;

            // Room for every step the active edges can take in a row, so that adding a sample
            // needs no check.
            if (rowSamples.size() < (size_t) maxRowSamples)
            {
                rowSamples.resize ((size_t) maxRowSamples);
                pixelSamples.resize ((size_t) maxRowSamples);
            }

            auto* samples = rowSamples.data();
            auto* firstSamples = firstSampleOfPixel.data();
            auto* occupied = occupiedPixels.data();
            int numSamples = 0;

            // Each pixel's samples are a list through the row's samples, newest first.
            const auto addSample = [&] (int x, int level)
            {
                x = juce::jlimit (0, rightLimit, x);
                const auto column = x >> 8;
                samples[numSamples] = { (juce::int16) (x & 255), (juce::int16) level, firstSamples[column] };
                firstSamples[column] = numSamples++;
                occupied[column >> 6] |= (juce::uint64) 1 << (column & 63);
            };

            const auto rowStart = y * 256, rowEnd = rowStart + 256;
            auto* active = activeEdges.data();
            auto numActive = activeEdges.size();

            for (size_t i = 0; i < numActive;)
            {
                auto& edge = active[i];

                if (edge.stepSize == 256 && edge.y == rowStart && edge.end >= rowEnd)
                {
                    // Most edges are steep: one step across the whole row, sampled at its middle.
                    addSample (juce::roundToInt (edge.startX + edge.slope * ((rowStart + 128) - edge.startY)), edge.winding * 256);
                    edge.y = rowEnd;
                }
                else
                {
                    const auto end = juce::jmin (edge.end, rowEnd);

                    while (edge.y < end)
                    {
                        const auto step = juce::jmin (edge.stepSize, end - edge.y);
                        addSample (juce::roundToInt (edge.startX + edge.slope * ((edge.y + (step >> 1)) - edge.startY)), edge.winding * step);
                        edge.y += step;
                    }
                }

                if (edge.y >= edge.end)
                {
                    maxRowSamples -= edge.maxRowSamples;
                    edge = active[--numActive];
                }
                else
                {
                    ++i;
                }
            }

            activeEdges.resize (numActive);
            compositeRow (line, layer);
        }
    }

    for (auto& layer : layers)
    {
        layer.activeEdges.clear();
        layer.maxRowSamples = 0;
    }
}

void StrokeRasteriser::compositeRow (juce::uint32* line, const Layer& layer) noexcept
{
    // A full winding, or more, is full coverage.
    const auto capped = [] (int level) noexcept   { return std::min (std::abs (level), 255); };

    const auto* samples = rowSamples.data();
    auto* firstSamples = firstSampleOfPixel.data();
    auto* ordered = pixelSamples.data();
    const auto* runs = layer.runBlends.data();
    const auto* partials = layer.pixelBlends.data();
    const auto full = layer.fullColour;
    const auto opaque = layer.colour.isOpaque();
    auto* occupied = occupiedPixels.data();
    const auto numWords = occupiedPixels.size();
    int level = 0, alpha = 0, next = 0;

    for (size_t word = 0; word < numWords; ++word)
    {
        for (auto bits = occupied[word]; bits != 0; bits &= bits - 1)
        {
            const auto x = (int) word * 64 + countTrailingZeros (bits);

            auto pixel = line[x];

            // The run since the last pixel with samples, at one level. Inside a stroke it
            // is a few pixels at most: up to four are stored without asking how many, any
            // extra landing on this pixel, which is written after.
            if (alpha == 255 && opaque)
            {
                if (x - next <= 4)
                {
                    for (int i = 0; i < 4; ++i)
                        line[std::min (next + i, x)] = full;
                }
                else
                {
                    std::fill (line + next, line + x, full);
                }
            }
            else if (alpha != 0)
            {
                const auto& run = runs[alpha];

                for (auto px = next; px < x; ++px)
                    line[px] = blendOver (line[px], run);
            }

            next = x + 1;
            const auto first = firstSamples[x];
            firstSamples[x] = -1;
            const auto& sample = samples[first];
            int covered = 0;

            if (sample.next < 0)
            {
                // The part left of the sample at the level before it, the rest at the next.
                level += sample.level;
                const auto before = alpha;
                alpha = capped (level);
                covered = (alpha << 8) + sample.fraction * (before - alpha);
            }
            else
            {
                // Several samples, seldom more than a few: ordered by x by insertion.
                int numOrdered = 0;

                for (auto index = first; index >= 0; index = samples[index].next)
                {
                    const auto s = samples[index];
                    auto slot = numOrdered++;

                    for (; slot > 0 && ordered[slot - 1].fraction > s.fraction; --slot)
                        ordered[slot] = ordered[slot - 1];

                    ordered[slot] = s;
                }

                int position = 0;

                for (int i = 0; i < numOrdered; ++i)
                {
                    covered += (ordered[i].fraction - position) * capped (level);
                    position = ordered[i].fraction;
                    level += ordered[i].level;
                }

                alpha = capped (level);
                covered += (256 - position) * alpha;
            }

            line[x] = blendOver (pixel, partials[covered >> 8]);
        }

        occupied[word] = 0;
    }
}

//==============================================================================
void StrokeRasteriser::addSubPathOutline (float maxMiterSquared)
{
    outline.clear();

    // Down the left side from the start, joint by joint, across the butt end, back along
    // the right side and across the start's butt end.
    outline.push_back (sections.front().right.getEnd());
    outline.push_back (sections.front().left.getStart());

    auto previous = sections.front().left;

    for (size_t i = 1; i < sections.size(); ++i)
    {
        addJoint (previous, sections[i].left, maxMiterSquared);
        previous = sections[i].left;
    }

    outline.push_back (previous.getEnd());
    outline.push_back (sections.back().right.getStart());

    previous = sections.back().right;

    for (auto i = sections.size() - 1; i-- > 0;)
    {
        addJoint (previous, sections[i].right, maxMiterSquared);
        previous = sections[i].right;
    }

    outline.push_back (previous.getEnd());

    for (size_t i = 0; i < outline.size(); ++i)
        outlineEdges.push_back ({ outline[i], outline[i + 1 < outline.size() ? i + 1 : 0] });
}

void StrokeRasteriser::addJoint (juce::Line<float> first, juce::Line<float> second, float maxMiterSquared)
{
    const auto a1 = first.getStart(), a2 = first.getEnd();
    const auto b1 = second.getStart(), b2 = second.getEnd();

    const auto bevel = [&]
    {
        outline.push_back (a2);
        outline.push_back (b1);
    };

    if (a1 == a2 || b1 == b2)
        return bevel();

    if (a2 == b1)
    {
        outline.push_back (a2);
        return;
    }

    const auto dx1 = a2.x - a1.x, dy1 = a2.y - a1.y;
    const auto dx2 = b2.x - b1.x, dy2 = b2.y - b1.y;
    const auto divisor = dx1 * dy2 - dx2 * dy1;

    // Parallel sides meet nowhere.
    if (divisor == 0.0f)
        return bevel();

    const auto along1 = ((a1.y - b1.y) * dx2 - (a1.x - b1.x) * dy2) / divisor;
    const juce::Point<float> meeting (a1.x + along1 * dx1, a1.y + along1 * dy1);

    // The inner side of a bend: the two sides cross.
    if (along1 >= 0.0f && along1 <= 1.0f)
    {
        const auto along2 = ((a1.y - b1.y) * dx1 - (a1.x - b1.x) * dy1) / divisor;

        if (along2 >= 0.0f && along2 <= 1.0f)
        {
            outline.push_back (meeting);
            return;
        }
    }

    // The outer side: extended to where the sides meet, unless that lies behind the
    // first side's end or more than three thicknesses past it.
    auto beyond = along1 - 1.0f;
    beyond = beyond * beyond * (dx1 * dx1 + dy1 * dy1);

    if (along1 >= 1.0f && beyond > 0.0f && beyond < maxMiterSquared)
        outline.push_back (meeting);
    else
        bevel();
}

//==============================================================================
void StrokeRasteriser::addEdge (Layer& layer, juce::Point<float> from, juce::Point<float> to)
{
    // Rows are sampled in 1/256 steps of height: a step a row for steep edges, shorter
    // ones for shallow edges, each at the edge's x halfway down the step, in 1/256 pixel.
    // The edge waits in the list of its first row until the sweep reaches it.
    auto y1 = juce::roundToInt (from.y * 256.0f);
    auto y2 = juce::roundToInt (to.y * 256.0f);

    if (y1 == y2)
        return;

    const auto startY = y1;
    auto winding = -1;

    if (y1 > y2)
    {
        std::swap (y1, y2);
        winding = 1;
    }

    y1 = juce::jmax (0, y1);
    y2 = juce::jmin (cellsHeight * 256, y2);

    if (y1 >= y2)
        return;

    // Built where it is kept: a copy of a freshly written edge would wait on its stores.
    const auto row = y1 >> 8;
    const auto index = (int) layer.edges.size();
    auto& edge = layer.edges.emplace_back();
    edge.y = y1;
    edge.end = y2;
    edge.startY = startY;
    edge.startX = 256.0f * from.x;
    edge.slope = (to.x - from.x) / (to.y - from.y);
    edge.winding = winding;

    // Most edges are steep, a step a row, which needs no division.
    if (const auto across = std::abs (edge.slope); across >= 1.0)
    {
        edge.stepSize = juce::jlimit (1, 256, 256 / (1 + (int) std::min (across, 256.0)));
        edge.maxRowSamples = 256 / edge.stepSize + 2;
    }

    edge.nextStarting = layer.firstEdgeOfRow[(size_t) row];
    layer.firstEdgeOfRow[(size_t) row] = index;

    layer.firstRow = juce::jmin (layer.firstRow, row);
    layer.lastRow = juce::jmax (layer.lastRow, (y2 - 1) >> 8);
}

} // namespace kx
