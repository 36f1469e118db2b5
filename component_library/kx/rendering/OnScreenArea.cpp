/*
 * Finds the part of a component inside the displays' combined user area and repaints only what
 * newly enters it. The component overload of OnScreenTracker::update() reads that area, then
 * passes it to the rectangle overload, which subtracts the remembered area and stores the new one.
 */
#include "OnScreenArea.h"

namespace kx
{

juce::Rectangle<int> getOnScreenArea (const juce::Component& component)
{
    const auto bounds = component.getLocalBounds();

    if (component.getPeer() == nullptr)
        return bounds;

    // The bounding rectangle of all displays, converted into the component's own coordinates.
    return bounds.getIntersection (component.getLocalArea (nullptr, juce::Desktop::getInstance().getDisplays().getTotalBounds (true)));
}

//==============================================================================
juce::RectangleList<int> OnScreenTracker::update (juce::Rectangle<int> onScreenNow)
{
    juce::RectangleList<int> fresh (onScreenNow);

    if (! isFirst)
        fresh.subtract (last);

    isFirst = false;
    last = onScreenNow;
    return fresh;
}

juce::Rectangle<int> OnScreenTracker::update (juce::Component& component)
{
    const auto onScreen = getOnScreenArea (component);

    // An unchanged area repaints nothing; the first call always repaints the whole area.
    if (onScreen != last || isFirst)
        for (const auto& area : update (onScreen))
            component.repaint (area);

    return onScreen;
}

} // namespace kx
