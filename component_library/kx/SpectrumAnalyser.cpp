#include "SpectrumAnalyser.h"

#include "Fonts.h"
#include "ImageBlend.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kx
{

//==============================================================================
SpectrumAnalyser::SpectrumAnalyser (juce::AudioProcessor& processorToUse)
    : SpectrumAnalyser (processorToUse, [] { return (juce::uint64) juce::Time::currentTimeMillis(); }, true)
{
}

SpectrumAnalyser::SpectrumAnalyser (juce::AudioProcessor& processorToUse, Clock clockToUse)
    : SpectrumAnalyser (processorToUse, std::move (clockToUse), false)
{
}

SpectrumAnalyser::SpectrumAnalyser (juce::AudioProcessor& processorToUse, Clock clockToUse,
                                    bool startAnalysisThread)
    : juce::Thread ("KX SpectrumAnalyser"),
      processor (processorToUse),
      clock (std::move (clockToUse))
{
    // Room for the largest frame, so the copy under the input lock never allocates.
    workBuffer.reserve ((size_t) 2 << maxFFTOrder);

    setFFTOrder (12);

    if (startAnalysisThread)
        startThread (juce::Thread::Priority::normal);

    // A little faster than 25 frames a second; a tick without a new image does nothing.
    // On a window the ticks come at its display's vertical blank, so the repaint joins
    // its pass, and they keep their period on average whatever the blanks' lateness; off
    // one the timer's lateness only slows a display nobody sees.
    ticker.start (38);
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    ticker.stop();

    // A frame's work is bounded (the image size is capped and each stage checks for the
    // exit request), so waiting for it always ends; a thread killed mid-frame would leave
    // its locks and images in ruins.
    stopThread (-1);
}

//==============================================================================
void SpectrumAnalyser::pushBuffer (const juce::AudioBuffer<float>& block) noexcept
{
    const auto mode = channelMode.load();
    const auto* const* channels = block.getArrayOfReadPointers();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    ringBuffer.prefetchNextRun (numSamples);

    // The ring lock is only ever taken inside the input lock.
    if (const auto unchanged = getChannelTakenUnchanged (mode, numChannels); unchanged >= 0)
    {
        const juce::ScopedLock inputScope (inputLock);
        const juce::ScopedLock ringScope (ringBuffer.lock);
        ringBuffer.write (channels[unchanged], numSamples);
        return;
    }

    // Worked out straight into the ring: the values are as cheap to make as to copy.
    const juce::ScopedLock inputScope (inputLock);
    const juce::ScopedLock ringScope (ringBuffer.lock);

    ringBuffer.writeRuns (numSamples, [&] (float* destination, int offset, int count)
    {
        getChannelModeValues (mode, channels, numChannels, offset, destination, count);
    });
}

void SpectrumAnalyser::copyNewestSamples (float* destination) const
{
    const juce::ScopedLock inputScope (inputLock);
    const juce::ScopedLock ringScope (ringBuffer.lock);
    ringBuffer.copyNewest (destination);
}

void SpectrumAnalyser::setFFTOrder (int order)
{
    order = juce::jlimit (minFFTOrder, maxFFTOrder, order);
    const auto size = 1 << order;

    // Everything that allocates happens here, outside the locks.
    auto newFFT = std::make_unique<juce::dsp::FFT> (order);
    auto newWindow = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) size, windowMethod, true, 0.0f);
    std::vector<float> newStorage ((size_t) size, 0.0f);

    {
        const juce::ScopedLock sl (fftLock);
        std::swap (fft, newFFT);
        std::swap (window, newWindow);
    }

    {
        const juce::ScopedLock inputScope (inputLock);
        const juce::ScopedLock ringScope (ringBuffer.lock);
        ringBuffer.swapStorage (newStorage);
    }

    fftOrder.store (order);
    sampleRate.store (processor.getSampleRate());
}

//==============================================================================
void SpectrumAnalyser::setTilt (float tiltDb)
{
    const juce::ScopedLock sl (settingsLock);
    settings.curve.tilt = tiltDb;
}

