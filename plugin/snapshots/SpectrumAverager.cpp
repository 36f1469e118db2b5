#include "SpectrumAverager.h"

#include <algorithm>
#include <cmath>

//==============================================================================
SpectrumAverager::SpectrumAverager (int order)
    : fft (order),
      window ((size_t) fft.getSize()),
      work ((size_t) fft.getSize() * 2),
      mean ((size_t) fft.getSize(), 0.0f)
{
    // Normalised so the window's mean is 1: a full-scale sine at the centre of a bin
    // gives a magnitude of half the frame size.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), window.size(),
                                                              juce::dsp::WindowingFunction<float>::hann, true);
}

void SpectrumAverager::reset() noexcept
{
    std::fill (mean.begin(), mean.end(), 0.0f);
    totalWeight = 0.0f;
    numFrames = 0;
}

bool SpectrumAverager::addFrame (const float* frame, int numSamples) noexcept
{
    const auto size = window.size();
    const auto recorded = (size_t) juce::jlimit (0, (int) size, numSamples);

    if (recorded < (size_t) minimumSamples)
        return false;

    if (recorded == size)
    {
        for (size_t i = 0; i < size; ++i)
            work[i] = frame[i] * window[i];
    }
    else
    {
        // A Hann window over the recorded samples alone, its mean made size / recorded:
        // a tone's peak magnitude then comes out as in a full frame, where it is
        // amplitude x size / 2.
        juce::dsp::WindowingFunction<float>::fillWindowingTables (work.data(), recorded,
                                                                  juce::dsp::WindowingFunction<float>::hann, true);
        const auto gain = (float) size / (float) recorded;

        for (size_t i = 0; i < recorded; ++i)
            work[i] *= frame[i] * gain;
    }

    std::fill (work.begin() + (std::ptrdiff_t) recorded, work.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (work.data());

    // The transform leaves the magnitudes of all bins in the first half; the second
    // half is zero, so only the first half is kept. A non-finite sample spoils every
    // bin, a huge one may overflow some: such a frame is left out.
    for (size_t j = 0; j < size; ++j)
        if (! std::isfinite (work[j]))
            return false;

    // Each frame weighs by the share of it that was recorded; full frames weigh 1.
    const auto w = (float) recorded / (float) size;
    const auto n = totalWeight;

    for (size_t j = 0; j < size; ++j)
        mean[j] = (n * mean[j] + w * work[j]) / (n + w);

    totalWeight += w;
    ++numFrames;
    return true;
}
