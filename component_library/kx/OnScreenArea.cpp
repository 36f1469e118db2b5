/*
 * Clips a component's local bounds to the displays' combined user area, mapped into its
 * coordinates, once it has a window.
 */
#include "OnScreenArea.h"

namespace kx
{

juce::Rectangle<int> getOnScreenArea (const juce::Component& component)
{
    const auto bounds = component.getLocalBounds();

    if (component.getPeer() == nullptr)
        return bounds;

    return bounds.getIntersection (component.getLocalArea (nullptr, juce::Desktop::getInstance().getDisplays().getTotalBounds (true)));
}

} // namespace kx
