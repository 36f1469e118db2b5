#pragma once

#include <cmath>

namespace kxtest
{

/** The tone at the centre of the FFT bin that an analyser's display point (0 to 255)
    reads: the points lie at 20 * 1000^(point / 255) Hz, and their bins are spaced
    linearly between the bins of 20 Hz and 20 kHz, rounded. Worked out from that
    definition, not from the analyser's code; JUCE-free, so the host tests use it too.
*/
inline double toneAtPoint (int point, int fftOrder = 13, double sampleRate = 48000.0)
{
    const auto fftSize = 1 << fftOrder;
    const auto roundToBin = [] (float value) { return (int) std::nearbyint (value); };   // halves to even

    const auto minBin = roundToBin ((float) fftSize * 20.0f / (float) sampleRate);
    const auto maxBin = roundToBin ((float) fftSize * 20000.0f / (float) sampleRate);
    const auto frequency = 20.0f * std::pow (1000.0f, (float) point / 255.0f);
    const auto bin = roundToBin ((float) minBin + (float) (maxBin - minBin) * (frequency - 20.0f) / 19980.0f);
    return bin * sampleRate / fftSize;
}

} // namespace kxtest