void SpectrumAnalyser::setDecayTime (float seconds)
{
    const juce::ScopedLock sl (settingsLock);
    settings.curve.decayTime = seconds;
}

void SpectrumAnalyser::setHoldTime (float seconds, float infiniteSeconds)
{
    const juce::ScopedLock sl (settingsLock);
    settings.curve.holdTime = seconds;
    settings.curve.infiniteHoldTime = infiniteSeconds;
}

namespace
{
    template <typename Value>
    bool assignIfChanged (Value& field, const Value& value)
    {
        if (field == value)
            return false;

        field = value;
        return true;
    }
}

template <typename Change>
void SpectrumAnalyser::changePaintedSettings (Change&& change)
{
    {
        const juce::ScopedLock sl (settingsLock);

        if (! change (settings))
            return;
    }

    // The grids, labels and background are drawn by paint alone; a repaint of a huge
    // window is costly, so only a change repaints.
    repaint();
}

void SpectrumAnalyser::setLevelRange (juce::Range<float> range)
{
    if (! std::isfinite (range.getStart()) || ! std::isfinite (range.getEnd()))
        return;

    changePaintedSettings ([range] (Settings& s)
    {
        const auto minChanged = assignIfChanged (s.curve.minDb, range.getStart());
        const auto maxChanged = assignIfChanged (s.curve.maxDb, range.getEnd());
        return minChanged || maxChanged;
    });
}

float SpectrumAnalyser::getMinDb() const
{
    const juce::ScopedLock sl (settingsLock);
    return settings.curve.minDb;
}

float SpectrumAnalyser::getMaxDb() const
{
    const juce::ScopedLock sl (settingsLock);
    return settings.curve.maxDb;
}

void SpectrumAnalyser::setFrequencyGridColour (juce::Colour colour)
{
    changePaintedSettings ([colour] (Settings& s)
    {
        s.showFrequencyGrid = ! colour.isTransparent();
        return assignIfChanged (s.frequencyGridColour, colour);
    });
}

void SpectrumAnalyser::setLevelGridColour (juce::Colour colour)
{
    changePaintedSettings ([colour] (Settings& s)
    {
        s.showLevelGrid = ! colour.isTransparent();
        return assignIfChanged (s.levelGridColour, colour);
    });
}

void SpectrumAnalyser::setShowFrequencyLabels (bool shouldShow)
{
    changePaintedSettings ([shouldShow] (Settings& s) { return assignIfChanged (s.showFrequencyLabels, shouldShow); });
}

void SpectrumAnalyser::setShowLevelLabels (bool shouldShow)
{
    changePaintedSettings ([shouldShow] (Settings& s) { return assignIfChanged (s.showLevelLabels, shouldShow); });
}

void SpectrumAnalyser::setBackgroundFill (const juce::FillType& fill)
{
    changePaintedSettings ([&fill] (Settings& s) { return assignIfChanged (s.backgroundFill, fill); });
}

void SpectrumAnalyser::setLineFill (const juce::FillType& fill)
{
    const juce::ScopedLock sl (settingsLock);
    settings.lineFill = fill;
}

void SpectrumAnalyser::setAreaFill (const juce::FillType& fill)
{
    const juce::ScopedLock sl (settingsLock);
    settings.areaFill = fill;
}

SpectrumAnalyser::Settings SpectrumAnalyser::getSettings() const
{
    const juce::ScopedLock sl (settingsLock);
    return settings;
}

juce::Image SpectrumAnalyser::getRenderedImage() const
{
    const juce::ScopedLock sl (imageLock);
    return renderedImage;
}

