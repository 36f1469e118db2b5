#include "SpectrumAverager.h"

#include <algorithm>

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
    numFrames = 0;
}

void SpectrumAverager::addFrame (const float* frame) noexcept
{
    const auto size = window.size();

    for (size_t i = 0; i < size; ++i)
        work[i] = frame[i] * window[i];

    std::fill (work.begin() + (std::ptrdiff_t) size, work.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (work.data());

    // The transform leaves the magnitudes of all bins in the first half; the second
    // half is zero, so only the first half is kept.
    const auto n = (float) numFrames;

    for (size_t j = 0; j < size; ++j)
        mean[j] = (n * mean[j] + work[j]) / (n + 1.0f);

    ++numFrames;
}
