#include "CorrelationMeter.h"

#include <kx/lookandfeel/Colours.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

//==============================================================================
CorrelationMeter::CorrelationMeter()
    : CorrelationMeter (ManualTicks{})
{
    ticker.start (16);
}

CorrelationMeter::CorrelationMeter (ManualTicks, Clock clockToUse)
    : clock (std::move (clockToUse))
{
    levelFollower.setSampleRate (60.0);
    levelFollower.setAttackTime (100.0f);
    levelFollower.setReleaseTime (250.0f);
}

CorrelationMeter::~CorrelationMeter()
{
    ticker.stop();
}

//==============================================================================
namespace
{

/** A sample as the meter counts it: a finite one as it is, overs of any size included; an
    infinite one as the largest finite float of its sign, the largest sample a host can
    send, so that it weighs and passes as such a sample does and no sum (in double) becomes
    infinite.
*/
double counted (float v) noexcept
{
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return std::isinf (v) ? std::copysign (largest, (double) v) : (double) v;
}

/** The sums of one run of frames in double, each sample as counted(), leaving out every
    frame that holds a sample that is not a number: the way for runs that hold such
    samples, or samples too large for the sums in single precision.
*/
CorrelationMeter::Sums sumNumberFrames (const float* left, const float* right, int numSamples) noexcept
{
    CorrelationMeter::Sums sums;
    double sumX = 0.0, sumY = 0.0;

    const auto isNumber = [&] (int i) { return ! (std::isnan (left[i]) || std::isnan (right[i])); };

    for (int i = 0; i < numSamples; ++i)
    {
        if (isNumber (i))
        {
            sumX += counted (left[i]);
            sumY += counted (right[i]);
            sums.count += 1.0;
        }
    }

    if (sums.count == 0.0)
        return {};

    sums.meanX = sumX / sums.count;
    sums.meanY = sumY / sums.count;

    for (int i = 0; i < numSamples; ++i)
    {
        if (isNumber (i))
        {
            const auto x = counted (left[i]) - sums.meanX;
            const auto y = counted (right[i]) - sums.meanY;
            sums.xx += x * x;
            sums.yy += y * y;
            sums.xy += x * y;
        }
    }

    return sums;
}

} // namespace

