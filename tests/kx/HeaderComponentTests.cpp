/*
 * Tests for HeaderComponent, in three groups. The first covers its static helpers: title band
 * width, notice layout, short version and product page. The second builds real headers, then
 * paints and hit-tests them. The header's children are read by index (0 button, 1 label, 2 link),
 * and the update notice made of label and link stays hidden until newVersionAvailable is called.
 * The notice must then fit between the title's text and the button's mark. The last group drives
 * the notice from an AutoUpdateManager reading a loopback HTTP server, including the case where
 * the checker is destroyed before its report is delivered.
 */
#include <gtest/gtest.h>
#include <kx/lookandfeel/Colours.h>
#include <kx/core/ProductInfo.h>
#include <kx/application/ConfigFile.h>
#include <kx/lookandfeel/Fonts.h>
#include <kx/application/HeaderComponent.h>

#include "support/CaseName.h"
#include "support/ComponentProbes.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

namespace
{

using kx::HeaderComponent;

// Picks the header's children by position, so it depends on the order the header adds them; a
// child of another type leaves label or link null.
struct Children
{
    explicit Children (HeaderComponent& header)
        : button (header.getChildComponent (0)),
          label (dynamic_cast<juce::Label*> (header.getChildComponent (1))),
          link (dynamic_cast<juce::HyperlinkButton*> (header.getChildComponent (2)))
    {
    }

