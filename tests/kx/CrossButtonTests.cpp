#include <gtest/gtest.h>
#include <support/ComponentProbes.h>

#include <kx/widgets/CrossButton.h>
#include <kx/widgets/DeleteButton.h>

#include <cmath>

namespace
{

using kxtest::pixelIs;

const auto backdrop = juce::Colours::black;
const auto ink = juce::Colour (0xff33cc4c);

TEST (CrossButton, DrawsBothDiagonalsOfItsBounds)
{
    kx::CrossButton button ("unload");
    button.setColour (juce::TextButton::buttonColourId, ink);
    button.setSize (40, 10);

    const auto image = kxtest::paintOver (backdrop, button);

    // The diagonals of a 40 by 10 box: y = x / 4 and y = (40 - x) / 4, checked at pixels
    // whose centres lie within a quarter pixel of a line.
    EXPECT_TRUE (pixelIs (image, 20, 5, ink, 60));
    EXPECT_TRUE (pixelIs (image, 10, 2, ink, 60));
    EXPECT_TRUE (pixelIs (image, 29, 2, ink, 60));
    EXPECT_TRUE (pixelIs (image, 30, 7, ink, 60));

    // Away from the lines nothing is drawn.
    EXPECT_TRUE (pixelIs (image, 20, 1, backdrop));
    EXPECT_TRUE (pixelIs (image, 2, 5, backdrop));
}

TEST (CrossButton, StateColourBrightensWhenHighlightedAndDarkensWhenDown)
{
    const auto base = juce::Colour (0xff7f7972);

    EXPECT_EQ (kx::CrossButton::getStateColour (base, false, false), base);
    EXPECT_EQ (kx::CrossButton::getStateColour (base, false, true), base);

    // A 40% blend moves each 8-bit channel by floor ((to - from) * round (0.4 * 255) / 256).
    const auto towards = [] (int from, int to) { return (juce::uint8) (from + (int) std::floor ((to - from) * 102 / 256.0)); };
    EXPECT_EQ (kx::CrossButton::getStateColour (base, true, false),
               juce::Colour (towards (0x7f, 255), towards (0x79, 255), towards (0x72, 255)));
    EXPECT_EQ (kx::CrossButton::getStateColour (base, true, true),
               juce::Colour (towards (0x7f, 0), towards (0x79, 0), towards (0x72, 0)));
}

TEST (CrossButton, TransparentColourDrawsNothing)
{
    kx::CrossButton button ("unload");
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setSize (20, 20);

    const auto image = kxtest::paintOver (backdrop, button);

    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE (pixelIs (image, i, i, backdrop, 0));
}

//==============================================================================
TEST (DeleteButton, DrawsLidHandleAndBodyOutlineAtTwentyPixels)
{
    kx::DeleteButton button ("delete");
    button.setColour (juce::TextButton::buttonColourId, ink);
    button.setSize (20, 20);

    const auto image = kxtest::paintOver (backdrop, button);

    // Lid: y 1 to 3 from x 2 to 18; handle: y 0 to 1 between x 7 and 13.
    EXPECT_TRUE (pixelIs (image, 2, 2, ink));
    EXPECT_TRUE (pixelIs (image, 17, 1, ink));
    EXPECT_TRUE (pixelIs (image, 10, 0, ink));
    EXPECT_TRUE (pixelIs (image, 3, 0, backdrop));
    EXPECT_TRUE (pixelIs (image, 16, 0, backdrop));
    EXPECT_TRUE (pixelIs (image, 10, 4, backdrop));

    // Body (3, 5, 14, 15) with a 2-pixel border inside it, hollow while not hovered.
    EXPECT_TRUE (pixelIs (image, 3, 12, ink));
    EXPECT_TRUE (pixelIs (image, 4, 12, ink));
    EXPECT_TRUE (pixelIs (image, 5, 12, backdrop));
    EXPECT_TRUE (pixelIs (image, 16, 12, ink));
    EXPECT_TRUE (pixelIs (image, 10, 5, ink));
    EXPECT_TRUE (pixelIs (image, 10, 19, ink));
    EXPECT_TRUE (pixelIs (image, 10, 12, backdrop));
    EXPECT_TRUE (pixelIs (image, 2, 12, backdrop));
    EXPECT_TRUE (pixelIs (image, 17, 12, backdrop));
}

} // namespace
