#include "TavrinStabiliser.h"

#include "engine/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double floorDb = -150.0;
constexpr double silence = 1.0e-20;          // peaks at or below this read as the floor
constexpr double appliedAbove = 0.001;       // dB; below this the gain is not worth applying
constexpr double mutedFrom = 100.0;          // dB; from here the power would underflow, so mute
constexpr double flushBelow = 1.0e-10;       // dB; a reduction this small is none: flushing it lets
                                             // quiet passages reach the no-work path soon after a peak
                                             // instead of decaying for seconds towards denormals
constexpr double dbPerNeper = 8.6858896380650365530;      // 20 / ln 10: 20 log10 (x) = this x ln x
constexpr double nepersPerDb = -0.11512925464970228420;   // -ln 10 / 20: 10^(-t/20) = exp (this x t)
constexpr double largestFinite = std::numeric_limits<double>::max();
} // namespace

void TavrinStabiliser::prepare (const ChannelSplit& split, double oversampledRate)
{
    sampleRate = oversampledRate;
    channelList = split.fullRange;
    attackCoeff = std::exp (-1.0 / (0.01 * sampleRate * 0.001));
    coefficientsValid = false;   // the rate changed under them
    setGripCeiling (0.0f, 0.0f);   // consistent coefficients until the first block sets its own
    reset();
}

void TavrinStabiliser::reset() noexcept
{
    reductionDb = 0.0;
    maxGainReduction = 0.0f;
}

void TavrinStabiliser::setGripCeiling (float grip, float ceilingDb) noexcept
{
    // Resting parameters cost nothing: an exponential, a power and the release table saved per call.
    if (coefficientsValid && grip == coefficientsGrip && ceilingDb == coefficientsCeilingDb)
        return;
    coefficientsValid = ! std::isnan (grip) && ! std::isnan (ceilingDb);
    coefficientsGrip = grip;
    coefficientsCeilingDb = ceilingDb;

    const auto g = (double) grip;
    thresholdDb = (double) ceilingDb - 6.0 * g;
    kneeWidthDb = 6.0 * (0.8 + (0.2 - 0.8) * g);
    releaseCoeff = std::exp (-1.0 / ((50.0 - 45.0 * g) * sampleRate * 0.001));

    // A peak a hair under the knee start reads, in dB, below the knee start whichever way the
    // logarithm rounds, so comparing linear peaks with it gives exactly the curve's 0. The hair
    // (1e-9 relative, 9e-9 dB) only moves a few peaks onto the logarithm, where the curve still
    // gives (almost) 0. With the knee start below the floor, silence itself lies in the knee.
    const auto kneeStartDb = thresholdDb - 0.5 * kneeWidthDb;
    kneeStartLinear = kneeStartDb > floorDb ? std::pow (10.0, kneeStartDb / 20.0) * (1.0 - 1.0e-9) : -1.0;

    auto power = 1.0;
    for (auto& p : releasePowers)
        p = (power *= releaseCoeff);
}

bool TavrinStabiliser::decayQuietly (double chunkPeak, float* curve, int count) noexcept
{
    // With every peak under the knee the curve asks for 0 throughout, so the reduction only decays,
    // by the release coefficient per sample, and a reduction not above the threshold stays there:
    // no logarithm, no power, no gain, and the decay as one vector product. (A Grip beyond 1 would
    // make the release grow; such a chunk takes the general path.)
    if (chunkPeak > kneeStartLinear || reductionDb > appliedAbove || ! (releaseCoeff <= 1.0))
        return false;

    const auto t = reductionDb;
    if (curve != nullptr)
    {
        if (t == 0.0)
            std::fill (curve, curve + count, 0.0f);
        else
            for (int i = 0; i < count; ++i)
                curve[i] = (float) (t * releasePowers[(size_t) i]);
    }

    const auto end = t * releasePowers[(size_t) count - 1];
    reductionDb = end > flushBelow ? end : 0.0;
    return true;
}

