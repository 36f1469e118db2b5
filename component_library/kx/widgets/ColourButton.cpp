/*
 * A drop-shaped button that opens a ColourPalette in a call-out box on each click and relays its
 * picks to its own listeners. It keeps safe pointers to the palettes it opened, so its destructor
 * can detach and close any still on screen.
 */
#include "ColourButton.h"

#include "CrossButton.h"

namespace kx
{

ColourButton::ColourButton (const juce::String& name)
    : juce::Button (name)
{
    // The arc leaves the top open, and the line closes it at a point above the circle.
    dropPath.addCentredArc (0.5f, 0.6f, 0.35f, 0.35f, 0.0f, 0.7853982f, 5.4977875f, true);
    dropPath.lineTo (0.5f, 0.05f);
    dropPath.closeSubPath();
}

ColourButton::~ColourButton()
{
    // A box still open would call this button back: stop it listening and close it.
    for (auto& palette : openPalettes)
    {
        // A palette whose box has closed is already gone.
        if (palette == nullptr)
            continue;

        palette->removeListener (this);

        if (auto* box = palette->findParentComponentOfClass<juce::CallOutBox>())
        {
            box->setLookAndFeel (nullptr); // ours may go with the button's owner before the box closes
            box->dismiss();
        }
    }
}

void ColourButton::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void ColourButton::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

//==============================================================================
void ColourButton::clicked()
{
    // Drops entries for palettes already destroyed, so the list does not grow with every click.
    openPalettes.removeAllInstancesOf (nullptr);

    auto palette = std::make_unique<ColourPalette>();
    palette->setSize (165, 135);
    palette->addListener (this);
    openPalettes.add (palette.get());

    // The box takes ownership of the palette, so its pointer was recorded before the move.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (palette), getScreenBounds(), boxParent.getComponent());
    box.setLookAndFeel (&getLookAndFeel());
    box.setArrowSize (15.0f);
}

void ColourButton::colourPicked (juce::Colour colour)
{
    for (int i = 0; i < listeners.size(); ++i)
        listeners[i]->colourChanged (colour);
}

//==============================================================================
void ColourButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour (CrossButton::getStateColour (findColour (juce::TextButton::buttonColourId), highlighted, down));

    auto path = dropPath;
    // Stroke width follows the smaller side, so the outline scales with the button.
    path.applyTransform (juce::AffineTransform::scale ((float) getWidth(), (float) getHeight()));

    g.strokePath (path, juce::PathStrokeType ((float) juce::jmin (getWidth(), getHeight()) * 0.1f,
                                              juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (highlighted)
        g.fillPath (path);
}

} // namespace kx
