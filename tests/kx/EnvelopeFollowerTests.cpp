/*
 * Tests an envelope follower that smooths a stream of values with separate attack and release
 * coefficients, each worked out from a step rate and a time. One table checks the coefficients,
 * including the jump to 0 for zero, negative or NaN times and rates. A second table runs short
 * input sequences through process() in peak, rms and other modes and checks the last output. The
 * single tests pin down which coefficient applies when magnitudes are equal, recovery from NaN,
 * and that changing times keeps the state. They also check that a steady input is reached exactly,
 * that the slowest time never jumps, and that negative times never diverge.
 */
#include <gtest/gtest.h>

#include <kx/audio/EnvelopeFollower.h>
#include <support/CaseName.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using Mode = kx::EnvelopeFollower::Mode;

//==============================================================================
struct CoefficientCase
{
    const char* name;
    // Called a sample rate by the follower, but the meter cases use 60 steps per second.
    double stepsPerSecond;
    float attackMs;
    float releaseMs;
    double expectedAttack;
    double expectedRelease;
};

class EnvelopeFollowerCoefficients : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P (EnvelopeFollowerCoefficients, FollowRateAndTimes)
{
    const auto& c = GetParam();
    kx::EnvelopeFollower follower;
    follower.setSampleRate (c.stepsPerSecond);
    follower.setAttackTime (c.attackMs);
    follower.setReleaseTime (c.releaseMs);

    // The table gives six decimals, so 5e-6 covers the rounding of the expected values.
    EXPECT_NEAR (follower.getAttackCoefficient(), c.expectedAttack, 5.0e-6);
    EXPECT_NEAR (follower.getReleaseCoefficient(), c.expectedRelease, 5.0e-6);
    EXPECT_GE (follower.getAttackCoefficient(), 0.0f);
    EXPECT_LT (follower.getAttackCoefficient(), 1.0f);
    EXPECT_GE (follower.getReleaseCoefficient(), 0.0f);
    EXPECT_LT (follower.getReleaseCoefficient(), 1.0f);
}

// Expected values: e^(-4.6 / steps), steps = rate * ms / 1000.
INSTANTIATE_TEST_SUITE_P (Table, EnvelopeFollowerCoefficients, ::testing::Values (
    CoefficientCase { "Defaults",              48000.0, 1.0f,    500.0f, 0.908615, 0.999808 },
    CoefficientCase { "SixtyStepsMeter",       60.0,    10.0f,   500.0f, 0.000468, 0.857844 },
    CoefficientCase { "SixtyStepsSlowAttack",  60.0,    200.0f,  1000.0f, 0.681586, 0.926199 },
    CoefficientCase { "Correlation",           60.0,    100.0f,  250.0f, 0.464559, 0.735896 },
    CoefficientCase { "ZeroTimeJumps",         60.0,    0.0f,    0.0f,   0.0,      0.0 },
    CoefficientCase { "NegativeTimeJumps",     60.0,    -10.0f,  -500.0f, 0.0,     0.0 },
    CoefficientCase { "ZeroRateJumps",         0.0,     10.0f,   500.0f, 0.0,      0.0 },
    CoefficientCase { "NegativeRateJumps",     -48000.0, 10.0f,  500.0f, 0.0,      0.0 },
    CoefficientCase { "NotANumberTimeJumps",   60.0,    std::numeric_limits<float>::quiet_NaN(), 500.0f, 0.0, 0.857844 },
    CoefficientCase { "EndlessTimeStaysBelowOne", 48000.0, 1.0e12f, std::numeric_limits<float>::infinity(), 1.0, 1.0 }),
    kxtest::caseName<CoefficientCase>);

TEST (EnvelopeFollower, DefaultsAsAFreshValue)
{
    // const, so the defaults are read only through the getters and the public mode field.
    const kx::EnvelopeFollower follower;
    EXPECT_EQ (follower.mode, Mode::peak);
    EXPECT_EQ (follower.getState(), 0.0f);
    EXPECT_EQ (follower.getSampleRate(), 48000.0);
    EXPECT_EQ (follower.getAttackTime(), 1.0f);
    EXPECT_EQ (follower.getReleaseTime(), 500.0f);
}

//==============================================================================
struct StepCase
{
    const char* name;
    Mode mode;
    float attackMs;
    float releaseMs;
    std::vector<float> inputs;
    double expectedLast;       // the value process() returned for the last input
    double tolerance;
};

class EnvelopeFollowerSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P (EnvelopeFollowerSteps, AtSixtyStepsPerSecond)
{
    const auto& c = GetParam();
    kx::EnvelopeFollower follower;
    follower.mode = c.mode;
    follower.setSampleRate (60.0);
    follower.setAttackTime (c.attackMs);
    follower.setReleaseTime (c.releaseMs);

    auto last = 0.0f;

    for (auto x : c.inputs)
        last = follower.process (x);

    EXPECT_NEAR (last, c.expectedLast, c.tolerance);
}

// Concatenates pattern times copies of itself, for example { 0.5, -0.5 } twice gives four values.
std::vector<float> repeated (std::vector<float> pattern, int times)
{
    std::vector<float> result;

    for (int i = 0; i < times; ++i)
        result.insert (result.end(), pattern.begin(), pattern.end());

    return result;
}

// Enough steps at a 200 ms attack (coefficient 0.68) for the state to settle on the input.
const auto hugeSteps = 2000;

