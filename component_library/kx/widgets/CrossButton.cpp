/*
 * Draws an X stretched to the button, coloured by state through getStateColour(), which other icon
 * buttons also use.
 */
#include "CrossButton.h"

namespace kx
{

CrossButton::CrossButton (const juce::String& name)
    : juce::Button (name)
{
    // Two subpaths, so the diagonals are stroked separately rather than joined.
    crossPath.startNewSubPath (0.0f, 0.0f);
    crossPath.lineTo (1.0f, 1.0f);
    crossPath.startNewSubPath (1.0f, 0.0f);
    crossPath.lineTo (0.0f, 1.0f);
}

CrossButton::~CrossButton() = default;

juce::Colour CrossButton::getStateColour (juce::Colour base, bool highlighted, bool down)
{
    if (! highlighted)
        return base;

    // A 40% mix toward black or white.
    return down ? base.interpolatedWith (juce::Colours::black, 0.4f)
                : base.interpolatedWith (juce::Colours::white, 0.4f);
}

void CrossButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour (getStateColour (findColour (juce::TextButton::buttonColourId), highlighted, down));

    auto path = crossPath;
    path.applyTransform (juce::AffineTransform::scale ((float) getWidth(), (float) getHeight()));

    // The path is scaled before stroking, so the thickness stays fixed in pixels.
    g.strokePath (path, juce::PathStrokeType (strokeThickness, juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}

} // namespace kx
