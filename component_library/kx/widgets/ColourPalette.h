#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

//==============================================================================
/**
    A grid of 99 colour swatches, 11 columns of 9: each of the product's eleven base
    colours from 80% white through itself (row 4) to 80% black. Clicking a swatch tells
    the listeners its colour; the palette stays as it is.

    It draws no background of its own; the opener sizes it (165 by 135 gives 15-pixel
    swatches).

    Message thread only.
*/
class ColourPalette : public juce::Component,
                      private juce::Button::Listener
{
public:
    //==============================================================================
    /** Hears the colour of each swatch clicked. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A swatch of this colour was clicked. */
        virtual void colourPicked (juce::Colour) = 0;
    };

    //==============================================================================
    /** One swatch: a button filled with its colour, named by the colour's ARGB in
        lower-case hexadecimal; it grows half a pixel each side while hovered and
        shrinks while pressed.
    */
    class CustomButton : public juce::Button
    {
    public:
        CustomButton (const juce::String& name, juce::Colour colourToUse);

        juce::Colour getColour() const noexcept     { return colour; }

        /** @internal */
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        juce::Colour colour;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomButton)
    };

    //==============================================================================
    /** The base colours, one column each, left to right. */
    static const juce::Array<juce::Colour>& getBaseColours();

    //==============================================================================
    ColourPalette();
    ~ColourPalette() override;

    /** Adds a listener, unless it is already there. */
    void addListener (Listener*);

    /** Removes a listener; it hears nothing more. */
    void removeListener (Listener*);

    /** The swatches, column by column, lightest first. */
    int getNumSwatches() const noexcept                     { return buttons.size(); }
    CustomButton* getSwatch (int index) const noexcept      { return buttons[index]; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    void buttonClicked (juce::Button*) override;

    juce::OwnedArray<CustomButton> buttons;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourPalette)
};

} // namespace kx
