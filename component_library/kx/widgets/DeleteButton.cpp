/*
 * Draws a bin icon: a filled lid path and an outlined body rectangle, both scaled to the button
 * and coloured by CrossButton::getStateColour(); the body gains vertical stripes while the mouse
 * is over it.
 */
#include "DeleteButton.h"

#include "CrossButton.h"

namespace kx
{

DeleteButton::DeleteButton (const juce::String& name)
    : juce::Button (name)
{
    // Lid in unit coordinates, within the top 15% of the button.
    lidPath.startNewSubPath (0.1f, 0.05f);
    lidPath.lineTo (0.3f, 0.05f);
    lidPath.lineTo (0.35f, 0.0f);
    lidPath.lineTo (0.65f, 0.0f);
    lidPath.lineTo (0.7f, 0.05f);
    lidPath.lineTo (0.9f, 0.05f);
    lidPath.lineTo (0.9f, 0.15f);
    lidPath.lineTo (0.1f, 0.15f);
    lidPath.closeSubPath();
}

DeleteButton::~DeleteButton() = default;

void DeleteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto colour = CrossButton::getStateColour (findColour (juce::TextButton::buttonColourId), highlighted, down);

    paintLid (g, colour);
    paintBody (g, colour);
}

void DeleteButton::paintLid (juce::Graphics& g, const juce::Colour& colour)
{
    g.setColour (colour);
    g.fillPath (lidPath, juce::AffineTransform::scale ((float) getWidth(), (float) getHeight()));
}

void DeleteButton::paintBody (juce::Graphics& g, const juce::Colour& colour)
{
    auto body = bodyRect.transformedBy (juce::AffineTransform::scale ((float) getWidth(), (float) getHeight()));

    g.setColour (colour);
    g.drawRect (body, (float) juce::jmin (getWidth(), getHeight()) * 0.1f);

    if (! isMouseOver())
        return;

    constexpr int numSlices = 7;

    for (int i = 0; i < numSlices; ++i)
    {
        // Dividing what remains by the slices left gives equal widths: a body 70 wide yields seven
        // slices of 10.
        const auto slice = body.removeFromLeft (body.getWidth() / (float) (numSlices - i));

        // Even slices are filled, so four of the seven are solid.
        if (i % 2 == 0)
            g.fillRect (slice);
    }
}

} // namespace kx
