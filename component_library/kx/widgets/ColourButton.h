#pragma once

#include "ColourPalette.h"

namespace kx
{

//==============================================================================
/**
    A button drawn as a drop in its own colour (juce::TextButton::buttonColourId, set by
    the owner), filled while the mouse is over it. A click opens a kx::ColourPalette in a
    call-out box pointing at the button; every swatch picked there is passed on to the
    button's listeners. The button neither stores nor shows the colour picked: the
    listener decides.

    The box closes the usual way (a click outside it, or Escape). Destroying the button
    closes any box it opened, and no pick reaches its listeners after that.

    Message thread only.
*/
class ColourButton : public juce::Button,
                     private ColourPalette::Listener
{
public:
    //==============================================================================
    /** Hears the colours picked from the button's palette. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A colour was picked. */
        virtual void colourChanged (juce::Colour) = 0;
    };

    //==============================================================================
    explicit ColourButton (const juce::String& name);
    ~ColourButton() override;

    /** Adds a listener, unless it is already there. */
    void addListener (Listener*);

    /** Removes a listener; it hears nothing more. */
    void removeListener (Listener*);

    /** Where the palette's box opens: nowhere by default, meaning a window of its own on
        the desktop; given a component, the box opens inside it instead.
    */
    void setBoxParent (juce::Component* newParent)      { boxParent = newParent; }

    /** The drop outline in unit coordinates, point upwards. */
    const juce::Path& getDropPath() const noexcept      { return dropPath; }

    //==============================================================================
    using juce::Button::clicked;

    /** @internal */
    void clicked() override;
    /** @internal */
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    //==============================================================================
    void colourPicked (juce::Colour) override;

    juce::Path dropPath;
    juce::Array<Listener*> listeners;
    juce::Array<juce::Component::SafePointer<ColourPalette>> openPalettes;
    juce::Component::SafePointer<juce::Component> boxParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourButton)
};

} // namespace kx
