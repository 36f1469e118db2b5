/*
 * Keeps the newest samples of each block's channel mean in a fixed ring. Each push writes the mean
 * in place, counts it and points the prefetch hint at the next write position; copyNewest unrolls
 * the ring, oldest first.
 */
#include "SampleHistory.h"

#include <kx/audio/ChannelMode.h>
#include <kx/audio/SampleRingBuffer.h>

#include <algorithm>

//==============================================================================
SampleHistory::SampleHistory (int capacityToUse)
    : samples ((size_t) juce::jmax (1, capacityToUse), 0.0f)
{
    // Writing starts at index 0, so the hint covers the whole storage.
    nextRun.set (samples.data(), getCapacity());
}

void SampleHistory::clear() noexcept
{
    writeIndex = 0;
    numStored = 0;
    nextRun.set (samples.data(), getCapacity());
}

void SampleHistory::pushMeanOfChannels (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();

    if (numChannels <= 0)
        return;

    const auto* const* channels = block.getArrayOfReadPointers();
    const auto numSamples = block.getNumSamples();
    const auto capacity = getCapacity();

    // The mean goes straight into the history, in at most two runs.
    kx::writeRingRuns (capacity, writeIndex, numSamples, [&] (int index, int offset, int count)
    {
        kx::getChannelModeValues (kx::ChannelMode::average, channels, numChannels, offset,
                                  samples.data() + index, count);
    });

    // The count stops at capacity: with capacity 8, 6 stored and 5 new, it adds min(2, 5) and
    // reaches 8.
    numStored += juce::jmin (capacity - numStored, juce::jmax (0, numSamples));
    // The hint runs from the write position to the end of storage: with capacity 8 and writeIndex
    // 3, that is 5 floats.
    nextRun.set (samples.data() + writeIndex, capacity - writeIndex);
}

void SampleHistory::copyNewest (float* dest) const noexcept
{
    const auto capacity = getCapacity();
    const auto* source = samples.data();

    if (numStored < capacity)
    {
        // Nothing has wrapped yet: the samples sit from index 0 in arrival order.
        std::copy (source, source + numStored, dest);
        std::fill (dest + numStored, dest + capacity, 0.0f);
        return;
    }

    // Once full, writeIndex holds the oldest sample: with capacity 8 and writeIndex 3, indexes 3
    // to 7 come out first, then 0 to 2.
    std::copy (source + writeIndex, source + capacity, dest);
    std::copy (source, source + writeIndex, dest + (capacity - writeIndex));
}
