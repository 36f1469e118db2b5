#include <gtest/gtest.h>

#include "SpectrumAnalyserTestSupport.h"

#include <cmath>

namespace
{

using kx::test::RateOnlyProcessor;

// What only the whole analyser shows: that the rate, the FFT order and the channel mode it
// is given reach the frames its thread draws. A tone is shown where its frequency lies on
// the axis only when the bins are mapped at the rate it was made at.

const juce::Colour background { 0xff000000 };
constexpr int width = 1020, height = 300;   // four pixels between display points

/** A tone made at the given rate, one block of numSamples on every channel (negated on
    channel 1 when `inverted`), so that every frame sees all of it or none.
*/
juce::AudioBuffer<float> makeTones (std::initializer_list<double> frequencies, float amplitude, double sampleRate,
                                    int numSamples, int numChannels = 1, bool inverted = false)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        auto value = 0.0f;

        for (auto frequency : frequencies)
            value += amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

        for (int ch = 0; ch < numChannels; ++ch)
            block.setSample (ch, i, (inverted && ch == 1) ? -value : value);
    }

    return block;
}

class SpectrumAnalyserFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As the processor prepares its taps; the processor's own rate plays no part.
        analyser.prepare ({ 96000.0, 512, 2 });
        analyser.setBackgroundFill (juce::FillType (background));
        analyser.setFrequencyGridColour (juce::Colours::transparentBlack);
        analyser.setLevelGridColour (juce::Colours::transparentBlack);
        analyser.setSize (width, height);
    }

    /** The picture once the thread has drawn a curve raised above -48 dB. */
    juce::Image waitForTheCurve()
    {
        return kx::test::waitForPicture (analyser, [] (const juce::Image& p) { return kx::test::showsACurve (p, background); });
    }

    /** The topmost drawn row within columns around x, or the height when none is. */
    static int topAround (const juce::Image& picture, float x, int halfWidth)
    {
        auto top = picture.getHeight();

        const auto first = juce::jmax (0, juce::roundToInt (x) - halfWidth);
        const auto last = juce::jmin (picture.getWidth() - 1, juce::roundToInt (x) + halfWidth);

        for (auto column = first; column <= last; ++column)
            for (int y = 0; y < top; ++y)
                if (picture.getPixelAt (column, y) != background)
                    top = y;

        return top;
    }

    /** Checks that the curve peaks (within two display points) over the frequency, at
        the level given, rather than over where a wrong rate would put the tone.
    */
    static void expectPeakAt (const juce::Image& picture, double frequency, double levelDb, double wrongFrequency)
    {
        const auto x = kx::SpectrumCurve::frequencyToX ((float) frequency, (float) width);
        const auto wrongX = kx::SpectrumCurve::frequencyToX ((float) wrongFrequency, (float) width);
        const auto levelY = height * -levelDb / 96.0;

        EXPECT_NEAR (topAround (picture, x, 8), levelY, height * 2.0 / 96.0) << frequency << " Hz";
        EXPECT_GT (topAround (picture, wrongX, 8), height / 2) << "nothing at " << wrongFrequency << " Hz";
    }

    RateOnlyProcessor processor { 22050.0 };
    kx::SpectrumAnalyser analyser { processor };
};

TEST_F (SpectrumAnalyserFrames, MapsBinsAtThePreparedRate)
{
    // A full-scale 1 kHz tone at 96 kHz reads -6.02 dB; mapped at 48 kHz it would lie at 500 Hz.
    analyser.pushBuffer (makeTones ({ 1000.0 }, 1.0f, 96000.0, 4096));

    const auto picture = waitForTheCurve();
    ASSERT_TRUE (picture.isValid());
    expectPeakAt (picture, 1000.0, -6.02, 500.0);
}

