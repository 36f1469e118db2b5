#include <kx/LatestBlock.h>
#include <kx/SampleRingBuffer.h>

namespace kx
{

LatestBlock::LatestBlock()
    : storage (2, 4096)
{
}

void LatestBlock::prepare (int newNumChannels, int maxSamples)
{
    // Allocate outside the lock, so the audio thread only waits for the swap.
    juce::AudioBuffer<float> newStorage (juce::jmax (1, newNumChannels), juce::jmax (1, maxSamples));
    newStorage.clear();

    const juce::ScopedLock sl (lock);
    std::swap (storage, newStorage);
    numChannels = 0;
    numSamples = 0;
    fresh = false;
}

void LatestBlock::store (const juce::AudioBuffer<float>& block) noexcept
{
    const auto channelsToCopy = juce::jmin (block.getNumChannels(), storage.getNumChannels());
    const auto samplesToCopy = juce::jmin (block.getNumSamples(), storage.getNumSamples());

    if (channelsToCopy <= 0 || samplesToCopy <= 0)
        return;

    // The newest samples are at the end of the block.
    const auto offset = block.getNumSamples() - samplesToCopy;

    // The copy's cache lines are asked for before the lock, so that it is held for the
    // stores alone. Like the sizes above, the storage is read without the lock: prepare()
    // never runs while a block is being stored.
    for (int ch = 0; ch < channelsToCopy; ++ch)
        prefetchForWriting (storage.getReadPointer (ch), samplesToCopy);

    const juce::ScopedLock sl (lock);

    for (int ch = 0; ch < channelsToCopy; ++ch)
        juce::FloatVectorOperations::copy (storage.getWritePointer (ch), block.getReadPointer (ch, offset), samplesToCopy);

    numChannels = channelsToCopy;
    numSamples = samplesToCopy;
    fresh = true;
}

} // namespace kx
