#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kxhost
{

/** True when both buffers have the same shape and every sample the same bits. */
bool isBitIdentical (const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>&);

/** Processes one block of numSamples awkward samples under the processor's callback lock,
    as a host's audio thread does, and compares the result with the input bit for bit.
    Awkward samples are what a host may hand a plug-in: ordinary audio with, now and then,
    signed zeros, denormals, quiet and signalling NaNs with payloads, infinities, the
    extreme normals and arbitrary bit patterns.

    Returns an empty string when they are identical, otherwise where they first differ.
    The processor must be prepared for at least numSamples. Allocates: a test tool, not
    real-time code.
*/
juce::String processAndCompare (juce::AudioProcessor&, int numSamples, juce::Random&);

} // namespace kxhost
