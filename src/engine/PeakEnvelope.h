#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// The look-ahead detector's peak envelope, one sample at a time: a small value that another
// sample-by-sample loop over the same peaks can step beside its own recursion, where the two
// chains run side by side for the price of one.
struct PeakEnvelope
{
    double attack = 1.0, release = 1.0;
    double keepAttack = 0.0, keepRelease = 0.0;   // 1 - attack, 1 - release
    double value = 0.0;

    // Both candidates are computed, each as value x keep + in x coeff, and the larger is taken:
    // they differ by (attack - release) (in - value), and the attack is the faster, so the larger
    // is the rising one exactly when the input is above the envelope. That is the choice of the
    // formula without a branch, which programme material would mispredict on nearly every other
    // sample, and with only a multiply, an add and a maximum from one sample to the next.
    double step (double in) noexcept
    {
        // A non-finite input would stick in the envelope until the next reset: it counts as silence.
        const auto x = std::abs (in) <= std::numeric_limits<double>::max() ? in : 0.0;
        const auto rising = value * keepAttack + x * attack;
        const auto falling = value * keepRelease + x * release;
        value = std::max (rising, falling);
        return value;
    }

    // The envelope over count peaks in order, each value after its peak into out (which may be
    // peaks itself).
    void follow (const double* peaks, double* out, int count) noexcept
    {
        auto follower = *this;
        for (int i = 0; i < count; ++i)
            out[i] = follower.step (peaks[i]);
        value = follower.value;
    }
};
