/*
 * Checks kx::RotarySlider through tables of cases: how it formats a value within a digit budget,
 * where a value sits in its range under a skew, which angles the value arc spans in each arc mode,
 * where the knob and its three texts are laid out, and which pixels get painted. Each table is a
 * parameterised suite whose cases print by name through PrintTo and caseName. The paint tests
 * render the slider over a known backdrop and sample pixels on the arcs' radius. The last tests
 * measure the WCAG contrast between the library's value arc and its bare track.
 */
#include <gtest/gtest.h>
#include <support/CaseName.h>
#include <support/ComponentProbes.h>

#include <kx/lookandfeel/Colours.h>
#include <kx/lookandfeel/LookAndFeel.h>
#include <kx/widgets/RotarySlider.h>

#include <cmath>
#include <vector>

namespace
{

using kxtest::caseName;
using kxtest::pixelIs;
using ArcMode = kx::RotarySlider::ArcMode;

// Angles below are in radians clockwise from 12 o'clock, so the scale runs from -0.75 pi at the
// lower left to 0.75 pi at the lower right, with its gap at the bottom.
constexpr double pi = juce::MathConstants<double>::pi;

//==============================================================================
struct FormatCase
{
    std::string name;
    double value;
    // Digits the formatted value may show; integer digits are never cut to fit it, and a budget of
    // zero or less leaves no decimals.
    int digits;
    const char* expected;
};

// Makes gtest name a failing case by its name instead of dumping its bytes.
void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }

class RotarySliderFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P (RotarySliderFormat, ShowsTheDigitBudget)
{
    const auto& c = GetParam();
    EXPECT_EQ (kx::RotarySlider::formatValue (c.value, c.digits), juce::String (c.expected));
}

// Decimals are the budget less the integer digits, so 12.3456 with 4 digits keeps 2 and reads
// 12.35, while 440 keeps 1. A value below one counts as one integer digit, giving 0.050. Ties with
// no decimals left round half to even: 1234.5 gives 1234 and 1235.5 gives 1236. Values past the
// range of int, up to 1e20, still print every digit, and -0.4 rounded to no decimals prints 0, not
// -0.
INSTANTIATE_TEST_SUITE_P (Table, RotarySliderFormat, ::testing::Values (
    FormatCase { "BelowOneKeepsTheDecimalsOfOnes",  0.05,        4, "0.050" },
    FormatCase { "Units",                           5.0,         4, "5.000" },
    FormatCase { "Tens",                            12.3456,     4, "12.35" },
    FormatCase { "Hundreds",                        440.0,       4, "440.0" },
    FormatCase { "ThousandsHalfToEvenDown",         1234.5,      4, "1234" },
    FormatCase { "ThousandsHalfToEvenUp",           1235.5,      4, "1236" },
    FormatCase { "TenThousands",                    12345.0,     4, "12345" },
    FormatCase { "TenThousandsRounded",             12345.6,     4, "12346" },
    FormatCase { "IntegersNeverLoseDigits",         440.0,       2, "440" },
    FormatCase { "Negative",                        -5.0,        4, "-5.000" },
    FormatCase { "NegativeTens",                    -12.3456,    3, "-12.3" },
    FormatCase { "NoBudget",                        5.4,         0, "5" },
    FormatCase { "NegativeBudget",                  2.5,        -3, "2" },
    FormatCase { "SmallNegativeRoundsToPlainZero",  -0.4,        1, "0" },
    FormatCase { "PastTheRangeOfInt",               3.0e9 + 0.5, 4, "3000000000" },
    FormatCase { "Huge",                            1.0e20,      4, "100000000000000000000" },
    FormatCase { "HugeNegative",                    -4.0e12,     4, "-4000000000000" }),
    caseName<FormatCase>);

//==============================================================================
struct ProportionCase
{
    std::string name;
    double value, minimum, maximum, skew;
    float expected;
};

void PrintTo (const ProportionCase& c, std::ostream* os) { *os << c.name; }

class RotarySliderProportion : public ::testing::TestWithParam<ProportionCase> {};

