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
    int ignoreProtocolError (Display*, XErrorEvent*)
    {
        return 0;
    }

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

juce::Image captureOnScreen (juce::Component& component)
{
    if (auto* peer = component.getPeer())
    {
        if (auto* handle = peer->getNativeHandle())
        {
            auto& top = peer->getComponent();
            const auto scale = peer->getPlatformScaleFactor();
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

    return component.createComponentSnapshot (component.getLocalBounds());
}

} // namespace kxhost
