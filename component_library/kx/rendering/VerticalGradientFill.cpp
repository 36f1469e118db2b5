/*
 * Paints gradients whose points share an x as solid rows, and gives per-row colours for image
 * drawing. fillVerticalGradient() uses runsStraightDown() to decide between its row fill and the
 * ordinary gradient fill.
 */
#include "VerticalGradientFill.h"

#include <cmath>

namespace kx
{

bool runsStraightDown (const juce::ColourGradient& gradient, const juce::AffineTransform& transform) noexcept
{
    const auto p1 = gradient.point1.transformedBy (transform), p2 = gradient.point2.transformedBy (transform);
    return ! gradient.isRadial && std::abs (p1.x - p2.x) < 0.001f && std::abs (p2.y - p1.y) >= 0.001f;
}

void getVerticalGradientRows (const juce::ColourGradient& gradient, const juce::AffineTransform& transform,
                              juce::PixelARGB* rows, int numRows) noexcept
{
    const auto p1 = gradient.point1.transformedBy (transform), p2 = gradient.point2.transformedBy (transform);

    for (int y = 0; y < numRows; ++y)
    {
        // Row centre measured against the gradient's span, then clamped: with p1.y 0 and p2.y 10,
        // row 0 sits at 0.05.
        const auto position = juce::jlimit (0.0, 1.0, (((double) y + 0.5) - p1.y) / (p2.y - p1.y));
        rows[y] = gradient.getColourAtPosition (position).getPixelARGB();
    }
}

void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<int> area, const juce::ColourGradient& gradient)
{
    const auto p1 = gradient.point1, p2 = gradient.point2;

    if (! runsStraightDown (gradient) || ! gradient.isOpaque() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        g.setGradientFill (gradient);
        g.fillRect (area);
        return;
    }

    // Only visible rows are computed; a fully clipped area draws nothing.
    area = area.getIntersection (g.getClipBounds());

    if (area.isEmpty())
        return;

    // As the software renderer does: a table of at most 256 entries per colour step, pixel
    // centres half a pixel in, and 12 fractional bits in the row-to-entry mapping.
    juce::HeapBlock<juce::PixelARGB> table;
    const auto numEntries = gradient.createLookupTable ({}, table);
    const auto lastEntry = numEntries - 1;
    // Table entries per row in 12-bit fixed point: points at y 0.5 and 100.5 with 256 entries give
    // 255 * 4096 / 100, rounded to 10445, and start 0, so row 50 takes entry 522250 >> 12 = 127.
    const auto scale = juce::roundToInt ((double) ((juce::int64) lastEntry << 12) / (double) (p2.y - p1.y));
    const auto start = juce::roundToInt ((p1.y - 0.5f) * (float) scale);

    // Restores the caller's fill after the setColour() calls below.
    const juce::Graphics::ScopedSaveState state (g);

    for (auto y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto entry = juce::jlimit (0, lastEntry, (y * scale - start) >> 12);
        auto colour = juce::Colour (table[entry]);

        // Runs of equal rows in one call.
        auto rows = 1;

        while (y + rows < area.getBottom()
               && juce::jlimit (0, lastEntry, ((y + rows) * scale - start) >> 12) == entry)
            ++rows;

        g.setColour (colour);
        g.fillRect (area.getX(), y, area.getWidth(), rows);
        // Skips the rows just filled, less the loop's own increment.
        y += rows - 1;
    }
}

} // namespace kx