TEST_P (RotarySliderProportion, IsThePlaceInTheRangeRaisedToTheSkew)
{
    const auto& c = GetParam();
    // The proportion is (value - minimum) / (maximum - minimum) raised to the skew: 25 in 0..100
    // is 0.25, and 0.25 to the power 0.5 is 0.5.
    const auto proportion = kx::RotarySlider::getValueProportion (c.value, c.minimum, c.maximum, c.skew);

    // NaN is checked on its own because it compares unequal to everything, so EXPECT_NEAR would
    // only report a mismatch; an empty or inverted range must give 0.
    EXPECT_FALSE (std::isnan (proportion));
    EXPECT_NEAR (proportion, c.expected, 1.0e-6f);
}

// Values outside the range are not clamped: 12 in 0..10 gives 1.2.
INSTANTIATE_TEST_SUITE_P (Table, RotarySliderProportion, ::testing::Values (
    ProportionCase { "Minimum",           -10.0, -10.0, 30.0, 1.0, 0.0f },
    ProportionCase { "Middle",            10.0,  -10.0, 30.0, 1.0, 0.5f },
    ProportionCase { "Maximum",           30.0,  -10.0, 30.0, 1.0, 1.0f },
    ProportionCase { "Skewed",            25.0,  0.0,   100.0, 0.5, 0.5f },
    ProportionCase { "NotClamped",        12.0,  0.0,   10.0, 1.0, 1.2f },
    ProportionCase { "EmptyRange",        5.0,   5.0,   5.0,  1.0, 0.0f },
    ProportionCase { "InvertedRange",     3.0,   5.0,   1.0,  1.0, 0.0f }),
    caseName<ProportionCase>);

//==============================================================================
struct ArcCase
{
    std::string name;
    float proportion;
    ArcMode mode;
    double start, end;
};

void PrintTo (const ArcCase& c, std::ostream* os) { *os << c.name; }

class RotarySliderArc : public ::testing::TestWithParam<ArcCase> {};

TEST_P (RotarySliderArc, RunsFromTheModesOrigin)
{
    const auto& c = GetParam();
    // For fromStart the arc ends at -0.75 pi + proportion * 1.5 pi; for fromTop it starts at 0 and
    // ends at (proportion - 0.5) * 1.5 pi, so 0.25 gives -0.375 pi.
    const auto arc = kx::RotarySlider::getValueArc (c.proportion, c.mode);

    EXPECT_NEAR (arc.start, c.start, 1.0e-6);
    EXPECT_NEAR (arc.end, c.end, 1.0e-6);
}

// Where the end would equal the start (fromStart at 0, fromTop at 0.5) the arc is stretched by
// 0.001 rad so a dot still shows; none, and a value outside the enum such as 7, give the empty arc
// from 0 to 0.
INSTANTIATE_TEST_SUITE_P (Table, RotarySliderArc, ::testing::Values (
    ArcCase { "FromStartAtMinimumIsADot",   0.0f,  ArcMode::fromStart, -0.75 * pi, -0.75 * pi + 0.001 },
    ArcCase { "FromStartAtMiddle",          0.5f,  ArcMode::fromStart, -0.75 * pi, 0.0 },
    ArcCase { "FromStartAtMaximum",         1.0f,  ArcMode::fromStart, -0.75 * pi, 0.75 * pi },
    ArcCase { "FromTopAtMiddleIsASliver",   0.5f,  ArcMode::fromTop,   0.0, 0.001 },
    ArcCase { "FromTopBelowMiddleGoesBack", 0.25f, ArcMode::fromTop,   0.0, -0.375 * pi },
    ArcCase { "FromTopAtMaximum",           1.0f,  ArcMode::fromTop,   0.0, 0.75 * pi },
    ArcCase { "FromTopAtMinimum",           0.0f,  ArcMode::fromTop,   0.0, -0.75 * pi },
    ArcCase { "None",                       0.7f,  ArcMode::none,      0.0, 0.0 },
    ArcCase { "UnknownModeIsNone",          0.7f,  (ArcMode) 7,        0.0, 0.0 }),
    caseName<ArcCase>);

//==============================================================================
struct LayoutCase
{
    std::string name;
    int width, height;
    float thickness, nameHeight, subTextHeight, valueHeight;
    juce::Rectangle<float> knob, nameArea, subText, value;
};

void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

class RotarySliderLayout : public ::testing::TestWithParam<LayoutCase> {};

::testing::AssertionResult areasMatch (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    const auto near = [] (float a, float b) { return std::abs (a - b) < 1.0e-3f; };

    if (near (actual.getX(), expected.getX()) && near (actual.getY(), expected.getY())
        && near (actual.getWidth(), expected.getWidth()) && near (actual.getHeight(), expected.getHeight()))
        return ::testing::AssertionSuccess();

    // The message names both rectangles, so a failing case shows the whole layout instead of a
    // bare false.
    return ::testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
}

