#include "ChannelMode.h"

#include <algorithm>

namespace kx
{

/*  Each mode is one loop that applies getChannelModeValue()'s formula to every sample in
    the same order of operations, so the results match it bit for bit. The loops have no
    branches and no calls; the compiler turns them into vector operations (this file is
    built with loop vectorisation, see component_library/CMakeLists.txt).
*/
void getChannelModeValues (ChannelMode mode, const float* const* channels, int numChannels,
                           int startSample, float* dest, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const auto channel = [&] (int index) noexcept { return channels[index] + startSample; };

    switch (mode)
    {
        case ChannelMode::average:
        {
            if (numChannels <= 0)
                break;

            // Summed from zero in channel order: the zero turns a sum of negative zeros
            // into +0.
            const auto* first = channel (0);

            if (numChannels == 2)
            {
                // Halving is exactly dividing by two.
                const auto* second = channel (1);

                for (int i = 0; i < numSamples; ++i)
                    dest[i] = ((0.0f + first[i]) + second[i]) * 0.5f;

                return;
            }

            for (int i = 0; i < numSamples; ++i)
                dest[i] = 0.0f + first[i];

            for (int ch = 1; ch < numChannels; ++ch)
            {
                const auto* next = channel (ch);

                for (int i = 0; i < numSamples; ++i)
                    dest[i] += next[i];
            }

            // Multiplying by 1 / n would round differently for most n.
            if (numChannels > 1)
            {
                const auto divisor = (float) numChannels;

                for (int i = 0; i < numSamples; ++i)
                    dest[i] /= divisor;
            }

            return;
        }

        case ChannelMode::left:
            if (numChannels < 1)
                break;

            std::copy_n (channel (0), numSamples, dest);
            return;

        case ChannelMode::right:
            if (numChannels < 2)
                break;

            std::copy_n (channel (1), numSamples, dest);
            return;

        case ChannelMode::mid:
        {
            if (numChannels < 1)
                break;

            const auto* first = channel (0);

            if (numChannels == 1)
            {
                // The missing channel's zero turns -0 into +0.
                for (int i = 0; i < numSamples; ++i)
                    dest[i] = (first[i] + 0.0f) * 0.5f;
            }
            else
            {
                const auto* second = channel (1);

                for (int i = 0; i < numSamples; ++i)
                    dest[i] = (first[i] + second[i]) * 0.5f;
            }

            return;
        }

        case ChannelMode::side:
        {
            if (numChannels < 1)
                break;

            const auto* first = channel (0);

            if (numChannels == 1)
            {
                // x - 0 is x, even for -0.
                for (int i = 0; i < numSamples; ++i)
                    dest[i] = first[i] * 0.5f;
            }
            else
            {
                const auto* second = channel (1);

                for (int i = 0; i < numSamples; ++i)
                    dest[i] = (first[i] - second[i]) * 0.5f;
            }

            return;
        }

        default:
            break;
    }

    std::fill_n (dest, numSamples, 0.0f);
}

} // namespace kx
