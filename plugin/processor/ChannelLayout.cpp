/*
 * Maps each channel layout value to a fixed view that gives both curves a channel mode, a colour
 * and a letter, and says whether both are shown.
 */
#include "ChannelLayout.h"

#include <kx/lookandfeel/Colours.h>

const ChannelLayoutView* getChannelLayoutView (int layout) noexcept
{
    using Mode = kx::ChannelMode;
    namespace Colours = kx::Colours;

    // Indexed by the enum's value, so the rows must stay in mono..side order; single-channel
    // layouts repeat one channel and set showsTwo false.
    static const ChannelLayoutView views[]
    {
        { { Mode::average, Colours::green,  "M" }, { Mode::average, Colours::green,  "M" }, false },  // mono
        { { Mode::left,    Colours::blue,   "L" }, { Mode::right,   Colours::red,    "R" }, true },   // stereo
        { { Mode::left,    Colours::blue,   "L" }, { Mode::left,    Colours::blue,   "L" }, false },  // left
        { { Mode::right,   Colours::red,    "R" }, { Mode::right,   Colours::red,    "R" }, false },  // right
        { { Mode::mid,     Colours::purple, "M" }, { Mode::side,    Colours::yellow, "S" }, true },   // midSide
        { { Mode::mid,     Colours::purple, "M" }, { Mode::mid,     Colours::purple, "M" }, false },  // mid
        { { Mode::side,    Colours::yellow, "S" }, { Mode::side,    Colours::yellow, "S" }, false }   // side
    };

    // Values outside 0..6, such as -1 or 7, give nullptr. Returned pointers stay valid for the
    // program's life, since the table is static.
    return juce::isPositiveAndBelow (layout, juce::numElementsInArray (views)) ? &views[layout] : nullptr;
}
