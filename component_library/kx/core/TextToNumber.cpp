/*
 * Turns text and doubles into integers and subtracts 64-bit values, each clamping to its type's
 * limits instead of overflowing, with subtraction checked through native::subtractWithoutOverflow.
 */
#include "TextToNumber.h"
#include "Native.h"

#include <cmath>
#include <limits>

namespace kx
{

std::optional<int> parseLeadingInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    if (! p.isDigit())
        return {};

    // One past INT_MAX, so "-2147483648" reaches 2147483648 and negates to INT_MIN exactly;
    // clamping at every digit keeps a long run of digits from overflowing int64.
    constexpr auto limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 value = 0;

    for (; p.isDigit(); ++p)
        value = juce::jmin (limit, value * 10 + (*p - '0'));

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               value);
}

juce::int64 truncateToInt64 (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr auto twoToThe63 = 9223372036854775808.0;

    if (value >= twoToThe63)
        return std::numeric_limits<juce::int64>::max();

    // -2^63 itself converts exactly, so returning the minimum there gives the same value.
    if (value <= -twoToThe63)
        return std::numeric_limits<juce::int64>::min();

    return (juce::int64) value;
}

juce::int64 subtractSaturating (juce::int64 a, juce::int64 b) noexcept
{
    juce::int64 result;

    if (native::subtractWithoutOverflow (a, b, result))
        return result;

    // A failed subtraction with b negative overflowed upward (for example, max minus -1), so the
    // result saturates high.
    return b < 0 ? std::numeric_limits<juce::int64>::max()
                 : std::numeric_limits<juce::int64>::min();
}

} // namespace kx
