#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

/** The part of the component's bounds that lies on one of the screens, in its own
    coordinates; all of its bounds while it has no window. A window far larger than the
    screen can only be seen there, so what changes all the time (a curve, a meter) need
    only repaint that part; the rest is painted whenever it is exposed.

    Message thread.
*/
juce::Rectangle<int> getOnScreenArea (const juce::Component&);

} // namespace kx
