/*
 * Checks a follower that rides towards a target, and a slow wander added to a base value, against
 * results worked out independently. A follower is prepared, given a response and then stepped once
 * per tick with a gain-reduction input and a target; small gaps are sprung, while gaps above 3 dB
 * are walked as a ramp. Springs recomputes the constants from which the tests derive resting
 * points and swings, and trajectory records a run so that two followers can be compared value by
 * value. The wander tests step a modulator through time and compare it with the sines evaluated at
 * the accumulated time.
 */
#include "engine/ReferenceFollower.h"
#include "engine/WanderModulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// The follower's two springs and its damper as the product defines them for a Composure fraction:
// the gain-reduction spring has a natural frequency of 0.5 Hz (loose) down to 0.1 Hz (composed) and a
// damping ratio of 0.6 to 0.85 against itself; the target spring is 75 x (Composure + 0.5).
struct Springs
{
    // These are per unit of mass: stiffness pulls the output towards the gain-reduction input,
    // pull draws it towards the target, and damping acts on the velocity. At composure 0 they are
    // about 9.87, 37.5 and 3.77.
    double stiffness, damping, pull;

    explicit Springs (double composure)
    {
        // Values outside 0 to 1 are clamped, so a test row with composure 1.8 expects the same
        // motion as one with 1.0.
        const double c = std::clamp (composure, 0.0, 1.0);
        const double w = 2.0 * pi * (0.5 - 0.4 * c);
        stiffness = w * w;
        damping = (0.6 + 0.25 * c) * 2.0 * w;
        pull = 75.0 * (c + 0.5);
    }

    double restingPoint (double grInput, double target) const
    {
        // The forces cancel where stiffness x (grInput - y) equals pull x (y - target), which
        // gives the mean of the two inputs weighted by their springs. With composure 0, grInput 4
        // and target 1 this is (39.5 + 37.5) / 47.4, about 1.63 dB.
        return (stiffness * grInput + pull * target) / (stiffness + pull);
    }
};

// The follower comes back at rest. At the default update rate one tick is 1 ms, or 48 host
// samples.
ReferenceFollower preparedFollower (float composure, double updateRate = 1000.0)
{
    ReferenceFollower follower;
    follower.prepare (48000.0, updateRate);
    follower.setResponse (composure);
    return follower;
}

// A programme-like pair of inputs that moves the follower by small amounts and, twice, by more than
// 3 dB, so a trajectory passes through springing and ramping.
std::pair<float, float> inputsAt (int tick)
{
    const float gr = 1.5f + 1.5f * (float) std::sin (tick * 0.013);
    // From tick 0 the follower springs towards 2. The jumps to 9 at tick 300 and to 1 at tick 700
    // each start a ramp, while the last move from 1 to 2.5 is only 1.5 dB and is sprung.
    const float target = tick < 300 ? 2.0f : (tick < 700 ? 9.0f : (tick < 900 ? 1.0f : 2.5f));
    return { gr, target };
}

// Continues from whatever state the follower is in and leaves it changed. The tick numbers select
// only the inputs, so a run can be split in two as long as the second part starts at the tick
// where the first ended.
std::vector<float> trajectory (ReferenceFollower& follower, int firstTick, int numTicks)
{
    std::vector<float> out;
    for (int t = firstTick; t < firstTick + numTicks; ++t)
    {
        const auto [gr, target] = inputsAt (t);
        out.push_back (follower.step (gr, target));
    }
    return out;
}
} // namespace