TEST_F (SpectrumAnalyserFrames, FFTOrderKeepsThePreparedRate)
{
    analyser.prepare ({ 44100.0, 512, 2 });
    analyser.setFFTOrder (16);
    EXPECT_EQ (analyser.getFFTOrder(), 16);

    // Two tones at -12 dB each. At order 16 (0.67 Hz a bin at 44.1 kHz) the 40 Hz one is a
    // narrow peak, and 60 Hz lies 30 bins away from it, down in its window's far side
    // lobes; at order 12 the two would be under two bins apart. Mapped at the first
    // prepared rate, the 1 kHz tone would lie at 2177 Hz.
    analyser.pushBuffer (makeTones ({ 40.0, 1000.0 }, 0.5f, 44100.0, 1 << 16));

    const auto picture = waitForTheCurve();
    ASSERT_TRUE (picture.isValid());
    expectPeakAt (picture, 1000.0, -12.04, 1000.0 * 96000.0 / 44100.0);
    expectPeakAt (picture, 40.0, -12.04, 60.0);
    EXPECT_GT (topAround (picture, kx::SpectrumCurve::frequencyToX (60.0f, (float) width), 2), height * 60 / 96);
}

TEST_F (SpectrumAnalyserFrames, ASampleRateChangeReachesTheNextFrame)
{
    // Prepared at 96 kHz; the new rate, 48 kHz, comes by setSampleRate(). A 1 kHz tone made
    // at 48 kHz mapped at 96 kHz would lie at 2 kHz.
    analyser.setSampleRate (48000.0);
    analyser.pushBuffer (makeTones ({ 1000.0 }, 1.0f, 48000.0, 4096));

    const auto picture = waitForTheCurve();
    ASSERT_TRUE (picture.isValid());
    expectPeakAt (picture, 1000.0, -6.02, 2000.0);
}

TEST_F (SpectrumAnalyserFrames, TheTiltAndLevelRangeReachTheCurve)
{
    // A full-scale tone centred on bin 43 of 4096 at 96 kHz (1007.8 Hz) reads -6.02 dB; a
    // tilt of -24 dB raises it by 48 * ln (1007.8 / 20) / ln (1000) - 24 = 3.24 dB, and
    // the range -48..0 dB shows it 2.78 / 48 of the height down (within a dB: the line's
    // outline reaches a little above).
    analyser.setTilt (-24.0f);
    analyser.setLevelRange ({ -48.0f, 0.0f });
    analyser.pushBuffer (makeTones ({ 43.0 * 96000.0 / 4096.0 }, 1.0f, 96000.0, 4096));

    const auto picture = waitForTheCurve();
    ASSERT_TRUE (picture.isValid());

    const auto x = kx::SpectrumCurve::frequencyToX ((float) (43.0 * 96000.0 / 4096.0), (float) width);
    EXPECT_NEAR (topAround (picture, x, 8), height * 2.78 / 48.0, height * 1.0 / 48.0);
}

TEST_F (SpectrumAnalyserFrames, AnalysesWhatTheChannelModeTakes)
{
    // Opposite channels: their side is the tone, their average silence.
    analyser.setHoldTime (0.0f, 10.0f);
    analyser.setDecayTime (1.0e-3f);
    analyser.setChannelMode (kx::ChannelMode::side);
    EXPECT_EQ (analyser.getChannelMode(), kx::ChannelMode::side);
    analyser.pushBuffer (makeTones ({ 1000.0 }, 1.0f, 96000.0, 4096, 2, true));

    const auto picture = waitForTheCurve();
    ASSERT_TRUE (picture.isValid());
    expectPeakAt (picture, 1000.0, -6.02, 500.0);

    analyser.setChannelMode (kx::ChannelMode::average);
    analyser.pushBuffer (makeTones ({ 1000.0 }, 1.0f, 96000.0, 4096, 2, true));

    EXPECT_TRUE (kx::test::waitForPicture (analyser, [] (const juce::Image& p) { return ! kx::test::showsACurve (p, background, 1.0f); })
                     .isValid());
}

} // namespace
