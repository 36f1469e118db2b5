#include "SpectrumIntake.h"

namespace kx
{

//==============================================================================
SpectrumIntake::SpectrumIntake()
{
    // Room for the largest frame, so the copy under the ring lock never allocates.
    workBuffer.reserve ((size_t) 2 << maxFFTOrder);
    setFFTOrder (12);
}

//==============================================================================
void SpectrumIntake::pushBuffer (const juce::AudioBuffer<float>& block) noexcept
{
    const auto mode = channelMode.load();
    const auto* const* channels = block.getArrayOfReadPointers();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    ringBuffer.prefetchNextRun (numSamples);

    if (const auto unchanged = getChannelTakenUnchanged (mode, numChannels); unchanged >= 0)
    {
        const juce::ScopedLock ringScope (ringBuffer.lock);
        ringBuffer.write (channels[unchanged], numSamples);
        return;
    }

    // Worked out straight into the ring: the values are as cheap to make as to copy.
    const juce::ScopedLock ringScope (ringBuffer.lock);

    ringBuffer.writeRuns (numSamples, [&] (float* destination, int offset, int count)
    {
        getChannelModeValues (mode, channels, numChannels, offset, destination, count);
    });
}

void SpectrumIntake::copyNewestSamples (float* destination) const
{
    const juce::ScopedLock ringScope (ringBuffer.lock);
    ringBuffer.copyNewest (destination);
}

void SpectrumIntake::setFFTOrder (int order)
{
    order = juce::jlimit (minFFTOrder, maxFFTOrder, order);
    const auto size = 1 << order;

    // Everything that allocates happens here, outside the locks.
    auto newFFT = std::make_unique<juce::dsp::FFT> (order);
    auto newWindow = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) size,
                                                                            juce::dsp::WindowingFunction<float>::hann,
                                                                            true, 0.0f);
    std::vector<float> newStorage ((size_t) size, 0.0f);

    {
        const juce::ScopedLock sl (fftLock);
        std::swap (fft, newFFT);
        std::swap (window, newWindow);
    }

    {
        const juce::ScopedLock ringScope (ringBuffer.lock);
        ringBuffer.swapStorage (newStorage);
    }

    fftOrder.store (order);
}

//==============================================================================
void SpectrumIntake::copyFrame()
{
    // workBuffer has room for the largest ring, so nothing is allocated while the audio
    // thread may be waiting.
    const juce::ScopedLock ringScope (ringBuffer.lock);
    workBuffer.resize ((size_t) ringBuffer.getSize());
    ringBuffer.copyNewest (workBuffer.data());
}

int SpectrumIntake::transform()
{
    // The FFT of this moment: its size fixes this frame's scaling and bins, whatever
    // setFFTOrder() does meanwhile.
    const juce::ScopedLock sl (fftLock);
    const auto fftSize = fft->getSize();
    window->multiplyWithWindowingTable (workBuffer.data(), juce::jmin (workBuffer.size(), (size_t) fftSize));
    workBuffer.resize ((size_t) fftSize * 2);

    // Only bins 0..N/2 are ever read, so the mirrored half is not computed.
    fft->performFrequencyOnlyForwardTransform (workBuffer.data(), true);
    return fftSize;
}

} // namespace kx
