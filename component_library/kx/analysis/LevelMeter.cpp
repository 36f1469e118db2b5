#include <kx/analysis/LevelMeter.h>

#include <kx/lookandfeel/Colours.h>

#include <cmath>

namespace kx
{

namespace
{

juce::Colour darkened (juce::Colour colour)
{
    return colour.interpolatedWith (juce::Colours::black, 0.4f);
}

} // namespace

//==============================================================================
LevelMeter::LevelMeter()
    : LevelMeter ([] { return (juce::uint64) juce::Time::currentTimeMillis(); }, true)
{
}

LevelMeter::LevelMeter (Clock clockToUse)
    : LevelMeter (std::move (clockToUse), false)
{
}

LevelMeter::LevelMeter (Clock clockToUse, bool startTimerNow)
    : clock (std::move (clockToUse))
{
    setColour (levelColourId, Colours::green);
    setColour (peakColourId, Colours::green.withAlpha ((juce::uint8) 0x7f));
    setColour (backgroundColourId, Colours::idleBlack);

    follower.setAttackTime (10.0f);
    follower.setReleaseTime (500.0f);
    follower.mode = EnvelopeFollower::Mode::peak;

    heldPeakTimeMs = clock();

    if (startTimerNow)
        startRefreshTimer();
    else
        follower.setSampleRate (60.0);
}

LevelMeter::~LevelMeter()
{
    ticker.stop();
}

//==============================================================================
void LevelMeter::prepare (const BlockFormat& format)
{
    const auto numChannels = format.numChannels;

    // Allocated outside the lock, so a tick only waits for the swap; pushBuffer() never
    // runs meanwhile.
    LevelSums newSums;
    AudioWindow<LevelSums, 16> newWindow;
    newSums.prepare (numChannels);
    newWindow.forEach ([numChannels] (LevelSums& sums) { sums.prepare (numChannels); });

    blockSums.prepare (numChannels);
    sampleRate = format.sampleRate;

    const juce::ScopedLock sl (sumsLock);
    std::swap (pendingSums, newSums);
    std::swap (window, newWindow);
}

void LevelMeter::pushBuffer (const juce::AudioBuffer<float>& block) noexcept
{
    if (block.getNumChannels() <= 0 || block.getNumSamples() <= 0)
        return;

    // The block is measured outside the lock; the tick waits at most for the additions.
    blockSums.reset();
    blockSums.add (block.getArrayOfReadPointers(), block.getNumChannels(), block.getNumSamples(),
                   channelMode.load (std::memory_order_relaxed));

    const juce::ScopedLock sl (sumsLock);
    pendingSums.add (blockSums);
    pendingLongestBlock = juce::jmax (pendingLongestBlock, block.getNumSamples());
}

void LevelMeter::setRange (const juce::NormalisableRange<float>& newRange)
{
    range = newRange;
    repaint();
}

void LevelMeter::startRefreshTimer()
{
    ticker.stop();

    // The ballistics count one step per tick, as if there were 60 ticks a second.
    follower.setSampleRate (60.0);
    ticker.start (16);
}

//==============================================================================
float LevelMeter::toProportion (float value, const juce::NormalisableRange<float>& scale, float exponent) noexcept
{
    const auto start = scale.start;
    const auto dB = value > 0.0f ? juce::jmax (20.0f * std::log10 (value), start) : start;

    if (dB >= 0.0f)
        return 1.1f;

    return std::pow (juce::jlimit (0.0f, 1.0f, scale.convertTo0to1 (dB)), exponent);
}

//==============================================================================
void LevelMeter::timerCallback()
{
    // What has come onto a screen since the last tick may show an old picture.
    const auto onScreen = onScreenTracker.update (*this);

    const auto now = clock();
    const auto rate = sampleRate.load();
    juce::int64 numSamplesTaken = 0;
    auto longestBlock = 0;

    {
        const juce::ScopedLock sl (sumsLock);

        if (pendingSums.getNumSamples() > 0)
        {
            peak = pendingSums.getPeak();
            numSamplesTaken = pendingSums.getNumSamples();
            longestBlock = pendingLongestBlock;

            // Figures of another channel mode do not mix with these.
            if (window.getTotal().getNumSamples() > 0 && window.getTotal().getMode() != pendingSums.getMode())
                window.clear();

            const auto windowSamples = juce::roundToInt (getRateOrDefault (rate) * rmsWindowMs / 1000.0);
            rms = window.add (pendingSums, windowSamples).getRms();
            pendingSums.reset();
            pendingLongestBlock = 0;
        }
    }

    // Without new samples the last figures stay, until the audio has clearly stopped;
    // samples after a stop start a new RMS window.
    if (stopDetector.update (numSamplesTaken, longestBlock, rate, now))
    {
        peak = 0.0f;
        rms = 0.0f;

        const juce::ScopedLock sl (sumsLock);
        window.clear();
    }

    // A steady peak as high as the held one holds it again rather than letting it fall.
    if (peak >= heldPeak && peak > 0.0f)
    {
        heldPeak = peak;
        heldPeakTimeMs = now;
    }

    if ((float) (now - heldPeakTimeMs) > peakHoldTime)
        heldPeak *= peakDecayFactor;

    level = follower.process (rms);

    const auto levelProportion = toProportion (level, range, curveExponent);
    const auto peakProportion = toProportion (heldPeak, range, curveExponent);

    if (levelProportion != paintedLevelProportion || peakProportion != paintedPeakProportion)
    {
        // Nothing was painted yet: the whole meter.
        lastRepaintedArea = paintedLevelProportion < 0.0f
                              ? getLocalBounds()
                              : getChangedArea (meterStyle, getWidth(), getHeight(), paintedLevelProportion,
                                                paintedPeakProportion, levelProportion, peakProportion);

        paintedLevelProportion = levelProportion;
        paintedPeakProportion = peakProportion;

        // Sixty times a second: only what changed, and only where it can be seen.
        const auto area = lastRepaintedArea.getIntersection (onScreen);

        if (! area.isEmpty())
            repaint (area);
    }
}

juce::Rectangle<int> LevelMeter::getChangedArea (MeterStyle style, int width, int height,
                                                 float levelBefore, float peakBefore,
                                                 float levelAfter, float peakAfter) noexcept
{
    if (width <= 0 || height <= 0 || (levelBefore == levelAfter && peakBefore == peakAfter))
        return {};

    const auto drawsLevel = style == MeterStyle::levelAndPeakLine || style == MeterStyle::levelOnly;
    const auto drawsPeakBar = style == MeterStyle::peakOnly;
    const auto drawsPeakLine = style == MeterStyle::levelAndPeakLine;

    if (! (drawsLevel || drawsPeakBar))
        return {};

    // How far along the meter each drawing reaches, as a share of its length; the peak
    // line is 2 pixels wide and kept on the meter.
    const auto vertical = width < height;
    const auto length = (float) (vertical ? height : width);
    const auto lineReach = [&] (float peak) { return peak + 2.0f / length; };

    auto reach = 0.0f;

    for (auto [level, peak] : { std::pair { levelBefore, peakBefore }, std::pair { levelAfter, peakAfter } })
    {
        if (drawsLevel)     reach = juce::jmax (reach, level);
        if (drawsPeakBar)   reach = juce::jmax (reach, peak);
        if (drawsPeakLine)  reach = juce::jmax (reach, lineReach (juce::jmax (peak, 2.0f / length)));
    }

    if (! (reach > 0.0f))
        return {};

    // A pixel more for the bar's soft edge.
    const auto pixels = juce::jlimit (0, (int) length, (int) std::ceil (reach * length) + 1);

    if (vertical)
        return { 0, height - pixels, width, pixels };

    return { 0, 0, pixels, height };
}

//==============================================================================
void LevelMeter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    const auto levelProportion = toProportion (level, range, curveExponent);
    const auto peakProportion = toProportion (heldPeak, range, curveExponent);