// Expected values: the recursion y = (state - x) c + x worked by hand with the
// coefficients of the table above.
INSTANTIATE_TEST_SUITE_P (Table, EnvelopeFollowerSteps, ::testing::Values (
    StepCase { "RiseOneStep",              Mode::peak, 10.0f,  500.0f, { 1.0f },            1.0 - 0.000468, 2.0e-6 },
    StepCase { "FallOneStep",              Mode::peak, 0.0f,   500.0f, { 1.0f, 0.0f },      0.857844, 2.0e-6 },
    StepCase { "SlowAttackTwelveSteps",    Mode::peak, 200.0f, 500.0f, repeated ({ 1.0f }, 12), 1.0 - std::pow (0.681586, 12.0), 1.0e-4 },
    StepCase { "PeakTakesMagnitude",       Mode::peak, 0.0f,   500.0f, { -0.5f },           0.5, 0.0 },
    StepCase { "RmsOfAlternatingHalves",   Mode::rms,  10.0f,  500.0f, repeated ({ 0.5f, -0.5f }, 50), 0.5, 1.0e-6 },
    StepCase { "RmsFallsAsTheSquare",      Mode::rms,  0.0f,   500.0f, { 1.0f, 0.0f },      std::sqrt (0.857844), 2.0e-6 },
    StepCase { "OtherModeKeepsTheSign",    (Mode) 7,   0.0f,   500.0f, { -0.5f },           -0.5, 0.0 },
    StepCase { "SettlesOnAConstant",       Mode::peak, 200.0f, 1000.0f, repeated ({ 0.25f }, hugeSteps), 0.25, 1.0e-6 }),
    kxtest::caseName<StepCase>);

//==============================================================================
TEST (EnvelopeFollower, EqualMagnitudesUseTheRelease)
{
    kx::EnvelopeFollower follower;
    // Mode 7 is neither peak nor rms.
    follower.mode = (Mode) 7;   // smooths the signed input, so the two coefficients differ in effect
    follower.setSampleRate (60.0);
    follower.setAttackTime (0.0f);
    follower.setReleaseTime (500.0f);
    follower.process (0.5f);
    // The attack time changes only after the state has reached 0.5 with a 0 ms attack.
    follower.setAttackTime (10.0f);

    // Release: (0.5 + 0.5) * 0.857844 - 0.5; the attack would give about -0.49953.
    EXPECT_NEAR (follower.process (-0.5f), 0.357844, 2.0e-5);
}

TEST (EnvelopeFollower, NotANumberIsReturnedOnceThenTheStateRestarts)
{
    kx::EnvelopeFollower follower;
    follower.setSampleRate (60.0);
    follower.setAttackTime (0.0f);
    follower.process (0.75f);

    // The NaN is passed back out rather than stored, and the state restarts at 0.
    EXPECT_TRUE (std::isnan (follower.process (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (follower.getState(), 0.0f);

    // From 0 the attack (0 ms) takes the next input whole.
    EXPECT_EQ (follower.process (0.25f), 0.25f);
}

TEST (EnvelopeFollower, ChangingTimesKeepsTheState)
{
    kx::EnvelopeFollower follower;
    follower.setSampleRate (60.0);
    follower.setAttackTime (0.0f);
    follower.process (1.0f);

    // Both changes recompute the release coefficient: 120 steps/s and 1000 ms give 120 steps, so
    // the next step from 1 towards 0 leaves e^(-4.6 / 120).
    follower.setReleaseTime (1000.0f);
    follower.setSampleRate (120.0);

    EXPECT_EQ (follower.getState(), 1.0f);
    EXPECT_NEAR (follower.process (0.0f), std::exp (-4.6 / 120.0), 2.0e-6);
}

TEST (EnvelopeFollower, LandsExactlyOnASteadyInput)
{
    // Rounding alone would leave the state an ulp or more short: 1.0 would read just
    // below 0 dB for ever.
    kx::EnvelopeFollower follower;
    follower.setSampleRate (60.0);
    follower.setAttackTime (200.0f);
    follower.setReleaseTime (1000.0f);

    // The targets go both up and down, so both the attack and the release must land exactly.
    for (auto target : { 1.0f, 0.25f, 0.7f, 1.0e-3f })
    {
        for (int i = 0; i < 2000; ++i)
            follower.process (target);

        EXPECT_EQ (follower.getState(), target);
    }
}

TEST (EnvelopeFollower, AnExtremelySlowStateStillStandsItsGround)
{
    // At the longest time the coefficient is just below 1: the state may stand still, but
    // never jumps to the input.
    kx::EnvelopeFollower follower;
    follower.setSampleRate (60.0);
    follower.setAttackTime (0.0f);
    follower.process (1.0f);
    // The release time is set only after the state is at 1, so the next step uses a coefficient
    // just below 1.
    follower.setReleaseTime (1.0e12f);

    EXPECT_GT (follower.process (0.5f), 0.99f);
}

TEST (EnvelopeFollower, NegativeTimesNeverDiverge)
{
    kx::EnvelopeFollower follower;
    follower.setSampleRate (60.0);
    // Negative times give coefficients of 0, so each output must equal its 0 or 1 input and stay
    // finite.
    follower.setAttackTime (-50.0f);
    follower.setReleaseTime (-50.0f);

    for (int i = 0; i < 1000; ++i)
    {
        const auto y = follower.process ((i % 2) == 0 ? 1.0f : 0.0f);
        ASSERT_TRUE (std::isfinite (y));
        ASSERT_LE (std::abs (y), 1.0f);
    }
}

} // namespace
