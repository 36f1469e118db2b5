#include "SpectrumAnalyser.h"

#include <kx/lookandfeel/Fonts.h>
#include <kx/rendering/ImageBlend.h>
#include "SpectrumRenderer.h"

#include <cmath>

namespace kx
{

//==============================================================================
SpectrumAnalyser::SpectrumAnalyser (juce::AudioProcessor& processorToUse)
    : juce::Thread ("KX SpectrumAnalyser"),
      processor (processorToUse)
{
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
    analysis.getIntake().pushBuffer (block);
}

void SpectrumAnalyser::setFFTOrder (int order)
{
    analysis.getIntake().setFFTOrder (order);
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

//==============================================================================
void SpectrumAnalyser::run()
{
    // A frame is analysed 25 ms after the last one ended. The paint that shows an image
    // wakes the thread early to draw the next one from the newest curve, so it is ready
    // for the next tick: left until the next analysis, it would often miss that tick, and
    // the display would fall below 25 frames a second.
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
            // Holds and decay are timed on the wall clock.
            const auto nowMs = (juce::uint64) juce::Time::currentTimeMillis();
            const auto analysed = analysis.analyse (sampleRate.load(), frameSettings.curve, nowMs);
            nextAnalysis = juce::Time::getMillisecondCounter() + analysisIntervalMs;

            if (! analysed || threadShouldExit())
                continue;
        }

        // Until the display has shown the last image, a new one would never be seen: the
        // curve keeps being analysed for the hold and decay, and the next frame renders.
        // An unchanged curve renders nothing.
        if (! framePending.load (std::memory_order_acquire))
            renderFrame (frameSettings);
    }
}

//==============================================================================
juce::Rectangle<int> SpectrumAnalyser::getRenderSize (int width, int height) noexcept
{
    return SpectrumRenderer::getRenderSize (width, height);
}

void SpectrumAnalyser::renderFrame (const Settings& s)
{
    // The size is read once: a resize during the frame only stretches this image.
    if (renderer.render (analysis.getCurve().getPath(), s.areaFill, s.lineFill, imageWidth.load(), imageHeight.load()))
        framePending.store (true, std::memory_order_release);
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
    auto changed = renderer.getChangedArea (getWidth(), getHeight());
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
    renderer.withShown ([&] (const SpectrumRenderer::Shown& shown)
    {
        const auto& renderedImage = shown.image;

        if (renderedImage.isValid())
        {
            // Only the strips' rectangles are drawn: blended straight into the target where
            // ImageBlend can, else as a fill of the rectangles, which the renderer clips as
            // rectangles (an image would cut an edge table for every gap in the repainted
            // region). Stretched strips overlap at their edges, so they are made disjoint
            // first, and one transform serves the whole image, so a pixel on screen only
            // changes where the image does.
            juce::RectangleList<int> used;
            used.add (SpectrumRenderer::getStripAreas (renderedImage, shown.tops, {}, getWidth(), getHeight()));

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
    });

    // The paint that follows the timer's request covers everything it asked for.
    if (repaintRequested)
    {
        repaintRequested = false;
        framePending.store (false, std::memory_order_release);
        notify();
    }
}

} // namespace kx
