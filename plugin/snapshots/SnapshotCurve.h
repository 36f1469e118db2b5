#pragma once

#include <juce_graphics/juce_graphics.h>
#include <kx/analysis/SpectrumCurve.h>

#include <vector>

//==============================================================================
/**
    The mathematics of recorded spectra: turning a mean magnitude spectrum into the
    points a snapshot stores, into the live curve shown while recording, and placing
    stored points on the display.

    Positions run on the analysers' axis (kx::SpectrumCurve), logarithmic from 20 Hz (0)
    to 20 kHz (1, or 1000 in stored points), with its display points and bins. Stored y
    values are thousandths of 120 dB below 0 dB. Pure functions; any thread.
*/
struct SnapshotCurve
{
    /** Display positions along the frequency axis; a recording stores at most this many points. */
    static constexpr int numPoints = kx::SpectrumCurve::numPoints;

    /** The bins of 20 Hz and 20 kHz for frames of fftSize samples at the given rate, as
        kx::spectrum::computeBinRange() rounds them, with the rate taken in single
        precision: both 0 when it is not a positive number there (nothing has been
        prepared). Below 40 kHz the top one lies past the Nyquist bin.
    */
    static kx::spectrum::BinRange getBinRange (int fftSize, double sampleRate) noexcept;

    /** The points to store for a mean spectrum: x in thousandths of the axis, ascending,
        always holding 0 and 1000; y = -1000 * level / 120, the level floored at -120 dB.
        Each position takes the loudest bin of its span, as the analyser's points do;
        positions above the Nyquist frequency are at the floor. Positions that fall on the
        bin of the previous kept point are left out. mean holds fftSize magnitudes (bins
        beyond it count as 0).
    */
    static juce::Array<juce::Point<int>> createPoints (const std::vector<float>& mean, int fftSize, double sampleRate);

    /** The tilt in dB at a display position: +tilt at 20 Hz falling linearly to -tilt at 20 kHz. */
    static float getTiltAt (int position, double tilt) noexcept;

    /** The curve of a mean spectrum while it is being recorded, in the unit square
        (x 0..1 from 20 Hz to 20 kHz, y 0 at 0 dB and 1 at -range dB), with the tilt
        applied. Levels at or below the bottom edge are pushed just below it (y 1.1).
        The live curve weighs magnitudes by half the frame size, the stored points by a
        quarter, so a finished snapshot lies about 6 dB above the curve it was recorded as.
    */
    static juce::Path createLiveCurve (const std::vector<float>& mean, int fftSize, double sampleRate,
                                       double tilt, double range);

    /** Where a stored point is drawn in an area of the given size, with the tilt of the
        point's own position and the level range in dB. The point is first clamped to the
        plotting range (Snapshot::clampToPlottingRange), and the result lies no further
        than 4 heights above the area or 4 below it. Points on or below the bottom row
        are moved 1.5 pixels further down; a position that cannot be computed (a range of 0)
        lies below the area.
    */
    static juce::Point<float> getDisplayPosition (juce::Point<int> storedPoint, float width, float height,
                                                  double tilt, double range) noexcept;
};
