#pragma once

#include <cmath>

namespace kx
{

/** The RMS level of numSamples samples: squares in single precision summed in double,
    the square root of their mean, as juce::AudioBuffer::getRMSLevel() measures it; 0 for
    no samples. Allocation-free; any thread.
*/
inline float getRMSLevel (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += samples[i] * samples[i];

    return (float) std::sqrt (sum / numSamples);
}

} // namespace kx
