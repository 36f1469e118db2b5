#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kx
{

/** The leading decimal integer of a text, read as the C library's atoi reads it
    (leading white space, an optional sign, digits up to the first other character),
    but saturating at the limits of int instead of overflowing: a huge number must not
    come back as a small valid one. Nothing when there are no digits.
    Cheap; any thread.
*/
std::optional<int> parseLeadingInt (const juce::String& text);

/** A double truncated toward zero to a 64-bit integer, saturating at the type's
    limits; not a number gives 0. Cheap; any thread.
*/
juce::int64 truncateToInt64 (double value) noexcept;

/** a - b, saturating at the limits of a 64-bit integer instead of overflowing. */
juce::int64 subtractSaturating (juce::int64 a, juce::int64 b) noexcept;

} // namespace kx