    juce::Component* button;
    juce::Label* label;
    juce::HyperlinkButton* link;
};

//==============================================================================
TEST (Header, TitleBandWidthFollowsTextAndHeight)
{
    // 150 px of text in a header 40 px high: (150 + 40) * 1.6.
    EXPECT_FLOAT_EQ (HeaderComponent::getTitleWidth (150.0f, 40), 304.0f);
    // (100 + 25) * 1.6 = 200.
    EXPECT_FLOAT_EQ (HeaderComponent::getTitleWidth (100.0f, 25), 200.0f);
}

// One notice layout: the header's size, the measured widths of the label and of label plus link at
// fontHeight, the horizontal space the notice may use, and the expected rectangles and font
// height.
struct NoticeCase
{
    std::string name;
    int width, height;
    float labelWidth, bothWidth, fontHeight;
    juce::Range<float> space;
    juce::Rectangle<int> label, link;
    float shownHeight;
};

class NoticeLayout  : public ::testing::TestWithParam<NoticeCase> {};

TEST_P (NoticeLayout, OneLineLabelThenLinkWithinItsSpace)
{
    const auto& c = GetParam();
    // The notice width is bothWidth + 5, rounded up, and the label keeps its own rounded-up width
    // out of it. It is centred in the header, then pushed inside space, and shrinks when space is
    // too narrow.
    const auto layout = HeaderComponent::getNoticeLayout (c.width, c.height, c.labelWidth, c.bothWidth, c.fontHeight, c.space);

    EXPECT_EQ (layout.label, c.label);
    EXPECT_EQ (layout.link, c.link);
    EXPECT_FLOAT_EQ (layout.fontHeight, c.shownHeight);
}

// RoundedUp: 139.2 rounds up to 140, and 199.01 + 5 rounds up to 205. RightOfTheTitle: the start
// 329.6 rounds up to 330. LeftOfTheMark: 275 + 205 = 480 stays below 480.5. SmallerWhenShort: 140
// * 0.72 = 100.8 gives a label of 101 and leaves 48 px for the link, and the 12 px height sits at
// y = (40 - 12) / 2 = 14. LabelAtMostAll: a 300 px label is cut to the whole 205 px, leaving a
// zero-width link.
INSTANTIATE_TEST_SUITE_P (Header, NoticeLayout, ::testing::Values (
    // n = 205: label 140, link 65; x = (800 - 205) / 2, y = (40 - 16) / 2.
    NoticeCase { "CentredWhenClear", 800, 40, 140.0f, 200.0f, 16.0f, { 0, 800 },
                 { 297, 12, 140, 16 }, { 437, 12, 65, 16 }, 16.0f },
    NoticeCase { "RoundedUp",        801, 41, 139.2f, 199.01f, 16.4f, { 0, 801 },
                 { 298, 12, 140, 16 }, { 438, 12, 65, 16 }, 16.4f },
    NoticeCase { "RightOfTheTitle",  800, 40, 140.0f, 200.0f, 16.0f, { 329.6f, 750 },
                 { 330, 12, 140, 16 }, { 470, 12, 65, 16 }, 16.0f },
    NoticeCase { "LeftOfTheMark",    800, 40, 140.0f, 200.0f, 16.0f, { 0, 480.5f },
                 { 275, 12, 140, 16 }, { 415, 12, 65, 16 }, 16.0f },
    // 150 px of space: the texts are scaled by (150 - 5 - 1) / 200 = 0.72, so n = 5 + 144.
    NoticeCase { "SmallerWhenShort", 800, 40, 140.0f, 200.0f, 16.0f, { 300, 450 },
                 { 301, 14, 101, 12 }, { 402, 14, 48, 12 }, 16.0f * 0.72f },
    // 100 px would need a font of 7.5 px: no notice.
    NoticeCase { "NoneWhenTooShort", 800, 40, 140.0f, 200.0f, 16.0f, { 300, 400 },
                 {}, {}, 0.0f },
    NoticeCase { "LabelAtMostAll",   800, 40, 300.0f, 200.0f, 16.0f, { 0, 800 },
                 { 297, 12, 205, 16 }, { 502, 12, 0, 16 }, 16.0f }),
    kxtest::caseName<NoticeCase>);

// A version string and what getShortVersion should make of it.
struct VersionCase
{
    std::string name;
    juce::String version, shown;
};

class ShortVersion  : public ::testing::TestWithParam<VersionCase> {};

// The cases show the cut at the last full stop, a string without one kept whole, and an empty
// string kept empty.
TEST_P (ShortVersion, CutBeforeTheLastFullStop)
{
    EXPECT_EQ (HeaderComponent::getShortVersion (GetParam().version), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P (Header, ShortVersion, ::testing::Values (
    VersionCase { "ThreeParts", "19.10.0", "19.10" },
    VersionCase { "FourParts",  "1.2.3.4", "1.2.3" },
    VersionCase { "NoStop",     "20",      "20" },
    VersionCase { "Empty",      "",        "" }),
    kxtest::caseName<VersionCase>);

TEST (Header, ProductPageIsAValidAddress)
{
    const auto page = HeaderComponent::getProductPage();

    EXPECT_EQ (page.toString (false), "https://veltmor.com/products/kx%20analyser/");
    EXPECT_TRUE (page.isWellFormed());
    // The space in the page's path has to come out percent-encoded.
    EXPECT_FALSE (page.toString (false).containsChar (' '));
}

//==============================================================================
TEST (Header, BandSlantsByOneHeaderHeight)
{
    HeaderComponent header;
    header.setBounds (0, 0, 800, 40);

    // Measured the same way the header measures its title: 25 px text with the version cut to its
    // part before the last full stop.
    const auto textWidth = kx::getMontserratFont (25.0f).getStringWidthFloat ("KX Analyser " + juce::String (kx::product::version).upToLastOccurrenceOf (".", false, false));
    const auto bandWidth = HeaderComponent::getTitleWidth (textWidth, 40);
    // Rounded as the header rounds the band's right edge and the button's width.
    const auto bandRight = juce::roundToInt (bandWidth);

    juce::Image image (juce::Image::ARGB, 800, 40, true);
    {
        juce::Graphics g (image);
        header.paintEntireComponent (g, false);
    }

    const auto alphaAt = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };

    // The top edge reaches the full width, the bottom edge one height less.
    EXPECT_EQ (alphaAt (2, 2), 0x3f);
    // Pixels three or four px either side of each edge find where the slanted edge lies, at the
    // top row and at the bottom row (y 39).
    EXPECT_EQ (alphaAt (bandRight - 3, 0), 0x3f);
    EXPECT_EQ (alphaAt (bandRight + 3, 0), 0);
    EXPECT_EQ (alphaAt (bandRight - 40 - 4, 39), 0x3f);
    EXPECT_EQ (alphaAt (bandRight - 40 + 3, 39), 0);

    // The button takes the right end, as wide as the band.
    Children children (header);
    // At 800 px the button starts at 800 - bandRight and is bandRight wide.
    EXPECT_EQ (children.button->getBounds(), juce::Rectangle<int> (800 - bandRight, 0, bandRight, 40));
}

TEST (Header, ANarrowHeaderGivesTheButtonItsWholeWidth)
{
    HeaderComponent header;
    header.setBounds (0, 0, 120, 40);

    // At 120 px the button is kept inside the header and fills it.
    EXPECT_EQ (Children (header).button->getBounds(), juce::Rectangle<int> (0, 0, 120, 40));
}

TEST (Header, NoticeIsHiddenUntilAReport)
{
    HeaderComponent header;
    header.setBounds (0, 0, 800, 40);
    Children children (header);

    ASSERT_NE (children.label, nullptr);
    ASSERT_NE (children.link, nullptr);
    EXPECT_FALSE (children.label->isVisible());
    EXPECT_FALSE (children.link->isVisible());
    EXPECT_EQ (children.label->getText(), "New version available: ");
    EXPECT_EQ (children.link->getButtonText(), "Click Here");

    // Any report, even a null one, shows the notice, and its link points at the product page.
    header.newVersionAvailable (nullptr);

    EXPECT_TRUE (children.label->isVisible());
    EXPECT_TRUE (children.link->isVisible());
    EXPECT_EQ (children.link->getURL().toString (false), HeaderComponent::getProductPage().toString (false));
}

//==============================================================================
/** Where the title's text lies, from the layout's formula: centred in the band's first
    (textWidth + height) * 1.6 - height / 1.5 pixels.
*/
juce::Range<float> titleTextSpan (int height)
{
    // Same title measurement as in BandSlantsByOneHeaderHeight.
    const auto textWidth = kx::getMontserratFont (25.0f).getStringWidthFloat ("KX Analyser " + juce::String (kx::product::version).upToLastOccurrenceOf (".", false, false));
    const auto area = (textWidth + (float) height) * 1.6f - (float) height / 1.5f;
    // For text 150 px wide at height 40: area = 304 - 26.67 = 277.33, so the text spans 63.67 to
    // 213.67.
    return { (area - textWidth) * 0.5f, (area + textWidth) * 0.5f };
}

/** The button's mark: the square of half the header's height, one height from the right. */
juce::Range<float> markSpan (int width, int height)
{
    // At 800 x 40 the mark runs from 760 to 780.
    return { (float) width - (float) height, (float) width - (float) height * 0.5f };
}

juce::Rectangle<int> noticeBounds (const Children& children)
{
    // Empty when both rectangles are empty, which happens when the notice does not fit.
    return children.label->getBounds().getUnion (children.link->getBounds());
}

TEST (Header, NoticeStaysBetweenTheTitleAndTheMarkAtEveryWidth)
{
    // Three heights, and widths from 420 to 1600 in 10 px steps; widths where no notice fits are
    // skipped.
    for (int height : { 32, 40, 52 })
    {
        const auto title = titleTextSpan (height);

        for (int width = 420; width <= 1600; width += 10)
        {
            HeaderComponent header;
            header.setBounds (0, 0, width, height);
            header.newVersionAvailable (nullptr);

            const auto notice = noticeBounds (Children (header));

            if (notice.isEmpty())
                continue;

            EXPECT_GE ((float) notice.getX(), title.getEnd()) << width << " x " << height;
            EXPECT_LE ((float) notice.getRight(), markSpan (width, height).getStart()) << width << " x " << height;
        }
    }

    // Wide enough, it is centred in the header at its full size, as before.
    HeaderComponent header;
    header.setBounds (0, 0, 1200, 40);
    Children children (header);
    // Centred on 600 with the label at the full 16 px.
    EXPECT_EQ (noticeBounds (children).getCentreX(), 600);
    EXPECT_FLOAT_EQ (children.label->getFont().getHeight(), 16.0f);
}

/** The header painted with the notice shown or hidden. */
juce::Image paintHeader (int width, int height, bool withNotice)
{
    HeaderComponent header;
    header.setBounds (0, 0, width, height);

    if (withNotice)
        header.newVersionAvailable (nullptr);

    return kxtest::paintOver (kx::Colours::background, header);
}

struct RenderCase
{
    std::string name;
    int width;
    bool noticeShows;
};

class NoticePixels  : public ::testing::TestWithParam<RenderCase> {};

TEST_P (NoticePixels, NeverDrawOverTheTitleOrTheMark)
{
    const auto& c = GetParam();
    constexpr int height = 40;
    const auto without = paintHeader (c.width, height, false);
    // Same size and same steps both times, so any pixel that differs belongs to the notice.
    const auto with = paintHeader (c.width, height, true);

    // The title's ink: bright pixels left of the mark's click area, without the notice.
    const auto isInk = [] (juce::Colour colour) { return std::max ({ colour.getRed(), colour.getGreen(), colour.getBlue() }) > 0x60; };
    const auto markLeft = (int) markSpan (c.width, height).getStart();
    int titleInkRight = -1;

    // The scan stops height / 4 px (10 at 40 px) before the mark starts, so the mark's own pixels
    // are not taken for the title's.
    for (int x = 0; x < markLeft - height / 4; ++x)
        for (int y = 0; y < height; ++y)
            if (isInk (without.getPixelAt (x, y)))
                titleInkRight = x;

    // Past x 100 shows the title was actually drawn.
    ASSERT_GT (titleInkRight, 100);

    int noticeLeft = c.width, noticeRight = -1;

    for (int x = 0; x < c.width; ++x)
        for (int y = 0; y < height; ++y)
            if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
            {
                noticeLeft = std::min (noticeLeft, x);
                noticeRight = std::max (noticeRight, x);
            }

    if (! c.noticeShows)
    {
        EXPECT_EQ (noticeRight, -1);
        return;
    }

    ASSERT_GE (noticeRight, 0) << "no notice drawn";
    // Strictly more than titleInkRight + 1, so at least one clear column separates title and
    // notice.
    EXPECT_GT (noticeLeft, titleInkRight + 1);
    EXPECT_LT (noticeRight, markLeft);
}

INSTANTIATE_TEST_SUITE_P (Header, NoticePixels, ::testing::Values (
    // At 420 px the title leaves too little room before the mark for a legible notice.
    RenderCase { "At420", 420, false },
    RenderCase { "At560", 560, true },
    RenderCase { "At800", 800, true },
    RenderCase { "At1200", 1200, true }),
    kxtest::caseName<RenderCase>);

TEST (Header, ButtonTakesClicksOnItsMarkOnly)
{
    for (int width : { 420, 800, 1200 })
    {
        HeaderComponent header;
        header.setBounds (0, 0, width, 40);
        // JUCE's getComponentAt finds nothing in a component that is not visible.
        header.setVisible (true);
        header.newVersionAvailable (nullptr);
        Children children (header);

        // The mark, 30 px from the right edge, in the middle of the height.
        EXPECT_EQ (header.getComponentAt (width - 30, 20), children.button) << width;

        // Beside the mark and over the title, the header itself.
        EXPECT_EQ (header.getComponentAt (width - 80, 20), &header) << width;
        // x = width - 80 lies inside the button's bounds but beside its mark, so the button must
        // turn the click down and leave it to the header.
        EXPECT_EQ (header.getComponentAt (200, 20), &header) << width;

        // The link is empty where the notice did not fit, as at 420 px.
        if (! children.link->getBounds().isEmpty())
        {
            EXPECT_EQ (header.getComponentAt (children.link->getBounds().getCentre()), children.link) << width;
        }
    }
}

//==============================================================================
class HeaderWithChecker  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Setup: a temporary home, so the config written here stays out of the real one, and a
        // server whose reply the checker will read; ShowsTheNoticeAfterAReport expects that reply
        // to be reported.
        ASSERT_TRUE (server.isListening());
        ASSERT_TRUE (kx::getConfigFile().replaceWithText ("<KX_ANALYSER><AUTOUPDATE enabled=\"1\" frequency=\"1\"/></KX_ANALYSER>"));
        server.setReply (200, "<PRODUCT version=\"20.0.0\"/>");
        header.setBounds (0, 0, 800, 40);
    }

