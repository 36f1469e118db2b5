/*
 * Checks that SpectrumAverager keeps a per-bin mean of the magnitude spectra of the frames it is
 * given. It also checks that reset clears that mean, and that one frame matches a Hann-windowed,
 * frequency-only JUCE FFT done by hand. Every test uses a 16384-sample frame.
 */
#include <gtest/gtest.h>
#include "snapshots/SpectrumAverager.h"

#include "RecorderTestSupport.h"

#include <algorithm>
#include <vector>

namespace
{
    constexpr int fftOrder = 14;
    constexpr int fftSize = 1 << fftOrder;
}

//==============================================================================
TEST (SpectrumAverager, FullScaleSineAtABinCentreHasHalfTheFrameSizeAsMagnitude)
{
    SpectrumAverager averager (fftOrder);
    const auto sine = kxtest::makeBinCentredSine (1000, fftSize, fftSize);

    averager.addFrame (sine.data());

    const auto& mean = averager.getMean();
    ASSERT_EQ ((int) mean.size(), fftSize);
    // A full-scale sine peaks at fftSize / 2 = 8192, with a tolerance of 8192 × 0.001 ≈ 8.2. Ten
    // bins away, the energy must stay under 16384 × 0.0001 ≈ 1.64.
    EXPECT_NEAR (mean[1000], fftSize * 0.5f, fftSize * 0.5f * 1.0e-3f);
    EXPECT_LT (mean[1010], fftSize * 1.0e-4f);
    EXPECT_EQ (averager.getNumFrames(), 1);
}

TEST (SpectrumAverager, EveryFrameWeighsTheSameAndResetForgetsThem)
{
    SpectrumAverager averager (fftOrder);
    const auto sine = kxtest::makeBinCentredSine (1000, fftSize, fftSize);
    const std::vector<float> silence ((size_t) fftSize, 0.0f);

    averager.addFrame (sine.data());
    averager.addFrame (silence.data());
    averager.addFrame (silence.data());
    averager.addFrame (sine.data());

    // Two sine frames and two silent ones average to half the single-frame peak: (8192 + 0 + 0 +
    // 8192) / 4 = 4096.
    EXPECT_NEAR (averager.getMean()[1000], fftSize * 0.25f, fftSize * 0.25f * 1.0e-3f);
    EXPECT_EQ (averager.getNumFrames(), 4);

    averager.reset();
    EXPECT_EQ (averager.getNumFrames(), 0);

    for (auto m : averager.getMean())
        ASSERT_EQ (m, 0.0f);
}

TEST (SpectrumAverager, MatchesAWindowAndTransformMadeAfreshForEachFrame)
{
    // A fixed seed keeps the random frame the same on every run.
    juce::Random random (42);
    std::vector<float> frame ((size_t) fftSize);

    for (auto& s : frame)
        s = random.nextFloat() * 2.0f - 1.0f;

    SpectrumAverager averager (fftOrder);
    averager.addFrame (frame.data());

    // The true flag asks JUCE to normalise the window. The averager must use the same setting for
    // the bins to agree within float precision.
    juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true);
    juce::dsp::FFT fft (fftOrder);
    // performFrequencyOnlyForwardTransform needs a buffer of 2 × fftSize floats. The upper half
    // starts at zero.
    std::vector<float> work ((size_t) fftSize * 2, 0.0f);
    std::copy (frame.begin(), frame.end(), work.begin());
    window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (work.data());

    for (int j = 0; j < fftSize; ++j)
        ASSERT_FLOAT_EQ (averager.getMean()[(size_t) j], work[(size_t) j]) << "bin " << j;
}
