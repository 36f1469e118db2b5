#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

//==============================================================================
/**
    The running mean of Hann-windowed magnitude spectra of frames of getFFTSize() samples.

    A frame may hold fewer recorded samples than that (the start of a recording): it is
    windowed over the samples it has and scaled so that a steady tone reads the level it
    would in a full frame, and it weighs in the mean by the share of the frame it fills.
    So the mean counts only what was really recorded. A frame whose spectrum is not
    finite (a NaN or infinite sample) is left out.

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

    /** Windows the first numSamples of the frame's getFFTSize() samples (all of them by
        default; the rest are not looked at), transforms them and folds the magnitudes of
        all getFFTSize() bins into the mean, weighted by numSamples / getFFTSize(). Returns
        false, leaving the mean as it was, for a frame of fewer than minimumSamples or
        whose spectrum is not finite.
    */
    bool addFrame (const float* frame, int numSamples) noexcept;
    bool addFrame (const float* frame) noexcept      { return addFrame (frame, getFFTSize()); }

    /** The fewest samples a frame must hold to be folded in. */
    static constexpr int minimumSamples = 16;

    //==============================================================================
    /** The mean magnitude of each bin, getFFTSize() values. */
    const std::vector<float>& getMean() const noexcept    { return mean; }

    /** The number of frames folded into the mean. */
    int getNumFrames() const noexcept                      { return numFrames; }
    int getFFTSize() const noexcept                        { return fft.getSize(); }

private:
    //==============================================================================
    juce::dsp::FFT fft;
    std::vector<float> window, work, mean;
    float totalWeight = 0.0f;
    int numFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAverager)
};
