#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kx
{

//==============================================================================
/**
    The newest audio block handed over by the audio thread, kept for a display that
    measures it on its own timer.

    The storage is allocated by prepare() for the host's channel count and largest block,
    so store() is a plain copy: it never allocates, whatever shape the block has. A block
    with more samples than were prepared keeps its newest ones, one with more channels
    its first ones.

    Each store() replaces the previous block and marks it new; the reader decides whether
    to mark it read. A stored block of silence is as new as any other.

    Hold getLock() around every reading call; store() and prepare() take it themselves.
*/
class LatestBlock
{
public:
    //==============================================================================
    /** Allocates room for two channels of 4096 samples; prepare() sets the real shape. */
    LatestBlock();

    /** Allocates room for blocks of up to numChannels x maxSamples (at least one each)
        and forgets the stored block. Not the audio thread, and never while store() runs
        (a receiver is prepared apart from its blocks), as store() reads the room without
        the lock; takes the lock.
    */
    void prepare (int numChannels, int maxSamples);

    /** Copies the block and marks it new. A block without channels or samples changes
        nothing. Audio thread: no allocation, the lock is held only for the copy (the
        copy's cache lines are asked for before it is taken).
    */
    void store (const juce::AudioBuffer<float>& block) noexcept;

    //==============================================================================
    /** The lock that guards the stored block. */
    const juce::CriticalSection& getLock() const noexcept   { return lock; }

    /** Channels and samples of the stored block (0 before the first store()). Hold the lock. */
    int getNumChannels() const noexcept                     { return numChannels; }
    int getNumSamples() const noexcept                      { return numSamples; }

    /** The stored block's channels, getNumChannels() of them. Hold the lock. */
    const float* const* getChannels() const noexcept        { return storage.getArrayOfReadPointers(); }

    /** Room prepared, in channels and samples per channel. Hold the lock. */
    int getMaxChannels() const noexcept                     { return storage.getNumChannels(); }
    int getMaxSamples() const noexcept                      { return storage.getNumSamples(); }

    /** True when a block was stored since the last markRead(). Hold the lock. */
    bool isNew() const noexcept                             { return fresh; }
    void markRead() noexcept                                { fresh = false; }

private:
    //==============================================================================
    juce::CriticalSection lock;
    juce::AudioBuffer<float> storage;
    int numChannels = 0;
    int numSamples = 0;
    bool fresh = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatestBlock)
};

} // namespace kx
