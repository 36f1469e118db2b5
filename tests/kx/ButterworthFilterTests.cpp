#include <gtest/gtest.h>
#include <support/CaseName.h>

#include <kx/ButterworthFilter.h>

#include <cmath>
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
    std::vector<float> getNumerator (int section) const    { return { b[section][0], b[section][1], b[section][2] }; }
    std::vector<float> getDenominator (int section) const  { return { a[section][0], a[section][1], a[section][2] }; }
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
    EXPECT_EQ (denominator[0], 1.0f);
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

            // Deep in the stop band single precision leaves only the fact that it is deep.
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
    // A 1 Hz cut-off is designed at a low rate: at 48 kHz single precision cannot hold it.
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

} // namespace
