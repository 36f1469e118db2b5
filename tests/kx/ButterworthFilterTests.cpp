#include <gtest/gtest.h>
#include <support/CaseName.h>

#include <kx/audio/ButterworthFilter.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{

using kxtest::caseName;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

enum class Kind { lowPass, highPass };

void design (kx::ButterworthFilter& filter, Kind kind, double sampleRate, float cutoff, int order)
{
    if (kind == Kind::lowPass)
        filter.designLowPass (sampleRate, cutoff, order);
    else
        filter.designHighPass (sampleRate, cutoff, order);
}

/** Reads the coefficients a derived class sees. */
class FilterProbe : public kx::ButterworthFilter
{
public:
    std::vector<double> getNumerator (int section) const    { return { b[section][0], b[section][1], b[section][2] }; }
    std::vector<double> getDenominator (int section) const  { return { a[section][0], a[section][1], a[section][2] }; }
};

/** The bilinear-transformed Butterworth response, |H|^2 = 1 / (1 + r^(2n)), where r is the
    ratio of the prewarped frequencies, f over the cut-off for a low-pass and the cut-off
    over f for a high-pass.
*/
double closedFormMagnitude (Kind kind, int order, double frequency, double cutoff, double sampleRate)
{
    const auto pi = juce::MathConstants<double>::pi;
    const auto warped = std::tan (pi * frequency / sampleRate);
    const auto warpedCutoff = std::tan (pi * cutoff / sampleRate);
    const auto r = kind == Kind::lowPass ? warped / warpedCutoff : warpedCutoff / warped;

    return 1.0 / std::sqrt (1.0 + std::pow (r, 2.0 * order));
}

