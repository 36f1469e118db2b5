#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <kx/audio/SampleRingBuffer.h>

#include <vector>

//==============================================================================
/**
    A fixed-size history of the newest samples of a mono signal, made from the mean of
    every channel of each block.

    All storage is allocated by the constructor, so pushing never allocates and may run
    on the audio thread. The class has no lock of its own: its owner guards it.
*/
class SampleHistory
{
public:
    //==============================================================================
    /** Allocates room for the given number of samples. */
    explicit SampleHistory (int capacityToUse);

    /** Forgets every stored sample; the history starts again from empty. Never allocates. */
    void clear() noexcept;

    /** Appends one value per sample of the block: the mean of its channels, summed in
        channel order, worked out with vector operations straight into the history.
        A block without channels has no mean and adds nothing. Never allocates.
    */
    void pushMeanOfChannels (const juce::AudioBuffer<float>& block) noexcept;

    /** Asks for the cache lines that the next numSamples values will be written to; call
        it just before taking the owner's lock to push them. Any thread, no lock: only a
        hint (see kx::NextRunHint).
    */
    void prefetchNextRun (int numSamples) const noexcept    { nextRun.prefetch (numSamples); }

    /** Writes getCapacity() values to dest: the newest samples, oldest first. Until the
        history is full, what has arrived so far comes first and zeros fill the rest.
    */
    void copyNewest (float* dest) const noexcept;

    //==============================================================================
    int getCapacity() const noexcept          { return (int) samples.size(); }

    /** The number of samples held, at most getCapacity(). */
    int getNumStored() const noexcept         { return numStored; }

private:
    //==============================================================================
    std::vector<float> samples;
    int writeIndex = 0, numStored = 0;
    kx::NextRunHint nextRun;   // set under the owner's lock, read without it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleHistory)
};