TEST (ReferenceFollower, TickIsTheNearestWholeNumberOfHostSamples)
{
    // Before prepare is called, the follower already reports the timing of 48 kHz at 1000 steps
    // per second.
    const ReferenceFollower fresh;
    EXPECT_EQ (fresh.getInterval(), 48);
    EXPECT_FLOAT_EQ (fresh.getStepSeconds(), 0.001f);

    // 44100 / 1000 is 44.1 and rounds to 44 samples, and 0.4 is lifted to 1 because a tick cannot
    // be shorter than one sample. The step time stays the reciprocal of the update rate: 44 /
    // 44100 would give 0.000998 s and fail the comparison.
    const struct { double sampleRate, updateRate; int interval; float seconds; } cases[] {
        { 48000.0, 1000.0, 48, 0.001f },  { 44100.0, 1000.0, 44, 0.001f }, { 88200.0, 1000.0, 88, 0.001f },
        { 192000.0, 1000.0, 192, 0.001f }, { 22050.0, 1000.0, 22, 0.001f }, { 44100.0, 500.0, 88, 0.002f },
        { 400.0, 1000.0, 1, 0.001f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz at " << c.updateRate << " steps/s");
        ReferenceFollower follower;
        follower.prepare (c.sampleRate, c.updateRate);
        EXPECT_EQ (follower.getInterval(), c.interval);
        EXPECT_FLOAT_EQ (follower.getStepSeconds(), c.seconds);
    }
}

// The comparisons with zero are exact, so no rounding residue may build up while nothing drives
// the follower.
TEST (ReferenceFollower, StaysAtRestWhileBothInputsAreZero)
{
    for (const float composure : { 0.0f, 0.5f, 1.0f })
    {
        auto follower = preparedFollower (composure);
        for (int t = 0; t < 2000; ++t)
            ASSERT_EQ (follower.step (0.0f, 0.0f), 0.0f) << "composure " << composure << ", tick " << t;
        EXPECT_EQ (follower.getState().v, 0.0f);
        EXPECT_FALSE (follower.getState().ramping);
    }
}

TEST (ReferenceFollower, SettlesWhereTheTwoSpringsBalance)
{
    // Inputs within 3 dB of the target, so the ride is the spring's alone.
    const struct { float composure, grInput, target; } cases[] {
        { 0.0f, 4.0f, 1.0f }, { 0.5f, 6.0f, 2.0f }, { 1.0f, 5.0f, 2.5f }, { 0.25f, 0.0f, 2.0f },
        { -0.3f, 4.0f, 1.0f }, { 1.8f, 5.0f, 2.5f } };

    // The rows with composure -0.3 and 1.8 check that setResponse clamps its argument as Springs
    // does.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "composure " << c.composure);
        auto follower = preparedFollower (0.2f);   // a different response first: the change must take
        follower.setResponse (c.composure);

        // These are 40 seconds of motion. The slowest case, composure 1, decays at damping / 2,
        // about 0.53 per second, so roughly e^-21 of the swing is left, far below the tolerance.
        for (int t = 0; t < 40000; ++t)
            follower.step (c.grInput, c.target);

        EXPECT_FALSE (follower.getState().ramping);
        EXPECT_NEAR (follower.getOutput(), Springs (c.composure).restingPoint (c.grInput, c.target), 1.0e-4);
        EXPECT_NEAR (follower.getState().v, 0.0f, 1.0e-4f);
    }
}

TEST (ReferenceFollower, SwingsLikeTheDampedSpringAfterASmallTargetStep)
{
    // Both springs act on y together: stiffness + pull against the damper. The first peak of the
    // step response comes after half a damped period and overshoots by exp(-zeta pi / sqrt(1 - zeta^2)).
    const struct { float composure; double updateRate; } cases[] {
        { 0.0f, 1000.0 }, { 0.5f, 1000.0 }, { 1.0f, 1000.0 }, { 0.5f, 4000.0 } };
    // The target lies less than 3 dB above the resting start, and the overshoot stays within 3 dB
    // of it too, so no ramp cuts into the swing.
    const float target = 2.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "composure " << c.composure << ", " << c.updateRate << " steps/s");
        const Springs springs (c.composure);
        // For composure 0.5, wn is sqrt (3.55 + 75), about 8.86 rad/s, and zeta is 2.73 / 17.7,
        // about 0.154. The peak is then due after about 0.359 s, and with a rest of 2.39 dB it
        // reaches about 3.85 dB.
        const double wn = std::sqrt (springs.stiffness + springs.pull);
        const double zeta = springs.damping / (2.0 * wn);
        const double peakTime = pi / (wn * std::sqrt (1.0 - zeta * zeta));
        const double rest = springs.restingPoint (0.0, target);
        const double peak = rest * (1.0 + std::exp (-zeta * pi / std::sqrt (1.0 - zeta * zeta)));

        auto follower = preparedFollower (c.composure, c.updateRate);
        float previous = 0.0f;
        int ticks = 0;
        // Stops at the first step that no longer rises, which leaves the peak in previous and the
        // number of rising steps in ticks.
        for (float y = follower.step (0.0f, target); y > previous; y = follower.step (0.0f, target))
        {
            previous = y;
            ++ticks;
        }

        EXPECT_FALSE (follower.getState().ramping);
        // The extra tick in the tolerance covers a peak that falls between two steps. The row at
        // 4000 steps per second checks that the swing keeps its length in seconds when the tick
        // gets shorter.
        EXPECT_NEAR (ticks / c.updateRate, peakTime, 0.01 * peakTime + 1.0 / c.updateRate);
        EXPECT_NEAR (previous, peak, 0.01 * rest);
    }
}

