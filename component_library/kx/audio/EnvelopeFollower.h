#pragma once

namespace kx
{

//==============================================================================
/**
    A one-pole attack/release smoother: it follows a rising input with the attack time
    and a falling one with the release time.

    A plain value held by its owner and driven from one thread; copying it copies its
    state. Each call to process() is one step; setSampleRate() says how many steps make a
    second, so that the times mean milliseconds. After `steps` steps of a constant input
    the state has covered 99 % of the way to it (e^-4.6 is about 0.01).
*/
class EnvelopeFollower
{
public:
    /** What the follower smooths. */
    enum class Mode : int
    {
        peak = 0,   /**< the magnitude of the input */
        rms  = 1    /**< the square of the input; process() returns the square root */
    };

    //==============================================================================
    /** A follower in peak mode at 48000 steps per second, attack 1 ms, release 500 ms. */
    EnvelopeFollower() noexcept;

    /** Sets the number of steps per second that the times refer to and recomputes both
        coefficients. The state is kept, so the change takes effect without a jump.
    */
    void setSampleRate (double stepsPerSecond) noexcept;

    /** Sets the attack time in milliseconds and recomputes its coefficient. */
    void setAttackTime (float milliseconds) noexcept;

    /** Sets the release time in milliseconds and recomputes its coefficient. */
    void setReleaseTime (float milliseconds) noexcept;

    /** One step: moves the state toward the detected input by the attack coefficient
        when the input's magnitude exceeds the state's, else by the release coefficient,
        and returns the new value (its square root in rms mode).

        A state that rounding stalls within a millionth of a steady input lands on it.
        A not-a-number result is returned once and the state starts again from 0.
        Allocation-free; a handful of operations.
    */
    float process (float input) noexcept;

    //==============================================================================
    /** The smoothed value (in rms mode the smoothed square). */
    float getState() const noexcept                 { return state; }
    double getSampleRate() const noexcept           { return sampleRate; }
    float getAttackTime() const noexcept            { return attackTime; }
    float getReleaseTime() const noexcept           { return releaseTime; }
    float getAttackCoefficient() const noexcept     { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept    { return releaseCoefficient; }

    //==============================================================================
    /** The coefficient that covers 99 % of a step in time milliseconds at the given
        rate: exp (-4.6 / steps), in single precision.

        Always within [0, 1): no steps (a time or rate of 0, negative or not a number)
        makes the state jump to the input at once, and a time so long that the
        coefficient would round to 1 still lets the state move.
    */
    static float computeCoefficient (double stepsPerSecond, float milliseconds) noexcept;

    //==============================================================================
    /** The detector; the owner sets it directly. */
    Mode mode = Mode::peak;

private:
    //==============================================================================
    float state = 0.0f;
    double sampleRate = 48000.0;
    float attackCoefficient = 0.0f;
    float attackTime = 1.0f;
    float releaseCoefficient = 0.0f;
    float releaseTime = 500.0f;
};

} // namespace kx
