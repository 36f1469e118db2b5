#pragma once

#include <kx/rendering/StrokeRasteriser.h>

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace kx
{

//==============================================================================
/**
    Draws a spectrum curve into images for a display: the area under the curve in its
    fill, a dark outline stroke, then the line over it.

    Two images take turns: render() draws into one while a display paints the other, then
    swaps them under a lock. The image is divided into numStrips strips of columns, and in
    each strip only the band from the curve's top down holds anything: render() clears
    and draws only there, and records which rows of each strip changed from the image
    before, so a display repaints only those. Where the area's fill is a solid colour or a
    gradient that runs straight down, the area is laid down a row at a time and whatever
    lies below both curves stays from the image before.

    Above maxRenderPixels the image is smaller than the display and is to be stretched
    when painted, so a frame's cost is bounded whatever the display's size.

    render() is called from one thread at a time; the image it handed over is read under
    its lock by any thread (withShown(), getImage()).
*/
class SpectrumRenderer
{
public:
    //==============================================================================
    /** The most pixels an image has; a larger display gets a smaller image. */
    static constexpr int maxRenderPixels = 2560 * 1440;

    /** The size of the image rendered for a display of the given size: the same size up to
        maxRenderPixels, else scaled down keeping its proportions. Empty for an empty
        display.
    */
    static juce::Rectangle<int> getRenderSize (int width, int height) noexcept;

    /** The image is cleared, drawn and repainted in this many strips of columns, each only
        from its curve's top down.
    */
    static constexpr int numStrips = 48;

    /** A row of the image for each strip of columns: where its drawing starts or ends. */
    using StripRows = std::array<int, (size_t) numStrips>;

    /** Strip `strip` of an image of width x height, from row top to row bottom (both
        bounded to the image).
    */
    static juce::Rectangle<int> getStripBand (int strip, int top, int bottom, int width, int height) noexcept;

    /** Where the rows from tops to bottoms (to the bottom edge without them) of each strip
        of image lie on a display of displayWidth x displayHeight that the image is
        stretched over, one rectangle a strip. Stretched, each band is widened to the
        screen pixels its own pixels blend into. Cheap; any thread.
    */
    static juce::RectangleList<int> getStripAreas (const juce::Image& image, const StripRows& tops,
                                                   std::optional<StripRows> bottoms,
                                                   int displayWidth, int displayHeight);

    /** The thickness of the curve's line; its outline is two pixels thicker. */
    static constexpr float lineThickness = 1.5f;

    //==============================================================================
    /** A renderer that asks shouldStop (when given) between its stages, and abandons a
        frame once it returns true.
    */
    explicit SpectrumRenderer (std::function<bool()> shouldStop = {});

    /** Draws curve (normalised to 0..1 on both axes, as SpectrumCurve gives it) for a
        display of width x height, in the given fills (in display coordinates), into the
        image not shown, then hands it over.

        Returns true when it handed over a new image; false, drawing nothing, when the
        display is empty or the curve, fills and size are those of the last image, and
        false when shouldStop interrupted it. Allocates only when the size grows.
    */
    bool render (const juce::Path& curve, const juce::FillType& areaFill, const juce::FillType& lineFill,
                 int width, int height);

    //==============================================================================
    /** What render() handed over last. */
    struct Shown
    {
        /** The image (null before the first one). */
        juce::Image image;

        /** In each strip, the first row holding anything. */
        StripRows tops {};

        /** In each strip, the rows in which this image and the one before it differ
            (all rows from the top when the fills or the size changed).
        */
        StripRows changedTops {}, changedBottoms {};
    };

    /** Calls fn (const Shown&) under the lock render() hands images over under, so the
        image cannot change while fn draws it. Keep fn short: render() waits for it.
    */
    template <typename Function>
    void withShown (Function&& fn) const
    {
        const juce::ScopedLock sl (shownLock);
        fn (static_cast<const Shown&> (shown));
    }

    /** The image handed over last (null before the first one). Any thread. */
    juce::Image getImage() const;

    /** What the last image changed on a display of displayWidth x displayHeight: in each
        strip, the rows where it or the image before it drew something differently. A
        display repaints this once per new image. Any thread.
    */
    juce::RectangleList<int> getChangedArea (int displayWidth, int displayHeight) const;

private:
    //==============================================================================
    bool findRowColours (const juce::FillType&, int height);
    void fillAreaByRows (juce::Image&, const StripRows& keptRows);
    bool shouldStop() const;

    static void findStripRows (const juce::Path& curve, int width, int height, float margin,
                               StripRows& tops, StripRows& bottoms);
    static void findOutlineRows (const std::vector<juce::Line<float>>& outline, int width, int height,
                                 StripRows& tops, StripRows& bottoms);
    static void findColumnTops (const juce::Path& curve, int width, std::vector<float>& tops);

    //==============================================================================
    const std::function<bool()> stopCheck;

    // Touched only by render(): the image drawn next, the first row it used and the row
    // below the last one its curve reached in each strip, and what the last handed-over
    // image shows.
    juce::Image backImage;
    StripRows backTops {}, backBottoms {}, shownBottoms {};
    std::vector<float> columnTops;              // the curve's height at each column's centre
    std::vector<int> columnFirstRows;           // the area's first row in each column
    std::vector<int> columnEndRows;             // and the row it is there already from
    std::vector<juce::PixelARGB> rowColours;    // the area's colour on each row
    StrokeRasteriser strokes;                   // lays the curve's solid strokes down
    juce::Path renderedPath;
    juce::FillType renderedAreaFill, renderedLineFill;
    int renderedWidth = 0, renderedHeight = 0;

    // Whether each image's area was laid down a row at a time, and in which fill (in the
    // image's own pixels): then the area below its curve can stay for the next frame.
    bool backAreaByRows = false, shownAreaByRows = false;
    juce::FillType backAreaFill, shownAreaFill;

    mutable juce::CriticalSection shownLock;
    Shown shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumRenderer)
};

} // namespace kx
