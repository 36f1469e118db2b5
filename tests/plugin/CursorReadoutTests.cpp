/*
 * Checks the cursor read-out's conversions: a column to a frequency on a logarithmic 20 Hz to 20
 * kHz scale, a row to a level on a linear dB range, each then formatted as text. It also checks
 * where the frequency and level texts are placed, and that getFrequencyAt matches a
 * single-precision reference bit for bit at every column of several widths. Each parameterised
 * suite takes its cases from a table, named through kxtest::caseName.
 */
#include <gtest/gtest.h>
#include "editor/CursorReadout.h"
#include <support/AwkwardSamples.h>
#include <support/CaseName.h>

#include <cmath>
#include <vector>

namespace
{

//==============================================================================
struct FrequencyCase
{
    const char* name;
    // Column x of an analyser width pixels wide; x equal to width is the right edge, which reads
    // 20 kHz.
    int x, width;
    const char* text;
};

// 20 * 1000^(x / width), worked out by hand.
const FrequencyCase frequencyCases[] = {
    { "LeftEdge",              0,  584, "20.00Hz"  },
    { "Middle",              292,  584, "632.46Hz" },   // 20 * sqrt (1000) = 632.456
    { "LastColumn",          583,  584, "19.76kHz" },   // 20000 * 1000^(-1/584) = 19764.8
    { "RightEdge",           584,  584, "20.00kHz" },
    { "TenthOfTheWay",       100, 1000, "39.91Hz"  },   // 20 * 1.99526
    { "JustPastOneKilohertz", 600, 1000, "1.26kHz" },   // 20 * 63.0957 = 1261.9
};

class CursorFrequencyText : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P (CursorFrequencyText, ReadsTheLogarithmicScale)
{
    const auto& c = GetParam();
    // The text is formatted from the computed frequency, so the conversion and the formatting are
    // checked together: column 292 of 584 gives 20 * 1000^0.5 = 632.456, shown as "632.46Hz".
    EXPECT_EQ (CursorReadout::getFrequencyText (CursorReadout::getFrequencyAt (c.x, c.width)), c.text);
}

INSTANTIATE_TEST_SUITE_P (CursorReadout, CursorFrequencyText, ::testing::ValuesIn (frequencyCases),
                          kxtest::caseName<FrequencyCase>);

//==============================================================================
struct LevelCase
{
    const char* name;
    int y, height;
    // The dB range mapped onto the rows, with maxDb at row 0 and minDb at row height.
    float minDb, maxDb;
    const char* text;
};

// maxDb - (y / height) * (maxDb - minDb), worked out by hand.
const LevelCase levelCases[] = {
    { "TopOfTheDefaultRange",       0, 360,  -96.0f, 0.0f, "0.0dB"    },
    { "MiddleOfTheDefaultRange",  180, 360,  -96.0f, 0.0f, "-48.0dB"  },
    { "LastRowOfTheDefaultRange", 359, 360,  -96.0f, 0.0f, "-95.7dB"  },   // 96 * 359 / 360 = 95.733
    { "QuarterOfASixtyDbRange",    90, 360,  -60.0f, 0.0f, "-15.0dB"  },
    { "LastRowOfAWideRange",      359, 360, -120.0f, 0.0f, "-119.7dB" },   // 120 * 359 / 360 = 119.667
    { "RangeNotEndingAtZero",     100, 400,  -40.0f, 20.0f, "5.0dB"   },   // 20 - 60 / 4
};

class CursorLevelText : public ::testing::TestWithParam<LevelCase> {};

TEST_P (CursorLevelText, FollowsTheRange)
{
    const auto& c = GetParam();
    // Row 100 of 400 in -40 to +20 dB gives 20 - 0.25 * 60 = 5.0, shown as "5.0dB".
    EXPECT_EQ (CursorReadout::getLevelText (CursorReadout::getLevelAt (c.y, c.height, c.minDb, c.maxDb)), c.text);
}

INSTANTIATE_TEST_SUITE_P (CursorReadout, CursorLevelText, ::testing::ValuesIn (levelCases),
                          kxtest::caseName<LevelCase>);

TEST (CursorReadoutPlacement, FrequencyTextFlipsLeftNearTheRightEdge)
{
    EXPECT_EQ (CursorReadout::getFrequencyTextBounds (0, 584), juce::Rectangle<int> (5, 0, 150, 25));
    EXPECT_EQ (CursorReadout::getFrequencyTextJustification (0, 584), juce::Justification::centredLeft);

    // Up to column 518 the 150 px box starts 5 px right of the cursor. From 519 it ends 5 px left
    // of it, at x - 155, so 519 gives 364 and 583 gives 428.
    EXPECT_EQ (CursorReadout::getFrequencyTextBounds (518, 584), juce::Rectangle<int> (523, 0, 150, 25));
    EXPECT_EQ (CursorReadout::getFrequencyTextBounds (519, 584), juce::Rectangle<int> (364, 0, 150, 25));
    EXPECT_EQ (CursorReadout::getFrequencyTextBounds (583, 584), juce::Rectangle<int> (428, 0, 150, 25));
    EXPECT_EQ (CursorReadout::getFrequencyTextJustification (583, 584), juce::Justification::centredRight);

    // The level text sits 5 px below row 180 and at 429, which is 584 - 155.
    EXPECT_EQ (CursorReadout::getLevelTextBounds (180, 584), juce::Rectangle<int> (429, 185, 150, 25));
}

//==============================================================================
/** The frequency under column x of an analyser `width` pixels wide, as the read-out has
    always computed it: 20 * 1000^(x / width) in single precision.
*/
float frequencyUnderColumn (int x, int width)
{
    // All arithmetic stays in float, so the reference carries the same single-precision rounding
    // as the read-out.
    return 20.0f * std::pow (1000.0f, (float) x / (float) width);
}

std::vector<std::uint32_t> bitsOf (float value)
{
    // The checks compare these words rather than float values, so they fail on any differing bit.
    return kxtest::bitsOf (&value, 1);
}

struct WidthCase
{
    const char* name;
    int width;
};

class CursorFrequencyEveryColumn : public ::testing::TestWithParam<WidthCase> {};

TEST_P (CursorFrequencyEveryColumn, IsTheLogarithmicScaleBitForBit)
{
    const auto width = GetParam().width;

    // The loop includes x == width, so the right edge is covered as well as every column.
    for (int x = 0; x <= width; ++x)
    {
        const auto expected = frequencyUnderColumn (x, width);
        const auto frequency = CursorReadout::getFrequencyAt (x, width);
        ASSERT_EQ (bitsOf (frequency), bitsOf (expected)) << "x " << x << " of " << width;
        // The texts must also agree, so formatting depends only on the frequency value.
        ASSERT_EQ (CursorReadout::getFrequencyText (frequency), CursorReadout::getFrequencyText (expected));
    }
}

INSTANTIATE_TEST_SUITE_P (CursorReadout, CursorFrequencyEveryColumn, ::testing::Values (
    WidthCase { "OneColumn", 1 },
    WidthCase { "Narrow", 97 },
    WidthCase { "EditorDefault", 584 },
    WidthCase { "OddWidth", 585 },
    WidthCase { "Thousand", 1000 },
    WidthCase { "FullHd", 1920 },
    WidthCase { "UltraHd", 3840 }),
    kxtest::caseName<WidthCase>);

// A width of zero or less is treated as 1. Column 0 then reads 20 Hz, and column 1 reads 20 *
// 1000^1 = 20 kHz.
TEST (CursorReadout, AnEmptyAnalyserReadsAsOneColumnWide)
{
    EXPECT_EQ (bitsOf (CursorReadout::getFrequencyAt (0, 0)), bitsOf (20.0f));
    EXPECT_EQ (bitsOf (CursorReadout::getFrequencyAt (1, 0)), bitsOf (frequencyUnderColumn (1, 1)));
    EXPECT_EQ (bitsOf (CursorReadout::getFrequencyAt (1, -5)), bitsOf (frequencyUnderColumn (1, 1)));
}

} // namespace
