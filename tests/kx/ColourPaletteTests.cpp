/*
 * Tests the colour palette widget, which has 99 swatches in 11 columns of 9. Each column runs from
 * tints of a base colour, through the base itself, to shades of it, and each swatch is named by
 * the lower-case hex of its ARGB value. A local blend helper recomputes the expected channels in
 * the same 8-bit maths, and a table fixes columns 0 and 5 exactly. Further tests check the
 * 15-pixel layout and how clicks reach listeners. Every test finds a swatch by index column * 9 +
 * row.
 */
#include <gtest/gtest.h>
#include <support/CaseName.h>
#include <support/MessageLoop.h>

#include <kx/widgets/ColourPalette.h>

#include <cmath>
#include <vector>

namespace
{

using kxtest::caseName;

// Keeps every colour it is told about, in order, so a duplicate or missing notification changes
// the vector's size.
struct RecordingListener  : public kx::ColourPalette::Listener
{
    void colourPicked (juce::Colour c) override  { picked.push_back (c); }
    std::vector<juce::Colour> picked;
};

/** A channel blended towards target by amount, as 8-bit maths: it moves by
    floor ((to - from) * round (amount * 255) / 256); amounts of 0 and 1 give the ends.
*/
juce::uint8 blend (int from, int to, float amount)
{
    // Amount 0 returns the channel unchanged, so a row with amount 0 expects the base colour
    // exactly.
    if (amount <= 0.0f)
        return (juce::uint8) from;

    // Worked example: from 100 to 255 at 0.2 gives parts = 51, a move of floor (155 * 51 / 256) =
    // floor (30.88) = 30, and so 130.
    const auto parts = (int) std::lround (amount * 255.0f);
    return (juce::uint8) (from + (int) std::floor ((to - from) * parts / 256.0));
}

//==============================================================================
struct SwatchCase
{
    std::string name;
    int column, row;
    juce::uint32 expected;
};

// Makes GoogleTest print a failing case by its name instead of its raw bytes.
void PrintTo (const SwatchCase& c, std::ostream* os) { *os << c.name; }

class PaletteSwatch : public ::testing::TestWithParam<SwatchCase> {};

TEST_P (PaletteSwatch, HasTheTintOrShadeOfItsColumn)
{
    const auto& c = GetParam();
    kx::ColourPalette palette;

    // Nine swatches per column, so column 5 row 3 is swatch 48.
    const auto* swatch = palette.getSwatch (c.column * 9 + c.row);
    ASSERT_NE (swatch, nullptr);
    EXPECT_EQ (swatch->getColour().getARGB(), c.expected);
    // The name must match the hex of the whole ARGB value; with an opaque alpha the leading digit
    // is never zero, so the name has eight digits.
    EXPECT_EQ (swatch->getName(), juce::String::toHexString ((int) c.expected));
}

INSTANTIATE_TEST_SUITE_P (Table, PaletteSwatch, ::testing::Values (
    SwatchCase { "GreyRow0",  0, 0, 0xffe5e3e2 }, SwatchCase { "GreenRow0", 5, 0, 0xffd5f4da },
    SwatchCase { "GreyRow1",  0, 1, 0xffcbc9c6 }, SwatchCase { "GreenRow1", 5, 1, 0xffaceab6 },
    SwatchCase { "GreyRow2",  0, 2, 0xffb2aeaa }, SwatchCase { "GreenRow2", 5, 2, 0xff84e093 },
    SwatchCase { "GreyRow3",  0, 3, 0xff98938e }, SwatchCase { "GreenRow3", 5, 3, 0xff5bd66f },
    SwatchCase { "GreyRow4",  0, 4, 0xff7f7972 }, SwatchCase { "GreenRow4", 5, 4, 0xff33cc4c },
    SwatchCase { "GreyRow5",  0, 5, 0xff65605b }, SwatchCase { "GreenRow5", 5, 5, 0xff28a33c },
    SwatchCase { "GreyRow6",  0, 6, 0xff4c4844 }, SwatchCase { "GreenRow6", 5, 6, 0xff1e7a2d },
    SwatchCase { "GreyRow7",  0, 7, 0xff33302d }, SwatchCase { "GreenRow7", 5, 7, 0xff14521e },
    SwatchCase { "GreyRow8",  0, 8, 0xff191817 }, SwatchCase { "GreenRow8", 5, 8, 0xff0a290f }),
    caseName<SwatchCase>);

//==============================================================================
TEST (ColourPalette, NinetyNineSwatchesEachColumnThroughItsBaseColour)
{
    kx::ColourPalette palette;
    // 11 columns times 9 rows.
    ASSERT_EQ (palette.getNumSwatches(), 99);

    const juce::uint32 bases[] = { 0xff7f7972, 0xffff5f3f, 0xffffbf3f, 0xffffff3f, 0xff95e544, 0xff33cc4c,
                                   0xff33cccc, 0xff1597d8, 0xff6666ff, 0xffbd54f2, 0xffff59c7 };

    for (int column = 0; column < 11; ++column)
    {
        const juce::Colour base (bases[column]);
        const float towardsWhite[] = { 0.8f, 0.6f, 0.4f, 0.2f, 0.0f };
        const float towardsBlack[] = { 0.2f, 0.4f, 0.6f, 0.8f };

        for (int row = 0; row < 9; ++row)
        {
            // Rows 0 to 4 move towards white by 0.8 down to 0.0, so row 4 is the base; rows 5 to 8
            // move towards black by 0.2 up to 0.8.
            const auto target = row < 5 ? 255 : 0;
            const auto amount = row < 5 ? towardsWhite[row] : towardsBlack[row - 5];
            const juce::Colour expected (blend (base.getRed(), target, amount),
                                         blend (base.getGreen(), target, amount),
                                         blend (base.getBlue(), target, amount));

            const auto colour = palette.getSwatch (column * 9 + row)->getColour();
            EXPECT_EQ (colour, expected) << "column " << column << " row " << row;
            // No amount goes past 0.8, so no swatch may reach pure white or pure black.
            EXPECT_NE (colour, juce::Colours::white);
            EXPECT_NE (colour, juce::Colours::black);
        }
    }
}

TEST (ColourPalette, SwatchNamesAreEightLowerCaseHexDigits)
{
    kx::ColourPalette palette;

    for (int i = 0; i < palette.getNumSwatches(); ++i)
    {
        const auto name = palette.getSwatch (i)->getName();
        EXPECT_EQ (name.length(), 8) << name;
        EXPECT_TRUE (name.containsOnly ("0123456789abcdef")) << name;
    }
}

TEST (ColourPalette, LaysOutFifteenPixelSwatchesColumnByColumn)
{
    kx::ColourPalette palette;
    // 165 = 11 * 15 and 135 = 9 * 15, so every swatch gets exactly 15 by 15 pixels.
    palette.setSize (165, 135);

    for (int column = 0; column < 11; ++column)
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ (palette.getSwatch (column * 9 + row)->getBounds(),
                       juce::Rectangle<int> (column * 15, row * 15, 15, 15))
                << "column " << column << " row " << row;
}

TEST (ColourPalette, EachClickReportsTheSwatchColourOncePerListener)
{
    kx::ColourPalette palette;
    RecordingListener listener;
    palette.addListener (&listener);
    // Added twice on purpose: three picks are expected, not six, so a repeated registration must
    // be heard once.
    palette.addListener (&listener);

    // The first swatch, swatch 49 (column 5 row 4), and the last (column 10 row 8).
    const int picks[] = { 0, 49, 98 };

    for (auto index : picks)
        palette.getSwatch (index)->triggerClick();

    // Picks are counted only after pending messages run, so a notification posted through the
    // message queue is still heard.
    kxtest::dispatchPendingMessages();

    ASSERT_EQ (listener.picked.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        const auto* swatch = palette.getSwatch (picks[i]);
        EXPECT_EQ (listener.picked[i], swatch->getColour());
        // The swatch name parsed back as hex gives the same ARGB value that was reported.
        EXPECT_EQ (listener.picked[i].getARGB(), (juce::uint32) swatch->getName().getHexValue32());
    }
}

TEST (ColourPalette, ARemovedListenerHearsNothing)
{
    kx::ColourPalette palette;
    RecordingListener listener;
    palette.addListener (&listener);
    palette.removeListener (&listener);

    palette.getSwatch (4)->triggerClick();
    kxtest::dispatchPendingMessages();

    EXPECT_TRUE (listener.picked.empty());
}

} // namespace
