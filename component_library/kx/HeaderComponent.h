#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "AutoUpdateManager.h"

namespace kx
{

//==============================================================================
/**
    A title band for a plug-in window: the product name and its version ("KX Analyser
    19.10", name green, version off-white) on a dark band with a slanted right edge at
    the left end, a button at the right end, and in the middle a one-line notice
    ("New version available: " and a "Click Here" link to the product page), hidden
    until a version checker reports a newer release.

    The header does not register itself: its owner adds it to a kx::AutoUpdateManager as
    a listener and removes it before destroying it. Message thread only.
*/
class HeaderComponent  : public juce::Component,
                         public AutoUpdateManager::Listener
{
public:
    //==============================================================================
    HeaderComponent();
    ~HeaderComponent() override;

    //==============================================================================
    /** Width of the title band for a title text textWidth pixels wide in a header
        `height` pixels high: (textWidth + height) * 1.6.
    */
    static float getTitleWidth (float textWidth, int height) noexcept;

    /** Where the notice's two halves go in a header of the given size. */
    struct NoticeLayout
    {
        juce::Rectangle<int> label, link;
    };

    /** The notice centred in the header as one line: the label as wide as its text
        (labelTextWidth, rounded up), the link taking the rest of the combined text's
        width (bothTextsWidth, rounded up) plus 5 spare pixels, both fontHeight high.
    */
    static NoticeLayout getNoticeLayout (int width, int height, float labelTextWidth,
                                         float bothTextsWidth, float fontHeight) noexcept;

    /** The version as shown: the text before its last "." ("19.10.0" gives "19.10"),
        or the whole text when it has none.
    */
    static juce::String getShortVersion (const juce::String& version);

    /** The product page that the notice's link opens. */
    static juce::URL getProductPage();

    //==============================================================================
    /** Shows the notice. Message thread (the checker delivers there). */
    void newVersionAvailable (AutoUpdateManager* checker) override;

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    //==============================================================================
    /** The button at the header's right end: a menu mark drawn from a path in unit
        coordinates, in juce::TextButton::buttonColourId, lighter under the mouse and
        darker while pressed.
    */
    class HeaderButton  : public juce::Button
    {
    public:
        HeaderButton();

        void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

    private:
        juce::Path path;
    };

    //==============================================================================
    juce::AttributedString title;
    float titleWidth = 0.0f;
    bool titleWidthKnown = false;
    juce::Path band;   // the title's slanted band, rebuilt with the title

    HeaderButton headerButton;
    juce::Font textFont;
    juce::Label updateLabel;
    juce::HyperlinkButton updateLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderComponent)
};

} // namespace kx
