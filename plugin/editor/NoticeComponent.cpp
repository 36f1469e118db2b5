/*
 * Implements a self-drawn notice box. show() stores the texts, lets the owner size the box through
 * onShow, then brings it visible to the front; the cross and close() only hide it. The text is
 * laid out afresh from the current width both for painting and for getHeightForWidth(), keeping
 * room on the right for the cross.
 */
#include "NoticeComponent.h"

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>

//==============================================================================
NoticeComponent::NoticeComponent()
{
    setVisible (false);

    addAndMakeVisible (closeButton);
    closeButton.setColour (juce::TextButton::buttonColourId, kx::Colours::lightGrey);
    closeButton.onClick = [this] { close(); };
}

NoticeComponent::~NoticeComponent() = default;

//==============================================================================
void NoticeComponent::show (const juce::String& newTitle, const juce::String& newMessage)
{
    title = newTitle;
    message = newMessage;

    if (onShow != nullptr)
        onShow();

    setVisible (true);
    // false: it comes to the front without taking keyboard focus.
    toFront (false);
    repaint();
}

void NoticeComponent::close()
{
    setVisible (false);
}

//==============================================================================
juce::TextLayout NoticeComponent::createLayout (int width) const
{
    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (title + "\n", kx::getOpenSansFont (15.0f), kx::Colours::red);
    text.append (message, kx::getOpenSansFont (13.0f), kx::Colours::offWhite);

    juce::TextLayout layout;
    // The text width leaves a margin on the left, between the text and the cross and on the right,
    // plus the cross itself: e.g. width 440 gives 440 - 30 - 10 = 400; jmax keeps a very narrow
    // box at 1 px.
    layout.createLayout (text, (float) juce::jmax (1, width - 3 * margin - crossSize));
    return layout;
}

int NoticeComponent::getHeightForWidth (int width) const
{
    // The text height rounded up, plus the top and bottom margins.
    return (int) std::ceil (createLayout (width).getHeight()) + 2 * margin;
}

void NoticeComponent::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (kx::Colours::darkBackground.withAlpha (0.95f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (kx::Colours::red);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    const auto layout = createLayout (getWidth());
    layout.draw (g, getLocalBounds().reduced (margin).withTrimmedRight (margin + crossSize).toFloat());
}

void NoticeComponent::resized()
{
    closeButton.setBounds (getWidth() - margin - crossSize, margin, crossSize, crossSize);
}
