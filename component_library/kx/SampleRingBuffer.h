#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace kx
{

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

    /** Stores one sample. Hold the ring lock. Cheap, no allocation; does nothing to an
        empty ring.
    */
    void push (float sample) noexcept
    {
        const auto size = getSize();

        if (size == 0)
            return;

        samples[(size_t) writeIndex] = sample;
        samples[(size_t) (writeIndex + size)] = sample;

        if (++writeIndex >= size)
            writeIndex = 0;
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
