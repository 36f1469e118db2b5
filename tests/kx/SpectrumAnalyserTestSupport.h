#pragma once

#include <kx/analysis/SpectrumAnalyser.h>
#include <kx/analysis/SpectrumAnalysis.h>
#include <kx/analysis/SpectrumRenderer.h>
#include <support/MessageLoop.h>
#include <support/RateOnlyProcessor.h>

#include <functional>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace kx::test
{

using kxtest::RateOnlyProcessor;

//==============================================================================
/** An analyser as the processor's taps have it: prepared at the processor's rate. */
class PreparedAnalyser  : public SpectrumAnalyser
{
public:
    explicit PreparedAnalyser (juce::AudioProcessor& p)  : SpectrumAnalyser (p)
    {
        prepare ({ p.getSampleRate(), 512, 2 });
    }
};

//==============================================================================
/** A spectrum's analysis and rendering, stepped by the test on a clock it sets: the
    pieces a SpectrumAnalyser runs on its thread, with the analyser's defaults.
*/
struct SteppedSpectrum
{
    /** Takes a block, as the analyser's pushBuffer() does. */
    void pushBuffer (const juce::AudioBuffer<float>& block)     { analysis.getIntake().pushBuffer (block); }

    /** Runs one frame at nowMs. */
    void analyse()                                              { analysis.analyse (sampleRate, options, nowMs); }

    /** Draws the last frame's curve for a display of width x height in the fills; true
        when that handed over a new image.
    */
    bool render (int width, int height)
    {
        return renderer.render (getCurve().getPath(), areaFill, lineFill, width, height);
    }

    SpectrumIntake& getIntake()                                 { return analysis.getIntake(); }
    int getFFTOrder() const                                     { return analysis.getIntake().getFFTOrder(); }
    const SpectrumCurve& getCurve() const                       { return analysis.getCurve(); }
    const std::vector<float>& getLevels() const                 { return getCurve().getLevels(); }

    SpectrumAnalysis analysis;
    SpectrumCurve::Options options;
    double sampleRate = 48000.0;
    juce::uint64 nowMs = 1000000;

    SpectrumRenderer renderer;
    juce::FillType lineFill { Colours::green };
    juce::FillType areaFill { juce::Colour (0x1933cc4c) };
};

/** The picture a display of the renderer's last image shows: the background with the
    image over it, stretched to width x height as the analyser paints it.
*/
inline juce::Image composeOver (juce::Colour background, const juce::Image& image, int width, int height)
{
    juce::Image picture (juce::Image::ARGB, width, height, true);
    juce::Graphics g (picture);
    g.fillAll (background);

    if (image.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) width / (float) image.getWidth(),
                                                                     (float) height / (float) image.getHeight()));
    }

    return picture;
}

/** Whether a pixel mostly of this colour (each channel within 48) lies within three
    columns of x, away from the top and bottom edges: a thin slanted line may cover no
    pixel of a column whole.
*/
inline bool hasPixelAround (const juce::Image& image, int x, juce::Colour colour)
{
    const auto isClose = [colour] (juce::Colour pixel)
    {
        return std::abs (pixel.getRed() - colour.getRed()) <= 48
            && std::abs (pixel.getGreen() - colour.getGreen()) <= 48
            && std::abs (pixel.getBlue() - colour.getBlue()) <= 48;
    };

    for (int column = x - 3; column <= x + 3; ++column)
        for (int y = 20; y < image.getHeight() - 20; ++y)
            if (isClose (image.getPixelAt (column, y)))
                return true;

    return false;
}

