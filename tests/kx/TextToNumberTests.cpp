/*
 * Tests three saturating numeric helpers. parseLeadingInt reads a leading integer as atoi does,
 * but gives no value when there are no digits and clamps out-of-range values to the int limits.
 * truncateToInt64 drops the fraction toward zero, clamps to the int64 limits and maps NaN to 0.
 * subtractSaturating clamps a 64-bit difference instead of overflowing. Each parameterised case
 * has a name that becomes its gtest case name.
 */
#include <gtest/gtest.h>
#include <kx/core/TextToNumber.h>

#include "support/CaseName.h"

#include <limits>

namespace
{

constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto intMin = std::numeric_limits<int>::min();
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();

//==============================================================================
struct IntCase
{
    std::string name;
    juce::String text;
    std::optional<int> expected;
};

class ParseLeadingInt  : public ::testing::TestWithParam<IntCase> {};

TEST_P (ParseLeadingInt, ReadsAsAtoiButSaturates)
{
    // Comparing optionals means text without digits must yield no value at all, not zero.
    EXPECT_EQ (kx::parseLeadingInt (GetParam().text), GetParam().expected);
}

// Leading blanks and one sign are accepted, and digits are read up to the first non-digit, so
// "19.10" gives 19. "Huge" has more digits than 64 bits hold, so clamping must hold even where the
// digits alone overflow.
INSTANTIATE_TEST_SUITE_P (TextToNumber, ParseLeadingInt, ::testing::Values (
    IntCase { "Plain",              "42",            42 },
    IntCase { "LeadingZeros",       "0012",          12 },
    IntCase { "BlanksSignAndTail",  " \t-7x",        -7 },
    IntCase { "PlusSign",           "+3",            3 },
    IntCase { "StopsAtFullStop",    "19.10",         19 },
    IntCase { "NoDigits",           "abc",           std::nullopt },
    IntCase { "SignOnly",           "-",             std::nullopt },
    IntCase { "Empty",              "",              std::nullopt },
    IntCase { "LargestInt",         "2147483647",    intMax },
    IntCase { "OnePastLargest",     "2147483648",    intMax },
    IntCase { "Huge",               "99999999999999999999999", intMax },
    IntCase { "SmallestInt",        "-2147483648",   intMin },
    IntCase { "HugeNegative",       "-99999999999",  intMin }),
    kxtest::caseName<IntCase>);

//==============================================================================
struct TruncateCase
{
    std::string name;
    double value;
    juce::int64 expected;
};

class TruncateToInt64  : public ::testing::TestWithParam<TruncateCase> {};

TEST_P (TruncateToInt64, TruncatesTowardZeroAndSaturates)
{
    EXPECT_EQ (kx::truncateToInt64 (GetParam().value), GetParam().expected);
}

// 9223372036854774784 is the largest double below 2 to the 63 and converts exactly. 2 to the 63 is
// one past the int64 maximum, so it saturates.
INSTANTIATE_TEST_SUITE_P (TextToNumber, TruncateToInt64, ::testing::Values (
    TruncateCase { "Positive",            1.9,     1 },
    TruncateCase { "Negative",            -1.9,    -1 },
    TruncateCase { "TimeStamp",           1765591234567.0, 1765591234567 },
    TruncateCase { "LargestBelowTwoTo63", 9223372036854774784.0, 9223372036854774784 },
    TruncateCase { "TwoTo63",             9223372036854775808.0, int64Max },
    TruncateCase { "Huge",                1e300,   int64Max },
    TruncateCase { "HugeNegative",        -1e300,  int64Min },
    TruncateCase { "Infinity",            std::numeric_limits<double>::infinity(), int64Max },
    TruncateCase { "NotANumber",          std::numeric_limits<double>::quiet_NaN(), 0 }),
    kxtest::caseName<TruncateCase>);

//==============================================================================
TEST (TextToNumber, SubtractionSaturates)
{
    EXPECT_EQ (kx::subtractSaturating (5, 3), 2);
    EXPECT_EQ (kx::subtractSaturating (3, 5), -2);
    // Subtracting -1 from the int64 maximum would overflow by one, so the result clamps to the
    // maximum.
    EXPECT_EQ (kx::subtractSaturating (int64Max, -1), int64Max);
    EXPECT_EQ (kx::subtractSaturating (1765591234567, int64Min), int64Max);
    // Both of the remaining cases overflow downward and clamp to the int64 minimum.
    EXPECT_EQ (kx::subtractSaturating (int64Min, 1), int64Min);
    EXPECT_EQ (kx::subtractSaturating (-2, int64Max), int64Min);
}

} // namespace
