/*
 * Keeps the newest samples of a mono signal in a ring buffer: each frame of a block is averaged
 * across its channels. numStored counts up to the capacity, which is at least 1. copyNewest()
 * unrolls the buffer oldest first.
 */
#include "SampleHistory.h"

#include <algorithm>

//==============================================================================
SampleHistory::SampleHistory (int capacityToUse)
    : samples ((size_t) juce::jmax (1, capacityToUse), 0.0f)
{
}

void SampleHistory::clear() noexcept
{
    writeIndex = 0;
    numStored = 0;
}

void SampleHistory::pushMeanOfChannels (const juce::AudioBuffer<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();

    // Without this check, a block with no channels would divide by zero below; here it records
    // nothing.
    if (numChannels <= 0)
        return;

    const auto capacity = getCapacity();
    const auto numSamples = block.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        auto sum = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
            sum += block.getSample (ch, i);

        samples[(size_t) writeIndex] = sum / (float) numChannels;

        if (++writeIndex == capacity)
            writeIndex = 0;
    }

    // Saturates at the capacity: with capacity 4 and 3 stored, pushing 2 gives 4.
    numStored = juce::jmin (capacity, numStored + numSamples);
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

    // Once wrapped, the oldest sample sits at writeIndex. With capacity 4 and writeIndex 1, dest
    // gets source[1..3] then source[0].
    std::copy (source + writeIndex, source + capacity, dest);
    std::copy (source, source + writeIndex, dest + (capacity - writeIndex));
}
