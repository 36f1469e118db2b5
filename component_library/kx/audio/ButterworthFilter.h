#pragma once

#include <juce_core/juce_core.h>

#include <complex>

namespace kx
{

//==============================================================================
/**
    An even-order (2 to 10) Butterworth low-pass or high-pass filter for single-precision
    samples: a cascade of up to five second-order sections designed with the bilinear
    transform and run in direct form I.

    Coefficients and histories are held in double precision. At a cut-off far below the
    sample rate (1 Hz at 384 kHz is 2.6e-6 of it) a section's poles lie within about 1e-5
    of z = 1; single precision cannot place them there, and the filter then drifts from
    its response or grows without bound.

    Storage is fixed (five sections); nothing allocates. Designing computes the
    coefficients once and keeps the sections' histories, so a filter designed again
    carries on from the state it was in. A new filter has no section and passes its input
    through unchanged. A sample whose result is not finite (an input that is infinite or
    not a number, or one so large that the output overflows) clears every history and
    gives 0, so the filter carries on as a new one would.

    Run it with denormals flushed (juce::ScopedNoDenormals, as a host's audio thread
    usually is): after a signal stops, the histories otherwise decay through denormal
    numbers and a block of silence costs some twenty to a hundred times more.

    One thread uses an instance: designing while another thread processes is not safe.
*/
class ButterworthFilter
{
public:
    //==============================================================================
    /** The highest order, and the number of sections it needs. */
    static constexpr int maxOrder = 10;
    static constexpr int maxSections = maxOrder / 2;

    //==============================================================================
    /** Creates a filter with no section and zeroed histories. */
    ButterworthFilter() noexcept;

    virtual ~ButterworthFilter() = default;

    //==============================================================================
    /** Designs a low-pass of the given order with its -3 dB point at cutoffHz.

        A sample rate or cut-off that is 0, negative, infinite or not a number is taken as 1;
        a cut-off at or above half the sample rate as the sample rate / 2.1, just below the
        Nyquist frequency. Histories that are not finite (which only a derived class can
        leave) are cleared. Throws std::invalid_argument for an order that is not above 0
        ("Order must be greater than 0!"), odd ("Order must be even!") or above 10
        ("Order must be no bigger than 10!"); the filter is unchanged then.
    */
    void designLowPass (double sampleRate, float cutoffHz, int newOrder);

    /** Designs a high-pass, with the same rules as designLowPass(). */
    void designHighPass (double sampleRate, float cutoffHz, int newOrder);

    //==============================================================================
    /** Runs one sample through every section in turn and returns the last one's output
        (the input itself when no section is designed). When that output is not finite,
        clears the histories and returns 0. A derived class may replace it; processBlock()
        calls it for each sample.
    */
    virtual float processSample (float input) noexcept;

    /** Replaces each of the numSamples samples, first to last, by processSample() of it.
        Does nothing for a count of 0 or less.
    */
    void processBlock (int numSamples, float* samples) noexcept;

    //==============================================================================
    /** The linear magnitude of the designed response at frequencyHz: the product of every
        section's magnitude on the unit circle, evaluated in double precision; 1 when no
        section is designed.
    */
    float getMagnitudeForFrequency (float frequencyHz, double sampleRate) const noexcept;

    /** One section's magnitude |N(z) / D(z)| at z, where N = b0 + b1 z + b2 z^2 and
        D = a0 + a1 z + a2 z^2. A D that is zero, infinite or not a number gives NaN.
    */
    static float evaluateSection (std::complex<float> z, const float (&b)[3], const float (&a)[3]) noexcept;

    /** The same in double precision, as getMagnitudeForFrequency() uses it. */
    static double evaluateSection (std::complex<double> z, const double (&b)[3], const double (&a)[3]) noexcept;

    /** The order last designed, 0 before the first design. */
    int getOrder() const noexcept                       { return order; }

protected:
    //==============================================================================
    /** π in single precision, for derived classes; the designs and the magnitude use it
        in double precision.
    */
    float pi;

    /** Per section: numerator coefficients b0, b1, b2. */
    double b[maxSections][3];

    /** Per section: denominator coefficients a0 (always 1), a1, a2. */
    double a[maxSections][3];

    /** Per section: the last input, the one before it and the one before that. */
    double x[maxSections][3];

    /** Per section: the last output (twice) and the one before it. */
    double y[maxSections][3];

    /** The designed order; sections 0 to order / 2 - 1 are in use. */
    int order;

private:
    //==============================================================================
    enum class Kind { lowPass, highPass };

    void design (Kind kind, double sampleRate, float cutoffHz, int newOrder);
    void clearHistories() noexcept;
    bool historiesAreFinite() const noexcept;

    JUCE_LEAK_DETECTOR (ButterworthFilter)
};

} // namespace kx
