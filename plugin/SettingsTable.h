#pragma once

#include "ChannelLayout.h"

//==============================================================================
/**
    One saved setting: the attribute it is saved under, the value a new processor and a
    state without it take, the limits of what the editor's controls produce (a restored
    value is brought inside them) and the step of its control.
*/
template <typename Value>
struct Setting
{
    const char* key;
    Value defaultValue;
    Value minimum;
    Value maximum;
    Value step;
};

//==============================================================================
/**
    The eight settings the host saves with its project, in the order they are saved:
    the one place their keys, defaults, limits and steps are written. The processor
    starts from these defaults, the state reader and writer use the keys and limits, and
    the editor and its pages build their controls from them. Constants, any thread.
*/
namespace SettingsTable
{
    /** The editor's size in pixels; the limits are the window's resize limits. */
    inline constexpr Setting<int> lastWidth  { "lastWidth",  720, 720, 16000, 1 };
    inline constexpr Setting<int> lastHeight { "lastHeight", 360, 360, 9000,  1 };

    /** A ChannelLayout value. */
    inline constexpr Setting<int> channelLayout { "channelLayout", ChannelLayout::stereo,
                                                  ChannelLayout::mono, ChannelLayout::side, 1 };

    /** Seconds for a held peak to fall to the bottom. */
    inline constexpr Setting<double> analyserDecayTime { "analyserDecayTime", 2.0, 0.0, 10.0, 0.05 };

    /** Seconds a peak is held; see infiniteHoldTime. */
    inline constexpr Setting<double> analyserHoldTime { "analyserHoldTime", 0.5, 0.0, 10.0, 0.05 };

    /** dB: the analysers show 0 dB down to minus this. */
    inline constexpr Setting<double> analyserRange { "analyserRange", 96.0, 60.0, 120.0, 4.0 };

    /** log2 of the analysers' FFT size; the size box offers every order in the limits. */
    inline constexpr Setting<int> analyserFFTOrder { "analyserFFTOrder", 13, 10, 16, 1 };

    /** dB at 20 Hz, falling linearly to minus this at 20 kHz. The step is 0.1 in single
        precision, as the tilt was always stepped, so a stored -12 snaps to -11.999999642372131.
    */
    inline constexpr Setting<double> analyserTilt { "analyserTilt", -12.0, -36.0, 36.0, (double) 0.1f };

    /** A hold time of this many seconds, the hold slider's maximum, holds peaks for ever. */
    inline constexpr double infiniteHoldTime = analyserHoldTime.maximum;
} // namespace SettingsTable