//==============================================================================
void SpectrumAnalyser::run()
{
    // A frame is analysed 25 ms after the last one ended. The paint that shows an image
    // wakes the thread early to draw the next one from the newest curve, so it is ready
    // for the next tick: left until the next analysis, it often missed that tick, and the
    // display fell below 25 frames a second.
    auto nextAnalysis = juce::Time::getMillisecondCounter() + analysisIntervalMs;

    while (! threadShouldExit())
    {
        if (const auto untilAnalysis = (int) (nextAnalysis - juce::Time::getMillisecondCounter()); untilAnalysis > 0)
            wait (untilAnalysis);

        if (threadShouldExit())
            return;

        const auto frameSettings = getSettings();

        if ((int) (juce::Time::getMillisecondCounter() - nextAnalysis) >= 0)
        {
            const auto analysed = analyseFrame (frameSettings);
            nextAnalysis = juce::Time::getMillisecondCounter() + analysisIntervalMs;

            if (! analysed || threadShouldExit())
                continue;
        }

        // Until the display has shown the last image, a new one would never be seen: the
        // curve keeps being analysed for the hold and decay, and the next frame renders.
        // An unchanged curve renders nothing.
        if (! framePending.load (std::memory_order_acquire))
            renderImage (frameSettings);
    }
}

void SpectrumAnalyser::analyse()
{
    const auto frameSettings = getSettings();

    if (analyseFrame (frameSettings) && ! threadShouldExit())
        renderImage (frameSettings);
}

bool SpectrumAnalyser::analyseFrame (const Settings& frameSettings)
{
    // Copy the newest samples. workBuffer has room for the largest ring, so nothing is
    // allocated while the audio thread may be waiting.
    {
        const juce::ScopedLock inputScope (inputLock);
        const juce::ScopedLock ringScope (ringBuffer.lock);
        workBuffer.resize ((size_t) ringBuffer.getSize());
        ringBuffer.copyNewest (workBuffer.data());
    }

    if (threadShouldExit())
        return false;

    // Window and transform with the FFT of this moment; its size fixes this frame's
    // scaling and bins, whatever setFFTOrder() does meanwhile.
    int fftSize = 0;

    {
        const juce::ScopedLock sl (fftLock);
        fftSize = fft->getSize();
        window->multiplyWithWindowingTable (workBuffer.data(), juce::jmin (workBuffer.size(), (size_t) fftSize));
        workBuffer.resize ((size_t) fftSize * 2);

        // Only bins 0..N/2 are ever read, so the mirrored half is not computed.
        fft->performFrequencyOnlyForwardTransform (workBuffer.data(), true);
    }

    if (threadShouldExit())
        return false;

    curve.update (workBuffer.data(), fftSize, sampleRate.load(), frameSettings.curve, clock());
    return true;
}

//==============================================================================
juce::Rectangle<int> SpectrumAnalyser::getRenderSize (int width, int height) noexcept
{
    if (width <= 0 || height <= 0)
        return {};

    // Above the cap the image is drawn smaller and stretched by paint, so that neither a
    // frame's time nor its memory grows with a huge window.
    const auto area = (double) width * (double) height;

    if (area <= (double) maxRenderPixels)
        return { width, height };

    const auto scale = std::sqrt ((double) maxRenderPixels / area);
    return { juce::jmax (1, (int) (width * scale)), juce::jmax (1, (int) (height * scale)) };
}

