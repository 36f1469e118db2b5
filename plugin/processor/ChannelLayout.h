#pragma once

#include <juce_graphics/juce_graphics.h>
#include <kx/audio/ChannelMode.h>

/** What the analysers and meters show. The Meters page's box lists these with item id = value + 1. */
enum ChannelLayout : int
{
    mono = 0,   // one curve on the mean of all channels
    stereo,     // two curves: left and right
    left,
    right,
    midSide,    // two curves: (L+R)/2 and (L-R)/2
    mid,
    side
};

//==============================================================================
/** How a channel layout shows: what the first and the second curve or meter pair take,
    in which colour and under which letter. A layout of one channel gives both the same.
*/
struct ChannelLayoutView
{
    struct Channel
    {
        kx::ChannelMode mode;
        juce::Colour colour;
        const char* letter;
    };

    Channel first;
    Channel second;
    bool showsTwo;
};

/** The view of a layout; nullptr for a value outside mono..side. Any thread. */
const ChannelLayoutView* getChannelLayoutView (int layout) noexcept;
