#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kx
{

//==============================================================================
/**
    A button drawn as a waste bin, stretched to the button's size: a lid with a handle
    and an outlined body that shows four vertical bars while the mouse is over it.

    Its colour is juce::TextButton::buttonColourId, set by the owner, brightened while
    highlighted and darkened while down as kx::CrossButton's. Clicks are handled by the
    owner through a juce::Button::Listener.

    Message thread only.
*/
class DeleteButton : public juce::Button
{
public:
    //==============================================================================
    explicit DeleteButton (const juce::String& name);
    ~DeleteButton() override;

    //==============================================================================
    /** @internal */
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    //==============================================================================
    void paintLid (juce::Graphics&, const juce::Colour&);
    void paintBody (juce::Graphics&, const juce::Colour&);

    juce::Path lidPath;
    juce::Rectangle<float> bodyRect { 0.15f, 0.25f, 0.7f, 0.75f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteButton)
};

} // namespace kx
