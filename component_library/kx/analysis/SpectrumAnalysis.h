#pragma once

#include "SpectrumCurve.h"
#include "SpectrumIntake.h"

#include <functional>

namespace kx
{

//==============================================================================
/**
    The analysing half of a live spectrum: a SpectrumIntake that the audio thread feeds,
    and the SpectrumCurve that each frame computes from the intake's newest samples.

    analyse() runs one frame: it copies the newest samples out of the ring, windows and
    transforms them, and updates the curve at the given rate, options and time. A display
    runs it on a thread of its own; a test or benchmark can run it on its own thread, on a
    clock it sets.

    The intake may be fed from the audio thread and configured from the message thread at
    any time; analyse() and the curve belong to one thread at a time.
*/
class SpectrumAnalysis
{
public:
    //==============================================================================
    /** An analysis that asks shouldStop (when given) between the stages of a frame, and
        abandons the frame once it returns true.
    */
    explicit SpectrumAnalysis (std::function<bool()> shouldStop = {});

    /** Where the blocks go in, and where the FFT order and channel mode are set. */
    SpectrumIntake& getIntake() noexcept                { return intake; }
    const SpectrumIntake& getIntake() const noexcept    { return intake; }

    /** Runs one frame: copy, window, FFT, then the curve's points, tilt and holds at
        sampleRate and the wall-clock time nowMs.

        Returns false, leaving the curve as it was, when shouldStop interrupted it. No
        allocation; the analysing thread.
    */
    bool analyse (double sampleRate, const SpectrumCurve::Options& options, juce::uint64 nowMs);

    /** The curve of the last frame. Only for the thread that runs analyse(). */
    const SpectrumCurve& getCurve() const noexcept      { return curve; }

private:
    //==============================================================================
    bool shouldStop() const;

    const std::function<bool()> stopCheck;
    SpectrumIntake intake;
    SpectrumCurve curve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalysis)
};

} // namespace kx