//==============================================================================
/** Paints the analyser (the given area of it, else all of it) until its picture passes
    the check, for at most ten seconds; returns that picture, or a null image when the
    time ran out. Message thread.

    Meanwhile the messages are delivered, so the analyser's timer lets its thread draw
    the next image once the last one has been shown, unless deliverMessages is false:
    then the thread hands over one image at most, and draws no other until the messages
    flow again.
*/
inline juce::Image waitForPicture (SpectrumAnalyser& analyser, const std::function<bool (const juce::Image&)>& check,
                                   juce::Rectangle<int> area = {}, bool deliverMessages = true)
{
    if (area.isEmpty())
        area = analyser.getLocalBounds();

    juce::Image picture;
    const auto isShown = [&]
    {
        picture = analyser.createComponentSnapshot (area, true, 1.0f);
        return check (picture);
    };

    if (deliverMessages)
        return kxtest::dispatchMessagesUntil (isShown, 10000) ? picture : juce::Image();

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (! isShown())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return {};

        juce::Thread::sleep (1);
    }

    return picture;
}

/** Whether any pixel of the picture's top part, above the given fraction of its height,
    differs from the background: a curve raised by a signal shows there.
*/
inline bool showsACurve (const juce::Image& picture, juce::Colour background, float aboveFraction = 0.5f)
{
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < (int) ((float) picture.getHeight() * aboveFraction); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (pixels.getPixelColour (x, y) != background)
                return true;

    return false;
}

//==============================================================================
/** Pushes numSamples of a sine, in blocks of blockSize, with the same signal on every
    channel unless `inverted` puts its negative on channel 1. A frame of a running
    analyser sees all of one block or none of it.
*/
template <typename Receiver>
inline void pushSine (Receiver& analyser, double frequency, float amplitude, double sampleRate,
                      int numSamples, int numChannels = 1, bool inverted = false, int blockSize = 512)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto count = juce::jmin (blockSize, numSamples - start);
        block.setSize (numChannels, count, false, false, true);

        for (int i = 0; i < count; ++i)
        {
            const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency
                                                             * (double) (start + i) / sampleRate);

            for (int ch = 0; ch < numChannels; ++ch)
                block.setSample (ch, i, (inverted && ch == 1) ? -value : value);
        }

        analyser.pushBuffer (block);
    }
}

/** Pushes numSamples of uniform noise in -amplitude..amplitude on one channel, the same
    noise every time.
*/
template <typename Receiver>
inline void pushNoise (Receiver& analyser, float amplitude, int numSamples)
{
    juce::Random random (42);
    juce::AudioBuffer<float> block (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        block.setSample (0, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    analyser.pushBuffer (block);
}

/** Pushes numSamples of silence on one channel. */
template <typename Receiver>
inline void pushSilence (Receiver& analyser, int numSamples)
{
    juce::AudioBuffer<float> block (1, numSamples);
    block.clear();
    analyser.pushBuffer (block);
}

//==============================================================================
/** A channel mode with a channel count, named for test output ("Mid1Channels"). */
struct ModeChannelsCase
{
    std::string name;
    ChannelMode mode;
    int numChannels;
};

/** Prints a case as its name, so that test names stay the same from run to run. */
inline void PrintTo (const ModeChannelsCase& c, std::ostream* os)  { *os << c.name; }

/** Every mode, and one value that is no mode, with blocks of 0 to 3 channels. */
inline std::vector<ModeChannelsCase> makeModeChannelsCases()
{
    const std::pair<ChannelMode, const char*> modes[]
    {
        { ChannelMode::average, "Average" },
        { ChannelMode::left,    "Left" },
        { ChannelMode::right,   "Right" },
        { ChannelMode::mid,     "Mid" },
        { ChannelMode::side,    "Side" },
        { static_cast<ChannelMode> (7), "Unknown" }
    };

    std::vector<ModeChannelsCase> cases;

    for (const auto& [mode, modeName] : modes)
        for (int numChannels = 0; numChannels <= 3; ++numChannels)
            cases.push_back ({ modeName + std::to_string (numChannels) + "Channels", mode, numChannels });

    return cases;
}

/** Samples in the ring: 2^order. */
template <typename Analyser>
inline int ringSize (const Analyser& analyser)
{
    return 1 << analyser.getFFTOrder();
}

/** Number of vertices (sub-path starts and line ends) of a path. */
inline int countVertices (const juce::Path& path)
{
    int count = 0;
    juce::Path::Iterator it (path);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath
             || it.elementType == juce::Path::Iterator::lineTo)
            ++count;

    return count;
}

} // namespace kx::test