    if (getWidth() < getHeight())
        paintVertical (g, levelProportion, peakProportion);
    else
        paintHorizontal (g, levelProportion, peakProportion);
}

void LevelMeter::paintVertical (juce::Graphics& g, float levelProportion, float peakProportion)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto fillBar = [&] (float proportion, juce::Colour colour)
    {
        const auto top = (1.0f - proportion) * h;

        if (top >= h)
            return;

        g.setGradientFill (juce::ColourGradient (colour, 0.0f, top, darkened (colour), 0.0f, h, false));
        g.fillRect (juce::Rectangle<float> (0.0f, top, w, h - top));
    };

    if (meterStyle == MeterStyle::levelAndPeakLine || meterStyle == MeterStyle::levelOnly)
        fillBar (levelProportion, findColour (levelColourId));
    else if (meterStyle == MeterStyle::peakOnly)
        fillBar (peakProportion, findColour (peakColourId));

    if (meterStyle == MeterStyle::levelAndPeakLine)
    {
        // At full scale and beyond the line stays on the top edge: it must show when the
        // signal clips.
        const auto y = juce::jmax (1.0f, (1.0f - peakProportion) * h);
        g.setColour (findColour (peakColourId));
        g.fillRect (juce::Rectangle<float> (0.0f, y - 1.0f, w, 2.0f));
    }
}

void LevelMeter::paintHorizontal (juce::Graphics& g, float levelProportion, float peakProportion)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto fillBar = [&] (float proportion, juce::Colour colour)
    {
        const auto length = w * proportion;

        if (length <= 0.0f)
            return;

        g.setGradientFill (juce::ColourGradient (darkened (colour), 0.0f, 0.0f, colour, length, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, length, h));
    };

    if (meterStyle == MeterStyle::levelAndPeakLine || meterStyle == MeterStyle::levelOnly)
        fillBar (levelProportion, findColour (levelColourId));
    else if (meterStyle == MeterStyle::peakOnly)
        fillBar (peakProportion, findColour (peakColourId));

    if (meterStyle == MeterStyle::levelAndPeakLine)
    {
        const auto x = juce::jmin (w - 1.0f, w * peakProportion);
        g.setColour (findColour (peakColourId));
        g.fillRect (juce::Rectangle<float> (x - 1.0f, 0.0f, 2.0f, h));
    }
}

void LevelMeter::resized() {}

void LevelMeter::colourChanged()
{
    repaint();
}

} // namespace kx
