/*
 * Checks kx::formatSignificantDigits against a table of values and digit counts, then drives
 * kx::LabelOnlySlider through its mouse handlers with synthetic events. The slider tests check how
 * a vertical drag maps to the value, when listeners and the double-click callback hear of a
 * change, how the value text is rounded and shown in full, and what the panel paints. The fixture
 * builds one 120 x 24 slider over 0..1 at 0.5 with a counting listener. Tests that expect a
 * notification turn the message loop with kxtest::dispatchPendingMessages, because the slider
 * reports its changes later, not during the handler.
 */
#include <gtest/gtest.h>
#include <support/CaseName.h>
#include <support/ComponentProbes.h>
#include <support/MessageLoop.h>

#include <kx/widgets/LabelOnlySlider.h>

#include <cmath>
#include <limits>

namespace
{

using kxtest::caseName;

//==============================================================================
struct DigitsCase
{
    std::string name;
    double value;
    int digits;
    const char* expected;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo (const DigitsCase& c, std::ostream* os) { *os << c.name; }

class SignificantDigits : public ::testing::TestWithParam<DigitsCase> {};

TEST_P (SignificantDigits, FormatsAsTheTableSays)
{
    const auto& c = GetParam();
    EXPECT_EQ (kx::formatSignificantDigits (c.value, c.digits), juce::String (c.expected));
}

// In this table, zeros before the first nonzero digit do not count, so 0.05 at four digits is
// 0.05000. Exact halves go to the even neighbour: 1234.5 gives 1234 and 1235.5 gives 1236. A carry
// can add a digit: 99999 at four digits gives 100000. The values 1234567 and 1e-100, and 1.5 at
// sixty digits, take exponent form, while 3.0e9 at ten digits stays fixed.
INSTANTIATE_TEST_SUITE_P (Table, SignificantDigits, ::testing::Values (
    DigitsCase { "ZeroFour",                 0.0,       4, "0.000" },
    DigitsCase { "ZeroTwo",                  0.0,       2, "0.0" },
    DigitsCase { "OneAndAHalfFour",          1.5,       4, "1.500" },
    DigitsCase { "OneAndAHalfTwo",           1.5,       2, "1.5" },
    DigitsCase { "NegativeFour",            -2.5,       4, "-2.500" },
    DigitsCase { "NegativeTwo",             -2.5,       2, "-2.5" },
    DigitsCase { "HundredthsFour",           0.05,      4, "0.05000" },
    DigitsCase { "HundredthsTwo",            0.05,      2, "0.050" },
    DigitsCase { "TensFour",                 12.3456,   4, "12.35" },
    DigitsCase { "TensTwo",                  12.3456,   2, "12" },
    DigitsCase { "HundredsFour",             123.456,   4, "123.5" },
    DigitsCase { "HundredsTwo",              123.456,   2, "120" },
    DigitsCase { "RoundsUpToThousandFour",   999.96,    4, "1000.0" },
    DigitsCase { "RoundsUpToThousandTwo",    999.96,    2, "1000" },
    DigitsCase { "HalfToEvenDownFour",       1234.5,    4, "1234" },
    DigitsCase { "ThousandsTwo",             1234.5,    2, "1200" },
    DigitsCase { "HalfToEvenUpFour",         1235.5,    4, "1236" },
    DigitsCase { "ThousandsUpTwo",           1235.5,    2, "1200" },
    DigitsCase { "TenThousandsFour",         12345.0,   4, "12340" },
    DigitsCase { "TenThousandsTwo",          12345.0,   2, "12000" },
    DigitsCase { "TenThousandsUpFour",       12355.0,   4, "12360" },
    DigitsCase { "TenThousandsUpTwo",        12355.0,   2, "12000" },
    DigitsCase { "SampleRateFour",           44100.0,   4, "44100" },
    DigitsCase { "SampleRateTwo",            44100.0,   2, "44000" },
    DigitsCase { "CarriesIntoSixDigitsFour", 99999.0,   4, "100000" },
    DigitsCase { "CarriesIntoSixDigitsTwo",  99999.0,   2, "100000" },
    DigitsCase { "MillionsFour",             1234567.0, 4, "1.235e+06" },
    DigitsCase { "MillionsTwo",              1234567.0, 2, "1.2e+06" },
    DigitsCase { "PositiveInfinity",         std::numeric_limits<double>::infinity(),  4, "inf" },
    DigitsCase { "NegativeInfinity",        -std::numeric_limits<double>::infinity(),  4, "-inf" },
    DigitsCase { "NotANumber",               std::numeric_limits<double>::quiet_NaN(), 4, "nan" },
    DigitsCase { "TinyTakesExponentForm",    1.0e-100,  4, "1.000e-100" },
    DigitsCase { "TinyNegativeExponentForm", -2.5e-60,  2, "-2.5e-60" },
    DigitsCase { "AsManyDigitsAsFitFixed",   1.5,      46, "1.500000000000000000000000000000000000000000000" },
    DigitsCase { "TooManyDigitsForFixed",    1.5,      60, "1.5000000000000000000000000000000000000000e+00" },
    DigitsCase { "WholeNumberPastIntRange",  3.0e9,    10, "3000000000" },
    DigitsCase { "RoundedPastIntRange",      12345678901.0, 10, "1.23457e+10" }),
    caseName<DigitsCase>);

//==============================================================================
/** A mouse event at (x, y) of a press that began at (x, downY). */
juce::MouseEvent dragEvent (juce::Component& component, int x, int downY, int y)
{
    // One timestamp serves as both the event time and the press time, so every event looks as if
    // it came at the moment of its press.
    const auto now = juce::Time::getCurrentTime();

    // The press position is (x, downY) and the event position is (x, y), so the handler sees a
    // vertical offset of y - downY. The modifiers are empty, the click count is 1 and the dragged
    // flag is false.
    return { juce::Desktop::getInstance().getMainMouseSource(), { (float) x, (float) y }, {},
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now,
             { (float) x, (float) downY }, now, 1, false };
}

// Counts value-change notifications; tests read calls before and after turning the message loop to
// tell a report made at once from a deferred one.
struct CountingListener  : public juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override   { ++calls; }
    int calls = 0;
};

class LabelOnlySliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The size sets the area the paint test reads; (118, 22) lies just inside the far corner.
        slider.setSize (120, 24);
        slider.setRange (0.0, 1.0);
        // dontSendNotification keeps the setup's own value out of listener.calls, so each test
        // starts from zero.
        slider.setValue (0.5, juce::dontSendNotification);
        slider.addListener (&listener);
    }

    void TearDown() override
    {
        // Members are destroyed in reverse order, the listener before the slider, so the listener
        // is removed here while both still exist.
        slider.removeListener (&listener);
    }

    // Presses at (60, 12), the middle of the slider, then drags y pixels from there; a negative y
    // moves up.
    void pressAndDragTo (int y)
    {
        slider.mouseDown (dragEvent (slider, 60, 12, 12));
        slider.mouseDrag (dragEvent (slider, 60, 12, 12 + y));
    }

    kx::LabelOnlySlider slider;
    CountingListener listener;
};

