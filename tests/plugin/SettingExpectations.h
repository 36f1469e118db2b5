#pragma once

#include <cstring>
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
};

/** The eight settings in the order they are saved. */
inline const std::vector<SettingExpectation> settingExpectations {
    { "Width",         "lastWidth",         720.0,  720.0,  16000.0, 1.0 },
    { "Height",        "lastHeight",        360.0,  360.0,  9000.0,  1.0 },
    { "ChannelLayout", "channelLayout",     1.0,    0.0,    6.0,     1.0 },
    { "DecayTime",     "analyserDecayTime", 2.0,    0.0,    10.0,    0.05 },
    { "HoldTime",      "analyserHoldTime",  0.5,    0.0,    10.0,    0.05 },
    { "Range",         "analyserRange",     96.0,   60.0,   120.0,   4.0 },
    { "FFTOrder",      "analyserFFTOrder",  13.0,   10.0,   16.0,    1.0 },
    { "Tilt",          "analyserTilt",      -12.0,  -36.0,  36.0,    0.1 },
};

/** The expectation saved under the key; the key must be one of the eight. */
inline const SettingExpectation& expectationFor (const char* key)
{
    for (auto& expectation : settingExpectations)
        if (std::strcmp (expectation.key, key) == 0)
            return expectation;

    throw std::invalid_argument (key);
}

} // namespace kxtest
