/*
 * Checks that an audio processor passes its input through unchanged, bit for bit, even when the
 * input holds floating-point values that arithmetic tends to alter. fillWithAwkwardSamples builds
 * a block in which about one sample in four comes from makeAwkwardSample. processAndCompare keeps
 * a copy of that block, runs processBlock on it under the callback lock and compares bit patterns,
 * reporting the first difference. isBitIdentical compares two whole buffers with memcmp.
 */
#include "Passthrough.h"

#include <cstring>

namespace kxhost
{

namespace
{
    // Copying the bytes reinterprets a bit pattern as a float without converting its value, so NaN
    // payloads and signs survive.
    float fromBits (juce::uint32 bits)
    {
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    juce::uint32 toBits (float f)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits;
    }

    float makeAwkwardSample (juce::Random& random)
    {
        static constexpr juce::uint32 specials[] =
        {
            0x00000000, 0x80000000,             // +0, -0
            0x00000001, 0x807fffff, 0x00400000, // denormals: smallest, largest negative, middle
            0x7fc00000, 0xffc00000, 0x7fc12345, // quiet NaNs, one negative, one with a payload
            0x7f800001, 0xffa00000,             // signalling NaNs
            0x7f800000, 0xff800000,             // +Inf, -Inf
            0x7f7fffff, 0xff7fffff, 0x00800000  // +-FLT_MAX, smallest normal
        };

        // Of the 20 outcomes, 0 to 14 index the 15 specials and 18 gives a random denormal. 15,
        // 16, 17 and 19 give arbitrary bits.
        const auto pick = random.nextInt (20);

        if (pick < (int) std::size (specials))
            return fromBits (specials[pick]);

        if (pick == 18)  // a denormal with a random mantissa and sign
            return fromBits ((juce::uint32) random.nextInt() & 0x807fffff);

        return fromBits ((juce::uint32) random.nextInt());  // any bit pattern at all
    }

    void fillWithAwkwardSamples (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = random.nextInt (4) == 0 ? makeAwkwardSample (random)
                                                     : random.nextFloat() * 2.0f - 1.0f;
        }
    }
}

//==============================================================================
bool isBitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

juce::String processAndCompare (juce::AudioProcessor& processor, int numSamples, juce::Random& random)
{
    // processBlock uses one buffer for both input and output, so the buffer needs as many channels
    // as the wider side.
    const auto numChannels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

    juce::AudioBuffer<float> block (numChannels, numSamples);
    fillWithAwkwardSamples (block, random);

    const juce::AudioBuffer<float> original (block);
    juce::MidiBuffer midi;

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.processBlock (block, midi);
    }

    if (block.getNumChannels() != numChannels || block.getNumSamples() != numSamples)
        return "block of " + juce::String (numSamples) + ": the buffer changed shape";

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto in = toBits (original.getSample (ch, i));
            const auto out = toBits (block.getSample (ch, i));

            // Comparing bits rather than floats catches a changed zero sign or NaN payload, and
            // still matches a NaN that came back unchanged. The scan stops at the first
            // difference, channel by channel.
            if (in != out)
                return "block of " + juce::String (numSamples) + ": channel " + juce::String (ch)
                       + ", sample " + juce::String (i) + ": in 0x" + juce::String::toHexString ((int) in).paddedLeft ('0', 8)
                       + ", out 0x" + juce::String::toHexString ((int) out).paddedLeft ('0', 8);
        }
    }

    return {};
}

} // namespace kxhost
