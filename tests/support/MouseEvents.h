#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kxtest
{

/** A mouse event at (x, y) in the component's own coordinates, from the main mouse
    source, for calling a component's mouse handlers directly.
*/
inline juce::MouseEvent mouseAt (juce::Component& component, int x, int y)
{
    const juce::Point<float> position ((float) x, (float) y);
    const auto now = juce::Time::getCurrentTime();

    return { juce::Desktop::getInstance().getMainMouseSource(), position, {},
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}

} // namespace kxtest