void SpectrumAnalyser::renderImage (const Settings& s)
{
    // The size is read once: a resize during the frame only stretches this image.
    const auto width = imageWidth.load();
    const auto height = imageHeight.load();
    const auto renderSize = getRenderSize (width, height);

    if (renderSize.isEmpty())
        return;

    // An unchanged curve in unchanged colours needs no new image, and no repaint.
    if (curve.getPath() == renderedPath && s.areaFill == renderedAreaFill && s.lineFill == renderedLineFill
         && width == renderedWidth && height == renderedHeight)
        return;

    const auto w = renderSize.getWidth();
    const auto h = renderSize.getHeight();
    const auto toRender = juce::AffineTransform::scale ((float) w / (float) width, (float) h / (float) height);

    // Round the corners in pixels, to about one point spacing: rounding the normalised
    // curve would cut every corner at its segments' midpoints and flatten narrow peaks by
    // tens of dB.
    auto path = curve.getPath();
    path.applyTransform (juce::AffineTransform::scale ((float) w, (float) h));
    path = path.createPathWithRoundedCorners ((float) w / (float) numPoints);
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

    const auto areaFill = s.areaFill.transformed (toRender);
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
            const auto band = getStripBand (strip, backTops[(size_t) strip], w, h);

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

        if (threadShouldExit())
            return;

        // Both strokes straight into the pixels where they are solid colours, the same
        // pixels the path stroke gives without its edge tables, in one sweep down the
        // image; anything else as a path.
        const juce::PathStrokeType lineStroke (lineThickness, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::butt);
        const auto outlineColour = Colours::darkBackground;
        const auto lineFill = s.lineFill.transformed (toRender);

        if (! (canRasterise && lineFill.isColour()
                && strokes.stroke (backImage, outlineStroke.getStrokeThickness(), outlineColour,
                                   lineStroke.getStrokeThickness(), lineFill.colour)))
        {
            if (! (canRasterise && strokes.stroke (backImage, outlineStroke.getStrokeThickness(), outlineColour)))
            {
                g.setColour (outlineColour);
                g.strokePath (path, outlineStroke);
            }

            if (threadShouldExit())
                return;

            g.setFillType (lineFill);
            g.strokePath (path, lineStroke);
        }
    }

    backAreaByRows = areaByRows;
    backAreaFill = areaFill;

    // New colours or a new size change every row under the curve.
    const auto repaintsWholeArea = ! (s.areaFill == renderedAreaFill && s.lineFill == renderedLineFill
                                      && width == renderedWidth && height == renderedHeight);

    backTops = newTops;
    backBottoms = newBottoms;
    std::swap (backAreaByRows, renderedAreaByRows);
    std::swap (backAreaFill, renderedImageAreaFill);
    renderedPath = curve.getPath();
    renderedAreaFill = s.areaFill;
    renderedLineFill = s.lineFill;
    renderedWidth = width;
    renderedHeight = height;

    // Hand the image over; paint draws under the same lock, so the one handed back is free
    // to draw into next time.
    {
        const juce::ScopedLock sl (imageLock);
        std::swap (renderedImage, backImage);
        std::swap (renderedTops, backTops);
        std::swap (renderedBottoms, backBottoms);

        for (size_t strip = 0; strip < (size_t) numStrips; ++strip)
        {
            repaintTops[strip] = juce::jmin (renderedTops[strip], backTops[strip]);
            repaintBottoms[strip] = repaintsWholeArea ? h : juce::jmax (renderedBottoms[strip], backBottoms[strip]);
        }
    }

    framePending.store (true, std::memory_order_release);
}

juce::Rectangle<int> SpectrumAnalyser::getStripBand (int strip, int top, int width, int height) noexcept
{
    return getStripBand (strip, top, height, width, height);
}

juce::Rectangle<int> SpectrumAnalyser::getStripBand (int strip, int top, int bottom, int width, int height) noexcept
{
    const auto left = strip * width / numStrips;
    const auto right = (strip + 1) * width / numStrips;
    top = juce::jlimit (0, height, top);
    bottom = juce::jlimit (top, height, bottom);
    return { left, top, right - left, bottom - top };
}

juce::Rectangle<int> SpectrumAnalyser::toComponentArea (juce::Rectangle<int> imageArea, int imageW, int imageH) const noexcept
{
    if (imageW == getWidth() && imageH == getHeight())
        return imageArea;

    // Edges map the same way for neighbouring strips, so stretched bands still tile.
    const auto mapX = [&] (int x) { return (int) ((juce::int64) x * getWidth() / imageW); };
    const auto mapY = [&] (int y) { return (int) ((juce::int64) y * getHeight() / imageH); };

    const auto left = mapX (imageArea.getX()), right = mapX (imageArea.getRight());
    const auto top = mapY (imageArea.getY()), bottom = mapY (imageArea.getBottom());
    return { left, top, right - left, bottom - top };
}

void SpectrumAnalyser::findColumnTops (const juce::Path& curve, int width, std::vector<float>& tops)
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

bool SpectrumAnalyser::findRowColours (const juce::FillType& fill, int h)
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

    if (fill.isGradient() && ! fill.gradient->isRadial)
    {
        const auto p1 = fill.gradient->point1.transformedBy (fill.transform);
        const auto p2 = fill.gradient->point2.transformedBy (fill.transform);

        if (std::abs (p1.x - p2.x) > 1.0e-3f || std::abs (p1.y - p2.y) < 1.0e-3f)
            return false;

        for (int y = 0; y < h; ++y)
        {
            const auto position = juce::jlimit (0.0, 1.0, (((double) y + 0.5) - p1.y) / (p2.y - p1.y));
            rowColours[(size_t) y] = fill.gradient->getColourAtPosition (position).getPixelARGB();
        }

        return true;
    }

    return false;
}

