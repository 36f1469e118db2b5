#pragma once

#include "ChannelLayout.h"

//==============================================================================
/**
    The values of the settings the host saves with its project: the editor's size and
    the analysers' settings. A plain value, copied whole; the processor holds the one
    that counts (PluginProcessor::getSettings()).
*/
struct PluginSettings
{
    int lastWidth = 0;
    int lastHeight = 0;
    int channelLayout = 0;          // a ChannelLayout value
    double analyserDecayTime = 0.0;
    double analyserHoldTime = 0.0;
    double analyserRange = 0.0;
    int analyserFFTOrder = 0;
    double analyserTilt = 0.0;

    /** Every setting at its default: what a new processor holds. */
    static PluginSettings defaults() noexcept;

    /** Each value as its control would hold it: inside its limits and on its step.
        A value that is not a number takes its default. Cheap; any thread.
    */
    PluginSettings constrained() const noexcept;

    bool operator== (const PluginSettings&) const noexcept;
    bool operator!= (const PluginSettings& other) const noexcept   { return ! operator== (other); }
};

//==============================================================================
/**
    One saved setting: the attribute it is saved under, the value a new processor and a
    state without it take, the limits of what the editor's controls produce, the step of
    its control, and where its value lives in PluginSettings.
*/
template <typename Value>
struct Setting
{
    using ValueType = Value;

    const char* key;
    Value defaultValue;
    Value minimum;
    Value maximum;
    Value step;
    Value PluginSettings::* field;

    /** The value inside the limits and on the nearest step above the minimum, as the
        number the step's decimals name (so 2.05 is saved as "2.05"); a value that is
        not a number gives the default.
    */
    Value constrain (Value value) const noexcept;
};

//==============================================================================
/**
    The eight settings the host saves with its project, in the order they are saved:
    the one place their keys, defaults, limits and steps are written. The processor
    starts from these defaults and constrains every change to them, the state reader and
    writer go through them in order, and the editor's pages build their controls from
    them. Constants, any thread.

    Adding a setting: a field in PluginSettings, its entry here and in forEach(), its
    control on a page and what the editor does with it.
*/
namespace SettingsTable
{
    /** The editor's size in pixels; the limits are the window's resize limits. */
    inline constexpr Setting<int> lastWidth  { "lastWidth",  720, 720, 16000, 1, &PluginSettings::lastWidth };
    inline constexpr Setting<int> lastHeight { "lastHeight", 360, 360, 9000,  1, &PluginSettings::lastHeight };

    /** A ChannelLayout value. */
    inline constexpr Setting<int> channelLayout { "channelLayout", ChannelLayout::stereo,
                                                  ChannelLayout::mono, ChannelLayout::side, 1,
                                                  &PluginSettings::channelLayout };

    /** Seconds for a held peak to fall to the bottom. */
    inline constexpr Setting<double> analyserDecayTime { "analyserDecayTime", 2.0, 0.0, 10.0, 0.05,
                                                         &PluginSettings::analyserDecayTime };

    /** Seconds a peak is held; see infiniteHoldTime. */
    inline constexpr Setting<double> analyserHoldTime { "analyserHoldTime", 0.5, 0.0, 10.0, 0.05,
                                                        &PluginSettings::analyserHoldTime };

    /** dB: the analysers show 0 dB down to minus this. */
    inline constexpr Setting<double> analyserRange { "analyserRange", 96.0, 60.0, 120.0, 4.0,
                                                     &PluginSettings::analyserRange };

    /** log2 of the analysers' FFT size; the size box offers every order in the limits. */
    inline constexpr Setting<int> analyserFFTOrder { "analyserFFTOrder", 13, 10, 16, 1,
                                                     &PluginSettings::analyserFFTOrder };

    /** dB at 20 Hz, falling linearly to minus this at 20 kHz. */
    inline constexpr Setting<double> analyserTilt { "analyserTilt", -12.0, -36.0, 36.0, 0.1,
                                                    &PluginSettings::analyserTilt };

    /** A hold time of this many seconds, the hold slider's maximum, holds peaks for ever. */
    inline constexpr double infiniteHoldTime = analyserHoldTime.maximum;

    /** Calls fn with every setting, in the order they are saved. */
    template <typename Function>
    void forEach (Function&& fn)
    {
        fn (lastWidth);
        fn (lastHeight);
        fn (channelLayout);
        fn (analyserDecayTime);
        fn (analyserHoldTime);
        fn (analyserRange);
        fn (analyserFFTOrder);
        fn (analyserTilt);
    }
} // namespace SettingsTable
