#pragma once

#include "SignalSources.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kxhost
{

//==============================================================================
/**
    The host's audio thread, without an audio device: it takes blocks from a signal
    source and calls processBlock under the processor's callback lock at the rate the
    blocks would play, as a DAW's audio callback does.

    Every block is compared with what went in, so a plug-in that changes the audio is
    caught while its editor is open too.

    The processor must be prepared for the block size before start() and stay alive
    until stop() (or the destructor) returns.
*/
class BlockFeeder  : private juce::Thread
{
public:
    /** Message thread. Allocates the block buffers; does not start yet. */
    BlockFeeder (juce::AudioProcessor&, SignalSource&, int blockSize);

    /** Stops the thread. */
    ~BlockFeeder() override;

    /** Message thread. Starts feeding blocks. */
    void start();

    /** Message thread. Returns once no processBlock call of ours is running. */
    void stop();

    /** Any thread. Blocks processed so far, and those whose output differed from the input. */
    juce::int64 getNumBlocks() const noexcept        { return numBlocks.load(); }
    juce::int64 getNumChangedBlocks() const noexcept { return numChangedBlocks.load(); }

private:
    void run() override;

    juce::AudioProcessor& processor;
    SignalSource& source;
    juce::AudioBuffer<float> block, original;
    juce::MidiBuffer midi;
    std::atomic<juce::int64> numBlocks { 0 }, numChangedBlocks { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockFeeder)
};

} // namespace kxhost
