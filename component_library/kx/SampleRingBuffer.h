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

    // Only a block longer than the ring skips values, and only then is a division needed.
    const auto numSkipped = numSamples > size ? numSamples - size : 0;
    auto offset = numSkipped;
    auto index = numSkipped > 0 ? (int) (((juce::int64) writeIndex + numSkipped) % size) : writeIndex;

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
/** The analyser's input store: the newest N samples in a ring of N entries.
    Each sample goes to writeIndex, which then advances and wraps from N to 0, so the
    entries from writeIndex to the end followed by those before it are the N newest
    samples, oldest first. Every sample is stored once: the audio thread writes a block in
    at most two contiguous runs, and the reader, which has time, unwraps with two copies.

    The fields are public because the owner guards them with its own locks: hold `lock`
    (the ring lock) around every use of samples and writeIndex.
*/
struct SampleRingBuffer
{
    //==============================================================================
    /** Number of samples the ring holds (N). */
    int getSize() const noexcept                { return (int) samples.size(); }

    /** Appends numSamples values from source, oldest first, in at most two contiguous
        copies. Of a block longer than the ring only the newest N are copied, which leaves
        what storing every value would. Hold the ring lock. No allocation; does nothing to
        an empty ring.
    */
    void write (const float* source, int numSamples) noexcept
    {
        writeRuns (numSamples, [source] (float* destination, int offset, int count)
        {
            std::copy_n (source + offset, count, destination);
        });
    }

    /** Appends numSamples values that fill (destination, blockOffset, count) works out
        straight into the ring, in at most two runs: values [blockOffset, blockOffset + count)
        of the block go to destination. Like write(), only the newest N of a longer block
        are asked for. Hold the ring lock. No allocation.
    */
    template <typename Fill>
    void writeRuns (int numSamples, Fill&& fill) noexcept
    {
        writeRingRuns (getSize(), writeIndex, numSamples, [this, &fill] (int index, int offset, int count)
        {
            fill (samples.data() + index, offset, count);
        });
    }

    /** Copies the N newest samples, oldest first, to destination (room for getSize()
        floats). Hold the ring lock. Two copies, no allocation.
    */
    void copyNewest (float* destination) const noexcept
    {
        const auto split = samples.begin() + writeIndex;
        std::copy (samples.begin(), split, std::copy (split, samples.end(), destination));
    }

    /** Replaces the storage by newStorage (N zeros made by the caller outside the lock)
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
