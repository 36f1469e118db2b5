#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <limits>
#include <vector>

namespace kx
{

//==============================================================================
/**
    Lays the mitered, butt-ended stroke of a path of open sub-paths in one colour straight
    into an ARGB image, with the pixels juce::Graphics::strokePath gives for the same
    path, thickness and colour, in about two fifths of its time on a jagged curve.

    The outline is built as the software renderer builds it (the same flattening, offsets,
    joints and miter limit) and sampled the same way, a scanline's step at a time, so the
    coverage and the overlaps of its windings come out the same. What it saves is the
    edge table: the rows are swept top to bottom with the list of edges crossing each,
    each sample joins the list of its own pixel, and the row is then composited from
    pixel to pixel holding samples, so everything worked on stays small. The colour is
    worked out once for every coverage, and blended four channels at a time.

    Give it the path once with setPath(), then stroke it as often as needed, each time
    with any thickness and colour. It keeps its buffers between strokes, so once they have
    grown to a size and a curve's length it allocates nothing. Use it from one thread at a
    time.
*/
class StrokeRasteriser
{
public:
    //==============================================================================
    StrokeRasteriser() = default;

    /** Flattens the path for the strokes that follow, as strokePath would.

        Returns false, keeping nothing, for what the strokes do not handle: a closed
        sub-path, or coordinates that are not finite or lie beyond a million pixels.
        The caller then strokes with juce::Graphics instead.
    */
    bool setPath (const juce::Path& path);

    /** Composites the stroke of the last path set, of the given thickness with mitered
        joints and butt ends, over the image in the colour (any alpha), clipped to the
        image.

        Returns false, drawing nothing, for an image that is not ARGB or a thickness that
        is not above zero.
    */
    bool stroke (juce::Image& image, float thickness, juce::Colour colour);

    /** Composites two strokes of the last path set, the second over the first, with the
        pixels the other stroke() gives for each in turn, in one sweep down the image:
        each row gets both while it is at hand, so the image is read and written once.

        Returns false, drawing nothing, for an image that is not ARGB or a thickness that
        is not above zero.
    */
    bool stroke (juce::Image& image, float underThickness, juce::Colour underColour,
                 float overThickness, juce::Colour overColour);

    /** The edges of the closed outlines that stroke() fills for the last path set and the
        thickness: where they lie bounds everything the stroke draws, give or take a pixel
        of anti-aliasing. Built once per path and thickness; empty for a thickness that is
        not above zero.
    */
    const std::vector<juce::Line<float>>& getOutline (float thickness);

    /** Where the samples of an outline edge can lie across the rows. Each is placed from
        the edge's start rounded to 1/256 of a row, so a shallow edge's may lie past its
        ends, where they draw a faint speck and a faint run back to the edge.
    */
    static juce::Range<float> getSampleRange (juce::Line<float> edge) noexcept;

private:
    //==============================================================================
    /** One flattened line of the path, as the flattening iterator gave it. */
    struct Segment
    {
        juce::Point<float> start, end;
        bool startsSubPath = false, endsSubPath = false;
    };

    /** One line of the stroked path with its two sides: `left` runs from start to end,
        `right` from end back to start.
    */
    struct Section
    {
        juce::Point<float> start, end;
        juce::Line<float> left, right;
    };

    void addSubPathOutline (float maxMiterSquared);
    void addJoint (juce::Line<float> first, juce::Line<float> second, float maxMiterSquared);
    /** A colour ready to blend over a pixel: its channels in the order of the pixel's
        bytes, then what it keeps of each of the pixel's, out of 256.
    */
    struct alignas (16) Blend
    {
        juce::uint16 channels[4], keep[4];
    };

    /** The pixel with the colour blended over it as juce::PixelARGB::blend does: each
        channel of the pixel times what the colour keeps of it, over 256, plus the
        colour's, at most 255.
    */
    static juce::uint32 blendOver (juce::uint32 pixel, const Blend&) noexcept;

    /** A stroke to lay: its thickness and colour. */
    struct LayerStroke
    {
        float thickness = 0.0f;
        juce::Colour colour;
    };

    struct Layer;

    bool strokeLayers (juce::Image&, std::array<LayerStroke, 2> strokes, int numStrokes);
    void addEdge (Layer&, juce::Point<float> from, juce::Point<float> to);
    void prepareCells (int width, int height);
    void prepareColours (Layer&, juce::Colour);
    void sweepRows (juce::Image&, int numLayers);
    void compositeRow (juce::uint32* line, const Layer&) noexcept;

    //==============================================================================
    std::vector<Segment> segments;
    std::vector<Section> sections;
    std::vector<juce::Point<float>> outline;
    std::vector<juce::Line<float>> outlineEdges;
    float outlineThickness = 0.0f;      // what outlineEdges were built for

    /** An edge of the outline being swept: its x at the start in 1/256 pixel and its
        slope, then the next and the end step in 1/256 rows.
    */
    struct Edge
    {
        double startX = 0.0, slope = 0.0;
        int y = 0, end = 0, startY = 0;
        int stepSize = 256, winding = 0;
        int maxRowSamples = 3;     // the most steps it can take in one row
        int nextStarting = -1;     // the next edge starting on the same row
    };

    /** One step of an edge across the row being swept: where it crosses (1/256 of its
        pixel), its winding times its height in 1/256 of the row, and the pixel's next
        sample (-1 for none).
    */
    struct Sample
    {
        juce::int16 fraction, level;     // a step's height is at most 256
        int next;
    };

    /** One stroke of a sweep: its outline's edges, the first edge starting on each row
        (-1 for none), those crossing the row being swept, the most samples they can add
        to a row and the rows they span; then its colour as a pixel blends it at each
        coverage, as a run of pixels does at each level, and as it replaces a pixel it
        covers fully when opaque.
    */
    struct Layer
    {
        std::vector<Edge> edges;
        std::vector<int> firstEdgeOfRow;
        std::vector<Edge> activeEdges;
        int maxRowSamples = 0;
        int firstRow = std::numeric_limits<int>::max(), lastRow = -1;

        std::array<Blend, 256> pixelBlends, runBlends;
        juce::uint32 fullColour = 0;
        juce::Colour colour;            // what the tables hold, if hasColour
        bool hasColour = false;
    };

    std::array<Layer, 2> layers;

    // For the row being swept: its samples, each pixel's first (-1 for none), a bit for
    // each pixel holding any, and the scratch that orders one pixel's samples.
    std::vector<Sample> rowSamples, pixelSamples;
    std::vector<int> firstSampleOfPixel;
    std::vector<juce::uint64> occupiedPixels;
    int cellsWidth = 0, cellsHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrokeRasteriser)
};

} // namespace kx
