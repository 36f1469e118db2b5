#include "ChannelMode.h"
#include <kx/core/Native.h>

#include <algorithm>
#include <cstdint>

/*  On x86-64 Linux the conversion is built three times, for SSE2, AVX and AVX-512, and the
    loader picks one for the processor it runs on. Wider vectors make and store more values
    per instruction, and the audio thread waits for those stores to land before it lets
    go of the ring lock. Like the C library's own copies, the 512-bit build is taken only
    on processors that also have AVX-VNNI, which run such code without lowering the
    core's clock.
*/
#if defined (__x86_64__) && defined (__linux__) && defined (__GNUC__)
 #define KX_CHANNEL_MODE_BUILDS 1
#else
 #define KX_CHANNEL_MODE_BUILDS 0
#endif

namespace kx
{

namespace
{
/*  Writes value (first[i], second[i]) to dest[i] for every sample of two channels. The
    values before dest reaches a 64-byte boundary are made one by one, so that no vector
    store of the loop straddles two cache lines: split stores would double the work of
    the stores that the ring lock's release waits for. Unrolled, the loop keeps the
    loads and stores flowing.
*/
template <typename Value>
inline __attribute__ ((always_inline)) void forEachPair (const float* first, const float* second, float* dest,
                                                         int numSamples, Value value) noexcept
{
    constexpr auto samplesPerLine = 64 / (int) sizeof (float);
    const auto misalignment = (int) ((reinterpret_cast<std::uintptr_t> (dest) / sizeof (float)) % samplesPerLine);
    const auto head = std::min (numSamples, (samplesPerLine - misalignment) % samplesPerLine);

    for (int i = 0; i < head; ++i)
        dest[i] = value (first[i], second[i]);

   #pragma GCC unroll 4
    for (int i = head; i < numSamples; ++i)
        dest[i] = value (first[i], second[i]);
}

/*  Each mode is one loop that applies getChannelModeValue()'s formula to every sample in
    the same order of operations, so the results match it bit for bit. The loops have no
    branches and no calls; the compiler turns them into vector operations (this file is
    built with loop vectorisation, see component_library/CMakeLists.txt), as wide as the
    build it is inlined into.
*/
inline __attribute__ ((always_inline)) void convert (ChannelMode mode, const float* const* channels, int numChannels,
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

                forEachPair (first, second, dest, numSamples,
                             [] (float a, float b) noexcept { return ((0.0f + a) + b) * 0.5f; });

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

                forEachPair (first, second, dest, numSamples,
                             [] (float a, float b) noexcept { return (a + b) * 0.5f; });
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

                forEachPair (first, second, dest, numSamples,
                             [] (float a, float b) noexcept { return (a - b) * 0.5f; });
            }

            return;
        }

        default:
            break;
    }

    std::fill_n (dest, numSamples, 0.0f);
}

void convertBaseline (ChannelMode mode, const float* const* channels, int numChannels,
                      int startSample, float* dest, int numSamples) noexcept
{
    convert (mode, channels, numChannels, startSample, dest, numSamples);
}

#if KX_CHANNEL_MODE_BUILDS
__attribute__ ((target ("avx")))
void convertAvx (ChannelMode mode, const float* const* channels, int numChannels,
                 int startSample, float* dest, int numSamples) noexcept
{
    convert (mode, channels, numChannels, startSample, dest, numSamples);
}

__attribute__ ((target ("avx512f")))
void convertAvx512 (ChannelMode mode, const float* const* channels, int numChannels,
                    int startSample, float* dest, int numSamples) noexcept
{
    convert (mode, channels, numChannels, startSample, dest, numSamples);
}

// The loader runs the choice before the sanitizers' runtimes are up, so it must not be
// instrumented, nor what it calls.
#define KX_UNINSTRUMENTED __attribute__ ((no_sanitize ("address", "thread", "undefined")))

KX_UNINSTRUMENTED bool runsWideBuild() noexcept
{
    return native::cpuHasAvx512AndVnni();
}
#endif
} // namespace

#if KX_CHANNEL_MODE_BUILDS
// Runs while the library loads, before anything can call the conversion.
extern "C" KX_UNINSTRUMENTED ChannelModeConversion kxChooseChannelModeConversion() noexcept
{
    native::initialiseCpuFeatures();

    if (runsWideBuild())
        return convertAvx512;

    if (native::cpuHasAvx())
        return convertAvx;

    return convertBaseline;
}

void getChannelModeValues (ChannelMode, const float* const*, int, int, float*, int) noexcept
    __attribute__ ((ifunc ("kxChooseChannelModeConversion")));
#else
void getChannelModeValues (ChannelMode mode, const float* const* channels, int numChannels,
                           int startSample, float* dest, int numSamples) noexcept
{
    convertBaseline (mode, channels, numChannels, startSample, dest, numSamples);
}
#endif

std::vector<ChannelModeConversion> getChannelModeConversions()
{
    std::vector<ChannelModeConversion> conversions { convertBaseline };

   #if KX_CHANNEL_MODE_BUILDS
    native::initialiseCpuFeatures();

    if (native::cpuHasAvx())
        conversions.push_back (convertAvx);

    if (runsWideBuild())
        conversions.push_back (convertAvx512);
   #endif

    return conversions;
}

} // namespace kx