TEST_P (RotarySliderLayout, PlacesKnobAndTexts)
{
    const auto& c = GetParam();

    kx::RotarySlider slider;
    slider.setArcThickness (c.thickness);
    slider.setFonts (juce::Font (c.nameHeight), juce::Font (c.subTextHeight), juce::Font (c.valueHeight));
    slider.setSize (c.width, c.height);

    EXPECT_TRUE (areasMatch (slider.getKnobArea(), c.knob));
    EXPECT_TRUE (areasMatch (slider.getNameArea(), c.nameArea));
    EXPECT_TRUE (areasMatch (slider.getSubTextArea(), c.subText));
    EXPECT_TRUE (areasMatch (slider.getValueArea(), c.value));
}

// The value sits on the level of the scale's open ends, centre + side / 2 * cos 45 degrees,
// unless the texts above reach lower.
const float endsOf60 = 30.0f + 30.0f * 0.707f;

// The knob is the largest centred square; the name and subtext take its width less an inset of 7
// px with 4-px arcs and 3.5 px with 2-px arcs. The value's top is the lower of its place centred
// on the ends' level and the subtext's bottom: in SmallTexts 51.21 - 7 = 44.21 lies below the
// subtext's bottom at 41, so the value sits at 44.21; in Wide100x60 the subtext ends at 47, so the
// value starts there. In 40 x 10 the value row is 10 high, the component's height, not the font's
// 14.
INSTANTIATE_TEST_SUITE_P (Table, RotarySliderLayout, ::testing::Values (
    LayoutCase { "Wide100x60", 100, 60, 4.0f, 14.0f, 12.0f, 14.0f,
                 { 20, 0, 60, 60 }, { 27, 21, 46, 14 }, { 27, 35, 46, 12 }, { 0, 47, 100, 14 } },
    LayoutCase { "Wide100x60SmallTexts", 100, 60, 4.0f, 10.0f, 8.0f, 14.0f,
                 { 20, 0, 60, 60 }, { 27, 23, 46, 10 }, { 27, 33, 46, 8 }, { 0, endsOf60 - 7.0f, 100, 14 } },
    LayoutCase { "Tall60x100", 60, 100, 2.0f, 14.0f, 12.0f, 20.0f,
                 { 0, 20, 60, 60 }, { 3.5f, 41, 53, 14 }, { 3.5f, 55, 53, 12 }, { 0, 67, 60, 20 } },
    LayoutCase { "ValueFontTallerThanTheComponent", 40, 10, 2.0f, 14.0f, 12.0f, 14.0f,
                 { 15, 0, 10, 10 }, { 18.5f, -4, 3, 14 }, { 18.5f, 10, 3, 12 }, { 0, 22, 40, 10 } }),
    caseName<LayoutCase>);

//==============================================================================
const juce::Colour outlineColour (0xff0000ff);
const juce::Colour fillColour (0xffff0000);
const juce::Colour backdrop (0xff000000);

// Which colour a probe should find; nothing means the bare backdrop, as in the gap at the bottom
// of the scale.
enum class Expect { outline, fill, dimmedFill, nothing };

/** The colour expected at a point of the scale at `angle` (radians clockwise from 12 o'clock). */
struct Probe
{
    float angle;
    Expect expected;
};

struct PaintCase
{
    std::string name;
    ArcMode mode;
    double value;       // in a range of 0 .. 1
    bool enabled;
    std::vector<Probe> probes;
};

void PrintTo (const PaintCase& c, std::ostream* os) { *os << c.name; }

class RotarySliderPaint : public ::testing::TestWithParam<PaintCase> {};

juce::Colour colourFor (Expect expected)
{
    switch (expected)
    {
        case Expect::outline:       return outlineColour;
        case Expect::fill:          return fillColour;
        // A disabled slider's value arc is expected 60% of the way from the fill colour to black.
        case Expect::dimmedFill:    return fillColour.interpolatedWith (juce::Colours::black, 0.6f);
        case Expect::nothing:       break;
    }

    // Expect::nothing falls through to the backdrop the slider is painted over.
    return backdrop;
}