void CorrelationMeter::Sums::add (const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Eight independent lanes per sum, held in two vector registers each (a plain array of
    // lanes would live in memory, each addition waiting for the store of the one before):
    // first the means (and the largest magnitude), then the products about them.
    constexpr int lanes = 8;
    using Quad = float __attribute__ ((vector_size (4 * sizeof (float))));
    using QuadBits = juce::uint32 __attribute__ ((vector_size (4 * sizeof (float))));

    const auto load = [] (const float* source)
    {
        Quad q;
        std::memcpy (&q, source, sizeof (q));
        return q;
    };

    const auto magnitude = [] (Quad q) { return (Quad) ((QuadBits) q & 0x7fffffffu); };
    const auto larger = [] (Quad a, Quad b) { return a < b ? b : a; };

    const auto store = [] (float* dest, Quad low, Quad high)
    {
        std::memcpy (dest, &low, sizeof (low));
        std::memcpy (dest + 4, &high, sizeof (high));
    };

    const auto wholeLanes = numSamples - numSamples % lanes;
    float sumX[lanes], sumY[lanes], largest[lanes];

    {
        Quad xLow {}, xHigh {}, yLow {}, yHigh {}, largestLow {}, largestHigh {};

        for (int i = 0; i < wholeLanes; i += lanes)
        {
            const auto x0 = load (left + i), x1 = load (left + i + 4);
            const auto y0 = load (right + i), y1 = load (right + i + 4);
            xLow += x0;
            xHigh += x1;
            yLow += y0;
            yHigh += y1;
            largestLow = larger (largestLow, larger (magnitude (x0), magnitude (y0)));
            largestHigh = larger (largestHigh, larger (magnitude (x1), magnitude (y1)));
        }

        store (sumX, xLow, xHigh);
        store (sumY, yLow, yHigh);
        store (largest, largestLow, largestHigh);
    }

    for (int i = wholeLanes; i < numSamples; ++i)
    {
        const auto lane = i - wholeLanes;
        sumX[lane] += left[i];
        sumY[lane] += right[i];
        largest[lane] = std::max ({ largest[lane], std::abs (left[i]), std::abs (right[i]) });
    }

    double totalX = 0.0, totalY = 0.0;

    for (int j = 0; j < lanes; ++j)
    {
        totalX += sumX[j];
        totalY += sumY[j];
    }

    // Samples beyond 2^32 (+193 dBFS), infinite ones among them, would make the squares'
    // sums in single precision infinite for long enough blocks, and a sample that is not a
    // number (which no comparison catches, but every sum does) leaves its frame out: such
    // blocks take the careful way, in double. Below, every sum stays finite for blocks of
    // any length: |x - mean| <= 2^33, squared 2^66, at most 2^28 of them to a lane.
    constexpr auto largestInSinglePrecision = 4294967296.0f;

    if (*std::max_element (std::begin (largest), std::end (largest)) > largestInSinglePrecision
         || ! std::isfinite (totalX + totalY))
    {
        add (sumNumberFrames (left, right, numSamples));
        return;
    }

    const auto mx = (float) (totalX / numSamples);
    const auto my = (float) (totalY / numSamples);
    float sxx[lanes], syy[lanes], sxy[lanes];

    {
        Quad xxLow {}, xxHigh {}, yyLow {}, yyHigh {}, xyLow {}, xyHigh {};

        for (int i = 0; i < wholeLanes; i += lanes)
        {
            const auto xLow = load (left + i) - mx, xHigh = load (left + i + 4) - mx;
            const auto yLow = load (right + i) - my, yHigh = load (right + i + 4) - my;
            xxLow += xLow * xLow;
            xxHigh += xHigh * xHigh;
            yyLow += yLow * yLow;
            yyHigh += yHigh * yHigh;
            xyLow += xLow * yLow;
            xyHigh += xHigh * yHigh;
        }

        store (sxx, xxLow, xxHigh);
        store (syy, yyLow, yyHigh);
        store (sxy, xyLow, xyHigh);
    }

    for (int i = wholeLanes; i < numSamples; ++i)
    {
        const auto x = left[i] - mx;
        const auto y = right[i] - my;
        const auto lane = i - wholeLanes;
        sxx[lane] += x * x;
        syy[lane] += y * y;
        sxy[lane] += x * y;
    }

    Sums block;
    block.count = numSamples;
    block.meanX = mx;
    block.meanY = my;

    for (int j = 0; j < lanes; ++j)
    {
        block.xx += sxx[j];
        block.yy += syy[j];
        block.xy += sxy[j];
    }

    add (block);
}

void CorrelationMeter::Sums::add (const Sums& other) noexcept
{
    if (other.count <= 0.0)
        return;

    if (count <= 0.0)
    {
        *this = other;
        return;
    }

    // The pairwise update of the co-moments: the products about each part's own means,
    // plus what the difference of the means adds.
    const auto total = count + other.count;
    const auto dx = other.meanX - meanX;
    const auto dy = other.meanY - meanY;
    const auto weight = count * other.count / total;

    xx += other.xx + dx * dx * weight;
    yy += other.yy + dy * dy * weight;
    xy += other.xy + dx * dy * weight;
    meanX += dx * other.count / total;
    meanY += dy * other.count / total;
    count = total;
}

float CorrelationMeter::Sums::getCorrelation() const noexcept
{
    const auto v = xy / std::sqrt (xx * yy);

    // A silent or constant channel gives 0 / 0; the meter must not stick on no number.
    if (! std::isfinite (v))
        return 0.0f;

    return (float) juce::jlimit (-1.0, 1.0, v);
}

float CorrelationMeter::Sums::getLevel() const noexcept
{
    if (count <= 0.0)
        return 0.0f;

    const auto rmsX = std::sqrt (xx / count + meanX * meanX);
    const auto rmsY = std::sqrt (yy / count + meanY * meanY);
    return (float) ((rmsX + rmsY) * 0.5);
}

void CorrelationMeter::pushBuffer (const juce::AudioBuffer<float>& block) noexcept
{
    if (block.getNumChannels() < 2 || block.getNumSamples() <= 0)
        return;

    // Summed outside the lock; the tick waits at most for the merge.
    Sums blockSums;
    blockSums.add (block.getReadPointer (0), block.getReadPointer (1), block.getNumSamples());

    const juce::ScopedLock sl (sumsLock);
    pendingSums.add (blockSums);
    pendingLongestBlock = juce::jmax (pendingLongestBlock, block.getNumSamples());
}

void CorrelationMeter::timerCallback()
{
    // What has come onto a screen since the last tick may show an old picture.
    const auto onScreen = onScreenTracker.update (*this);

    const auto previous = correlation;
    Sums taken;
    auto longestBlock = 0;

    {
        const juce::ScopedLock sl (sumsLock);
        std::swap (taken, pendingSums);
        std::swap (longestBlock, pendingLongestBlock);
    }

    const auto rate = sampleRate.load();

    if (taken.count > 0.0)
    {
        const auto windowSamples = juce::roundToInt (kx::getRateOrDefault (rate) * windowMs / 1000.0);
        const auto& total = window.add (taken, windowSamples);
        measuredLevel = total.getLevel();
        measuredCorrelation = total.getCorrelation();
    }

    // Without new samples the last figures stand, until the audio has clearly stopped;
    // samples after a stop start a new window.
    if (stopDetector.update (taken.getNumSamples(), longestBlock, rate, clock()))
    {
        measuredLevel = 0.0f;
        window.clear();
    }

    // The gate's level counts at most the level meters' ceiling (+24 dBFS): after a huge
    // sample it closes on silence as soon as after one at the ceiling.
    const auto level = levelFollower.process (juce::jmin (measuredLevel, kx::LevelSums::ceiling));

    if (level < std::pow (10.0f, -4.0f))
        correlation = 0.0f;
    else
        correlation += (measuredCorrelation - correlation) * 0.1f;

    if (correlation != previous)
    {
        // The bar's colours run over its whole length: the old and the new bar, and only
        // where they can be seen.
        lastRepaintedArea = getBarBounds (previous, getWidth(), getHeight())
                                .getUnion (getBarBounds (correlation, getWidth(), getHeight()))
                                .getSmallestIntegerContainer().expanded (1, 0)
                                .getIntersection (getLocalBounds());

        const auto area = lastRepaintedArea.getIntersection (onScreen);

        if (! area.isEmpty())
            repaint (area);
    }
}

//==============================================================================
juce::Rectangle<float> CorrelationMeter::getBarBounds (float value, int width, int height) noexcept
{
    const auto c = (float) width / 2.0f;
    const auto m = (float) (width - 1) * (value + 1.0f) * 0.5f;
    const auto h = (float) height;

    if (value >= 0.0f)
        return { c, 0.0f, juce::jmax (0.0f, juce::jmin (c, m - c)), h };

    const auto length = juce::jmax (0.0f, juce::jmin (c, c - m));
    return { c - length, 0.0f, length, h };
}

void CorrelationMeter::paint (juce::Graphics& g)
{
    g.fillAll (kx::Colours::idleBlack);

    const auto c = (float) getWidth() / 2.0f;
    g.setColour (kx::Colours::offWhite.withAlpha ((juce::uint8) 0x3f));
    g.fillRect (juce::Rectangle<float> (c, 0.0f, 1.0f, (float) getHeight()));

    const auto bar = getBarBounds (correlation, getWidth(), getHeight());

    if (bar.getWidth() <= 0.0f)
        return;

    const auto faint = [] (juce::Colour colour) { return colour.withAlpha ((juce::uint8) 0x7f); };

    if (correlation >= 0.0f)
        g.setGradientFill (juce::ColourGradient (faint (kx::Colours::green), c, 0.0f,
                                                 kx::Colours::green, bar.getRight(), 0.0f, false));
    else
        g.setGradientFill (juce::ColourGradient (kx::Colours::red, bar.getX(), 0.0f,
                                                 faint (kx::Colours::red), c, 0.0f, false));

    g.fillRect (bar);
}

void CorrelationMeter::resized() {}