bool TavrinStabiliser::computeGains (const double* peaks, double chunkPeak, double* gains, float* curve, int count,
                                     double& blockMax, bool applyGains) noexcept
{
    // What the curve asks for at every sample of the chunk, the logarithms taken over the chunk at
    // once. Silent and non-finite peaks take a harmless 1 into the logarithm and are chosen apart.
    double over[chunkSize];
    if (chunkPeak > kneeStartLinear)
    {
        for (int i = 0; i < count; ++i)
            over[i] = peaks[i] > silence && peaks[i] <= largestFinite ? peaks[i] : 1.0;
        VectorMath::naturalLog (over, over, count);
        for (int i = 0; i < count; ++i)
        {
            const auto peak = peaks[i];
            const auto level = peak > silence ? std::max (dbPerNeper * over[i], floorDb) : floorDb;
            over[i] = peak > kneeStartLinear ? softKnee (level) : 0.0;
            // An infinite peak asks for an infinite reduction, and the smoothing formula then gives
            // inf + (t - inf) c, not a number, which the state turns into 0: NaN gets there alike.
            over[i] = peak > largestFinite ? std::numeric_limits<double>::quiet_NaN() : over[i];
        }
    }
    else
    {
        std::fill (over, over + count, 0.0);
    }

    // The smoothing recursion, the only part that must run sample by sample. Both candidates are
    // computed, each as t x coeff + over x (1 - coeff). They differ by (release - attack) (over - t)
    // and the attack is the faster (the smaller coefficient), so the larger is the attacking one
    // exactly when over is above t: taking the larger is the formula's choice without a branch,
    // which noise would mispredict on every other sample. With finite wanted reductions and
    // coefficients within 0 .. 1 the state can neither become negative nor stop being a number, so
    // that recursion needs no guard; the reduction is flushed at the chunk's end only (what that
    // leaves above 0 stays under 1e-10 dB). Anything else takes the guarded form.
    auto t = reductionDb;
    const auto attack = attackCoeff, release = releaseCoeff, pullAttack = 1.0 - attack, pullRelease = 1.0 - release;
    const bool unguarded = chunkPeak <= largestFinite && attack >= 0.0 && attack <= release && release <= 1.0;
    if (unguarded)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto attacking = t * attack + over[i] * pullAttack;
            const auto releasing = t * release + over[i] * pullRelease;
            t = std::max (attacking, releasing);
            gains[i] = t;
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const auto attacking = t * attack + over[i] * pullAttack;
            const auto releasing = t * release + over[i] * pullRelease;
            t = over[i] > t ? attacking : releasing;
            t = t > flushBelow ? t : 0.0;   // also turns a NaN state into 0
            gains[i] = t;
        }
    }
    reductionDb = t > flushBelow ? t : 0.0;

    auto chunkMax = 0.0;
    for (int i = 0; i < count; ++i)
        chunkMax = gains[i] > chunkMax ? gains[i] : chunkMax;
    if (curve != nullptr)
        for (int i = 0; i < count; ++i)
            curve[i] = (float) gains[i];

    if (! (chunkMax > appliedAbove))
        return false;
    blockMax = std::max (blockMax, chunkMax);
    if (! applyGains)
        return false;

    // The gains, again over the chunk at once: 1 (bit for bit) where the reduction is too small to
    // apply, 0 from the reduction where the power would underflow.
    double power[chunkSize];
    for (int i = 0; i < count; ++i)
        power[i] = nepersPerDb * std::min (gains[i], mutedFrom);
    VectorMath::exponential (power, power, count);
    for (int i = 0; i < count; ++i)
    {
        const auto reduction = gains[i];
        gains[i] = reduction > appliedAbove ? (reduction < mutedFrom ? power[i] : 0.0) : 1.0;
    }
    return true;
}

void TavrinStabiliser::process (juce::AudioBuffer<double>& buffer, int numSamples, float* grCurve, bool applyGains) noexcept
{
    const auto n = std::min (std::max (numSamples, 0), buffer.getNumSamples());

    if (channelList.empty() || buffer.getNumChannels() == 0)
    {
        if (grCurve != nullptr && numSamples > 0)
            std::fill (grCurve, grCurve + numSamples, 0.0f);
        return;
    }

    double* channels[maxChannels];
    int numTaken = 0;
    const auto numListed = std::min ((int) channelList.size(), maxChannels);
    for (int k = 0; k < numListed; ++k)
    {
        const auto index = channelList[(size_t) k];
        if (index >= 0 && index < buffer.getNumChannels())
            channels[numTaken++] = buffer.getWritePointer (index);
    }

    double peaks[chunkSize];
    double gains[chunkSize];
    auto blockMax = 0.0;

    for (int start = 0; start < n; start += chunkSize)
    {
        const auto count = std::min (chunkSize, n - start);

        // Written as a compare rather than std::max so that a NaN sample leaves the peak alone.
        std::fill (peaks, peaks + count, 0.0);
        for (int c = 0; c < numTaken; ++c)
        {
            const auto* x = channels[c] + start;
            for (int i = 0; i < count; ++i)
            {
                const auto a = std::abs (x[i]);
                peaks[i] = a > peaks[i] ? a : peaks[i];
            }
        }
        auto chunkPeak = 0.0;
        for (int i = 0; i < count; ++i)
            chunkPeak = peaks[i] > chunkPeak ? peaks[i] : chunkPeak;

        auto* curve = grCurve != nullptr ? grCurve + start : nullptr;
        if (decayQuietly (chunkPeak, curve, count) || ! computeGains (peaks, chunkPeak, gains, curve, count, blockMax, applyGains))
            continue;

        // Samples without reduction carry a gain of exactly 1, which leaves them bit for bit.
        for (int c = 0; c < numTaken; ++c)
        {
            auto* x = channels[c] + start;
            for (int i = 0; i < count; ++i)
                x[i] *= gains[i];
        }
    }

    if (grCurve != nullptr && numSamples > n)
        std::fill (grCurve + n, grCurve + numSamples, 0.0f);

    maxGainReduction = std::max (maxGainReduction, (float) blockMax);
}
