/*
 * Gives a JUCE host direct access to the X server: it sets Xlib up for threads and non-fatal
 * errors, checks for a display, sends left clicks to the window under a point, and reads screen
 * pixels back. Each public call opens its own Display connection and closes it before returning,
 * so no connection is shared between calls. Component coordinates are mapped into the top-level
 * peer's space and multiplied by the platform scale factor before Xlib sees them.
 */
#include "X11Support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's macros clash with JUCE's names further down.
#undef None
#undef Status
#undef Bool

namespace kxhost
{

namespace
{
    // Returning 0 without acting lets the process carry on after any protocol error, such as a
    // request for a missing atom.
    int ignoreProtocolError (Display*, XErrorEvent*)
    {
        return 0;
    }

    // Counts trailing zero bits: 0x00ff00 gives 8. A zero mask gives 0 instead of looping forever.
    int lowestBit (unsigned long mask)
    {
        int shift = 0;

        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    }

    juce::uint8 channelOf (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;

        const auto value = (pixel & mask) >> lowestBit (mask);
        const auto maximum = mask >> lowestBit (mask);
        // Rescales the channel to 0..255 with rounding: for a 5-bit channel (maximum 31), value 16
        // gives (4080 + 15) / 31 = 132.
        return (juce::uint8) ((value * 255 + maximum / 2) / maximum);
    }

    juce::Image readWindow (unsigned long window, juce::Rectangle<int> area)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return {};

        juce::Image result;

        if (auto* image = XGetImage (display, (Window) window, area.getX(), area.getY(),
                                     (unsigned int) area.getWidth(), (unsigned int) area.getHeight(),
                                     AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
            {
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    // XGetPixel handles the image's depth and byte order, so the masks work for
                    // any server pixel format.
                    const auto pixel = XGetPixel (image, x, y);
                    pixels.setPixelColour (x, y, juce::Colour (channelOf (pixel, image->red_mask),
                                                               channelOf (pixel, image->green_mask),
                                                               channelOf (pixel, image->blue_mask)));
                }
            }

            XDestroyImage (image);
        }

        XCloseDisplay (display);
        return result;
    }
}

void initialiseXlibForHosting()
{
    XInitThreads();
    XSetErrorHandler (ignoreProtocolError);
}

bool isDisplayAvailable()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XCloseDisplay (display);
        return true;
    }

    return false;
}

bool clickOnScreen (juce::Component& component, juce::Point<int> position)
{
    auto* peer = component.getPeer();

    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return false;

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto scale = peer->getPlatformScaleFactor();
    // Moves the point into the top-level peer's space, then into physical pixels: at scale 2, (10,
    // 5) becomes (20, 10).
    const auto inTop = (peer->getComponent().getLocalPoint (&component, position).toDouble() * scale).roundToInt();

    // Walk down to the innermost window under the point: a plug-in's editor lives in a
    // window of its own, embedded in ours, and takes its clicks there.
    auto target = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    int x = inTop.x, y = inTop.y;

    for (;;)
    {
        Window child = 0, unused = 0;
        int childX = 0, childY = 0;

        // Translating a window onto itself reports in child the direct subwindow that contains the
        // point. A result of 0 means target is already the innermost window.
        if (! XTranslateCoordinates (display, target, target, x, y, &childX, &childY, &child) || child == 0)
            break;

        // Puts the coordinates into the child's own space for the next step down.
        if (! XTranslateCoordinates (display, target, child, x, y, &childX, &childY, &unused))
            break;

        target = child;
        x = childX;
        y = childY;
    }

    XEvent event {};
    auto& button = event.xbutton;
    button.display = display;
    button.window = target;
    button.root = DefaultRootWindow (display);
    button.x = x;
    button.y = y;
    button.same_screen = 1;
    button.button = Button1;
    button.time = CurrentTime;

    button.type = ButtonPress;
    // Propagation is on, so an ancestor that selected button events can still receive the press.
    const auto pressed = XSendEvent (display, target, 1, ButtonPressMask, &event) != 0;

    button.type = ButtonRelease;
    // The release reports button 1 in its state because the button was held until that moment.
    button.state = Button1Mask;
    const auto released = XSendEvent (display, target, 1, ButtonReleaseMask, &event) != 0;

    // Flushes both events to the server before the connection closes. The result is true only when
    // both sends succeeded.
    XSync (display, 0);
    XCloseDisplay (display);
    return pressed && released;
}

juce::Image captureOnScreen (juce::Component& component)
{
    if (auto* peer = component.getPeer())
    {
        if (auto* handle = peer->getNativeHandle())
        {
            auto& top = peer->getComponent();
            const auto scale = peer->getPlatformScaleFactor();
            // Takes the component's bounds in physical pixels, rounds them outwards, and clips
            // them to the top window so the read stays inside that window.
            const auto area = (top.getLocalArea (&component, component.getLocalBounds()).toDouble() * scale)
                                  .getSmallestIntegerContainer()
                                  .getIntersection ((top.getLocalBounds().toDouble() * scale).getSmallestIntegerContainer());

            if (! area.isEmpty())
            {
                auto image = readWindow ((unsigned long) (juce::pointer_sized_uint) handle, area);

                if (image.isValid())
                    return image;
            }
        }
    }

    // Reached when there is no peer, no native handle, an empty area, or a failed server read.
    return component.createComponentSnapshot (component.getLocalBounds());
}

} // namespace kxhost
