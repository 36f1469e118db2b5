#pragma once

#include <cmath>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kxtest
{

/** A saved setting as the user interface offers it: the attribute it is saved under,
    its default and the limits and step of its control. Written out by hand, so the
    tests compare the code's table with the product as it is meant to be.
*/
struct SettingExpectation
{
    std::string name;
    const char* key;
    double defaultValue, minimum, maximum, step;
    int decimals = -1;   // of the step, for a setting saved as a double; -1 for an integer
};

inline void PrintTo (const SettingExpectation& setting, std::ostream* os)   { *os << setting.name; }

/** The eight settings in the order they are saved. */
inline const std::vector<SettingExpectation> settingExpectations {
    { "Width",         "lastWidth",         720.0,  720.0,  16000.0, 1.0 },
    { "Height",        "lastHeight",        360.0,  360.0,  9000.0,  1.0 },
    { "ChannelLayout", "channelLayout",     1.0,    0.0,    6.0,     1.0 },
    { "DecayTime",     "analyserDecayTime", 2.0,    0.0,    10.0,    0.05, 2 },
    { "HoldTime",      "analyserHoldTime",  0.5,    0.0,    10.0,    0.05, 2 },
    { "Range",         "analyserRange",     96.0,   60.0,   120.0,   4.0,  0 },
    { "FFTOrder",      "analyserFFTOrder",  13.0,   10.0,   16.0,    1.0 },
    { "Tilt",          "analyserTilt",      -12.0,  -36.0,  36.0,    0.1,  1 },
};

/** The expectation saved under the key; the key must be one of the eight. */
inline const SettingExpectation& expectationFor (const char* key)
{
    for (auto& expectation : settingExpectations)
        if (std::strcmp (expectation.key, key) == 0)
            return expectation;

    throw std::invalid_argument (key);
}

/** The number of steps from the setting's minimum to its maximum. */
inline int numStepsOf (const SettingExpectation& setting)
{
    return (int) std::llround ((setting.maximum - setting.minimum) / setting.step);
}

/** How the state saves the value `steps` steps above the setting's minimum, worked out in
    whole units of the step's last decimal: an integer setting as its digits, a double as
    its decimal with no more digits than the step has, and one decimal when whole
    ("2.05", "0.5", "-11.7", "96.0", "-36.0").
*/
inline std::string savedTextOfStep (const SettingExpectation& setting, int steps)
{
    long long scale = 1;

    for (int i = 0; i < setting.decimals; ++i)
        scale *= 10;

    const auto units = std::llround (setting.minimum * (double) scale) + steps * std::llround (setting.step * (double) scale);

    if (setting.decimals < 0)
        return std::to_string (units);

    const auto magnitude = units < 0 ? -units : units;
    auto text = std::string (units < 0 ? "-" : "") + std::to_string (magnitude / scale) + ".";
    auto fraction = std::to_string (magnitude % scale + scale).substr (1);   // leading zeros kept

    while (fraction.size() > 1 && fraction.back() == '0')
        fraction.pop_back();

    return text + (fraction.empty() ? "0" : fraction);
}

} // namespace kxtest
