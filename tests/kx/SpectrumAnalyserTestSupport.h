#pragma once

#include <kx/SpectrumAnalyser.h>
#include <support/RateOnlyProcessor.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace kx::test
{

using kxtest::RateOnlyProcessor;

//==============================================================================
/** An analyser without its thread: frames run when the test says, on a clock it sets.
    It is prepared at the processor's rate, as the processor prepares its taps.
*/
class ManualAnalyser  : public SpectrumAnalyser
{
public:
    explicit ManualAnalyser (juce::AudioProcessor& p)
        : SpectrumAnalyser (p, [this] { return nowMs; })
    {
        prepare ({ p.getSampleRate(), 512, 2 });
    }

    using SpectrumAnalyser::analyse;
    using SpectrumAnalyser::getDisplayLevels;
    using SpectrumAnalyser::getSpectrumPath;
    using SpectrumAnalyser::getFrameBins;
    using SpectrumAnalyser::getPointBins;
    using SpectrumAnalyser::getRenderedImage;
    using SpectrumAnalyser::getChangedArea;

    juce::uint64 nowMs = 1000000;
};

//==============================================================================
/** Pushes numSamples of a sine, in blocks of 512, with the same signal on every channel
    unless `inverted` puts its negative on channel 1.
*/
inline void pushSine (SpectrumAnalyser& analyser, double frequency, float amplitude, double sampleRate,
                      int numSamples, int numChannels = 1, bool inverted = false)
{
    constexpr int blockSize = 512;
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
inline void pushNoise (SpectrumAnalyser& analyser, float amplitude, int numSamples)
{
    juce::Random random (42);
    juce::AudioBuffer<float> block (1, numSamples);

    for (int i = 0; i < numSamples; ++i)
        block.setSample (0, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    analyser.pushBuffer (block);
}

/** Pushes numSamples of silence on one channel. */
inline void pushSilence (SpectrumAnalyser& analyser, int numSamples)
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

/** Samples in the analyser's ring: 2^order. */
inline int ringSize (const SpectrumAnalyser& analyser)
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