TEST (ReferenceFollower, FreshFollowerHasTheResponseOfComposureHalf)
{
    ReferenceFollower fresh;
    fresh.prepare (48000.0, 1000.0);
    auto explicitHalf = preparedFollower (0.5f);
    auto backToHalf = preparedFollower (0.9f);
    // The second call must replace the first response completely, with nothing of 0.9 left in the
    // constants.
    backToHalf.setResponse (0.5f);

    const auto expected = trajectory (explicitHalf, 0, 1200);
    EXPECT_EQ (trajectory (fresh, 0, 1200), expected);
    EXPECT_EQ (trajectory (backToHalf, 0, 1200), expected);
    // A counter-check: if composure had no effect on the trajectory, the equalities above would
    // hold without proving anything.
    auto composed = preparedFollower (0.9f);
    EXPECT_NE (trajectory (composed, 0, 1200), expected);
}

TEST (ReferenceFollower, JumpOfMoreThanThreeDbIsWalkedInFiftyEqualSteps)
{
    // The ramp runs to the target that started it, whatever the target does meanwhile.
    for (const float laterTarget : { 10.0f, 0.0f, 25.0f, -4.0f })
    {
        SCOPED_TRACE (testing::Message() << "target after the jump " << laterTarget);
        auto follower = preparedFollower (0.5f);

        // The step that notices the gap already walks the first fiftieth, 10 / 50 = 0.2 dB. That
        // is why the loop below starts at step 2.
        EXPECT_NEAR (follower.step (0.0f, 10.0f), 0.2f, 1.0e-3f);
        const auto start = follower.getState();
        ASSERT_TRUE (start.ramping);
        // The starting point is read back instead of being taken as zero, because the expected
        // line below has to start exactly where the ramp did.
        const float from = start.rampFrom;
        EXPECT_NEAR (from, 0.0f, 1.0e-3f);

        for (int k = 2; k <= 50; ++k)
        {
            const float y = follower.step (0.0f, laterTarget);
            const auto s = follower.getState();
            EXPECT_NEAR (y, from + (10.0f - from) * (float) k / 50.0f, 1.0e-5f) << "step " << k;
            // The velocity stays at zero for the whole ramp, so the spring takes over from
            // standstill afterwards.
            EXPECT_EQ (s.v, 0.0f);
            // The flag falls on the fiftieth step itself, not one step later.
            EXPECT_EQ (s.ramping, k < 50) << "step " << k;
        }
        // The comparison is exact: the ramp has to land on its target without the rounding of
        // fifty additions.
        EXPECT_EQ (follower.getOutput(), 10.0f);
    }
}

TEST (ReferenceFollower, RampsOnlyWhenTheGapToTheTargetExceedsThreeDb)
{
    // The limit is strict and works in both directions: a gap of exactly 3 dB is still sprung.
    const struct { float y, target; bool ramps; } cases[] {
        { 0.0f, 3.0f, false },  { 0.0f, 3.01f, true }, { 8.0f, 5.0f, false }, { 8.0f, 4.9f, true },
        { 8.0f, 11.0f, false }, { 8.0f, 11.1f, true }, { 0.0f, -3.5f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << c.y << " dB to " << c.target << " dB");
        auto follower = preparedFollower (0.5f);
        ReferenceFollower::State rest;
        rest.y = c.y;
        follower.setState (rest);

        const float y = follower.step (c.y, c.target);   // only the target pulls
        EXPECT_EQ (follower.getState().ramping, c.ramps);

        // A spring tick moves y by dt^2 x force (well under 0.01 dB here); a ramp tick moves it a fiftieth of the gap.
        const float expectedMove = c.ramps ? (c.target - c.y) / 50.0f : 0.0f;
        // The smallest ramp move in the table is 3.01 / 50, about 0.06 dB, so the 0.01 dB
        // tolerance still tells a ramp from a spring tick. The last row would move to -0.07 dB and
        // is held at zero.
        EXPECT_NEAR (y, std::max (c.y + expectedMove, 0.0f), 0.01f);
    }
}

TEST (ReferenceFollower, NegativeTargetDrivesTheOutputToZeroAndHoldsIt)
{
    // Starting at 2 dB, a target of -1 is exactly 3 dB away and is sprung, while -5 and -40 start
    // ramps. The floor at zero is thus reached by both kinds of motion.
    for (const float target : { -1.0f, -5.0f, -40.0f })
    {
        SCOPED_TRACE (testing::Message() << "target " << target);
        auto follower = preparedFollower (0.5f);
        ReferenceFollower::State start;
        start.y = 2.0f;
        follower.setState (start);

        for (int t = 0; t < 3000; ++t)
        {
            const float y = follower.step (0.0f, target);
            ASSERT_GE (y, 0.0f) << "tick " << t;
            if (y == 0.0f)
            {
                // A downward velocity kept at the floor would delay the next rise, so it must be
                // gone as soon as the output is zero.
                ASSERT_GE (follower.getState().v, 0.0f) << "tick " << t;
            }
        }
        EXPECT_EQ (follower.getOutput(), 0.0f);
        EXPECT_EQ (follower.getState().v, 0.0f);
    }
}

