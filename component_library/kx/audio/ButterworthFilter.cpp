#include <kx/audio/ButterworthFilter.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kx
{

namespace
{
    /** A sample rate or cut-off as the design uses it: anything that is not a positive,
        finite single-precision number becomes 1.
    */
    float toDesignFrequency (double value) noexcept
    {
        if (! (value > 0.0) || ! (value <= (double) std::numeric_limits<float>::max()))
            return 1.0f;

        const auto single = (float) value;
        return single > 0.0f ? single : 1.0f;
    }

    /** |N(z) / D(z)| for one section's rows, in the precision of Value. */
    template <typename Value>
    Value evaluateSectionAt (std::complex<Value> z, const Value (&b)[3], const Value (&a)[3]) noexcept
    {
        const auto zSquared = std::pow (z, (Value) 2);
        const auto n = b[0] + b[1] * z + b[2] * zSquared;
        const auto d = a[0] + a[1] * z + a[2] * zSquared;

        const auto dr = d.real();
        const auto di = d.imag();

        if (! std::isfinite (dr) || ! std::isfinite (di) || (dr == 0 && di == 0))
            return std::numeric_limits<Value>::quiet_NaN();

        // Divide by scaling with the larger of the denominator's parts, so that neither the
        // squares nor their sum can overflow.
        std::complex<Value> quotient;

        if (std::abs (dr) >= std::abs (di))
        {
            const auto ratio = di / dr;
            const auto denominator = dr + di * ratio;
            quotient = { (n.real() + n.imag() * ratio) / denominator,
                         (n.imag() - n.real() * ratio) / denominator };
        }
        else
        {
            const auto ratio = dr / di;
            const auto denominator = di + dr * ratio;
            quotient = { (n.real() * ratio + n.imag()) / denominator,
                         (n.imag() * ratio - n.real()) / denominator };
        }

        return std::abs (quotient);
    }
} // namespace

//==============================================================================
ButterworthFilter::ButterworthFilter() noexcept
    : pi (juce::MathConstants<float>::pi),
      b {}, a {}, x {}, y {},
      order (0)
{
}

//==============================================================================
void ButterworthFilter::designLowPass (double sampleRate, float cutoffHz, int newOrder)
{
    design (Kind::lowPass, sampleRate, cutoffHz, newOrder);
}

void ButterworthFilter::designHighPass (double sampleRate, float cutoffHz, int newOrder)
{
    design (Kind::highPass, sampleRate, cutoffHz, newOrder);
}

void ButterworthFilter::design (Kind kind, double sampleRate, float cutoffHz, int newOrder)
{
    const auto sr = toDesignFrequency (sampleRate);
    auto cutoff = toDesignFrequency ((double) cutoffHz);

    if (cutoff >= sr * 0.5f)
        cutoff = sr / 2.1f;

    // Checked before anything is stored, so a refused order leaves the filter as it was.
    if (newOrder <= 0)
        throw std::invalid_argument ("Order must be greater than 0!");

    if (newOrder % 2 != 0)
        throw std::invalid_argument ("Order must be even!");

    if (newOrder > maxOrder)
        throw std::invalid_argument ("Order must be no bigger than 10!");

    order = newOrder;

    // In double precision: at a cut-off of a few millionths of the rate, 1 + a1 + a2 (the
    // low-pass's gain at 0 Hz divides by it) is about 1e-10, far below what single
    // precision resolves next to a1 = -2 and a2 = 1.
    constexpr auto halfTurn = juce::MathConstants<double>::pi;
    const auto k = std::tan ((double) cutoff * halfTurn / (double) sr);
    const auto kSquared = k * k;

    for (int i = 0; i < order / 2; ++i)
    {
        // The sections' Qs come from the angles of the analogue prototype's pole pairs,
        // the lowest first.
        const auto q = 1.0 / (2.0 * std::cos ((double) (2 * i + 1) * halfTurn / (double) (2 * order)));
        const auto kOverQ = (1.0 / q) * k;
        const auto h = (kOverQ + 1.0) + kSquared;

        a[i][0] = 1.0;
        a[i][1] = 2.0 * (kSquared - 1.0) / h;
        a[i][2] = ((1.0 - kOverQ) + kSquared) / h;

        const auto b0 = kind == Kind::lowPass ? kSquared / h : 1.0 / h;

        b[i][0] = b0;
        b[i][1] = kind == Kind::lowPass ? b0 + b0 : b0 * -2.0;
        b[i][2] = b0;
    }

    if (! historiesAreFinite())
        clearHistories();
}

void ButterworthFilter::clearHistories() noexcept
{
    for (int i = 0; i < maxSections; ++i)
        for (int j = 0; j < 3; ++j)
            x[i][j] = y[i][j] = 0.0;
}

bool ButterworthFilter::historiesAreFinite() const noexcept
{
    for (int i = 0; i < maxSections; ++i)
        for (int j = 0; j < 3; ++j)
            if (! std::isfinite (x[i][j]) || ! std::isfinite (y[i][j]))
                return false;

    return true;
}

//==============================================================================
float ButterworthFilter::processSample (float input) noexcept
{
    if (order == 0)
        return input;

    auto v = (double) input;

    for (int i = 0; i < order / 2; ++i)
    {
        auto& xs = x[i];
        auto& ys = y[i];

        const auto out = ((b[i][1] * xs[0] + b[i][0] * v) + b[i][2] * xs[1])
                       - a[i][1] * ys[1] - a[i][2] * ys[2];

        xs[2] = xs[1];
        xs[1] = xs[0];
        xs[0] = v;

        ys[2] = ys[1];
        ys[1] = out;
        ys[0] = out;

        v = out;
    }

    const auto output = (float) v;

    // A value that is not finite carries through every later section (no sum or product
    // with it is finite), so testing the last output covers every history.
    if (! std::isfinite (output))
    {
        clearHistories();
        return 0.0f;
    }

    return output;
}

void ButterworthFilter::processBlock (int numSamples, float* samples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
}

//==============================================================================
float ButterworthFilter::getMagnitudeForFrequency (float frequencyHz, double sampleRate) const noexcept
{
    const auto omega = -2.0 * juce::MathConstants<double>::pi * (double) frequencyHz / sampleRate;
    const std::complex<double> z (std::cos (omega), std::sin (omega));

    auto magnitude = 1.0;

    for (int i = 0; i < order / 2; ++i)
        magnitude *= evaluateSection (z, b[i], a[i]);

    return (float) magnitude;
}

float ButterworthFilter::evaluateSection (std::complex<float> z, const float (&b)[3], const float (&a)[3]) noexcept
{
    return evaluateSectionAt (z, b, a);
}

double ButterworthFilter::evaluateSection (std::complex<double> z, const double (&b)[3], const double (&a)[3]) noexcept
{
    return evaluateSectionAt (z, b, a);
}

} // namespace kx
