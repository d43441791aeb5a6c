#include "engine/KWeightingFilter.h"

#include <cmath>

namespace
{
// Audio EQ Cookbook designs with w = 2 pi f0 / sampleRate. The constants are written out (2 pi f0,
// A = 10^(4/40) and 2 sqrt (A)) and the shelf's slope term uses 1.4142 rather than sqrt (2), so
// that every build and every rate reproduces the product's reference loudness values exactly.
constexpr double shelfOmegaTimesRate = 10568.129191116848;     // f0 = 1681.97 Hz
constexpr double shelfA = 1.2589254117941673;                  // +4 dB
constexpr double shelfTwoSqrtA = 2.244036908603927;
constexpr double shelfSlopeDivisor = 1.4142;
constexpr double highPassOmegaTimesRate = 239.57785576275765;  // f0 = 38.13 Hz, Q = 0.5
} // namespace

void KWeightingFilter::prepare (double sampleRate) noexcept
{
    {
        const auto w = shelfOmegaTimesRate / sampleRate;
        const auto cosW = std::cos (w);
        const auto sqrtATerm = shelfTwoSqrtA * (std::sin (w) / shelfSlopeDivisor);
        const auto A = shelfA;
        const auto a0 = (A + 1.0) - (A - 1.0) * cosW + sqrtATerm;

        shelf.b0 = A * ((A + 1.0) + (A - 1.0) * cosW + sqrtATerm) / a0;
        shelf.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW) / a0;
        shelf.b2 = A * ((A + 1.0) + (A - 1.0) * cosW - sqrtATerm) / a0;
        shelf.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW) / a0;
        shelf.a2 = ((A + 1.0) - (A - 1.0) * cosW - sqrtATerm) / a0;
    }

    {
        // With Q = 0.5 the slope term sin w / (2 Q) is sin w itself.
        const auto w = highPassOmegaTimesRate / sampleRate;
        const auto cosW = std::cos (w);
        const auto alpha = std::sin (w);
        const auto a0 = 1.0 + alpha;

        highPass.b0 = (1.0 + cosW) / 2.0 / a0;
        highPass.b1 = -(1.0 + cosW) / a0;
        highPass.b2 = highPass.b0;
        highPass.a1 = -2.0 * cosW / a0;
        highPass.a2 = (1.0 - alpha) / a0;
    }

    reset();
}

void KWeightingFilter::reset() noexcept
{
    shelf.s1 = shelf.s2 = 0.0;
    highPass.s1 = highPass.s2 = 0.0;
}
