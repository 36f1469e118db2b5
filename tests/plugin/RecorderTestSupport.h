#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace kxtest
{

/** numSamples of a full-scale sine that completes `bin` cycles in every `size` samples,
    so that a `size`-point spectrum of it has its peak at the centre of that bin.
*/
inline std::vector<float> makeBinCentredSine (int bin, int numSamples, int size)
{
    std::vector<float> samples ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * bin * i / size);

    return samples;
}

} // namespace kxtest
