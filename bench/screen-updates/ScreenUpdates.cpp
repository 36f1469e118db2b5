// screen-updates: counts how many times the picture on an X display changes.
//
//   screen-updates <seconds>
//
// Watches the root window of $DISPLAY through the DAMAGE extension for the given time and
// prints the number of updates: a burst of drawing (a repaint, however many rectangles
// it puts on screen) counts once. It runs outside the process it measures, so it adds
// nothing to that process's CPU, and it needs nothing from the program that draws.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>

int main (int argc, char* argv[])
{
    const auto seconds = argc == 2 ? std::atof (argv[1]) : 0.0;

    if (seconds <= 0.0)
    {
        std::fprintf (stderr, "usage: screen-updates <seconds>\n");
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "screen-updates: cannot open the display\n");
        return 1;
    }

    int eventBase = 0, errorBase = 0;

    if (! XDamageQueryExtension (display, &eventBase, &errorBase))
    {
        std::fprintf (stderr, "screen-updates: the display has no DAMAGE extension\n");
        return 1;
    }

    // Reports only when the damaged region goes from empty to not empty; emptying it after
    // each report makes every later burst of drawing report once.
    const auto damage = XDamageCreate (display, DefaultRootWindow (display), XDamageReportNonEmpty);
    XSync (display, False);

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    long numUpdates = 0;

    while (Clock::now() < end)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == eventBase + XDamageNotify)
            {
                ++numUpdates;
                XDamageSubtract (display, damage, None, None);
                XFlush (display);
            }
        }

        pollfd connection { ConnectionNumber (display), POLLIN, 0 };
        poll (&connection, 1, 10);
    }

    std::printf ("%ld\n", numUpdates);
    XDamageDestroy (display, damage);
    XCloseDisplay (display);
    return 0;
}
