#include "engine/ReferenceFollower.h"

#include <algorithm>
#include <cmath>

ReferenceFollower::ReferenceFollower() noexcept
{
    setResponse (0.5f);
}

void ReferenceFollower::prepare (double sampleRate, double updateRate) noexcept
{
    // A rate of 0 would make the tick endless; the product always asks for 1000 steps a second.
    const double rate = updateRate > 0.0 ? updateRate : 1000.0;
    dt = (float) (1.0 / rate);
    interval = std::max (1, (int) std::lround (sampleRate > 0.0 ? sampleRate / rate : 0.0));
    reset();
}

void ReferenceFollower::reset() noexcept
{
    state = State {};
}

void ReferenceFollower::setResponse (float newComposure) noexcept
{
    const float c = newComposure >= 0.0f ? std::min (newComposure, 1.0f) : 0.0f;

    if (c == composure)
        return;

    composure = c;

    // The gain-reduction spring alone: 0.5 Hz when loose down to 0.1 Hz when composed, damped 0.6 to
    // 0.85 of critical against itself. The target spring, stiffer still when composed, sets the swing.
    constexpr float twoPi = 6.28318530718f;
    const float w = twoPi * (0.5f - 0.4f * c);
    stiffness = w * w;
    damping = (0.25f * c + 0.6f) * 2.0f * std::sqrt (stiffness);
    pull = targetPull * (c + 0.5f);
}

float ReferenceFollower::step (float a, float b) noexcept
{
    auto& s = state;

    if (s.ramping)
    {
        // The ramp owns the output until its last step: the spring's result would be overwritten.
        s.v = 0.0f;
        s.rampStep += 1;

        if (s.rampStep >= rampSteps)
        {
            s.y = s.rampTo;
            s.ramping = false;
        }
        else
        {
            s.y = s.rampFrom + (s.rampTo - s.rampFrom) * ((float) s.rampStep / (float) rampSteps);
        }
    }
    else
    {
        const float force = stiffness * (a - s.y) + pull * (b - s.y) - damping * s.v;
        s.v += dt * force;   // mass 1; semi-implicit Euler: the new velocity moves y
        s.y += dt * s.v;

        if (s.y < 0.0f)
        {
            s.y = 0.0f;
            s.v = std::max (s.v, 0.0f);
        }

        if (std::abs (b - s.y) > rampThresholdDb)
        {
            s.ramping = true;
            s.rampFrom = s.y;
            s.rampTo = b;
            s.rampStep = 1;
            s.v = 0.0f;
            s.y += (b - s.y) / (float) rampSteps;
        }
    }

    // A ramp towards a negative target walks below 0; the output stays at 0 meanwhile. Written so
    // that a non-number from a broken input also lands at rest instead of staying in the ride.
    if (! (s.y >= 0.0f))
    {
        s.y = 0.0f;
        s.v = s.v > 0.0f ? s.v : 0.0f;
    }

    return s.y;
}

void ReferenceFollower::setState (const State& newState) noexcept
{
    const auto finite = [] (float x) { return std::isfinite (x) ? x : 0.0f; };

    state.y = std::max (finite (newState.y), 0.0f);
    state.v = finite (newState.v);
    state.ramping = newState.ramping;
    state.rampFrom = finite (newState.rampFrom);
    state.rampTo = finite (newState.rampTo);
    state.rampStep = std::clamp (newState.rampStep, 0, rampSteps);
}
