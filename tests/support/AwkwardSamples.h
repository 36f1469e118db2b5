#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace kxtest
{

/** A block whose samples make every rounding step show: values over a wide range of
    magnitudes and both signs, negative and positive zeros (on every channel at once and
    on one only) and subnormals. The same block for the same seed.
*/
inline juce::AudioBuffer<float> makeAwkwardBlock (int numChannels, int numSamples, juce::int64 seed)
{
    juce::AudioBuffer<float> block (numChannels, numSamples);
    juce::Random random (seed);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto value = (2.0f * random.nextFloat() - 1.0f) * std::ldexp (1.0f, random.nextInt (40) - 20);

            switch (i % 13)
            {
                case 0:  value = -0.0f; break;
                case 1:  value = (ch % 2 == 0) ? -0.0f : 0.0f; break;
                case 2:  value = (float) (ch + 1) * std::numeric_limits<float>::denorm_min(); break;
                case 3:  value = -value; break;
                default: break;
            }

            block.setSample (ch, i, value);
        }
    }

    return block;
}

/** The bit patterns of some floats, so that comparisons tell -0 from +0. */
inline std::vector<std::uint32_t> bitsOf (const float* values, int numValues)
{
    std::vector<std::uint32_t> bits ((size_t) numValues);

    // An empty vector's data() may be null, which memcpy must not be given.
    if (numValues > 0)
        std::memcpy (bits.data(), values, sizeof (float) * (size_t) numValues);

    return bits;
}

inline std::vector<std::uint32_t> bitsOf (const std::vector<float>& values)
{
    return bitsOf (values.data(), (int) values.size());
}

} // namespace kxtest
