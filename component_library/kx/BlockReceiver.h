#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kx
{

//==============================================================================
/**
    Something the audio thread hands every block to: an analyser, a meter, a recorder.

    The owner of the audio (the processor) prepares each receiver for the largest block it
    will hand out before the receiver gets its first block and again whenever that shape
    changes, so pushBuffer() can always do its work in storage allocated beforehand.
*/
class BlockReceiver
{
public:
    virtual ~BlockReceiver() = default;

    /** Allocates whatever pushBuffer() needs for blocks of up to numChannels channels of
        maxSamples samples. Never called on the audio thread, nor while pushBuffer() runs.
    */
    virtual void prepare (int numChannels, int maxSamples) = 0;

    /** Takes one block. Audio thread: must not allocate, block on anything slow or call
        out; a block of another shape than prepared must still be handled.
    */
    virtual void pushBuffer (const juce::AudioBuffer<float>& block) noexcept = 0;
};

} // namespace kx
