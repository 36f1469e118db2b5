#pragma once

#include "ChannelMode.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace kx
{

//==============================================================================
/**
    The running figures a level meter needs to measure every sample that arrived since it
    last looked: the largest magnitude of the values a channel mode takes, the number of
    sample frames, and the sums of squares (one per channel in mode average, whose RMS is
    the mean of the channels' RMS levels; one for the mode's values otherwise).

    Magnitudes count as they are up to the ceiling, far above any real over, so that
    levels above full scale read true; a magnitude beyond it counts as the ceiling, in the
    peak and in the squares. So a sample of any size, infinite or not a number shows as
    one at the ceiling, leaves the figures finite and falls away as soon as such a sample
    would.

    prepare() allocates; everything else is allocation-free and lock-free: the owner
    guards the figures that two threads share.
*/
class LevelSums
{
public:
    //==============================================================================
    /** The largest magnitude a value counts as: 16, +24.08 dBFS. A power of two, so that
        its square (256) and its double (the ceiling of two channels' sum) are exact.
    */
    static constexpr float ceiling = 16.0f;

    //==============================================================================
    /** Allocates room for the squares of up to maxChannels channels (at least one; two
        until it is called) and starts from nothing. Not the audio thread.
    */
    void prepare (int maxChannels);

    /** Forgets every sample added. No allocation. */
    void reset() noexcept;

    /** Adds numSamples frames of the given channels as the mode takes them; channels past
        the prepared number are left out. Sums of another mode than those already held
        replace them. Vector-friendly passes over the block, no allocation; any thread.
    */
    void add (const float* const* channels, int numChannels, int numSamples, ChannelMode mode) noexcept;

    /** Adds another set of figures prepared for as many channels. Costs one addition per
        channel; no allocation.
    */
    void add (const LevelSums& other) noexcept;

    //==============================================================================
    /** Sample frames added since the last reset(). */
    juce::int64 getNumSamples() const noexcept     { return numSamples; }

    /** The largest magnitude of the mode's values; 0 for nothing added. */
    float getPeak() const noexcept                 { return peak; }

    /** The mode of the figures held. */
    ChannelMode getMode() const noexcept           { return mode; }

    /** The RMS level of what was added as its mode measures it; 0 for nothing added. */
    float getRms() const noexcept;

    //==============================================================================
    /** The largest magnitude and the sum of squares (in double) of numSamples values,
        each magnitude counting at most the ceiling (a value not a number counts as the
        ceiling). Allocation-free; any thread.
    */
    struct Run
    {
        float peak = 0.0f;
        double sumOfSquares = 0.0;
    };

    static Run measureRun (const float* values, int numSamples) noexcept;

private:
    //==============================================================================
    std::vector<double> sumsOfSquares = std::vector<double> (2, 0.0);
    int numChannelsAdded = 0;
    ChannelMode mode = ChannelMode::average;
    juce::int64 numSamples = 0;
    float peak = 0.0f;
};

} // namespace kx
