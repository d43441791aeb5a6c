#include "engine/CeilingLimiter.h"
#include "engine/RunPeak.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Runs are scanned for their peak before anything is shaped: most runs of programme material sit
// under the knee and are left without a single write. 64 samples at 8x is 8 samples of the host.
constexpr int runLength = 64;

// A reduction of this many dB or more writes 0 instead of an underflowing power.
constexpr double muteReductionDb = 100.0;

// The linear comparisons stand in for "L <= kneeLow" and "L >= kneeHigh" only where the decibel
// floor cannot reach the knee (the floor is -150 dB; the margin keeps rounding of the logarithm
// clear of it). Below that the floor decides, so the curve is evaluated in decibels.
constexpr double lowestLinearKneeDb = -149.0;

// Where the result jumps from the ceiling to 0 the decision must be the one the logarithm makes,
// so runs that come within this relative distance of the mute level take the decibel path. The
// logarithm's rounding is some 1e-15; the mute level lies 100 dB above the ceiling.
constexpr double muteGuard = 1.0e-9;

// The knee in linear terms: with r = |x| / kneeLowLevel = 1 + t, L - kneeLow = (20 / ln 10) ln r,
// so the gain 10^(-over / 20) is exp (-(ln 10 / 20) kneeFactor (L - kneeLow)^2) = exp (-e (ln r)^2)
// with e = kneeFactor x 20 / ln 10, the same for every ceiling; t runs from 0 to 10^(kneeWidth / 20) - 1.
constexpr double kneeExponent = CeilingLimiter::kneeFactor * 20.0 / 2.302585092994045684;

// gain = 1 - t^2 q (t), q (t) = -expm1 (-e log1p (t)^2) / t^2, which is smooth and near e across
// the knee. Writing the gain that way keeps it exactly 1 at t = 0, so a sample under the knee
// comes back bit for bit.
double bendQuotient (double t) noexcept
{
    const auto lnR = std::log1p (t);
    return -std::expm1 (-kneeExponent * lnR * lnR) / (t * t);
}

// f on [0, span] as an ordinary polynomial in x = 2t / span - 1, which lies in [-1, 1]: the
// interpolant at the N Chebyshev nodes, summed from its Chebyshev series c_k T_k (x) with
// T_k+1 = 2x T_k - T_k-1. Six terms bring q to about 1e-10 and, as t^2 q stays under 0.012, the
// gain to about 1e-13.
template <size_t N>
std::array<double, N> interpolate (double (*f) (double), double span) noexcept
{
    constexpr auto pi = 3.14159265358979323846;
    std::array<double, N> values {};
    for (size_t j = 0; j < N; ++j)
        values[j] = f ((std::cos (pi * ((double) j + 0.5) / N) + 1.0) * span / 2.0);

    std::array<double, N> polynomial {}, previous {}, current {}, next {};
    previous[0] = 1.0;   // T_0
    current[1] = 1.0;    // T_1
    for (size_t k = 0; k < N; ++k)
    {
        auto c = 0.0;
        for (size_t j = 0; j < N; ++j)
            c += values[j] * std::cos (pi * (double) k * ((double) j + 0.5) / N);
        c *= (k == 0 ? 1.0 : 2.0) / N;

        const auto& tk = k == 0 ? previous : current;
        for (size_t m = 0; m < N; ++m)
            polynomial[m] += c * tk[m];

        if (k >= 1)
        {
            for (size_t m = 0; m < N; ++m)
                next[m] = (m > 0 ? 2.0 * current[m - 1] : 0.0) - previous[m];
            previous = current;
            current = next;
        }
    }
    return polynomial;
}

double dbToLevel (double db) noexcept   { return std::pow (10.0, db / 20.0); }

} // namespace

CeilingLimiter::CeilingLimiter() noexcept
    : kneeSpan (std::pow (10.0, kneeWidth / 20.0) - 1.0),
      bend (interpolate<bendTerms> (bendQuotient, kneeSpan))
{
    updateKnee();
}

void CeilingLimiter::setCeiling (float ceilingDb) noexcept
{
    // Called every block with the smoothed value, which rests most of the time: four powers saved.
    if (ceilingDb == thresholdDb)
        return;

    thresholdDb = ceilingDb;
    updateKnee();
}

void CeilingLimiter::prepare (int numSamples, double sampleRate) noexcept
{
    juce::ignoreUnused (numSamples, sampleRate);
    updateKnee();
}

