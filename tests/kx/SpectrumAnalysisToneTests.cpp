#include <gtest/gtest.h>
#include <support/CaseName.h>

#include "SpectrumAnalyserTestSupport.h"

#include <cmath>

namespace
{

using kx::test::SteppedSpectrum;

constexpr float minusTwelveDbfs = 0.25118864f;   // 10^(-12 / 20)
constexpr double sineLevelDb = -12.0 - 6.0206;     // a sine's bin reads its level - 6.02 dB

/** Where a frequency lies among the 256 display points, 20 Hz (0) to 20 kHz (255). */
double pointPosition (double frequency)
{
    return 255.0 * std::log (frequency / 20.0) / std::log (1000.0);
}

/** The tilt in dB at a position of the axis: +tilt at 20 Hz to -tilt at 20 kHz. */
double tiltAt (double position, double tilt)
{
    return tilt - 2.0 * tilt * position / 255.0;
}

//==============================================================================
/** An analysis fed steady sines, read after two frames (the first may still show the
    previous tone decaying).
*/
class ToneReader
{
public:
    ToneReader (double rate, int order)
        : sampleRate (rate)
    {
        analyser.sampleRate = rate;
        analyser.getIntake().setFFTOrder (order);
        analyser.options.tilt = -12.0f;
        analyser.options.holdTime = 0.0f;
        analyser.options.infiniteHoldTime = 10.0f;
        analyser.options.decayTime = 0.0f;
    }

    const std::vector<float>& show (double frequency, float amplitude)
    {
        kx::test::pushSine (analyser, frequency, amplitude, sampleRate, kx::test::ringSize (analyser));
        analyser.analyse();
        analyser.nowMs += 1000;
        analyser.analyse();
        return analyser.getLevels();
    }

    /** The highest level shown within one point of the frequency: where the curve peaks
        over a tone.
    */
    float peakAround (double frequency, float amplitude)
    {
        const auto& levels = show (frequency, amplitude);
        const auto nearest = juce::roundToInt (pointPosition (frequency));
        auto peak = -1000.0f;

        for (int i = juce::jmax (0, nearest - 1); i <= juce::jmin (255, nearest + 1); ++i)
            peak = juce::jmax (peak, levels[(size_t) i]);

        return peak;
    }

    const double sampleRate;
    SteppedSpectrum analyser;
};

struct AccuracyCase
{
    double sampleRate;
    int order;
};

std::string accuracyCaseName (const ::testing::TestParamInfo<AccuracyCase>& info)
{
    return "Order" + std::to_string (info.param.order) + "At" + std::to_string ((int) info.param.sampleRate);
}

class SpectrumToneLevels : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P (SpectrumToneLevels, ASineShowsAtItsLevelWhereverItLies)
{
    const auto [rate, order] = GetParam();
    const auto fftSize = 1 << order;
    ToneReader reader (rate, order);

    // Frequencies between bin centres at most of these sizes.
    for (auto frequency : { 31.0, 47.0, 97.0, 211.0, 443.0, 1001.0, 2999.0, 5003.0, 7013.0, 12345.0, 17777.0 })
    {
        // Within three bins of 0 Hz a single Hann frame cannot tell a tone from its
        // mirror image below 0 Hz, whatever the mapping.
        if (frequency * fftSize / rate < 3.0)
            continue;

        const auto expected = sineLevelDb + tiltAt (pointPosition (frequency), -12.0);
        EXPECT_NEAR (reader.peakAround (frequency, minusTwelveDbfs), expected, 1.5) << frequency << " Hz";
    }
}

std::vector<AccuracyCase> accuracyCases()
{
    std::vector<AccuracyCase> cases;

    for (auto rate : { 44100.0, 48000.0, 96000.0 })
        for (int order = 10; order <= 16; ++order)
            cases.push_back ({ rate, order });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumToneLevels, ::testing::ValuesIn (accuracyCases()), accuracyCaseName);

TEST (SpectrumToneLevels, AToneCentredOnABinStillReadsMinus6dBAtFullScale)
{
    ToneReader reader (48000.0, 13);
    reader.analyser.options.tilt = 0.0f;

    // Bin 500 of 8192 at 48 kHz: 2929.7 Hz.
    const auto frequency = 500.0 * 48000.0 / 8192.0;
    EXPECT_NEAR (reader.peakAround (frequency, 1.0f), -6.0206f, 0.01f);
}

//==============================================================================
class SpectrumFrequencyAxis : public ::testing::TestWithParam<double> {};

TEST_P (SpectrumFrequencyAxis, TonesStayAtTheirFrequencyAndNothingShowsPastNyquist)
{
    const auto rate = GetParam();
    ToneReader reader (rate, 13);
    reader.analyser.options.tilt = 0.0f;

    for (auto frequency : { 1000.0 + 0.37 * rate / 8192.0, 3000.0 + 0.29 * rate / 8192.0 })
    {
        const auto& levels = reader.show (frequency, 0.5f);
        const auto loudest = (int) std::distance (levels.begin(), std::max_element (levels.begin(), levels.end()));

        EXPECT_NEAR (loudest, pointPosition (frequency), 1.0) << frequency << " Hz";
        EXPECT_NEAR (levels[(size_t) loudest], -6.0206 - 6.0206, 1.5) << frequency << " Hz";

        for (int i = 0; i < 256; ++i)
        {
            if (20.0 * std::pow (1000.0, i / 255.0) > rate / 2.0 * 1.001)
            {
                ASSERT_EQ (levels[(size_t) i], -120.0f) << "point " << i << " above Nyquist";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, SpectrumFrequencyAxis,
                          ::testing::Values (8000.0, 22050.0, 32000.0, 44100.0, 96000.0, 192000.0),
                          [] (const auto& rateInfo) { return "At" + std::to_string ((int) rateInfo.param); });

//==============================================================================
struct PeakCase
{
    int width, height;
};

class SpectrumDrawnPeak : public ::testing::TestWithParam<PeakCase> {};

TEST_P (SpectrumDrawnPeak, TheCurvesTopOverAToneIsAtItsLevel)
{
    const auto [width, height] = GetParam();
    const juce::Colour background { 0xff000000 };

    ToneReader reader (48000.0, 13);

    for (auto frequency : { 1001.0, 5003.0, 14111.0 })
    {
        // Drawn as the analyser draws it, over a black background.
        reader.show (frequency, minusTwelveDbfs);
        reader.analyser.render (width, height);
        const auto image = kx::test::composeOver (background, reader.analyser.renderer.getImage(), width, height);

        // The topmost drawn pixel within two point spacings of the tone's column.
        const auto column = width * pointPosition (frequency) / 255.0;
        const auto spacing = width / 255.0;
        auto top = height;

        for (auto x = juce::roundToInt (column - 2.0 * spacing); x <= juce::roundToInt (column + 2.0 * spacing); ++x)
            for (int y = 0; y < top; ++y)
                if (image.getPixelAt (x, y) != background)
                    top = y;

        // The range is 0 to -96 dB from top to bottom.
        const auto shownDb = -96.0 * (top + 0.5) / height;
        const auto expected = sineLevelDb + tiltAt (pointPosition (frequency), -12.0);
        EXPECT_NEAR (shownDb, expected, 2.0) << frequency << " Hz at " << width << " x " << height;
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, SpectrumDrawnPeak, ::testing::Values (PeakCase { 720, 360 }, PeakCase { 1600, 900 }),
                          [] (const auto& sizeInfo) { return std::to_string (sizeInfo.param.width) + "x" + std::to_string (sizeInfo.param.height); });

} // namespace