TEST_F (LabelOnlySliderTest, HalfTheTravelUpFromTheMiddleReachesTheTopAndTheEndsHold)
{
    const auto press = dragEvent (slider, 60, 12, 12);
    slider.mouseDown (press);

    // From 0.5, 125 px up reaches 1.0, so the whole range spans 250 px.
    slider.mouseDrag (dragEvent (slider, 60, 12, 12 - 125));
    EXPECT_EQ (slider.getValue(), 1.0);

    // The value follows the offset from the press, not from the last drag, so 225 px up stays
    // clamped at 1.0 and 125 px below the press gives 0.5 - 0.5 = 0.0.
    slider.mouseDrag (dragEvent (slider, 60, 12, 12 - 225));
    EXPECT_EQ (slider.getValue(), 1.0);

    slider.mouseDrag (dragEvent (slider, 60, 12, 12 + 125));
    EXPECT_EQ (slider.getValue(), 0.0);
}

TEST_F (LabelOnlySliderTest, OnePixelOnAWideRangeMovesByItsShare)
{
    slider.setRange (0.0, 250.0);
    slider.setValue (100.0, juce::dontSendNotification);

    // On 0..250 one pixel is worth 250 / 250 = 1, so 100 becomes 101.
    pressAndDragTo (-1);
    EXPECT_EQ (slider.getValue(), 101.0);
}

