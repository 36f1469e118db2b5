/*
 * Runs one analysis frame in three stages (copy, transform, curve update), checking for a stop
 * between stages so an interrupted frame leaves the curve untouched.
 */
#include "SpectrumAnalysis.h"

namespace kx
{

SpectrumAnalysis::SpectrumAnalysis (std::function<bool()> shouldStopToUse)
    : stopCheck (std::move (shouldStopToUse))
{
}

bool SpectrumAnalysis::shouldStop() const
{
    return stopCheck != nullptr && stopCheck();
}

bool SpectrumAnalysis::analyse (double sampleRate, const SpectrumCurve::Options& options, juce::uint64 nowMs)
{
    intake.copyFrame();

    if (shouldStop())
        return false;

    const auto fftSize = intake.transform();

    if (shouldStop())
        return false;

    curve.update (intake.getMagnitudes(), fftSize, sampleRate, options, nowMs);
    return true;
}

} // namespace kx
