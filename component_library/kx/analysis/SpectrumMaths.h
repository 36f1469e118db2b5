#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace kx::spectrum
{

//==============================================================================
/** The FFT bins of the lowest and highest display frequency. */
struct BinRange
{
    int minBin = 0;
    int maxBin = 0;
};

/** Returns the bins of minFrequency and maxFrequency for an FFT of fftSize points at
    sampleRate: round (fftSize / 2 * f / nyquist). Below a rate of twice maxFrequency the
    top bin lies past the data (fftSize / 2): it is kept there, so that every display
    point stays on the bin of its own frequency, and only bounded far enough to stay a
    valid int. A sample rate that is 0, negative or not finite gives bin 0 for both.
    Cheap; any thread.
*/
BinRange computeBinRange (int fftSize, double sampleRate,
                          float minFrequency, float maxFrequency) noexcept;

/** The bins of the lowest and highest display frequency as positions between bins, which
    the display points are spaced between.
*/
struct FrequencyBins
{
    FrequencyBins() = default;
    FrequencyBins (float lowBin, float highBin) noexcept : minBin (lowBin), maxBin (highBin) {}

    /** Spaces the points between two whole bins. */
    FrequencyBins (BinRange bins) noexcept : minBin ((float) bins.minBin), maxBin ((float) bins.maxBin) {}

    bool operator== (const FrequencyBins& other) const noexcept   { return minBin == other.minBin && maxBin == other.maxBin; }
    bool operator!= (const FrequencyBins& other) const noexcept   { return ! operator== (other); }

    float minBin = 0.0f;
    float maxBin = 0.0f;
};

/** The exact bins of minFrequency and maxFrequency, fftSize * f / sampleRate, unrounded,
    so that every display point spaced between them lies on the bin of its own frequency.
    Bounded to stay a valid int; a sample rate that is 0, negative or not finite gives 0
    for both. Cheap; any thread.
*/
FrequencyBins getFrequencyBins (int fftSize, double sampleRate,
                                float minFrequency, float maxFrequency) noexcept;

/** Frequency of display point `point` of numPoints, spaced logarithmically from
    minFrequency (point 0) to maxFrequency (the last point).
*/
float getPointFrequency (int point, int numPoints, float minFrequency, float maxFrequency) noexcept;

/** The bin that display point `point` reads: the bin lying linearly between the two end
    bins at the point's frequency, rounded to nearest and bounded to the end bins.
*/
int getPointBin (int point, int numPoints, float minFrequency, float maxFrequency, FrequencyBins bins) noexcept;

/** Where one display point reads the spectrum. */
struct PointBins
{
    /** The bin at the point's own frequency. */
    int bin = 0;

    /** The point shows the largest magnitude of the bins firstBin..lastBin: from halfway
        to the previous point up to halfway to the next one. The two bins either side of a
        halfway mark belong to both points, so a tone near it shows at the nearer point
        too; a span never takes the bin of another point. The span is empty
        (firstBin > lastBin) for a point above the data, which shows the floor.
    */
    int firstBin = 0;
    int lastBin = -1;

    /** False when the previous point is on the same bin: such a point reads only its
        bin and adds no vertex to the curve.
    */
    bool startsBin = true;
};

/** Fills points[0 .. numPoints - 1] with the bins of log-spaced display points (as
    getPointBin() maps them) and the span of bins each one shows. Bins above highestBin
    (the last bin holding data, fftSize / 2) are outside every span; points whose own bin
    lies there get an empty span. No allocation; any thread.
*/
void mapPointsToBins (PointBins* points, int numPoints, float minFrequency, float maxFrequency,
                      FrequencyBins bins, int highestBin) noexcept;

/** The largest of magnitudes[firstBin .. lastBin] of a point's span; 0 for an empty span.
    Magnitudes that are not numbers are passed over.
*/
float getSpanPeak (const float* magnitudes, const PointBins& point) noexcept;

/** Tilt in dB at display point `point` of numPoints for a tilt of tiltDb: +tiltDb at the
    first point, -tiltDb at the last, linear in the point index (so in log frequency).
*/
float getTiltDb (int point, int numPoints, float tiltDb) noexcept;

/** Linear gain of a tilt in dB: 10^(dB / 20), or 0 at -120 dB and below. */
float getTiltGain (float tiltDb) noexcept;

/** Level in dB of a magnitude (1 = full scale): 20 log10 (m) with a floor of -120 dB;
    a magnitude that is 0, negative, infinite or not a number is at the floor.
*/
float magnitudeToLevelDb (float magnitude) noexcept;

/** The share of a held peak that is still shown elapsedSeconds after it was set:
    1 during holdSeconds (or for ever when holdSeconds equals infiniteHoldSeconds), then
    falling linearly to 0 over decaySeconds (at once when decaySeconds is not above 0).
*/
float getHoldFactor (float elapsedSeconds, float holdSeconds,
                     float infiniteHoldSeconds, float decaySeconds) noexcept;

/** Seconds between two wall-clock times in milliseconds, computed in unsigned 64-bit
    arithmetic: a clock that stepped backwards gives a huge value, so held peaks drop.
*/
float getElapsedSeconds (juce::uint64 nowMs, juce::uint64 thenMs) noexcept;

//==============================================================================
/** Text of a level label: the whole number when the level truncated toward zero equals
    the level rounded to nearest, else one decimal; then "dB". So -12.3 gives "-12dB",
    -12.7 "-12.7dB", -22.5 "-22dB" (ties to even) and -37.5 "-37.5dB".
*/
juce::String getLevelLabelText (float levelDb);

/** Text of a frequency label: f / 1000 followed by "kHz" from 1000 Hz up, else f followed
    by "Hz", both in JUCE's default number format (50Hz, 1kHz, 1.5kHz).
*/
juce::String getFrequencyLabelText (float frequency);

//==============================================================================
/** Closes the curve (a path in pixels, drawn left to right in an image of width by
    height) into the area under it, along edges that lie reach pixels outside the image:
    right from its end, down past the bottom right corner, across, and back up to its
    start. So a stroke of the closed path shows nothing along those edges and the curve's
    ends run off the sides.
*/
void closeCurveBelow (juce::Path& curve, float width, float height, float reach);

} // namespace kx::spectrum
