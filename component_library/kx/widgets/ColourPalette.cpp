/*
 * Builds a grid of swatch buttons from a fixed list of base colours, each column running from
 * tints to shades. Each swatch's colour is written into its name as hex, and the click handler
 * parses that name back to tell the listeners; resized() lays the swatches out in equal grid cells
 * in creation order.
 */
#include "ColourPalette.h"

#include <kx/lookandfeel/Colours.h>

namespace kx
{

//==============================================================================
ColourPalette::CustomButton::CustomButton (const juce::String& name, juce::Colour colourToUse)
    : juce::Button (name), colour (colourToUse)
{
}

void ColourPalette::CustomButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto area = getLocalBounds().toFloat();

    // Pressed shrinks a pixel each side, idle half a pixel, and hovered fills the whole bounds;
    // the jmin caps stop a tiny button from being reduced past zero.
    if (down)
        area = area.reduced (juce::jmin (1.0f, area.getWidth() * 0.5f), juce::jmin (1.0f, area.getHeight() * 0.5f));
    else if (! highlighted)
        area = area.reduced (juce::jmin (0.5f, area.getWidth() * 0.5f), juce::jmin (0.5f, area.getHeight() * 0.5f));

    g.setColour (colour);
    g.fillRect (area);
}

//==============================================================================
const juce::Array<juce::Colour>& ColourPalette::getBaseColours()
{
    // Built once, on the first call, and shared by every palette.
    static const juce::Array<juce::Colour> colours {
        Colours::grey,
        Colours::red,
        Colours::orange,
        Colours::yellow,
        juce::Colour (0xff95e544),
        Colours::green,
        Colours::cyan,
        Colours::skyBlue,
        Colours::blue,
        Colours::purple,
        Colours::pink
    };

    return colours;
}

ColourPalette::ColourPalette()
{
    for (auto base : getBaseColours())
    {
        // Five tints (80% to 0% white), then four shades (20% to 80% black): nine swatches,
        // matching the nine rows in resized().
        juce::Array<juce::Colour> swatches;

        // Single-precision steps, so the fifth tint lands exactly on the base colour.
        for (float a = 0.2f; a <= 1.0f; a += 0.2f)
            swatches.add (base.interpolatedWith (juce::Colours::white, 1.0f - a));

        for (float b = 0.2f; b < 1.0f; b += 0.2f)
            swatches.add (base.interpolatedWith (juce::Colours::black, b));

        for (auto colour : swatches)
        {
            // The colour travels in the name; buttonClicked() reads it back.
            auto* swatch = buttons.add (new CustomButton (juce::String::toHexString ((int) colour.getARGB()), colour));
            addAndMakeVisible (swatch, -1);
            swatch->addListener (this);
        }
    }
}

ColourPalette::~ColourPalette() = default;

void ColourPalette::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void ColourPalette::removeListener (Listener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

//==============================================================================
void ColourPalette::paint (juce::Graphics&)
{
}

void ColourPalette::resized()
{
    using Track = juce::Grid::TrackInfo;

    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    // Column flow with nine rows puts each base colour's nine swatches down one column, in the
    // order they were added.
    grid.autoFlow = juce::Grid::AutoFlow::column;

    for (int i = 0; i < getBaseColours().size(); ++i)
        grid.templateColumns.add (Track (juce::Grid::Fr (1)));

    for (int i = 0; i < 9; ++i)
        grid.templateRows.add (Track (juce::Grid::Fr (1)));

    for (auto* swatch : buttons)
        grid.items.add (juce::GridItem (*swatch));

    // Equal fractions: 165 wide over 11 columns and 135 high over 9 rows give 15-pixel cells.
    grid.performLayout (getLocalBounds());
}

void ColourPalette::buttonClicked (juce::Button* button)
{
    // Listeners are told in order; the palette itself is unchanged.
    const auto colour = juce::Colour ((juce::uint32) button->getName().getHexValue32());

    for (int i = 0; i < listeners.size(); ++i)
        listeners[i]->colourPicked (colour);
}

} // namespace kx