TEST_F (LabelOnlySliderTest, ASkewedRangeStillDragsLinearly)
{
    slider.setRange (0.0, 100.0);
    slider.setSkewFactor (0.25);
    slider.setValue (0.0, juce::dontSendNotification);

    pressAndDragTo (-50); // a fifth of the travel
    // The drag stays linear in value despite the skew: 50 px of 250 on 0..100 gives 20.
    EXPECT_DOUBLE_EQ (slider.getValue(), 20.0);
}

TEST_F (LabelOnlySliderTest, ListenersHearADragOnALaterTurnOfTheMessageLoop)
{
    pressAndDragTo (-10);

    // The value has already moved, but no listener has heard of it yet; one turn of the loop
    // delivers exactly one notification.
    EXPECT_EQ (listener.calls, 0);
    kxtest::dispatchPendingMessages();
    EXPECT_EQ (listener.calls, 1);
}

TEST_F (LabelOnlySliderTest, AnEmptyRangeIgnoresDrags)
{
    // A zero-width range leaves no value to reach: the drag neither changes the value nor queues a
    // notification, and this is checked after the loop has turned.
    slider.setRange (2.0, 2.0);
    slider.setValue (2.0, juce::dontSendNotification);

    pressAndDragTo (-40);
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (slider.getValue(), 2.0);
    EXPECT_EQ (listener.calls, 0);
}

TEST_F (LabelOnlySliderTest, DoubleClickReturnsToTheSetValueAsynchronously)
{
    slider.setDoubleClickReturnValue (true, 0.25);
    slider.mouseDoubleClick (kxtest::mouseAt (slider, 10, 10));

    // The return value is applied before mouseDoubleClick returns, while the notification waits
    // for the loop.
    EXPECT_EQ (slider.getValue(), 0.25);
    EXPECT_EQ (listener.calls, 0);
    kxtest::dispatchPendingMessages();
    EXPECT_EQ (listener.calls, 1);
}

TEST_F (LabelOnlySliderTest, DoubleClickWithoutAReturnValueLeavesTheValue)
{
    // Without setDoubleClickReturnValue, a double-click changes nothing, and turning the loop
    // delivers no notification.
    slider.mouseDoubleClick (kxtest::mouseAt (slider, 10, 10));
    kxtest::dispatchPendingMessages();

    EXPECT_EQ (slider.getValue(), 0.5);
    EXPECT_EQ (listener.calls, 0);
}

TEST_F (LabelOnlySliderTest, TheValueIsRoundedToTheSlidersOwnDecimalsFirst)
{
    slider.setRange (0.0, 100.0);
    slider.setNumDecimalPlacesToDisplay (1);
    slider.setValue (12.34, juce::dontSendNotification);

    // 12.34 is first rounded to one decimal, giving 12.3, and then shown to four significant
    // digits as 12.30; at two digits the same 12.3 reads 12.
    EXPECT_EQ (slider.getValueText(), juce::String ("12.30"));

    slider.setSignificantDigits (2);
    EXPECT_EQ (slider.getValueText(), juce::String ("12"));
}

//==============================================================================
struct InFullCase
{
    std::string name;
    double minimum, maximum, interval;
    int digits;
    double value;
    // whenOff is the text at the set digit count; whenOn is the text after setShowsValueInFull
    // (true).
    const char* whenOff;
    const char* whenOn;
};

void PrintTo (const InFullCase& c, std::ostream* os) { *os << c.name; }

class ValueInFull  : public ::testing::TestWithParam<InFullCase> {};

