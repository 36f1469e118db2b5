#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace kx
{

//==============================================================================
/** Splits the writing of a block of numSamples values into a ring of the given size,
    starting at writeIndex, into at most two contiguous runs: calls
    writeRun (ringIndex, blockOffset, count) for each, then leaves writeIndex after the
    block. Values that later ones of the same block would overwrite are skipped, so the
    runs never hold more than size values.

    Any thread; no allocation. An empty ring (size 0) takes nothing.
*/
template <typename WriteRun>
void writeRingRuns (int size, int& writeIndex, int numSamples, WriteRun&& writeRun) noexcept
{
    if (size <= 0 || numSamples <= 0)
        return;

    const auto numSkipped = numSamples > size ? numSamples - size : 0;
    auto offset = numSkipped;
    auto index = (int) (((juce::int64) writeIndex + numSkipped) % size);

    while (offset < numSamples)
    {
        const auto count = juce::jmin (numSamples - offset, size - index);
        writeRun (index, offset, count);
        offset += count;
        index = index + count == size ? 0 : index + count;
    }

    writeIndex = index;
}

//==============================================================================
/** The analyser's input store: the newest N samples, each stored twice.

    Every sample goes to writeIndex and to writeIndex + N, then writeIndex advances and
    wraps from N to 0. So the N entries starting at writeIndex are always the N newest
    samples, oldest first, in one contiguous run that a reader copies without unwrapping.

    The fields are public because the owner guards them with its own locks: hold `lock`
    (the ring lock) around every use of samples and writeIndex.
*/
struct SampleRingBuffer
{
    //==============================================================================
    /** Number of samples the ring holds (N): half the size of samples. */
    int getSize() const noexcept                { return (int) (samples.size() / 2); }

    /** Appends numSamples values from source, oldest first: at most two contiguous copies
        into each half. Of a block longer than the ring only the newest N are copied, which
        leaves what storing every value would. Hold the ring lock. No allocation; does
        nothing to an empty ring.
    */
    void write (const float* source, int numSamples) noexcept
    {
        const auto size = getSize();

        writeRingRuns (size, writeIndex, numSamples, [&] (int index, int offset, int count)
        {
            std::copy_n (source + offset, count, samples.data() + index);
            std::copy_n (source + offset, count, samples.data() + index + size);
        });
    }

    /** Copies the N newest samples, oldest first, to destination (room for getSize()
        floats). Hold the ring lock. One memcpy, no allocation.
    */
    void copyNewest (float* destination) const noexcept
    {
        if (const auto size = getSize(); size > 0)
            std::copy_n (samples.data() + writeIndex, size, destination);
    }

    /** Replaces the storage by newStorage (2N zeros made by the caller outside the lock)
        and restarts at index 0; newStorage receives the old samples, so the caller frees
        them after releasing the lock. Hold the ring lock.
    */
    void swapStorage (std::vector<float>& newStorage) noexcept
    {
        samples.swap (newStorage);
        writeIndex = 0;
    }

    //==============================================================================
    juce::CriticalSection lock;
    std::vector<float> samples;
    int writeIndex = 0;
};

} // namespace kx
