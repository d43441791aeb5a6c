/*
 * Adds a slow offset to a base level in dB: setDepth turns Energy into an amplitude, and step
 * advances the timeline and scales the curve by it.
 */
#include "engine/WanderModulator.h"

#include <algorithm>
#include <cmath>

WanderModulator::WanderModulator() noexcept
{
    setDepth (0.5f);
}

double WanderModulator::amplitudeFor (float energy) noexcept
{
    // NaN fails this comparison as well, so the negation catches it.
    if (! (energy > 0.0f))
        return 0.0;

    const double e = std::min ((double) energy, 1.0);
    const double depthA = 0.05 + 0.45 * e;   // how far the wander may reach at this Energy
    const double depthB = 0.3 * e;           // how much of that reach is used, 0.3 at full Energy
    // Energy 0.5 gives depthA 0.275 and depthB 0.15, hence 0.5 x 0.275 = 0.1375 dB.
    return (depthB / 0.3) * depthA;
}

double WanderModulator::shapeAt (double seconds) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    const double theta = twoPi * seconds;
    return (std::sin (0.11 * theta) + std::sin (0.17 * theta) + std::sin (0.23 * theta)) / 3.0;
}

void WanderModulator::setDepth (float energy) noexcept
{
    amplitude = amplitudeFor (energy);
}

void WanderModulator::reset() noexcept
{
    phase = 0.0;
    value = 0.0;
}

float WanderModulator::step (float baseDb, double seconds) noexcept
{
    // A NaN or infinity added here would stay in phase until reset.
    if (seconds > 0.0 && std::isfinite (seconds))
        phase += seconds;

    value = amplitude * shapeAt (phase);
    return (float) ((double) baseDb + value);
}
