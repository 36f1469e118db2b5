#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kx
{

//==============================================================================
/**
    The blocks a receiver is prepared for: the rate of their audio, their largest length
    and their most channels (what juce::dsp::ProcessSpec holds for a DSP processor).
*/
struct BlockFormat
{
    /** Samples per second; 0 while the owner of the audio does not know it yet. */
    double sampleRate = 0.0;

    /** The most samples a block will hold. */
    int maximumBlockSize = 0;

    /** The most channels a block will hold. */
    int numChannels = 0;

    bool operator== (const BlockFormat& other) const noexcept
    {
        return sampleRate == other.sampleRate
                && maximumBlockSize == other.maximumBlockSize
                && numChannels == other.numChannels;
    }

    bool operator!= (const BlockFormat& other) const noexcept   { return ! operator== (other); }
};

/** The rate to measure a receiver's audio in: the given one, or 48 kHz while it is not
    known (0).
*/
inline double getRateOrDefault (double sampleRate) noexcept
{
    return sampleRate > 0.0 ? sampleRate : 48000.0;
}

//==============================================================================
/**
    Something the audio thread hands every block to: an analyser, a meter, a recorder.

    The owner of the audio (the processor) prepares each receiver before the receiver gets
    its first block, and again whenever the rate or the shape of the blocks changes, so
    pushBuffer() always knows the rate of what it receives and can do its work in storage
    allocated beforehand.
*/
class BlockReceiver
{
public:
    virtual ~BlockReceiver() = default;

    /** Takes the rate of the blocks to come and allocates whatever pushBuffer() needs for
        blocks of up to format.numChannels channels of format.maximumBlockSize samples. Never
        called on the audio thread, nor while pushBuffer() runs.
    */
    virtual void prepare (const BlockFormat& format) = 0;

    /** Takes one block. Audio thread: must not allocate, block on anything slow or call
        out; a block of another shape than prepared must still be handled.
    */
    virtual void pushBuffer (const juce::AudioBuffer<float>& block) noexcept = 0;
};

} // namespace kx