double toDb (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

//==============================================================================
TEST (ButterworthFilter, SecondOrderLowPassHasTheTextbookCoefficients)
{
    FilterProbe filter;
    filter.designLowPass (48000.0, 1000.0f, 2);

    EXPECT_EQ (filter.getOrder(), 2);

    const auto numerator = filter.getNumerator (0);
    EXPECT_NEAR (numerator[0], 0.0039161, 5.0e-7);
    EXPECT_NEAR (numerator[1], 0.0078323, 5.0e-7);
    EXPECT_NEAR (numerator[2], 0.0039161, 5.0e-7);

    const auto denominator = filter.getDenominator (0);
    EXPECT_EQ (denominator[0], 1.0);
    EXPECT_NEAR (denominator[1], -1.81534, 5.0e-6);
    EXPECT_NEAR (denominator[2], 0.83101, 5.0e-6);
}

TEST (ButterworthFilter, FourthOrderHighPassFirstSectionHasTheLowestQ)
{
    FilterProbe filter;
    filter.designHighPass (48000.0, 1000.0f, 4);

    const auto numerator = filter.getNumerator (0);
    EXPECT_NEAR (numerator[0], 0.88857, 5.0e-6);
    EXPECT_NEAR (numerator[1], -1.77714, 5.0e-6);
    EXPECT_NEAR (numerator[2], 0.88857, 5.0e-6);

    // With K = tan (pi / 48), a section of quality Q has a2 = (1 - K/Q + K^2) / (1 + K/Q + K^2).
    const auto k = std::tan (juce::MathConstants<double>::pi / 48.0);

    for (auto [section, q] : { std::pair { 0, 0.5411961 }, std::pair { 1, 1.3065630 } })
        EXPECT_NEAR (filter.getDenominator (section)[2], (1.0 - k / q + k * k) / (1.0 + k / q + k * k), 1.0e-5)
            << "section " << section;
}

//==============================================================================
struct FigureCase
{
    std::string name;
    Kind kind;
    int order;
    float frequency;
    double expectedDb;      // 0 dB for unity; -infinity for a zero
};

void PrintTo (const FigureCase& c, std::ostream* os) { *os << c.name; }

class ButterworthFigures : public ::testing::TestWithParam<FigureCase> {};

TEST_P (ButterworthFigures, MagnitudeAtFortyEightKilohertzWithCutoffAtOneKilohertz)
{
    const auto& c = GetParam();
    kx::ButterworthFilter filter;
    design (filter, c.kind, 48000.0, 1000.0f, c.order);

    const auto magnitude = filter.getMagnitudeForFrequency (c.frequency, 48000.0);

    if (std::isinf (c.expectedDb))
        EXPECT_NEAR (magnitude, 0.0f, 1.0e-6f);
    else
        EXPECT_NEAR (toDb (magnitude), c.expectedDb, 0.005);
}

INSTANTIATE_TEST_SUITE_P (Table, ButterworthFigures, ::testing::Values (
    FigureCase { "LowPass2AtZero",         Kind::lowPass,  2, 0.0f,     0.0 },
    FigureCase { "LowPass2AtCutoff",       Kind::lowPass,  2, 1000.0f,  -3.0103 },
    FigureCase { "LowPass4AtCutoff",       Kind::lowPass,  4, 1000.0f,  -3.0103 },
    FigureCase { "LowPass4AtOctaveAbove",  Kind::lowPass,  4, 2000.0f,  -24.25 },
    FigureCase { "HighPass4AtZero",        Kind::highPass, 4, 0.0f,     -infinity },
    FigureCase { "HighPass4AtCutoff",      Kind::highPass, 4, 1000.0f,  -3.0103 },
    FigureCase { "HighPass4AtNyquist",     Kind::highPass, 4, 24000.0f, 0.0 }),
    caseName<FigureCase>);

//==============================================================================
struct ResponseCase
{
    std::string name;
    Kind kind;
    int order;
};

void PrintTo (const ResponseCase& c, std::ostream* os) { *os << c.name; }

std::vector<ResponseCase> makeResponseCases()
{
    std::vector<ResponseCase> cases;

    for (auto kind : { Kind::lowPass, Kind::highPass })
        for (int order = 2; order <= 10; order += 2)
            cases.push_back ({ (kind == Kind::lowPass ? "LowPassOrder" : "HighPassOrder") + std::to_string (order),
                               kind, order });

    return cases;
}

class ButterworthResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P (ButterworthResponse, MagnitudeFollowsTheClosedForm)
{
    const auto& c = GetParam();

    for (auto [sampleRate, cutoff] : { std::pair { 48000.0, 1000.0f }, std::pair { 44100.0, 5000.0f } })
    {
        kx::ButterworthFilter filter;
        design (filter, c.kind, sampleRate, cutoff, c.order);

        for (auto ratio : { 0.1f, 0.25f, 0.5f, 0.8f, 1.0f, 1.25f, 2.0f, 4.0f })
        {
            const auto frequency = cutoff * ratio;

            if (frequency >= sampleRate * 0.5)
                continue;

            const auto expectedDb = toDb (closedFormMagnitude (c.kind, c.order, frequency, cutoff, sampleRate));
            const auto actualDb = toDb (filter.getMagnitudeForFrequency (frequency, sampleRate));

            // Deep in the stop band only the fact that it is deep matters here.
            if (expectedDb < -100.0)
                EXPECT_LT (actualDb, -90.0) << frequency << " Hz at " << sampleRate;
            else
                EXPECT_NEAR (actualDb, expectedDb, 0.01) << frequency << " Hz at " << sampleRate;
        }
    }
}

TEST_P (ButterworthResponse, SteadySineIsScaledByTheClosedForm)
{
    const auto& c = GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr float cutoff = 1000.0f;

    // Every frequency is a whole number of hertz, so one second holds whole cycles and the
    // mean square of a sine of amplitude A over it is exactly A^2 / 2.
    for (auto frequency : { 500.0, 800.0, 1000.0, 1250.0, 2000.0 })
    {
        kx::ButterworthFilter filter;
        design (filter, c.kind, sampleRate, cutoff, c.order);

        const int settle = (int) sampleRate / 2;
        const int measured = (int) sampleRate;
        std::vector<float> samples ((size_t) (settle + measured));

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate);

        filter.processBlock ((int) samples.size(), samples.data());

        double sumOfSquares = 0.0;

        for (int i = settle; i < settle + measured; ++i)
            sumOfSquares += (double) samples[(size_t) i] * (double) samples[(size_t) i];

        const auto amplitude = std::sqrt (2.0 * sumOfSquares / measured);
        const auto expected = closedFormMagnitude (c.kind, c.order, frequency, cutoff, sampleRate);

        EXPECT_NEAR (toDb (amplitude), toDb (expected), 0.1) << frequency << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (EvenOrders, ButterworthResponse, ::testing::ValuesIn (makeResponseCases()),
                          caseName<ResponseCase>);

//==============================================================================
struct OrderErrorCase
{
    std::string name;
    int order;
    const char* message;
};

void PrintTo (const OrderErrorCase& c, std::ostream* os) { *os << c.name; }

class ButterworthOrderErrors : public ::testing::TestWithParam<OrderErrorCase> {};

TEST_P (ButterworthOrderErrors, ThrowAndLeaveTheDesignAsItWas)
{
    const auto& c = GetParam();

    for (auto kind : { Kind::lowPass, Kind::highPass })
    {
        kx::ButterworthFilter filter;
        filter.designLowPass (48000.0, 1000.0f, 4);

        try
        {
            design (filter, kind, 44100.0, 5000.0f, c.order);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), c.message);
        }

        EXPECT_EQ (filter.getOrder(), 4);
        EXPECT_NEAR (toDb (filter.getMagnitudeForFrequency (2000.0f, 48000.0)), -24.25, 0.005);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ButterworthOrderErrors, ::testing::Values (
    OrderErrorCase { "MinusTwo", -2, "Order must be greater than 0!" },
    OrderErrorCase { "MinusOne", -1, "Order must be greater than 0!" },
    OrderErrorCase { "Zero",      0, "Order must be greater than 0!" },
    OrderErrorCase { "One",       1, "Order must be even!" },
    OrderErrorCase { "Three",     3, "Order must be even!" },
    OrderErrorCase { "Eleven",   11, "Order must be even!" },
    OrderErrorCase { "Twelve",   12, "Order must be no bigger than 10!" }),
    caseName<OrderErrorCase>);

//==============================================================================
/** A design with an unusable rate or cut-off, and where its -3 dB point must then lie. */
struct ClampCase
{
    std::string name;
    double sampleRate;
    float cutoff;
    double designedRate;
    float designedCutoff;
};

void PrintTo (const ClampCase& c, std::ostream* os) { *os << c.name; }

class ButterworthClamps : public ::testing::TestWithParam<ClampCase> {};

TEST_P (ButterworthClamps, DesignAtTheReplacementValues)
{
    const auto& c = GetParam();

    for (auto kind : { Kind::lowPass, Kind::highPass })
    {
        kx::ButterworthFilter filter;
        design (filter, kind, c.sampleRate, c.cutoff, 2);

        EXPECT_NEAR (filter.getMagnitudeForFrequency (c.designedCutoff, c.designedRate), std::sqrt (0.5f), 1.0e-3f);

        const auto passBand = kind == Kind::lowPass ? 0.0f : (float) c.designedRate * 0.5f;
        EXPECT_NEAR (filter.getMagnitudeForFrequency (passBand, c.designedRate), 1.0f, 1.0e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ButterworthClamps, ::testing::Values (
    ClampCase { "CutoffAboveNyquist",       48000.0, 30000.0f, 48000.0, 48000.0f / 2.1f },
    ClampCase { "CutoffAtNyquist",          48000.0, 24000.0f, 48000.0, 48000.0f / 2.1f },
    ClampCase { "RateAndCutoffZero",        0.0, 0.0f, 1.0, 1.0f / 2.1f },
    ClampCase { "RateNegative",             -48000.0, 0.2f, 1.0, 0.2f },
    ClampCase { "RateNaN",                  nan, 0.2f, 1.0, 0.2f },
    ClampCase { "RateInfinite",             infinity, 0.2f, 1.0, 0.2f },
    ClampCase { "RateBeyondSinglePrecision", 1.0e300, 0.2f, 1.0, 0.2f },
    ClampCase { "RateBelowSinglePrecision", 1.0e-300, 0.2f, 1.0, 0.2f },
    // A cut-off that is replaced by 1 Hz, designed at a low rate.
    ClampCase { "CutoffZero",               100.0, 0.0f, 100.0, 1.0f },
    ClampCase { "CutoffNegative",           100.0, -500.0f, 100.0, 1.0f },
    ClampCase { "CutoffNaN",                100.0, (float) nan, 100.0, 1.0f },
    ClampCase { "CutoffInfinite",           100.0, (float) infinity, 100.0, 1.0f }),
    caseName<ClampCase>);

//==============================================================================
TEST (ButterworthFilter, NewFilterPassesItsInputThrough)
{
    kx::ButterworthFilter filter;

    EXPECT_EQ (filter.getOrder(), 0);
    EXPECT_EQ (filter.processSample (0.25f), 0.25f);
    EXPECT_EQ (filter.getMagnitudeForFrequency (1000.0f, 48000.0), 1.0f);
}

TEST (ButterworthFilter, BlockOfNoSamplesChangesNothing)
{
    kx::ButterworthFilter filter, twin;
    filter.designLowPass (48000.0, 1000.0f, 4);
    twin.designLowPass (48000.0, 1000.0f, 4);

    float samples[] = { 1.0f, -0.5f, 0.25f };

    for (auto count : { 0, -1, -100 })
        filter.processBlock (count, samples);

    EXPECT_EQ (samples[0], 1.0f);
    EXPECT_EQ (samples[1], -0.5f);
    EXPECT_EQ (samples[2], 0.25f);

    // Nor did the histories move.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (filter.processSample (i == 0 ? 1.0f : 0.0f), twin.processSample (i == 0 ? 1.0f : 0.0f));
}

TEST (ButterworthFilter, DesigningAgainCarriesOnFromTheSameState)
{
    kx::ButterworthFilter filter, twin;
    filter.designLowPass (48000.0, 1000.0f, 6);
    twin.designLowPass (48000.0, 1000.0f, 6);

    for (int i = 0; i < 10; ++i)
    {
        filter.processSample (1.0f);
        twin.processSample (1.0f);
    }

    filter.designLowPass (48000.0, 1000.0f, 6);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (filter.processSample (0.0f), twin.processSample (0.0f)) << "sample " << i;
}

TEST (ButterworthFilter, BlocksGoThroughAnOverriddenSampleStep)
{
    struct Doubler : public kx::ButterworthFilter
    {
        float processSample (float input) noexcept override   { ++calls; return input * 2.0f; }
        int calls = 0;
    };

    Doubler filter;
    filter.designLowPass (48000.0, 1000.0f, 2);

    float samples[] = { 1.0f, 2.0f, 3.0f };
    static_cast<kx::ButterworthFilter&> (filter).processBlock (3, samples);

    EXPECT_EQ (filter.calls, 3);
    EXPECT_EQ (samples[0], 2.0f);
    EXPECT_EQ (samples[1], 4.0f);
    EXPECT_EQ (samples[2], 6.0f);
}

TEST (ButterworthFilter, DegenerateSectionHasNoMagnitude)
{
    const std::complex<float> z (1.0f, 0.0f);
    const float b[3] = { 1.0f, 0.0f, 0.0f };

    for (auto a : { std::vector<float> { 1.0f, -2.0f, 1.0f },      // D (1) = 0
                    std::vector<float> { (float) infinity, 0.0f, 0.0f },
                    std::vector<float> { (float) nan, 0.0f, 0.0f } })
    {
        const float row[3] = { a[0], a[1], a[2] };
        EXPECT_TRUE (std::isnan (kx::ButterworthFilter::evaluateSection (z, b, row)));
    }

    // A plain quotient: (1 + z) / (2 + z) at z = j is |1 + j| / |2 + j|.
    const float numerator[3] = { 1.0f, 1.0f, 0.0f };
    const float denominator[3] = { 2.0f, 1.0f, 0.0f };
    EXPECT_NEAR (kx::ButterworthFilter::evaluateSection ({ 0.0f, 1.0f }, numerator, denominator),
                 std::sqrt (2.0f / 5.0f), 1.0e-6f);
}

//==============================================================================
/*  Every design on a grid of rates, cut-offs, orders and kinds, against the closed form.

    The expected values and how long a sine needs to settle come from the maths of the
    bilinear-transformed Butterworth filter, not from the class: the digital poles are the
    analogue prototype's, e^(j pi (2k + n + 1) / 2n) scaled by the prewarped cut-off
    K = tan (pi fc / fs), taken through z = (1 + s) / (1 - s). The slowest of them sets how
    many samples a start-up transient needs to fade.
*/
constexpr int gridRates[] = { 8000, 22050, 44100, 48000, 96000, 192000, 384000 };
constexpr float gridCutoffs[] = { 1.0f, 3.0f, 5.0f, 10.0f, 30.0f, 100.0f, 300.0f, 1000.0f,
                                  3000.0f, 10000.0f, 30000.0f, 100000.0f };

/** The grid's cut-offs below 0.45 of the rate, then 0.45 of the rate itself. */
std::vector<float> cutoffsFor (int sampleRate)
{
    std::vector<float> cutoffs;
    const auto highest = 0.45f * (float) sampleRate;

    for (auto cutoff : gridCutoffs)
        if (cutoff < highest)
            cutoffs.push_back (cutoff);

    cutoffs.push_back (highest);
    return cutoffs;
}

/** Samples per e-fold of the slowest decaying pole of the design (the same for both kinds:
    a high-pass's poles K / p are the conjugates of the low-pass's K p).
*/
double slowestDecaySamples (int order, double cutoff, double sampleRate)
{
    const auto pi = juce::MathConstants<double>::pi;
    const auto k = std::tan (pi * cutoff / sampleRate);
    auto slowest = 0.0;     // the largest log |z|, which is negative

    for (int i = 0; i < order; ++i)
    {
        const auto angle = pi * (double) (2 * i + order + 1) / (double) (2 * order);
        const auto re = k * std::cos (angle);
        const auto im = k * std::sin (angle);

        // log |z| = (log |1 + s|^2 - log |1 - s|^2) / 2, each near 0 for a small K.
        const auto logRadius = 0.5 * (std::log1p (2.0 * re + re * re + im * im)
                                      - std::log1p (-2.0 * re + re * re + im * im));
        slowest = i == 0 ? logRadius : std::max (slowest, logRadius);
    }

    return -1.0 / slowest;
}

/** A sine of frequency cycles per second at sampleRate, made in blocks: each block starts
    from the exact phase and turns a phasor within, so millions of samples cost little.
*/
class SineSource
{
public:
    SineSource (double frequency, double sampleRate)
        : omega (juce::MathConstants<double>::twoPi * frequency / sampleRate),
          step (std::cos (omega), std::sin (omega))
    {
    }

    /** Fills sines (and, when given, cosines) with the next count samples. */
    void fill (float* sines, double* cosines, double* exactSines, int count)
    {
        std::complex<double> phasor (std::cos (omega * (double) position), std::sin (omega * (double) position));

        for (int i = 0; i < count; ++i)
        {
            sines[i] = (float) phasor.imag();

            if (cosines != nullptr)
            {
                cosines[i] = phasor.real();
                exactSines[i] = phasor.imag();
            }

            phasor *= step;
        }

        position += count;
    }

private:
    double omega;
    std::complex<double> step;
    juce::int64 position = 0;
};

/** The amplitude of the filter's output for a sine once the start-up transient has faded
    to settleSamples: a least-squares fit of a sine and a cosine at the input's frequency
    over at least one whole period. Sets allFinite to false on any output that is not finite.
*/
double settledAmplitude (kx::ButterworthFilter& filter, double frequency, double sampleRate,
                         juce::int64 settleSamples, bool& allFinite)
{
    constexpr int blockSize = 8192;
    std::vector<float> block (blockSize);
    std::vector<double> cosines (blockSize), sines (blockSize);
    SineSource source (frequency, sampleRate);

    for (juce::int64 done = 0; done < settleSamples; done += blockSize)
    {
        const auto count = (int) std::min<juce::int64> (blockSize, settleSamples - done);
        source.fill (block.data(), nullptr, nullptr, count);
        filter.processBlock (count, block.data());

        for (int i = 0; i < count; ++i)
            allFinite = allFinite && std::isfinite (block[(size_t) i]);
    }

    const auto window = std::max<juce::int64> (4096, (juce::int64) std::ceil (sampleRate / frequency));
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;

    for (juce::int64 done = 0; done < window; done += blockSize)
    {
        const auto count = (int) std::min<juce::int64> (blockSize, window - done);
        source.fill (block.data(), cosines.data(), sines.data(), count);
        filter.processBlock (count, block.data());

        for (size_t i = 0; i < (size_t) count; ++i)
        {
            const auto y = (double) block[i];
            allFinite = allFinite && std::isfinite (y);
            ss += sines[i] * sines[i];
            cc += cosines[i] * cosines[i];
            sc += sines[i] * cosines[i];
            ys += y * sines[i];
            yc += y * cosines[i];
        }
    }

    // The normal equations of y = A sin + B cos.
    const auto determinant = ss * cc - sc * sc;
    const auto a = (ys * cc - yc * sc) / determinant;
    const auto b = (yc * ss - ys * sc) / determinant;
    return std::sqrt (a * a + b * b);
}

struct GridCase
{
    std::string name;
    Kind kind;
    int order;
    int sampleRate;
};

void PrintTo (const GridCase& c, std::ostream* os) { *os << c.name; }

std::vector<GridCase> makeGridCases()
{
    std::vector<GridCase> cases;

    for (auto kind : { Kind::lowPass, Kind::highPass })
        for (int order = 2; order <= 10; order += 2)
            for (auto rate : gridRates)
                cases.push_back ({ (kind == Kind::lowPass ? "LowPass" : "HighPass") + std::to_string (order)
                                       + "At" + std::to_string (rate),
                                   kind, order, rate });

    return cases;
}

class ButterworthGrid : public ::testing::TestWithParam<GridCase> {};

// Below -60 dB the gain is only required to be small.
constexpr double floorDb = -60.0;

TEST_P (ButterworthGrid, MagnitudeMatchesTheClosedFormAtEveryCutoff)
{
    const auto& c = GetParam();
    const auto rate = (double) c.sampleRate;

    for (auto cutoff : cutoffsFor (c.sampleRate))
    {
        kx::ButterworthFilter filter;
        design (filter, c.kind, rate, cutoff, c.order);

        // At 0 Hz a low-pass passes everything and a high-pass nothing.
        const auto atZero = filter.getMagnitudeForFrequency (0.0f, rate);
        EXPECT_NEAR (atZero, c.kind == Kind::lowPass ? 1.0f : 0.0f, 1.0e-4f) << cutoff << " Hz";

        for (auto ratio : { 0.01, 0.1, 0.25, 0.5, 0.8, 0.9, 1.0, 1.1, 1.25, 2.0, 4.0, 10.0, 100.0 })
        {
            const auto frequency = (float) (cutoff * ratio);

            if (frequency >= rate * 0.5)
                continue;

            const auto expectedDb = toDb (closedFormMagnitude (c.kind, c.order, frequency, cutoff, rate));
            const auto magnitude = filter.getMagnitudeForFrequency (frequency, rate);

            ASSERT_TRUE (std::isfinite (magnitude)) << frequency << " Hz, cut-off " << cutoff << " Hz";

            if (expectedDb > floorDb)
                EXPECT_NEAR (toDb (magnitude), expectedDb, 0.01) << frequency << " Hz, cut-off " << cutoff << " Hz";
            else
                EXPECT_LT (toDb (magnitude), floorDb + 0.1) << frequency << " Hz, cut-off " << cutoff << " Hz";
        }
    }
}

TEST_P (ButterworthGrid, SettledSineGainMatchesTheClosedForm)
{
    const auto& c = GetParam();
    const auto rate = (double) c.sampleRate;

    for (auto cutoff : cutoffsFor (c.sampleRate))
    {
        const auto decay = slowestDecaySamples (c.order, cutoff, rate);

        for (auto ratio : { 0.25, 0.5, 0.9, 1.0, 1.1, 2.0, 4.0, 16.0 })
        {
            const auto frequency = cutoff * ratio;

            if (frequency > 0.49 * rate)
                continue;

            const auto expected = closedFormMagnitude (c.kind, c.order, frequency, cutoff, rate);
            const auto expectedDb = toDb (expected);

            if (expectedDb <= floorDb)
                continue;

            // Long enough for a transient up to ten times the input to fade well below
            // 0.1 dB of the expected output.
            const auto settle = (juce::int64) std::ceil (decay * (std::log (1.0 / expected) + 14.0));

            kx::ButterworthFilter filter;
            design (filter, c.kind, rate, cutoff, c.order);

            bool allFinite = true;
            const auto amplitude = settledAmplitude (filter, frequency, rate, settle, allFinite);

            ASSERT_TRUE (allFinite) << frequency << " Hz, cut-off " << cutoff << " Hz";
            EXPECT_NEAR (toDb (amplitude), expectedDb, 0.1) << frequency << " Hz, cut-off " << cutoff << " Hz";
        }
    }
}

/** Runs seconds of white noise in -1 .. 1 through the filter; false at the first output
    that is not finite or, as a runaway would be, beyond 100.
*/
::testing::AssertionResult staysBoundedUnderNoise (kx::ButterworthFilter& filter, double sampleRate, double seconds)
{
    juce::Random random (42);
    std::vector<float> block (4096);
    const auto total = (juce::int64) (sampleRate * seconds);

    for (juce::int64 done = 0; done < total; done += (juce::int64) block.size())
    {
        const auto count = (int) std::min<juce::int64> ((juce::int64) block.size(), total - done);

        for (int i = 0; i < count; ++i)
            block[(size_t) i] = 2.0f * random.nextFloat() - 1.0f;

        filter.processBlock (count, block.data());

        for (int i = 0; i < count; ++i)
            if (! (std::abs (block[(size_t) i]) <= 100.0f))
                return ::testing::AssertionFailure() << "output " << block[(size_t) i] << " at sample " << done + i;
    }

    return ::testing::AssertionSuccess();
}

TEST_P (ButterworthGrid, OutputStaysBoundedUnderASecondOfNoise)
{
    const auto& c = GetParam();

    for (auto cutoff : cutoffsFor (c.sampleRate))
    {
        kx::ButterworthFilter filter;
        design (filter, c.kind, (double) c.sampleRate, cutoff, c.order);

        EXPECT_TRUE (staysBoundedUnderNoise (filter, (double) c.sampleRate, 1.0)) << cutoff << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Grid, ButterworthGrid, ::testing::ValuesIn (makeGridCases()), caseName<GridCase>);

//==============================================================================
/*  Ten seconds of noise through the designs most at risk: a cascade whose poles sit
    outside the unit circle grows without bound, and the poles sit closest to the circle
    where the cut-off is lowest against the rate (1 Hz at 384 kHz is 2.6e-6 of it), and
    nearest z = -1 at the highest cut-off. Running every design of the grid for ten
    seconds would take tens of seconds more (more under the sanitizers) and add nothing
    the grid's second of noise and its settled sines do not already show.
*/
struct LongNoiseCase
{
    std::string name;
    Kind kind;
    int order;
};

void PrintTo (const LongNoiseCase& c, std::ostream* os) { *os << c.name; }

class ButterworthLongNoise : public ::testing::TestWithParam<LongNoiseCase> {};

TEST_P (ButterworthLongNoise, OutputStaysBoundedForTenSeconds)
{
    const auto& c = GetParam();

    for (auto [rate, cutoff] : { std::pair { 8000.0, 1.0f }, std::pair { 8000.0, 3600.0f },
                                 std::pair { 48000.0, 1.0f }, std::pair { 96000.0, 5.0f },
                                 std::pair { 192000.0, 10.0f }, std::pair { 384000.0, 1.0f },
                                 std::pair { 384000.0, 172800.0f } })
    {
        kx::ButterworthFilter filter;
        design (filter, c.kind, rate, cutoff, c.order);

        EXPECT_TRUE (staysBoundedUnderNoise (filter, rate, 10.0)) << cutoff << " Hz at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P (EvenOrders, ButterworthLongNoise, ::testing::Values (
    LongNoiseCase { "LowPass2",   Kind::lowPass,  2 },
    LongNoiseCase { "LowPass4",   Kind::lowPass,  4 },
    LongNoiseCase { "LowPass6",   Kind::lowPass,  6 },
    LongNoiseCase { "LowPass8",   Kind::lowPass,  8 },
    LongNoiseCase { "LowPass10",  Kind::lowPass,  10 },
    LongNoiseCase { "HighPass2",  Kind::highPass, 2 },
    LongNoiseCase { "HighPass4",  Kind::highPass, 4 },
    LongNoiseCase { "HighPass6",  Kind::highPass, 6 },
    LongNoiseCase { "HighPass8",  Kind::highPass, 8 },
    LongNoiseCase { "HighPass10", Kind::highPass, 10 }),
    caseName<LongNoiseCase>);

//==============================================================================
/** A sample that is not finite (or too large to stay so), fed to a running filter. */
struct BadSampleCase
{
    std::string name;
    Kind kind;
    float sample;
};

void PrintTo (const BadSampleCase& c, std::ostream* os) { *os << c.name; }

class ButterworthBadSample : public ::testing::TestWithParam<BadSampleCase> {};

/** Sixty-four samples of an impulse followed by noise, the same every call. */
std::vector<float> probeSignal()
{
    juce::Random random (7);
    std::vector<float> samples (64);

    for (auto& sample : samples)
        sample = 2.0f * random.nextFloat() - 1.0f;

    samples[0] = 1.0f;
    return samples;
}

TEST_P (ButterworthBadSample, DoesNotStick)
{
    const auto& c = GetParam();
    const auto probe = probeSignal();

    kx::ButterworthFilter filter;
    design (filter, c.kind, 48000.0, 1000.0f, 6);

    for (int i = 0; i < 1000; ++i)
        filter.processSample (std::sin ((float) i * 0.1f));

    EXPECT_TRUE (std::isfinite (filter.processSample (c.sample)));

    // The state was cleared: the filter carries on as a new one would.
    kx::ButterworthFilter fresh;
    design (fresh, c.kind, 48000.0, 1000.0f, 6);

    for (size_t i = 0; i < probe.size(); ++i)
        EXPECT_EQ (filter.processSample (probe[i]), fresh.processSample (probe[i])) << "sample " << i;

    // And designing again after one starts from a clean state too.
    filter.processSample (c.sample);
    design (filter, c.kind, 44100.0, 200.0f, 4);

    kx::ButterworthFilter other;
    design (other, c.kind, 44100.0, 200.0f, 4);

    for (size_t i = 0; i < probe.size(); ++i)
        EXPECT_EQ (filter.processSample (probe[i]), other.processSample (probe[i])) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Table, ButterworthBadSample, ::testing::Values (
    BadSampleCase { "LowPassNaN",              Kind::lowPass,  std::numeric_limits<float>::quiet_NaN() },
    BadSampleCase { "LowPassInfinity",         Kind::lowPass,  std::numeric_limits<float>::infinity() },
    BadSampleCase { "LowPassMinusInfinity",    Kind::lowPass,  -std::numeric_limits<float>::infinity() },
    BadSampleCase { "HighPassNaN",             Kind::highPass, std::numeric_limits<float>::quiet_NaN() },
    BadSampleCase { "HighPassInfinity",        Kind::highPass, std::numeric_limits<float>::infinity() },
    BadSampleCase { "HighPassMinusInfinity",   Kind::highPass, -std::numeric_limits<float>::infinity() }),
    caseName<BadSampleCase>);

TEST (ButterworthFilter, LargestSamplesGiveFiniteOutput)
{
    for (auto kind : { Kind::lowPass, Kind::highPass })
    {
        kx::ButterworthFilter filter;
        design (filter, kind, 48000.0, 1000.0f, 10);

        const auto largest = std::numeric_limits<float>::max();

        for (int i = 0; i < 4800; ++i)
        {
            const auto output = filter.processSample (i % 3 == 0 ? largest : -largest);
            ASSERT_TRUE (std::isfinite (output)) << "sample " << i;
        }
    }
}

} // namespace
