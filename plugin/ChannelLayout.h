#pragma once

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
