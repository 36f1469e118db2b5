#include "SettingsTable.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    /** The decimals a step is written with: 0.05 has 2, 0.1 has 1, 4 has none. */
    int decimalsOf (double step) noexcept
    {
        for (int decimals = 0; decimals < 9; ++decimals)
        {
            const auto scaled = step * std::pow (10.0, decimals);

            if (std::abs (scaled - std::round (scaled)) < 1.0e-9)
                return decimals;
        }

        return 9;
    }
}

//==============================================================================
template <>
int Setting<int>::constrain (int value) const noexcept
{
    value = juce::jlimit (minimum, maximum, value);

    if (step > 1)
        value = juce::jlimit (minimum, maximum, minimum + (value - minimum + step / 2) / step * step);

    return value;
}

template <>
double Setting<double>::constrain (double value) const noexcept
{
    if (std::isnan (value))
        return defaultValue;

    value = juce::jlimit (minimum, maximum, value);

    if (step > 0.0)
    {
        // minimum + steps * step lands a rounding error away from the decimal the step
        // names (-36 + 82 * 0.1 is not the double nearest -27.8), and the saved state
        // would show it.
        const auto scale = std::pow (10.0, decimalsOf (step));
        const auto onStep = minimum + std::round ((value - minimum) / step) * step;
        // Adding 0 turns a -0 into 0, which the saved state writes without a sign.
        value = juce::jlimit (minimum, maximum, std::round (onStep * scale) / scale) + 0.0;
    }

    return value;
}

//==============================================================================
PluginSettings PluginSettings::defaults() noexcept
{
    PluginSettings result;
    SettingsTable::forEach ([&result] (const auto& setting) { result.*(setting.field) = setting.defaultValue; });
    return result;
}

PluginSettings PluginSettings::constrained() const noexcept
{
    auto result = *this;
    SettingsTable::forEach ([&result] (const auto& setting)
    {
        result.*(setting.field) = setting.constrain (result.*(setting.field));
    });
    return result;
}

bool PluginSettings::operator== (const PluginSettings& other) const noexcept
{
    auto same = true;
    SettingsTable::forEach ([&] (const auto& setting) { same = same && (this->*(setting.field) == other.*(setting.field)); });
    return same;
}
