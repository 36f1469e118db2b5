#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

//==============================================================================
/**
    A button drawn as an X from corner to corner, stretched to the button's size, with
    strokes 1.5 px wide whatever the size.

    Its colour is juce::TextButton::buttonColourId, set by the owner; while the mouse is
    over it the colour is 40% brighter, and 40% darker while pressed. Clicks are handled
    by the owner through a juce::Button::Listener.

    Message thread only.
*/
class CrossButton : public juce::Button
{
public:
    //==============================================================================
    explicit CrossButton (const juce::String& name);
    ~CrossButton() override;

    //==============================================================================
    /** The colour drawn with: the button colour, brightened while highlighted and
        darkened while down. Shared by the product's vector-icon buttons.
    */
    static juce::Colour getStateColour (juce::Colour base, bool highlighted, bool down);

    //==============================================================================
    /** @internal */
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    //==============================================================================
    juce::Path crossPath;
    float strokeThickness = 1.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossButton)
};

} // namespace kx
