#include <kx/audio/EnvelopeFollower.h>

#include <cmath>
#include <limits>

namespace kx
{

EnvelopeFollower::EnvelopeFollower() noexcept
{
    setSampleRate (sampleRate);
}

float EnvelopeFollower::computeCoefficient (double stepsPerSecond, float milliseconds) noexcept
{
    const auto steps = (float) stepsPerSecond * milliseconds / 1000.0f;

    // Negative or missing steps would give a coefficient of 1 or more, or none at all,
    // and the state would stand still or run away.
    if (! (steps > 0.0f))
        return 0.0f;

    const auto coefficient = std::exp (-4.6f / steps);
    constexpr auto largestBelowOne = 1.0f - std::numeric_limits<float>::epsilon() / 2.0f;
    return coefficient < largestBelowOne ? coefficient : largestBelowOne;
}

void EnvelopeFollower::setSampleRate (double stepsPerSecond) noexcept
{
    sampleRate = stepsPerSecond;
    attackCoefficient = computeCoefficient (sampleRate, attackTime);
    releaseCoefficient = computeCoefficient (sampleRate, releaseTime);
}

void EnvelopeFollower::setAttackTime (float milliseconds) noexcept
{
    attackTime = milliseconds;
    attackCoefficient = computeCoefficient (sampleRate, attackTime);
}

void EnvelopeFollower::setReleaseTime (float milliseconds) noexcept
{
    releaseTime = milliseconds;
    releaseCoefficient = computeCoefficient (sampleRate, releaseTime);
}

float EnvelopeFollower::process (float input) noexcept
{
    auto x = input;

    if (mode == Mode::peak)
        x = std::abs (x);
    else if (mode == Mode::rms)
        x = x * x;

    // A not-a-number input compares as not greater and takes the release coefficient.
    const auto coefficient = std::abs (x) > std::abs (state) ? attackCoefficient : releaseCoefficient;
    auto y = (state - x) * coefficient + x;

    // Rounding can stop the state an ulp or two short of a steady input for ever, which
    // would keep a full-scale level just below 0 dB: so close, and stalled, it lands on it.
    if (y == state && y != x && std::abs (y - x) <= std::abs (x) * 1.0e-6f)
        y = x;

    // A not-a-number result would otherwise stay in the state for ever.
    state = std::isnan (y) ? 0.0f : y;

    return mode == Mode::rms ? std::sqrt (y) : y;
}

} // namespace kx
