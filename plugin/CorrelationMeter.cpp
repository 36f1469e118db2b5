/*
 * Shows how alike the first two input channels are, as a bar that grows from the centre. The audio
 * thread only copies each block into latestBlock. On the message thread, each tick measures that
 * block, feeds the mean RMS of the two channels to a level follower and moves the shown value a
 * tenth of the way toward the new reading. It then repaints the old and new bar areas, cut to what
 * is on a screen. paint() and getBarBounds() share one geometry, so what is repainted matches what
 * is drawn.
 */
#include "CorrelationMeter.h"

#include <kx/Colours.h>
#include <kx/LevelMaths.h>

#include <cmath>

//==============================================================================
CorrelationMeter::CorrelationMeter()
    : CorrelationMeter (ManualTicks{})
{
    // The follower was set up for 60 values a second, and it gets one value per tick of this 16 ms
    // timer.
    ticker.start (16);
}

// The default constructor delegates here, so meters built for tests get the same follower settings
// and differ only in having no timer.
CorrelationMeter::CorrelationMeter (ManualTicks)
{
    // The follower is fed once per tick, not once per audio sample, so its rate is the tick rate.
    levelFollower.setSampleRate (60.0);
    levelFollower.setAttackTime (100.0f);
    levelFollower.setReleaseTime (250.0f);
}

CorrelationMeter::~CorrelationMeter()
{
    ticker.stop();
}

//==============================================================================
void CorrelationMeter::prepare (int numChannels, int maxSamples)
{
    latestBlock.prepare (numChannels, maxSamples);
}

void CorrelationMeter::pushBuffer (const juce::AudioBuffer<float>& block) noexcept
{
    latestBlock.store (block);
}

//==============================================================================
float CorrelationMeter::computeRawCorrelation (const float* left, const float* right, int numSamples,
                                               float leftRms, float rightRms) noexcept
{
    auto sxy = 0.0f, sxx = 0.0f, syy = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = left[i] - leftRms;
        const auto y = right[i] - rightRms;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }

    // With identical channels, q is 1 and v is +1; with one channel the negative of the other, v
    // is 2 * (-1) - 1 = -3, which the clamp below brings to -1.
    const auto q = sxy / std::sqrt (sxx * syy);
    const auto v = 2.0f * q - 1.0f;

    // A silent or hard-panned channel gives 0 / 0; the meter must not stick on no number.
    if (! std::isfinite (v))
        return 0.0f;

    return juce::jlimit (-1.0f, 1.0f, v);
}

void CorrelationMeter::timerCallback()
{
    // What has come onto a screen since the last tick may show an old picture.
    const auto onScreen = onScreenTracker.update (*this);

    const auto previous = correlation;

    {
        const juce::ScopedLock sl (latestBlock.getLock());

        // With fewer than two channels, the tick returns early: the shown value stays as it was
        // and nothing is repainted.
        if (latestBlock.getNumChannels() < 2)
            return;

        // The whole stored block is measured, however many samples the host sent in it.
        const auto n = latestBlock.getNumSamples();
        const auto* left = latestBlock.getChannels()[0];
        const auto* right = latestBlock.getChannels()[1];
        const auto leftRms = kx::getRMSLevel (left, n);
        const auto rightRms = kx::getRMSLevel (right, n);

        // The follower smooths the mean of the two RMS levels across ticks, so one quiet block
        // does not snap the bar to 0.
        const auto level = levelFollower.process ((leftRms + rightRms) * 0.5f);

        // 10^-4 in amplitude is -80 dB. Below it the value jumps straight to 0 instead of easing
        // there.
        if (level < std::pow (10.0f, -4.0f))
            correlation = 0.0f;
        else
            correlation += (computeRawCorrelation (left, right, n, leftRms, rightRms) - correlation) * 0.1f;
    }

    // For example, a shown value of 0 with raw readings of 1 moves to 0.1, then 0.19, then 0.271.
    // Each such change repaints, and an unchanged value repaints nothing.
    if (correlation != previous)
    {
        // The bar's colours run over its whole length: the old and the new bar, and only
        // where they can be seen.
        lastRepaintedArea = getBarBounds (previous, getWidth(), getHeight())
                                .getUnion (getBarBounds (correlation, getWidth(), getHeight()))
                                .getSmallestIntegerContainer().expanded (1, 0)
                                .getIntersection (getLocalBounds());

        // lastRepaintedArea keeps the uncut rectangle for getLastRepaintedArea(). Only its
        // on-screen part is repainted.
        const auto area = lastRepaintedArea.getIntersection (onScreen);

        if (! area.isEmpty())
            repaint (area);
    }
}

//==============================================================================
juce::Rectangle<float> CorrelationMeter::getBarBounds (float value, int width, int height) noexcept
{
    const auto c = (float) width / 2.0f;
    // m is the x position of the value, from 0 at -1 to width - 1 at +1. For width 101 and value
    // 0.5, c = 50.5 and m = 75, giving a bar from x 50.5 that is 24.5 wide.
    const auto m = (float) (width - 1) * (value + 1.0f) * 0.5f;
    const auto h = (float) height;

    if (value >= 0.0f)
        return { c, 0.0f, juce::jmax (0.0f, juce::jmin (c, m - c)), h };

    // For width 101 and value -1, m = 0 and length = 50.5, so the bar spans x 0 to 50.5. Clamping
    // to 0 keeps a bar from ever growing the wrong way.
    const auto length = juce::jmax (0.0f, juce::jmin (c, c - m));
    return { c - length, 0.0f, length, h };
}

void CorrelationMeter::paint (juce::Graphics& g)
{
    g.fillAll (kx::Colours::idleBlack);

    const auto c = (float) getWidth() / 2.0f;
    g.setColour (kx::Colours::offWhite.withAlpha ((juce::uint8) 0x3f));
    // The centre line is drawn on every paint, even when the bar is empty.
    g.fillRect (juce::Rectangle<float> (c, 0.0f, 1.0f, (float) getHeight()));

    const auto bar = getBarBounds (correlation, getWidth(), getHeight());

    if (bar.getWidth() <= 0.0f)
        return;

    const auto faint = [] (juce::Colour colour) { return colour.withAlpha ((juce::uint8) 0x7f); };

    // Each gradient runs from faint at the centre to full colour at the bar's far end, so the
    // colour strengthens with distance from 0.
    if (correlation >= 0.0f)
        g.setGradientFill (juce::ColourGradient (faint (kx::Colours::green), c, 0.0f,
                                                 kx::Colours::green, bar.getRight(), 0.0f, false));
    else
        g.setGradientFill (juce::ColourGradient (kx::Colours::red, bar.getX(), 0.0f,
                                                 faint (kx::Colours::red), c, 0.0f, false));

    g.fillRect (bar);
}

// Nothing is laid out: paint() derives the bar from the current size each time.
void CorrelationMeter::resized() {}
