#pragma once

#include "SpectrumMaths.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kx
{

//==============================================================================
/**
    The curve a live spectrum shows: 256 display points spaced logarithmically from 20 Hz
    to 20 kHz, each showing the loudest FFT bin between its neighbours (so a tone keeps
    its level wherever it lies), tilted, with peak hold and decay.

    It also holds the display's frequency axis and the height given to a point at the
    floor, so that everything drawn against the spectrum places frequencies and hides the
    floor the same way.

    A value type: copyable, and touched by one thread at a time. update() allocates
    nothing once constructed.
*/
class SpectrumCurve
{
public:
    //==============================================================================
    /** Number of display points. */
    static constexpr int numPoints = 256;

    /** The frequencies of the first and last display points, the display's left and right
        edges.
    */
    static constexpr float minFrequency = 20.0f;
    static constexpr float maxFrequency = 20000.0f;

    /** Where on the axis a point at the floor is drawn, 1 being the bottom edge: just
        below it, so its line lies off the display. Any point at or below floorY goes there.
    */
    static constexpr float offScreenY = 1.01f;
    static constexpr float floorY = 0.99f;

    /** The x of a frequency on an axis of the given width: 0 at minFrequency, width at
        maxFrequency, linear in log frequency. Cheap; any thread.
    */
    static float frequencyToX (float frequency, float width) noexcept;

    /** The frequency at x on an axis of the given width, the inverse of frequencyToX():
        minFrequency * (maxFrequency / minFrequency)^(x / width), in single precision.
        Cheap; any thread.
    */
    static float xToFrequency (float x, float width) noexcept;

    /** The position of display point `point` along the axis, 0 for the first and 1 for
        the last, in single precision. Any thread.
    */
    static float getPointPosition (int point) noexcept  { return (float) point / (float) (numPoints - 1); }

    //==============================================================================
    /** The level range, tilt and timing that shape a frame's curve. */
    struct Options
    {
        float minDb = -96.0f;           ///< level at the bottom edge
        float maxDb = 0.0f;             ///< level at the top edge
        float holdTime = 0.2f;          ///< seconds a peak is held before it decays
        float infiniteHoldTime = 10.0f; ///< a holdTime equal to this holds for ever
        float decayTime = 2.0f;         ///< seconds a held peak takes to fall to the bottom
        float tilt = 0.0f;              ///< dB added at 20 Hz and taken away at 20 kHz
    };

    //==============================================================================
    /** A flat curve at the floor, not yet mapped to any FFT. */
    SpectrumCurve();

    /** Computes the curve of one frame: magnitudes[0 .. fftSize / 2] of an FFT of fftSize
        points at sampleRate, shaped by options, with peaks held against the wall-clock
        time nowMs. A bin's weight is its magnitude over the FFT size: a full-scale sine
        centred on a bin reads -6.02 dB.

        No allocation; the points are mapped to bins again only when the FFT size or the
        rate changed. Any one thread at a time.
    */
    void update (const float* magnitudes, int fftSize, double sampleRate,
                 const Options& options, juce::uint64 nowMs);

    /** The levels in dB shown at each display point by the last update. */
    const std::vector<float>& getLevels() const noexcept                    { return levels; }

    /** The last update's curve, normalised to 0..1 on both axes (0 at the top and the
        left), one vertex for each point that starts a bin; points at the floor lie at
        offScreenY.
    */
    const juce::Path& getPath() const noexcept                              { return path; }

    /** Where each display point read the last update's spectrum. */
    const std::vector<spectrum::PointBins>& getPointBins() const noexcept   { return pointBins; }

    /** The bins of the lowest and highest display frequency at the last update's FFT size
        and rate, rounded (the top one past the data below twice its frequency). Cheap.
    */
    spectrum::BinRange getBinRange() const noexcept;

private:
    //==============================================================================
    /** Hold record of one display point: when its held peak was set and its level. */
    struct PeakHold
    {
        juce::uint64 timeMs = 0;
        float levelDb = -120.0f;
    };

    juce::Path path;
    std::vector<float> levels;
    std::vector<PeakHold> peakHolds;
    std::vector<spectrum::PointBins> pointBins;
    spectrum::FrequencyBins mappedBins;
    int mappedHighestBin = -1;
    int lastFFTSize = 0;
    double lastSampleRate = 0.0;

    JUCE_LEAK_DETECTOR (SpectrumCurve)
};

} // namespace kx
