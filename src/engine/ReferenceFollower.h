#pragma once

// The slow stage-1 ride: a spring-and-damper follower stepped once per control tick (about 1 ms).
// Two springs pull the output y (dB of gain reduction): one towards the largest gain reduction the
// fast stabiliser needed during the tick, one towards the loudness target. Composure sets both
// springs and the damper. A target jump of more than 3 dB is not swung at: it is walked in
// 50 equal steps, so a sudden change of programme cannot make the ride overshoot.
//
// Audio thread only. A freshly constructed follower already has the response of Composure 50,
// so the ride is sensible even before the first block sets it.
class ReferenceFollower
{
public:
    // What moves between instances when a Key Link group hands its pooled follower over: plain
    // values, so the registry can carry them in its records without touching the follower.
    struct State
    {
        float y = 0.0f;          // output, dB of gain reduction
        float v = 0.0f;          // velocity, dB per second
        bool ramping = false;
        float rampFrom = 0.0f;   // dB
        float rampTo = 0.0f;     // dB
        int rampStep = 0;        // ramp steps already taken
    };

    static constexpr int rampSteps = 50;
    static constexpr float rampThresholdDb = 3.0f;

    ReferenceFollower() noexcept;

    // updateRate: steps per second. The follower integrates with dt = 1 / updateRate while the
    // processor ticks it every getInterval() host samples, the nearest whole number.
    void prepare (double sampleRate, double updateRate) noexcept;

    // Back to rest at 0 dB; the tick length and the response stay.
    void reset() noexcept;

    // composure 0..1 (clamped; anything that is not a number counts as 0). Called once per block:
    // an unchanged value costs one comparison.
    void setResponse (float composure) noexcept;

    // One control tick; returns the new output, never below 0.
    float step (float grInputDb, float targetDb) noexcept;

    float getOutput() const noexcept       { return state.y; }
    int getInterval() const noexcept       { return interval; }   // host samples per step
    float getStepSeconds() const noexcept  { return dt; }

    State getState() const noexcept { return state; }
    // Takes over another follower's motion. Values from outside are made safe: nothing that is not
    // finite, no negative output, a ramp position within its 50 steps.
    void setState (const State& newState) noexcept;

private:
    static constexpr float targetPull = 75.0f;   // spring towards the target before Composure scales it

    State state;
    float dt = 0.001f;
    int interval = 48;

    float composure = -1.0f;   // the value the coefficients below were made for
    float stiffness = 0.0f;    // spring towards the stabiliser's gain reduction
    float damping = 0.0f;
    float pull = 0.0f;         // targetPull x (composure + 0.5)
};