void CeilingLimiter::updateKnee() noexcept
{
    const auto threshold = (double) thresholdDb;
    kneeLow = threshold - kneeWidth / 2.0;
    kneeHigh = threshold + kneeWidth / 2.0;

    kneeLowLevel = dbToLevel (kneeLow);
    kneeHighLevel = dbToLevel (kneeHigh);
    ceilingLevel = dbToLevel (threshold);
    inverseKneeLowLevel = 1.0 / kneeLowLevel;

    muteGuardLevel = dbToLevel (threshold + muteReductionDb) * (1.0 - muteGuard);

    // Also false for a NaN ceiling, whose every comparison the decibel path answers itself.
    linearTermsHold = kneeLow > lowestLinearKneeDb
                      && muteGuardLevel < std::numeric_limits<double>::infinity();
}

// The cost lies in the samples, at 8x: each run of every channel is first scanned for its peak,
// and one that stays under the knee is not touched at all. A run that reaches the knee is shaped
// in linear terms, with no logarithm or power; only ceilings where the -150 dB floor reaches the
// knee, and runs close to the level where the result drops to 0, take the curve in decibels.
// Both give the same result to about 1e-13.
void CeilingLimiter::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    const auto n = std::min (numSamples, buffer.getNumSamples());

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        if (n > 0)
            limitChannel (x, n);
    }
}

void CeilingLimiter::limitChannel (double* x, int numSamples) const noexcept
{
    if (! linearTermsHold)
    {
        limitRunInDecibels (x, numSamples);
        return;
    }

    for (int start = 0; start < numSamples; start += runLength)
    {
        auto* run = x + start;
        const auto length = std::min (runLength, numSamples - start);
        const auto peak = RunPeak::of (run, length);

        if (! (peak > kneeLowLevel))
            continue;   // the whole run is under the knee: nothing to do

        if (peak >= muteGuardLevel)
            limitRunInDecibels (run, length);
        else
            limitRunInLinearTerms (run, length);
    }
}

// No logarithm and no power: t = |x| / kneeLowLevel - 1 held to the knee, the gain 1 - t^2 q (x)
// from the polynomial, and above the knee the ceiling itself, which also catches the last rounding
// just under kneeHigh, so nothing leaves above the ceiling. Under the knee t is 0 (or a rounding of
// it far too small to move the gain off 1), so those samples come back bit for bit; a NaN stays
// NaN through every step. Nothing is chosen by a branch, so the loop vectorises.
void CeilingLimiter::limitRunInLinearTerms (double* x, int numSamples) const noexcept
{
    const auto high = kneeHighLevel;
    const auto ceiling = ceilingLevel;
    const auto inverseLow = inverseKneeLowLevel;
    const auto span = kneeSpan;
    const auto toX = 2.0 / kneeSpan;
    const auto q = bend;

    static_assert (bendTerms == 6, "the evaluation below is written out for six terms");

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = x[i];
        const auto a = std::abs (v);

        auto t = a * inverseLow - 1.0;
        t = t < 0.0 ? 0.0 : t;
        t = t > span ? span : t;

        const auto u = t * toX - 1.0;
        const auto quotient = q[0] + u * (q[1] + u * (q[2] + u * (q[3] + u * (q[4] + u * q[5]))));
        const auto gain = 1.0 - t * t * quotient;

        // The magnitude takes part in its own test: a value used only on one side of a choice is
        // moved into a branch by the compiler, and the loop would no longer vectorise.
        auto magnitude = a * gain;
        magnitude = ((a >= high) | (magnitude > ceiling)) ? ceiling : magnitude;
        x[i] = std::copysign (magnitude, v);
    }
}

// The curve as defined, one logarithm and at most one power per sample: for ceilings where the
// floor reaches the knee, and for runs near the level where the result drops to 0.
void CeilingLimiter::limitRunInDecibels (double* x, int numSamples) const noexcept
{
    const auto threshold = (double) thresholdDb;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = std::abs (x[i]);
        if (a < 1.0e-20)
            continue;

        auto level = 20.0 * std::log10 (a);
        if (! (level >= -150.0))
            level = -150.0;   // also where a NaN sample gave a NaN level
        if (level <= kneeLow)
            continue;

        const auto over = level >= kneeHigh ? level - threshold
                                            : kneeFactor * (level - kneeLow) * (level - kneeLow);
        if (over > 0.0)
            x[i] = over >= muteReductionDb ? 0.0 : x[i] * std::pow (10.0, -over / 20.0);
    }
}
