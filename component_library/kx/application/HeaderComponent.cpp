#include "HeaderComponent.h"
#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/Fonts.h>
#include <kx/core/ProductInfo.h>

#include <cmath>

namespace kx
{

namespace
{
    constexpr float titleFontHeight = 25.0f;
    constexpr float noticeFontHeight = 16.0f;

    // Spare pixels after the link's text.
    constexpr int noticeSpare = 5;

    // The notice is made no smaller than this to fit beside the title.
    constexpr float smallestNoticeFontHeight = 10.0f;

    // Clear pixels between the notice and the title's text or the button's mark.
    constexpr float noticeMargin = 8.0f;
}

//==============================================================================
HeaderComponent::HeaderButton::HeaderButton()
    : juce::Button ("Header")
{
    // Three bars, in unit coordinates, centred in the button's right-hand square.
    for (int bar = 0; bar < 3; ++bar)
        path.addRectangle (0.0f, 0.2f + 0.25f * (float) bar, 1.0f, 0.1f);

    setColour (juce::TextButton::buttonColourId, Colours::offWhite);
}

void HeaderComponent::HeaderButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto colour = findColour (juce::TextButton::buttonColourId);

    if (isButtonDown)
        colour = colour.interpolatedWith (juce::Colours::black, 0.4f);
    else if (isMouseOver)
        colour = colour.interpolatedWith (juce::Colours::white, 0.4f);

    g.setColour (colour);
    g.fillPath (path, path.getTransformToScaleToFit (getMarkArea(), true));
}

juce::Rectangle<float> HeaderComponent::HeaderButton::getMarkArea() const noexcept
{
    const auto side = (float) getHeight() * 0.5f;
    return { (float) getWidth() - side * 2.0f, side * 0.5f, side, side };
}

juce::Rectangle<float> HeaderComponent::HeaderButton::getClickArea() const noexcept
{
    const auto mark = getMarkArea();
    return mark.expanded (mark.getWidth() * 0.5f);
}

bool HeaderComponent::HeaderButton::hitTest (int x, int y)
{
    // The button spans the band's width, but only its mark shows: the rest must not
    // swallow clicks meant for the notice or the header.
    return getClickArea().contains ((float) x, (float) y);
}

//==============================================================================
HeaderComponent::HeaderComponent()
    : textFont (getOpenSansFont (noticeFontHeight)),
      // The address is given here, not when the notice appears: JUCE's URL assignment
      // (HyperlinkButton::setURL) hands memcpy a null pointer for an address without
      // post data.
      updateLink ("Click Here", getProductPage())
{
    addAndMakeVisible (headerButton);

    updateLabel.setText ("New version available: ", juce::dontSendNotification);
    updateLabel.setFont (textFont);
    updateLabel.setBorderSize ({});
    updateLabel.setJustificationType (juce::Justification::centredRight);
    updateLabel.setColour (juce::Label::textColourId, Colours::offWhite);
    addChildComponent (updateLabel);

    updateLink.setFont (textFont, false, juce::Justification::centredLeft);
    updateLink.setColour (juce::HyperlinkButton::textColourId, Colours::green);
    addChildComponent (updateLink);
}

HeaderComponent::~HeaderComponent() = default;

//==============================================================================
float HeaderComponent::getTitleWidth (float textWidth, int height) noexcept
{
    return (textWidth + (float) height) * 1.6f;
}

HeaderComponent::NoticeLayout HeaderComponent::getNoticeLayout (int width, int height, float labelTextWidth,
                                                                float bothTextsWidth, float fontHeight,
                                                                juce::Range<float> space) noexcept
{
    const auto first = (int) std::ceil (space.getStart());
    const auto last = (int) std::floor (space.getEnd());

    // Text widths grow with the font's height; one pixel is kept for rounding up.
    auto scale = 1.0f;

    if (bothTextsWidth > 0.0f && (float) noticeSpare + std::ceil (bothTextsWidth) > (float) (last - first))
        scale = ((float) (last - first - noticeSpare) - 1.0f) / bothTextsWidth;

    if (! (fontHeight * scale >= juce::jmin (fontHeight, smallestNoticeFontHeight)))
        return {};

    const auto n = noticeSpare + (int) std::ceil (bothTextsWidth * scale);
    const auto fh = juce::roundToInt (fontHeight * scale);
    const auto x = juce::jmax (first, juce::jmin ((width - n) / 2, last - n));
    const auto y = (height - fh) / 2;
    const auto l = juce::jmin (n, (int) std::ceil (labelTextWidth * scale));

    return { { x, y, l, fh }, { x + l, y, n - l, fh }, fontHeight * scale };
}

juce::String HeaderComponent::getShortVersion (const juce::String& version)
{
    return version.containsChar ('.') ? version.upToLastOccurrenceOf (".", false, false) : version;
}

juce::URL HeaderComponent::getProductPage()
{
    // The name keeps its blank, escaped: "kx%20analyser".
    return juce::URL (juce::String (product::webSite) + "/products/"
                      + juce::URL::addEscapeChars (juce::String (product::name).toLowerCase(), false) + "/");
}

//==============================================================================
void HeaderComponent::newVersionAvailable (AutoUpdateManager*)
{
    JUCE_ASSERT_MESSAGE_THREAD

    updateLink.setVisible (true);
    updateLabel.setVisible (true);
}

void HeaderComponent::resized()
{
    const auto font = getMontserratFont (titleFontHeight);

    title.clear();
    title.append (juce::String (product::name) + " ", font, Colours::green);
    title.append (getShortVersion (product::version), font, Colours::offWhite);
    title.setJustification (juce::Justification::centred);

    if (! titleWidthKnown)
        titleWidth = getTitleWidth (font.getStringWidthFloat (title.getText()), getHeight());

    const auto height = (float) getHeight();
    band.clear();
    band.startNewSubPath (0.0f, 0.0f);
    band.lineTo (titleWidth, 0.0f);
    band.lineTo (titleWidth - height, height);
    band.lineTo (0.0f, height);
    band.closeSubPath();

    const auto buttonWidth = juce::jmin (getWidth(), juce::roundToInt (titleWidth));
    headerButton.setBounds (getWidth() - buttonWidth, 0, buttonWidth, getHeight());

    // The notice goes between the title's text (centred in the band, left of its slant)
    // and the button's mark, so it never covers either.
    const auto titleArea = titleWidth - height / 1.5f;
    const auto titleRight = (titleArea + font.getStringWidthFloat (title.getText())) * 0.5f;
    const auto markLeft = (float) headerButton.getX() + headerButton.getClickArea().getX();

    const auto labelText = updateLabel.getText();
    const auto notice = getNoticeLayout (getWidth(), getHeight(),
                                         textFont.getStringWidthFloat (labelText),
                                         textFont.getStringWidthFloat (labelText + updateLink.getButtonText()),
                                         textFont.getHeight(),
                                         { titleRight + noticeMargin, juce::jmax (titleRight + noticeMargin, markLeft - noticeMargin) });

    if (notice.fontHeight > 0.0f)
    {
        const auto noticeFont = textFont.withHeight (notice.fontHeight);
        updateLabel.setFont (noticeFont);
        updateLink.setFont (noticeFont, false, juce::Justification::centredLeft);
    }

    updateLabel.setBounds (notice.label);
    updateLink.setBounds (notice.link);
}

void HeaderComponent::paint (juce::Graphics& g)
{
    const auto height = (float) getHeight();

    g.setColour (Colours::idleBlack);
    g.fillPath (band);

    title.draw (g, { 0.0f, 0.0f, titleWidth - height / 1.5f, height });
}

} // namespace kx
