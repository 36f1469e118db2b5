#pragma once

#include <juce_core/juce_core.h>

#include <kx/core/Native.h>

#include <algorithm>
#include <atomic>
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
/** Asks for the cache lines of numValues floats from start, for writing: about one
    instruction per 16 values, and a prefetch never faults, so a stale address costs
    nothing but the fetch. Any thread, no lock.
*/
inline void prefetchForWriting (const float* start, int numValues) noexcept
{
    constexpr int floatsPerLine = 64 / (int) sizeof (float);

    for (int i = 0; i < numValues; i += floatsPerLine)
        native::prefetchForWrite (start + i);
}

/** Where a ring's next values will go, as its writer last left it, readable without the
    ring's lock: the writer asks for those cache lines before it takes the lock, so that
    the lock is held for the stores alone and not for fetching the lines they land in.
    A ring larger than the first-level cache always writes into lines that have left it.

    Only a hint: a prefetch never faults, so an address that a storage swap has made stale
    since costs nothing but the fetch.
*/
class NextRunHint
{
public:
    /** The writer, under the ring's lock, after each write or change of storage: the next
        value goes to start, with room values before the end of the storage.
    */
    void set (const float* start, int room) noexcept
    {
        nextStart.store (start, std::memory_order_relaxed);
        nextRoom.store (room, std::memory_order_relaxed);
    }

    /** Any thread, no lock: asks for the cache lines, for writing, of the next numSamples
        values up to the end of the storage.
    */
    void prefetch (int numSamples) const noexcept
    {
        prefetchForWriting (nextStart.load (std::memory_order_relaxed),
                            std::min (numSamples, nextRoom.load (std::memory_order_relaxed)));
    }

private:
    std::atomic<const float*> nextStart { nullptr };
    std::atomic<int> nextRoom { 0 };
};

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

        nextRun.set (samples.data() + writeIndex, getSize() - writeIndex);
    }

    /** Asks for the cache lines that the next numSamples values will be written to; call
        it just before taking the locks to write them. Any thread, no lock (see NextRunHint).
    */
    void prefetchNextRun (int numSamples) const noexcept
    {
        nextRun.prefetch (numSamples);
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
        nextRun.set (samples.data(), getSize());
    }

    //==============================================================================
    juce::CriticalSection lock;
    std::vector<float> samples;
    int writeIndex = 0;
    NextRunHint nextRun;   // set under the ring lock, read without it
};

} // namespace kx
