#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

//==============================================================================
/**
    The running mean of Hann-windowed magnitude spectra of equal-sized frames.

    The FFT, the window table and the work buffer are made once by the constructor;
    addFrame() then allocates nothing. Message thread only (not thread-safe).
*/
class SpectrumAverager
{
public:
    //==============================================================================
    /** Prepares frames of 2^order samples. */
    explicit SpectrumAverager (int order);

    /** Forgets every frame: the mean is all zeros again. */
    void reset() noexcept;

    /** Windows getFFTSize() samples, transforms them and folds the magnitudes of all
        getFFTSize() bins into the mean (each frame weighs the same).
    */
    void addFrame (const float* frame) noexcept;

    //==============================================================================
    /** The mean magnitude of each bin, getFFTSize() values. */
    const std::vector<float>& getMean() const noexcept    { return mean; }

    int getNumFrames() const noexcept                      { return numFrames; }
    int getFFTSize() const noexcept                        { return fft.getSize(); }

private:
    //==============================================================================
    juce::dsp::FFT fft;
    std::vector<float> window, work, mean;
    int numFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAverager)
};
