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

//==============================================================================
/**
    For a component that repaints only its part on a screen: remembers that part, and
    tells which of it was not on a screen last time. After the window has moved there may
    be an old picture (a compositing window manager keeps the parts it never showed), so
    the owner repaints that once.

    Message thread.
*/
class OnScreenTracker
{
public:
    /** Takes the part on a screen now and returns what of it lay outside the last one
        (everything the first time).
    */
    juce::RectangleList<int> update (juce::Rectangle<int> onScreenNow);

    /** Reads the component's part on a screen, repaints what of it is new, and returns it. */
    juce::Rectangle<int> update (juce::Component&);

private:
    juce::Rectangle<int> last;
    bool isFirst = true;
};

} // namespace kx