TEST_P (ValueInFull, TakesMoreDigitsOnlyWhereFewerRoundTheValueAway)
{
    const auto& c = GetParam();
    kx::LabelOnlySlider slider;
    slider.setRange (c.minimum, c.maximum, c.interval);
    slider.setValue (c.value, juce::dontSendNotification);
    slider.setSignificantDigits (c.digits);

    EXPECT_EQ (slider.getValueText(), juce::String (c.whenOff));

    slider.setShowsValueInFull (true);
    EXPECT_EQ (slider.getValueText(), juce::String (c.whenOn));
}

// In full, the text keeps the digits the interval makes significant. 104 on steps of 4 reads 100
// at two digits but 104 in full, and 2.05 on steps of 0.05 reads 2.0 but 2.05. Texts already exact
// at the digit count, such as 96 or 0.50, stay as they are. With an interval of 0, 123.456 reads
// 120 off and 123.456 in full.
INSTANTIATE_TEST_SUITE_P (Table, ValueInFull, ::testing::Values (
    InFullCase { "WholeStepsPastTheDigits",  60.0, 120.0, 4.0,  2, 104.0,   "100",  "104" },
    InFullCase { "WholeStepsWithinTheDigits", 60.0, 120.0, 4.0, 2, 96.0,    "96",   "96" },
    InFullCase { "RoundNumberKeepsItsText",  60.0, 120.0, 4.0,  2, 100.0,   "100",  "100" },
    InFullCase { "HundredthsPastTheDigits",  0.0,  10.0,  0.05, 2, 2.05,    "2.0",  "2.05" },
    InFullCase { "HalfToEvenWouldHideIt",    0.0,  10.0,  0.05, 2, 1.15,    "1.1",  "1.15" },
    InFullCase { "TenthsKeepTheirText",      0.0,  10.0,  0.05, 2, 0.5,     "0.50", "0.50" },
    InFullCase { "ZeroKeepsItsText",         0.0,  10.0,  0.05, 2, 0.0,     "0.0",  "0.0" },
    InFullCase { "NegativeTenths",           -36.0, 36.0, 0.1,  3, -11.9,   "-11.9", "-11.9" },
    InFullCase { "OnlyUpToTheSlidersDecimals", 0.0, 1000.0, 0.0, 2, 123.456, "120", "123.456" }),
    caseName<InFullCase>);

TEST_F (LabelOnlySliderTest, DoubleClickHandsTheReturnValueToItsOwnerWhenAsked)
{
    slider.setDoubleClickReturnValue (true, 0.5);
    int calls = 0;
    // Once a callback is set, the slider hands the double-click to it: after the loop turns, the
    // callback has run, and neither the value nor the listeners have changed.
    slider.onDoubleClickReturn = [&calls] { ++calls; };

    // Called although the slider already shows the return value; the owner sets it.
    slider.mouseDoubleClick (kxtest::mouseAt (slider, 10, 10));
    kxtest::dispatchPendingMessages();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (listener.calls, 0);

    slider.setValue (0.25, juce::dontSendNotification);
    slider.mouseDoubleClick (kxtest::mouseAt (slider, 10, 10));
    kxtest::dispatchPendingMessages();
    EXPECT_EQ (calls, 2);
    // The value stays at 0.25 even though the return value is 0.5, because setting it is left to
    // the owner.
    EXPECT_EQ (slider.getValue(), 0.25);
    EXPECT_EQ (listener.calls, 0);

    slider.setDoubleClickReturnValue (false, 0.5);
    slider.mouseDoubleClick (kxtest::mouseAt (slider, 10, 10));
    // With the return value disabled, the callback count is still 2 straight after the
    // double-click.
    EXPECT_EQ (calls, 2);
}

TEST_F (LabelOnlySliderTest, PaintsAQuarterBlackPanel)
{
    slider.setName ({});
    // Paints the slider over white; the two pixels checked sit near opposite corners of the 120 x
    // 24 panel.
    const auto image = kxtest::paintOver (juce::Colours::white, slider);

    // White under black at alpha 0x3f: 255 - 0x3f = 192.
    EXPECT_TRUE (kxtest::pixelIs (image, 1, 1, juce::Colour (192, 192, 192)));
    EXPECT_TRUE (kxtest::pixelIs (image, 118, 22, juce::Colour (192, 192, 192)));
}

} // namespace
