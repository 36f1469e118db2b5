#pragma once

#include <vector>

namespace kx
{

//==============================================================================
/** Which single value per sample frame a component takes from a multi-channel block.

    The values are stored and passed around as ints (the level meter uses the same
    ones), so any other int may arrive here cast to this type: it yields silence.
*/
enum class ChannelMode : int
{
    average = -1,   /**< The mean of all channels of the block. */
    left    = 0,    /**< Channel 0. */
    right   = 1,    /**< Channel 1. */
    mid     = 2,    /**< (channel 0 + channel 1) * 0.5 */
    side    = 3     /**< (channel 0 - channel 1) * 0.5 */
};

//==============================================================================
/** Returns the value that a mode takes from sample sampleIndex of the given channels.

    A channel the block does not have reads as silence, so a mono block in mode right
    gives zeros and in mode mid gives half of channel 0; average over no channels is 0.
    Unknown modes give 0. All arithmetic is in single precision.

    Costs a switch and at most numChannels additions; any thread, no allocation.
*/
inline float getChannelModeValue (ChannelMode mode, const float* const* channels,
                                  int numChannels, int sampleIndex) noexcept
{
    const auto channel = [&] (int index) noexcept
    {
        return index < numChannels ? channels[index][sampleIndex] : 0.0f;
    };

    switch (mode)
    {
        case ChannelMode::average:
        {
            if (numChannels <= 0)
                return 0.0f;

            auto sum = 0.0f;

            for (int ch = 0; ch < numChannels; ++ch)
                sum += channels[ch][sampleIndex];

            return sum / (float) numChannels;
        }

        case ChannelMode::left:   return channel (0);
        case ChannelMode::right:  return channel (1);
        case ChannelMode::mid:    return (channel (0) + channel (1)) * 0.5f;
        case ChannelMode::side:   return (channel (0) - channel (1)) * 0.5f;
        default:                  break;
    }

    return 0.0f;
}

/** Writes the values getChannelModeValue() gives for samples startSample to
    startSample + numSamples - 1 of the given channels to dest, bit for bit the same.

    A few passes of vector operations over the block, in the widest build of them that
    the processor runs well (see getChannelModeConversions()); any thread, no allocation.
*/
void getChannelModeValues (ChannelMode mode, const float* const* channels, int numChannels,
                           int startSample, float* dest, int numSamples) noexcept;

/** One build of getChannelModeValues(), for one width of vector operations. */
using ChannelModeConversion = void (*) (ChannelMode mode, const float* const* channels, int numChannels,
                                        int startSample, float* dest, int numSamples) noexcept;

/** Every build of getChannelModeValues() this processor can run, narrowest first, so
    that tests can check each of them; the conversion itself uses the last one. Allocates.
*/
std::vector<ChannelModeConversion> getChannelModeConversions();

/** The channel whose samples a mode takes unchanged from a block with numChannels
    channels (left or right, when the block has it), or -1 when the mode works its
    values out. A caller copies such a channel straight to where the values go.
*/
inline int getChannelTakenUnchanged (ChannelMode mode, int numChannels) noexcept
{
    if (mode == ChannelMode::left && numChannels > 0)
        return 0;

    if (mode == ChannelMode::right && numChannels > 1)
        return 1;

    return -1;
}

} // namespace kx
