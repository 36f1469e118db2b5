#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kxhost
{

/** Prepares Xlib the way a JUCE application does before it opens a window: thread
    support on (the plug-in's own copy of JUCE draws through the same library), and
    protocol errors ignored instead of ending the process. Without a window manager,
    under Xvfb, JUCE asks for atoms such as WM_STATE that do not exist.

    Call first thing in main, before JUCE is initialised.
*/
void initialiseXlibForHosting();

/** True when an X display can be opened, so windows can be shown. */
bool isDisplayAvailable();

/** Clicks the left mouse button at a point of the component, as a user would: the
    press and release go to the innermost window there, which may be a plug-in's
    embedded editor. False when the component has no window or no display opens.

    Message thread only. Run the message loop afterwards for the click to arrive.
*/
bool clickOnScreen (juce::Component&, juce::Point<int> position);

/** Reads back from the X server what is on screen inside the component's bounds,
    including windows that a plug-in has embedded there (which the host cannot paint
    itself). Falls back to painting the component when it has no window on screen.

    Message thread only. The component must be fully on screen and not covered.
*/
juce::Image captureOnScreen (juce::Component&);

} // namespace kxhost