    // The checker writes timeOfLastUpdate once it has read the answer;
    // StaysHiddenWhenTheCheckerGoesFirst polls for it.
    static bool hasTimeStamp()
    {
        const auto root = kx::loadConfig();
        const auto* element = kx::findConfigElement (*root, "AUTOUPDATE");
        return element != nullptr && element->hasAttribute ("timeOfLastUpdate");
    }

    // Members are destroyed in reverse order, so checker goes first, before the header, server and
    // home it uses.
    kxtest::TemporaryHome home;
    kxtest::NoProxy noProxy;
    kxtest::LoopbackHttpServer server;
    HeaderComponent header;
    std::unique_ptr<kx::AutoUpdateManager> checker { std::make_unique<kx::AutoUpdateManager> (server.getUrl(), 10) };
};

TEST_F (HeaderWithChecker, ShowsTheNoticeAfterAReport)
{
    checker->addListener (&header);
    checker->startThread (juce::Thread::Priority::normal);

    Children children (header);
    // The report reaches the header through the message loop, so messages are pumped for up to 20
    // s until the link shows.
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return children.link->isVisible(); }, 20000));
    EXPECT_TRUE (children.label->isVisible());

    // Detached before the fixture destroys the header.
    checker->removeListener (&header);
}

TEST_F (HeaderWithChecker, StaysHiddenWhenTheCheckerGoesFirst)
{
    checker->addListener (&header);
    checker->startThread (juce::Thread::Priority::normal);

    // The answer is in, its report posted; the checker goes before the report is delivered.
    for (int waited = 0; ! hasTimeStamp(); waited += 5)
    {
        ASSERT_LT (waited, 20000);
        juce::Thread::sleep (5);
    }

    // Destroying the checker with its report still queued must drop the report.
    checker.reset();
    // Delivering what is pending afterwards must not show the notice.
    kxtest::dispatchPendingMessages();

    Children children (header);
    EXPECT_FALSE (children.link->isVisible());
    EXPECT_FALSE (children.label->isVisible());
}

} // namespace
