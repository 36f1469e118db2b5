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

    /** Where the notice's two halves go, and the font height they are drawn at (0 when the
        notice is not shown).
    */
    struct NoticeLayout
    {
        juce::Rectangle<int> label, link;
        float fontHeight = 0.0f;
    };

    /** The notice as one line in a header of the given size, kept within space (the span
        between the title's text and the button's mark): the label as wide as its text
        (labelTextWidth, rounded up), the link taking the rest of the combined text's width
        (bothTextsWidth, rounded up) plus 5 spare pixels, both fontHeight high. It is
        centred in the header when that lies within space, else moved into it; when space
        is too short the font is made smaller, down to 10 px, and below that the notice
        gets no room at all.
    */
    static NoticeLayout getNoticeLayout (int width, int height, float labelTextWidth, float bothTextsWidth,
                                         float fontHeight, juce::Range<float> space) noexcept;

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

        /** The square the mark is drawn in, in the button's coordinates. */
        juce::Rectangle<float> getMarkArea() const noexcept;

        /** The mark with a margin of half its side: the only part that takes clicks. */
        juce::Rectangle<float> getClickArea() const noexcept;

        void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
        bool hitTest (int x, int y) override;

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