TEST (ReferenceFollower, StateCarriesTheMotionToAnotherFollower)
{
    // Handovers while springing, in the middle of a ramp and on its last step.
    for (const int handover : { 150, 320, 349, 710 })
    {
        SCOPED_TRACE (testing::Message() << "handover at tick " << handover);
        auto giver = preparedFollower (0.7f);
        trajectory (giver, 0, handover);

        auto taker = preparedFollower (0.7f);
        trajectory (taker, 0, 40);   // its own motion must not leak into what it takes over
        taker.setState (giver.getState());

        // Both runs use the same tick numbers, so they see the same inputs. Exact equality shows
        // that State holds everything the motion needs beyond the response and the timing, which
        // both followers were given beforehand.
        EXPECT_EQ (trajectory (taker, handover, 600), trajectory (giver, handover, 600));
    }
}

TEST (ReferenceFollower, ResetAndPrepareReturnToRestAndKeepTheResponse)
{
    ReferenceFollower fresh;
    fresh.prepare (44100.0, 500.0);
    fresh.setResponse (0.8f);
    const auto expected = trajectory (fresh, 0, 1000);

    for (const bool byPrepare : { false, true })
    {
        SCOPED_TRACE (byPrepare ? "prepare" : "reset");
        ReferenceFollower follower;
        follower.prepare (44100.0, 500.0);
        follower.setResponse (0.8f);
        // The last tick is 319, the twentieth step of the ramp that started at tick 300. Leftover
        // ramp fields would therefore show up after the reset.
        trajectory (follower, 0, 320);   // ends inside a ramp
        ASSERT_TRUE (follower.getState().ramping);

        if (byPrepare)
            follower.prepare (44100.0, 500.0);
        else
            follower.reset();

        const auto s = follower.getState();
        EXPECT_EQ (s.y, 0.0f);
        EXPECT_EQ (s.v, 0.0f);
        EXPECT_FALSE (s.ramping);
        EXPECT_EQ (s.rampStep, 0);
        EXPECT_EQ (follower.getInterval(), 88);
        // setResponse is not called again, so equality with the fresh run shows that 0.8 has
        // survived both the reset and the second prepare.
        EXPECT_EQ (trajectory (follower, 0, 1000), expected);
    }
}

TEST (ReferenceFollower, TakenStateCannotBreakTheRide)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // A NaN or negative position becomes 0. The step count is limited to 0 to 50, so 500 becomes
    // 50 and -7 becomes 0, while 10 lies in range and is kept.
    const struct { ReferenceFollower::State taken; float y; int rampStep; } cases[] {
        { { nan, 0.0f, false, 0.0f, 0.0f, 0 }, 0.0f, 0 },
        { { -3.0f, 0.0f, false, 0.0f, 0.0f, 0 }, 0.0f, 0 },
        { { 2.0f, inf, true, nan, 6.0f, 500 }, 2.0f, 50 },
        { { 2.0f, 0.0f, true, 1.0f, 6.0f, -7 }, 2.0f, 0 },
        { { 2.0f, 7.5f, true, 1.0f, 6.0f, 10 }, 2.0f, 10 } };

    for (const auto& c : cases)
    {
        auto follower = preparedFollower (0.5f);
        follower.setState (c.taken);
        const auto s = follower.getState();
        EXPECT_EQ (s.y, c.y);
        EXPECT_TRUE (std::isfinite (s.v) && std::isfinite (s.rampFrom) && std::isfinite (s.rampTo));
        EXPECT_EQ (s.rampStep, c.rampStep);

        for (int t = 0; t < 200; ++t)
        {
            const float y = follower.step (1.0f, 1.0f);
            ASSERT_TRUE (std::isfinite (y) && y >= 0.0f) << "tick " << t;
            // Only the first tick is checked, because the spring moves the follower again once the
            // taken ramp has run out.
            if (t == 0 && c.taken.ramping)
            {
                EXPECT_EQ (follower.getState().v, 0.0f);   // a ramp owns the motion, whatever velocity came with it
            }
        }
    }
}