void SpectrumAnalyser::fillAreaByRows (juce::Image& image, const StripRows& keptRows)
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
        const auto band = getStripBand (strip, 0, w, h);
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

void SpectrumAnalyser::findOutlineRows (const std::vector<juce::Line<float>>& outline, int width, int height,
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

void SpectrumAnalyser::findStripRows (const juce::Path& curve, int width, int height, float margin,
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

juce::RectangleList<int> SpectrumAnalyser::getChangedArea() const
{
    const juce::ScopedLock sl (imageLock);
    return getStripAreas (repaintTops, repaintBottoms);
}

juce::RectangleList<int> SpectrumAnalyser::getStripAreas (const StripRows& tops, std::optional<StripRows> bottoms) const
{
    juce::RectangleList<int> area;
    const auto imageW = renderedImage.getWidth();
    const auto imageH = renderedImage.getHeight();

    if (imageW <= 0 || imageH <= 0)
        return area;

    // A stretched image blends each pixel into its neighbours' places on screen too, and
    // band edges fall between screen pixels.
    const auto isStretched = imageW != getWidth() || imageH != getHeight();
    const juce::Rectangle<int> image (imageW, imageH);

    for (int strip = 0; strip < numStrips; ++strip)
    {
        const auto bottom = bottoms.has_value() ? (*bottoms)[(size_t) strip] : imageH;
        const auto band = getStripBand (strip, tops[(size_t) strip], bottom, imageW, imageH);

        if (band.isEmpty())
            continue;

        if (isStretched)
            area.addWithoutMerging (toComponentArea (band.expanded (1).getIntersection (image), imageW, imageH)
                                        .expanded (1).getIntersection (getLocalBounds()));
        else
            area.addWithoutMerging (band);
    }

    return area;
}

void SpectrumAnalyser::timerCallback()
{
    // What has come onto a screen since the last tick may show an old picture.
    const auto onScreen = onScreenTracker.update (*this);

    // One repaint per image: until it has been painted the render thread makes no other.
    // A request that no paint answers for a while (a window that was not shown, say) is
    // made again, so the display never waits for a paint that will not come.
    if (! framePending.load (std::memory_order_acquire))
        return;

    if (repaintRequested && ++ticksAwaitingPaint < maxTicksAwaitingPaint)
        return;

    // Only what the old and the new curve cover changes: in each strip of columns, the rows
    // from the higher of the two curves to the lower. Of those, only what lies on a screen
    // can be seen, which keeps a window far larger than the screen cheap.
    auto changed = getChangedArea();
    changed.clipTo (onScreen);

    if (changed.isEmpty())
    {
        framePending.store (false, std::memory_order_release);
        notify();
        return;
    }

    for (const auto& area : changed)
        repaint (area);

    repaintRequested = true;
    ticksAwaitingPaint = 0;
}

void SpectrumAnalyser::resized()
{
    imageWidth.store (getWidth());
    imageHeight.store (getHeight());
}

juce::Font SpectrumAnalyser::getLabelFont()
{
    // Open Sans SemiBold at 12 with the product's letter spacing (extra kerning 0.1).
    return getOpenSansFont (12.0f);
}

void SpectrumAnalyser::paint (juce::Graphics& g)
{
    const auto s = getSettings();

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    const auto frequencyToX = [&] (float frequency)
    {
        return SpectrumCurve::frequencyToX (frequency, width);
    };

    if (! s.backgroundFill.isInvisible())
    {
        g.setFillType (s.backgroundFill);
        g.fillAll();
    }

    if (s.showFrequencyGrid)
    {
        const auto alpha = s.frequencyGridColour.getFloatAlpha();

        for (int digit = 1; digit <= 9; ++digit)
        {
            // Decade lines at the full grid alpha, the lines between them fainter.
            const auto k = digit == 1 ? 9 : digit - 1;
            g.setColour (s.frequencyGridColour.withAlpha (alpha * std::sqrt ((float) k / 9.0f)));

            for (int power = 1; power <= 4; ++power)
            {
                const auto f = (float) std::pow (10.0, power) * (float) digit;

                if (SpectrumCurve::minFrequency < f && f < SpectrumCurve::maxFrequency)
                    g.fillRect (juce::roundToInt (frequencyToX (f)), 0, 1, getHeight());
            }
        }

        if (s.showFrequencyLabels)
        {
            g.setColour (s.frequencyGridColour.interpolatedWith (juce::Colours::white, 0.4f));
            g.setFont (getLabelFont());

            // Most repaints are strips of the curve: only the labels they reach are laid out.
            for (auto f : frequencyLabels)
            {
                const juce::Rectangle<float> area (frequencyToX (f) - 25.0f, height - 25.0f, 50.0f, 20.0f);

                if (g.clipRegionIntersects (area.getSmallestIntegerContainer()))
                    g.drawText (spectrum::getFrequencyLabelText (f), area, juce::Justification::centredBottom, true);
            }
        }
    }

    if (s.showLevelGrid)
    {
        g.setColour (s.levelGridColour);
        const auto rows = getHeight() > 495 ? 16 : 8;

        for (int i = 1; i < rows; ++i)
            g.fillRect (0, juce::roundToInt (height * (float) i / (float) rows), getWidth(), 1);

        if (s.showLevelLabels)
        {
            g.setColour (s.levelGridColour.interpolatedWith (juce::Colours::white, 0.4f));
            g.setFont (getLabelFont());

            // Always seven labels, at every eighth of the height.
            for (int j = 1; j <= 7; ++j)
            {
                const auto l = (float) j * 0.125f;
                const auto level = (1.0f - l) * (s.curve.maxDb - s.curve.minDb) + s.curve.minDb;
                const auto area = juce::Rectangle<int> (5, juce::roundToInt (height * l) - 10, 60, 20);

                if (g.clipRegionIntersects (area))
                    g.drawText (spectrum::getLevelLabelText (level), area.toFloat(),
                            juce::Justification::centredLeft, true);
            }
        }
    }

    g.setOpacity (1.0f);

    // The analysis thread draws into its other image meanwhile and swaps them under this
    // lock. In each strip of columns only the band from the curve down holds anything.
    {
        const juce::ScopedLock sl (imageLock);

        if (renderedImage.isValid())
        {
            // Only the strips' rectangles are drawn: blended straight into the target where
            // ImageBlend can, else as a fill of the rectangles, which the renderer clips as
            // rectangles (an image would cut an edge table for every gap in the repainted
            // region). Stretched strips overlap at their edges, so they are made disjoint
            // first, and one transform serves the whole image, so a pixel on screen only
            // changes where the image does.
            juce::RectangleList<int> used;
            used.add (getStripAreas (renderedTops, {}));

            const auto isStretched = renderedImage.getWidth() != getWidth() || renderedImage.getHeight() != getHeight();

            // Stretched, the window is larger than any screen: what lies off the screens
            // cannot be seen, and what comes onto one the timer repaints.
            if (isStretched)
                used.clipTo (getOnScreenArea (*this));

            if (isStretched || ! ImageBlend::blendOnto (g, renderedImage, {}, used))
            {
                const auto stretch = juce::AffineTransform::scale ((float) getWidth() / (float) renderedImage.getWidth(),
                                                                   (float) getHeight() / (float) renderedImage.getHeight());

                const juce::Graphics::ScopedSaveState state (g);
                g.setFillType (juce::FillType (renderedImage, isStretched ? stretch : juce::AffineTransform()));

                if (isStretched)
                    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

                for (const auto& area : used)
                    if (g.clipRegionIntersects (area))
                        g.fillRect (area);
            }
        }
    }

    // The paint that follows the timer's request covers everything it asked for.
    if (repaintRequested)
    {
        repaintRequested = false;
        framePending.store (false, std::memory_order_release);
        notify();
    }
}

} // namespace kx
