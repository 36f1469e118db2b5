/*
 * Checks the colour button's painting and the call-out box its click opens. One test paints the
 * button over black and samples its drop outline. The fixture builds a button whose box opens
 * inside an 800 by 600 parent component and records picks through a listener. It pumps the message
 * loop because the box appears and disappears asynchronously.
 */
#include <gtest/gtest.h>
#include <support/ComponentProbes.h>
#include <support/MessageLoop.h>

#include <kx/widgets/ColourButton.h>
#include <kx/lookandfeel/LookAndFeel.h>

#include <vector>

namespace
{

using kxtest::pixelIs;

// Keeps every reported colour in arrival order, so tests can count and compare picks.
struct RecordingListener  : public kx::ColourButton::Listener
{
    void colourChanged (juce::Colour c) override  { picked.push_back (c); }
    std::vector<juce::Colour> picked;
};

// Returns the first call-out box among the parent's direct children, or nullptr when none is open.
juce::CallOutBox* findOpenBox (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            return box;

    return nullptr;
}

// Looks only at the box's direct children and returns nullptr if no palette is among them.
kx::ColourPalette* findPalette (juce::CallOutBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* palette = dynamic_cast<kx::ColourPalette*> (child))
            return palette;

    return nullptr;
}


//==============================================================================
TEST (ColourButton, DrawsAStretchedDropOutline)
{
    const auto ink = juce::Colour (0xffff5f3f);
    kx::ColourButton button ("colour");
    button.setColour (juce::TextButton::buttonColourId, ink);
    button.setSize (40, 20);

    const auto image = kxtest::paintOver (juce::Colours::black, button);

    // Unit drop: tip (0.5, 0.05), bottom (0.5, 0.95), sides (0.15, 0.6) and (0.85, 0.6),
    // stroked 2 px wide (a tenth of 20); hollow while not highlighted.
    EXPECT_TRUE (pixelIs (image, 20, 19, ink, 60));
    // The 40 by 20 button scales the unit shape by 40 across and 20 down, putting the bottom at
    // (20, 19) and the left side at (6, 12). The right side lies at x 34, so 33 falls within its 2
    // px stroke.
    EXPECT_TRUE (pixelIs (image, 6, 12, ink, 60));
    EXPECT_TRUE (pixelIs (image, 33, 12, ink, 60));
    // This point lies inside the drop and stays black because the outline is unfilled, while (2,
    // 2) lies outside the drop altogether.
    EXPECT_TRUE (pixelIs (image, 20, 12, juce::Colours::black));
    EXPECT_TRUE (pixelIs (image, 2, 2, juce::Colours::black));
}

class ColourButtonBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.setBounds (0, 0, 800, 600);
        button = std::make_unique<kx::ColourButton> ("colour");
        button->setLookAndFeel (&lookAndFeel);
        button->setBounds (100, 100, 20, 20);
        button->setBoxParent (&parent);
        button->addListener (&listener);
    }

    // The button drops its look-and-feel and is destroyed first. Messages are then pumped for up
    // to 2000 until no box remains, so the next test starts with an empty parent.
    void TearDown() override
    {
        if (button != nullptr)
            button->setLookAndFeel (nullptr);

        button.reset();
        kxtest::dispatchMessagesUntil ([this] { return noBoxOpen(); }, 2000);
    }

    juce::CallOutBox* findOpenBox()     { return ::findOpenBox (parent); }
    bool noBoxOpen()                    { return findOpenBox() == nullptr; }

    kx::ColourPalette* openPalette()
    {
        // triggerClick posts its click as a message, so the box only appears once messages are
        // dispatched; nullptr means it never showed within 2000.
        button->triggerClick();

        if (! kxtest::dispatchMessagesUntil ([this] { return findOpenBox() != nullptr; }, 2000))
            return nullptr;

        return findPalette (*findOpenBox());
    }

    // The test server has no window manager, so the box opens inside a parent component
    // rather than as a window of its own.
    juce::Component parent;
    kx::LookAndFeel lookAndFeel;
    RecordingListener listener;
    std::unique_ptr<kx::ColourButton> button;
};

TEST_F (ColourButtonBox, AClickOpensThePaletteInABoxThatStaysOpenAcrossPicks)
{
    auto* palette = openPalette();
    ASSERT_NE (palette, nullptr);
    EXPECT_EQ (palette->getWidth(), 165);
    EXPECT_EQ (palette->getHeight(), 135);
    EXPECT_EQ (palette->getNumSwatches(), 99);

    // Each swatch click is likewise posted, so the three picks reach the listener only after
    // pending messages are dispatched, and they arrive in click order.
    palette->getSwatch (3)->triggerClick();
    palette->getSwatch (40)->triggerClick();
    palette->getSwatch (95)->triggerClick();
    kxtest::dispatchPendingMessages();

    ASSERT_EQ (listener.picked.size(), 3u);
    EXPECT_EQ (listener.picked[0], palette->getSwatch (3)->getColour());
    EXPECT_EQ (listener.picked[1], palette->getSwatch (40)->getColour());
    EXPECT_EQ (listener.picked[2], palette->getSwatch (95)->getColour());
    // The box stays open after three picks.
    EXPECT_NE (findOpenBox(), nullptr);

    // The button only reports: its own colour is the listener's business.
    EXPECT_FALSE (button->isColourSpecified (juce::TextButton::buttonColourId));
}

TEST_F (ColourButtonBox, DestroyingTheButtonClosesItsBoxAndSilencesThePalette)
{
    auto* palette = openPalette();
    ASSERT_NE (palette, nullptr);

    // This follows TearDown's order, clearing the look-and-feel and then destroying the button
    // while its box is still present.
    button->setLookAndFeel (nullptr);
    button.reset();

    // Before the box has gone, a pick reaches no one.
    palette->getSwatch (10)->triggerClick();

    // Once the box has gone, the listener must still hold no picks, including the one from the
    // click queued above.
    EXPECT_TRUE (kxtest::dispatchMessagesUntil ([this] { return noBoxOpen(); }, 2000));
    EXPECT_TRUE (listener.picked.empty());
}

} // namespace