namespace
{
// The wander at time t for Energy e: e x (0.05 + 0.45 e) dB times the mean of the three sines.
double expectedWander (double energy, double seconds)
{
    const double e = std::clamp (energy, 0.0, 1.0);
    const double w = 2.0 * pi * seconds;
    // Energy 1 gives a factor of 0.5 dB and energy 0.3 gives 0.3 x 0.185, about 0.056 dB, so the
    // depth grows faster than the energy does.
    return e * (0.05 + 0.45 * e) * (std::sin (0.11 * w) + std::sin (0.17 * w) + std::sin (0.23 * w)) / 3.0;
}
} // namespace

TEST (WanderModulator, FollowsTheMeanOfThreeSlowSinesScaledByEnergy)
{
    // setDepth not called: a fresh modulator wanders as Energy 50 does.
    const struct { bool setDepth; float energy; double tickSeconds; } cases[] {
        { true, 1.0f, 48.0 / 48000.0 }, { true, 0.3f, 44.0 / 44100.0 }, { true, 0.75f, 0.02 },
        { true, 1.7f, 0.001 }, { false, 0.5f, 0.001 } };
    const float base = 4.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "energy " << c.energy << ", tick " << c.tickSeconds << " s");
        WanderModulator wander;
        if (c.setDepth)
            wander.setDepth (c.energy);

        // The mean of three sines cannot exceed 1, so the depth factor alone bounds the movement.
        // Energy 1.7 counts as 1.
        const double bound = std::min (c.energy, 1.0f) * (0.05 + 0.45 * std::min (c.energy, 1.0f));
        double largest = 0.0;
        // Two minutes cover about thirteen periods of the slowest sine, 0.11 Hz, enough for the
        // three to come close to a common peak.
        const int ticks = (int) (120.0 / c.tickSeconds);
        // Counting starts at 1 because step advances the time before it evaluates the sines: the
        // first result belongs to one tick, not to time zero.
        for (int k = 1; k <= ticks; ++k)
        {
            const double moved = (double) wander.step (base, c.tickSeconds) - base;
            ASSERT_NEAR (moved, expectedWander (c.energy, k * c.tickSeconds), 2.0e-6) << "tick " << k;
            ASSERT_LE (std::abs (moved), bound + 1.0e-6);
            largest = std::max (largest, std::abs (moved));
        }
        EXPECT_GT (largest, 0.6 * bound);   // it really wanders, not just stays inside the bound
    }
}

TEST (WanderModulator, EnergyAtOrBelowZeroLeavesTheBaseUnchanged)
{
    // A NaN energy must count as no wander. Otherwise each result would be NaN.
    for (const float energy : { 0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN() })
    {
        WanderModulator wander;
        wander.setDepth (energy);
        for (int k = 0; k < 20000; ++k)
            ASSERT_EQ (wander.step (-7.25f, 0.001), -7.25f) << "energy " << energy << ", tick " << k;
    }
}

TEST (WanderModulator, TimeOnlyMovesForwards)
{
    WanderModulator wander;
    wander.setDepth (1.0f);
    // At 2 s the three sines are about 0.98, 0.84 and 0.25, so the expected wander is 0.5 x 0.69,
    // about 0.35 dB.
    const float atTwo = wander.step (0.0f, 2.0);
    EXPECT_NEAR (atTwo, expectedWander (1.0, 2.0), 1.0e-6);

    // Negative, zero and non-finite steps add no time, and the modulator repeats its last value. A
    // single NaN or infinity added to the time would spoil the results that follow.
    for (const double seconds : { -1.0, 0.0, -1.0e9, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity() })
        EXPECT_EQ (wander.step (0.0f, seconds), atTwo) << seconds << " s";

    // The timeline resumes at 2.0 s, so half a second more gives 2.5 s.
    EXPECT_NEAR (wander.step (0.0f, 0.5), expectedWander (1.0, 2.5), 1.0e-6);
}

TEST (WanderModulator, DepthChangesKeepTheTimelineAndResetRestartsIt)
{
    WanderModulator wander;
    wander.setDepth (1.0f);
    for (int k = 0; k < 3000; ++k)
        wander.step (0.0f, 0.001);

    // The new depth applies from the next step while the time runs on from 3 s.
    wander.setDepth (0.4f);
    EXPECT_NEAR (wander.step (0.0f, 0.001), expectedWander (0.4, 3.001), 1.0e-6);

    wander.reset();
    EXPECT_EQ (wander.getValue(), 0.0);
    // Reset takes the time back to zero but keeps the depth of 0.4, and the base of 1.0 is added
    // to the wander.
    EXPECT_NEAR (wander.step (1.0f, 0.25), 1.0 + expectedWander (0.4, 0.25), 1.0e-6);
}
