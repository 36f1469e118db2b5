#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <kx/widgets/CrossButton.h>

//==============================================================================
/**
    A notice inside the editor: a title and a message, in a dark box with a red edge,
    that tells the user at once when something they asked for could not be done (a
    snapshot that could not be stored, a snapshot file that cannot be read) and why.

    It stays until the user closes it with its cross or a newer notice takes its place,
    so nothing modal holds up the host's window and nothing vanishes before it is read.
    Hidden until the first show(); the owner places it (getHeightForWidth).

    Message thread only.
*/
class NoticeComponent  : public juce::Component
{
public:
    //==============================================================================
    /** Hidden, with no text. */
    NoticeComponent();
    ~NoticeComponent() override;

    //==============================================================================
    /** Shows the notice with this title and message in front of its siblings, in place
        of any notice shown before. Calls onShow first, so the owner can lay it out.
    */
    void show (const juce::String& title, const juce::String& message);

    /** Hides the notice, as its cross does. */
    void close();

    const juce::String& getTitle() const noexcept     { return title; }
    const juce::String& getMessage() const noexcept   { return message; }

    /** The height the box needs to show the whole text at this width. */
    int getHeightForWidth (int width) const;

    /** Called by show(), before the notice becomes visible. */
    std::function<void()> onShow;

    kx::CrossButton& getCloseButton() noexcept        { return closeButton; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    juce::TextLayout createLayout (int width) const;

    juce::String title, message;
    kx::CrossButton closeButton { "Close" };

    static constexpr int margin = 10, crossSize = 10;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeComponent)
};