// 100 x 60 with arcs 8 px thick: the arcs run round (50, 30) at radius 30 - 8 = 22, the
// outline 8 px wide and the value arc 6 px over it.
TEST_P (RotarySliderPaint, ValueArcCoversItsAnglesOnly)
{
    const auto& c = GetParam();

    kx::RotarySlider slider;
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, outlineColour);
    slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
    slider.setArcThickness (8.0f);
    slider.setArcMode (c.mode);
    slider.setRange (0.0, 1.0);
    slider.setValue (c.value);
    slider.setEnabled (c.enabled);
    slider.setSize (100, 60);

    // Pixels the slider leaves unpainted are expected to read as the backdrop given here.
    const auto image = kxtest::paintOver (backdrop, slider);

    for (const auto& probe : c.probes)
    {
        // Each probe sits on the arcs' middle radius of 22 px: x grows with sin and y falls with
        // cos because angles run clockwise from 12 o'clock and screen y points down; the int cast
        // picks the pixel holding the point.
        const juce::Point<float> point (50.0f + 22.0f * std::sin (probe.angle), 30.0f - 22.0f * std::cos (probe.angle));
        // The angle is streamed so that a failure tells which probe missed.
        EXPECT_TRUE (pixelIs (image, (int) point.x, (int) point.y, colourFor (probe.expected), 2)) << "angle " << probe.angle;
    }
}

// The scale's lower-left start, where fromStart arcs begin.
constexpr float scaleStart = (float) (-0.75 * pi);

INSTANTIATE_TEST_SUITE_P (Table, RotarySliderPaint, ::testing::Values (
    PaintCase { "FromStartAtMinimumIsADotAtTheLowerLeft", ArcMode::fromStart, 0.0, true,
                { { scaleStart, Expect::fill }, { -1.5f, Expect::outline }, { 0.0f, Expect::outline }, { 2.2f, Expect::outline },
                  { 3.1f, Expect::nothing } } },
    PaintCase { "FromStartAtMaximumCoversTheOutline", ArcMode::fromStart, 1.0, true,
                { { -2.2f, Expect::fill }, { -1.0f, Expect::fill }, { 0.0f, Expect::fill }, { 1.0f, Expect::fill },
                  { 2.2f, Expect::fill } } },
    PaintCase { "FromTopAtMiddleIsADotAtTwelve", ArcMode::fromTop, 0.5, true,
                { { 0.0f, Expect::fill }, { -0.5f, Expect::outline }, { 0.5f, Expect::outline } } },
    PaintCase { "FromTopBelowMiddleRunsAnticlockwise", ArcMode::fromTop, 0.25, true,
                { { -0.3f, Expect::fill }, { -1.0f, Expect::fill }, { -1.6f, Expect::outline },
                  { 0.3f, Expect::outline }, { 1.0f, Expect::outline } } },
    PaintCase { "NoneDrawsOnlyTheOutline", ArcMode::none, 1.0, true,
                { { -2.2f, Expect::outline }, { -1.0f, Expect::outline }, { 1.0f, Expect::outline } } },
    PaintCase { "DisabledDimsTheValueArcNotTheOutline", ArcMode::fromStart, 0.25, false,
                { { -2.0f, Expect::dimmedFill }, { -1.4f, Expect::dimmedFill }, { 0.0f, Expect::outline },
                  { 1.5f, Expect::outline } } }),
    caseName<PaintCase>);

// With 4-px arcs in 100 x 60 the radius is 30 - 4 = 26, the same rule that gives 30 - 8 = 22 for
// the 8-px arcs above.
TEST (RotarySlider, ArcsOfFourPixelsRunAtRadiusTwentySixAtOneHundredBySixty)
{
    kx::RotarySlider slider;
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, outlineColour);
    slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
    slider.setArcThickness (4.0f);
    slider.setArcMode (ArcMode::none);
    slider.setSize (100, 60);

    const auto image = kxtest::paintOver (backdrop, slider);

    // Straight above the centre (50, 30) the outline spans radius 24 to 28, so y 2 to 6.
    EXPECT_TRUE (pixelIs (image, 50, 4, outlineColour, 2));
    // y 0 and y 8 lie just outside the outline's band from 2 to 6, so they must stay backdrop.
    EXPECT_TRUE (pixelIs (image, 50, 0, backdrop, 2));
    EXPECT_TRUE (pixelIs (image, 50, 8, backdrop, 2));

    // Three o'clock and nine o'clock, at x = 50 +- 26.
    EXPECT_TRUE (pixelIs (image, 76, 30, outlineColour, 2));
    EXPECT_TRUE (pixelIs (image, 24, 30, outlineColour, 2));
    // x 18 is at radius 32, beyond the outline's outer edge at 28.
    EXPECT_TRUE (pixelIs (image, 18, 30, backdrop, 2));
}

