#pragma once

namespace kxtest
{

/** Call before JUCE opens its display. Defines the X atoms that a window manager normally
    defines, so that JUCE can create desktop windows (such as alert windows) on the bare X
    server the tests run under; JUCE looks them up without creating them and sends an
    invalid request when they are missing. Keeps its own connection open until the process
    ends, so the server never resets and forgets them. Does nothing without a display.
*/
void defineWindowManagerAtoms();

} // namespace kxtest
