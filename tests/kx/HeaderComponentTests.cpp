#include <gtest/gtest.h>
#include <kx/ConfigFile.h>
#include <kx/Fonts.h>
#include <kx/HeaderComponent.h>

#include "support/CaseName.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "support/TemporaryHome.h"

namespace
{

using kx::HeaderComponent;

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
    EXPECT_FLOAT_EQ (HeaderComponent::getTitleWidth (100.0f, 25), 200.0f);
}

struct NoticeCase
{
    std::string name;
    int width, height;
    float labelWidth, bothWidth, fontHeight;
    juce::Rectangle<int> label, link;
};

class NoticeLayout  : public ::testing::TestWithParam<NoticeCase> {};

TEST_P (NoticeLayout, OneLineCentredLabelThenLink)
{
    const auto& c = GetParam();
    const auto layout = HeaderComponent::getNoticeLayout (c.width, c.height, c.labelWidth, c.bothWidth, c.fontHeight);

    EXPECT_EQ (layout.label, c.label);
    EXPECT_EQ (layout.link, c.link);
}

INSTANTIATE_TEST_SUITE_P (Header, NoticeLayout, ::testing::Values (
    // n = 205: label 140, link 65; x = (800 - 205) / 2, y = (40 - 16) / 2.
    NoticeCase { "Whole",          800, 40, 140.0f, 200.0f, 16.0f, { 297, 12, 140, 16 }, { 437, 12, 65, 16 } },
    NoticeCase { "RoundedUp",      801, 41, 139.2f, 199.01f, 16.4f, { 298, 12, 140, 16 }, { 438, 12, 65, 16 } },
    NoticeCase { "NarrowerThanIt", 100, 40, 140.0f, 200.0f, 16.0f, { -52, 12, 140, 16 }, { 88, 12, 65, 16 } },
    NoticeCase { "LabelAtMostAll", 800, 40, 300.0f, 200.0f, 16.0f, { 297, 12, 205, 16 }, { 502, 12, 0, 16 } }),
    kxtest::caseName<NoticeCase>);

struct VersionCase
{
    std::string name;
    juce::String version, shown;
};

class ShortVersion  : public ::testing::TestWithParam<VersionCase> {};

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
    EXPECT_FALSE (page.toString (false).containsChar (' '));
}

//==============================================================================
TEST (Header, BandSlantsByOneHeaderHeight)
{
    HeaderComponent header;
    header.setBounds (0, 0, 800, 40);

    const auto textWidth = kx::getMontserratFont (25.0f).getStringWidthFloat ("KX Analyser 19.10");
    const auto bandWidth = HeaderComponent::getTitleWidth (textWidth, 40);
    const auto bandRight = juce::roundToInt (bandWidth);

    juce::Image image (juce::Image::ARGB, 800, 40, true);
    {
        juce::Graphics g (image);
        header.paintEntireComponent (g, false);
    }

    const auto alphaAt = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha(); };

    // The top edge reaches the full width, the bottom edge one height less.
    EXPECT_EQ (alphaAt (2, 2), 0x3f);
    EXPECT_EQ (alphaAt (bandRight - 3, 0), 0x3f);
    EXPECT_EQ (alphaAt (bandRight + 3, 0), 0);
    EXPECT_EQ (alphaAt (bandRight - 40 - 4, 39), 0x3f);
    EXPECT_EQ (alphaAt (bandRight - 40 + 3, 39), 0);

    // The button takes the right end, as wide as the band.
    Children children (header);
    EXPECT_EQ (children.button->getBounds(), juce::Rectangle<int> (800 - bandRight, 0, bandRight, 40));
}

TEST (Header, ANarrowHeaderGivesTheButtonItsWholeWidth)
{
    HeaderComponent header;
    header.setBounds (0, 0, 120, 40);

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

    header.newVersionAvailable (nullptr);

    EXPECT_TRUE (children.label->isVisible());
    EXPECT_TRUE (children.link->isVisible());
    EXPECT_EQ (children.link->getURL().toString (false), HeaderComponent::getProductPage().toString (false));
}

//==============================================================================
class HeaderWithChecker  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.isListening());
        ASSERT_TRUE (kx::getConfigFile().replaceWithText ("<KX_ANALYSER><AUTOUPDATE enabled=\"1\" frequency=\"1\"/></KX_ANALYSER>"));
        server.setReply (200, "<PRODUCT version=\"20.0.0\"/>");
        header.setBounds (0, 0, 800, 40);
    }

    static bool hasTimeStamp()
    {
        const auto root = kx::loadConfig();
        const auto* element = kx::findConfigElement (*root, "AUTOUPDATE");
        return element != nullptr && element->hasAttribute ("timeOfLastUpdate");
    }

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
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([&] { return children.link->isVisible(); }, 20000));
    EXPECT_TRUE (children.label->isVisible());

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

    checker.reset();
    kxtest::dispatchPendingMessages();

    Children children (header);
    EXPECT_FALSE (children.link->isVisible());
    EXPECT_FALSE (children.label->isVisible());
}

} // namespace