// A range from 2 to 2 has no width; the proportion falls to 0, and with the default arc mode the
// fill dot still shows at the scale's start.
TEST (RotarySlider, EmptyRangeDrawsTheStartDot)
{
    kx::RotarySlider slider;
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, outlineColour);
    slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
    slider.setArcThickness (8.0f);
    slider.setNormalisableRange ({ 2.0, 2.0 });
    slider.setSize (100, 60);

    const auto image = kxtest::paintOver (backdrop, slider);
    const juce::Point<float> start (50.0f + 22.0f * std::sin (scaleStart), 30.0f - 22.0f * std::cos (scaleStart));

    EXPECT_TRUE (pixelIs (image, (int) start.x, (int) start.y, fillColour, 2));
    // At radius 22 straight above the centre, 12 o'clock shows only the outline.
    EXPECT_TRUE (pixelIs (image, 50, 8, outlineColour, 2));
}

//==============================================================================
/** WCAG 2 relative luminance of an opaque sRGB colour. */
double relativeLuminance (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 channel)
    {
        const auto c = channel / 255.0;
        // sRGB channels are linearised: values up to 0.04045 scale linearly, the rest follow the
        // 2.4 power curve.
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };

    // The weights sum to 1, so white gives 1 and black gives 0.
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

/** WCAG 2 contrast ratio, from 1 (the same) to 21 (black on white). */
double contrastRatio (juce::Colour first, juce::Colour second)
{
    const auto lighter = std::max (relativeLuminance (first), relativeLuminance (second));
    const auto darker = std::min (relativeLuminance (first), relativeLuminance (second));
    // The 0.05 offsets keep black from dividing by zero: black on white gives 1.05 / 0.05 = 21.
    return (lighter + 0.05) / (darker + 0.05);
}

TEST (RotarySlider, ContrastMeasuresAsTheGuidelinesDo)
{
    EXPECT_NEAR (contrastRatio (juce::Colours::black, juce::Colours::white), 21.0, 1.0e-9);
    // A mid grey checks the middle of the curve, where a wrong exponent or threshold would move
    // the ratio off 4.48.
    EXPECT_NEAR (contrastRatio (juce::Colour (0xff777777), juce::Colours::white), 4.48, 0.01);
}

// With the library's look and feel, at its default 4-px arcs in 100 x 60, the arcs run
// round (50, 30) at radius 26: the outline from 24 to 28, the value arc from 25 to 27. At
// half the range from the start, the value arc covers nine o'clock and leaves three
// o'clock's track bare.
TEST (RotarySlider, ValueArcStandsOutFromItsTrackWithTheLibrarysLookAndFeel)
{
    kx::LookAndFeel lookAndFeel;

    const auto render = [&lookAndFeel] (ArcMode mode)
    {
        kx::RotarySlider slider;
        slider.setLookAndFeel (&lookAndFeel);
        slider.setArcMode (mode);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5);
        slider.setSize (100, 60);

        auto image = kxtest::paintOver (kx::Colours::background, slider);
        slider.setLookAndFeel (nullptr);
        return image;
    };

    const auto withArc = render (ArcMode::fromStart);
    const auto trackOnly = render (ArcMode::none);

    // Nine o'clock at radius 26 lies inside the value arc, which at half range runs from the lower
    // left up to 12 o'clock.
    const auto arc = withArc.getPixelAt (24, 30);
    const auto trackUnderArc = trackOnly.getPixelAt (24, 30);
    const auto bareTrack = withArc.getPixelAt (76, 30);

    // The pixels are the arc and its track: the arc changes the one, the other is the track.
    EXPECT_NE (arc, trackUnderArc);
    EXPECT_EQ (bareTrack, trackUnderArc);

    // The message prints both colours, so a failing palette shows which values to change.
    EXPECT_GE (contrastRatio (arc, bareTrack), 3.0)
        << "arc " << arc.toDisplayString (true) << ", track " << bareTrack.toDisplayString (true);
}

} // namespace
