#include "TavrinStabiliser.h"

#include "engine/VectorMath.h"
#include "engine/DoubleVector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The passes over whole chunks are built twice on x86-64, for the baseline and for AVX2, and the
// loader picks one (not in VELLORAN_PORTABLE_KERNELS builds, whose sanitizer starts too late for
// that). They do the same operations on every element in the same order and nothing is fused into
// multiply-adds, so both give the same values bit for bit, as the portable build does.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize ("fp-contract=off")
#endif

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

namespace
{
// choose (c, a, b) is c ? a : b, bit for bit, formed without a branch. Written as a ternary, the
// compiler keeps the choices of the knee and the gain behind branches (its compares may raise
// floating-point flags, so it does not run them unasked), which noisy peaks mispredict on nearly
// every sample and which keep those loops out of vector registers. The compares passed in are
// the quiet forms, which give the same answers.
inline double choose (bool condition, double a, double b) noexcept
{
    std::uint64_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    const auto mask = std::uint64_t { 0 } - (std::uint64_t) condition;
    const auto bits = (x & mask) | (y & ~mask);
    double chosen;
    std::memcpy (&chosen, &bits, sizeof chosen);
    return chosen;
}

// The static curve of TavrinStabiliser::softKnee with its bounds formed once, for a peak whose
// logarithm is known: silent and non-finite peaks have taken a harmless 1 into the logarithm and
// are chosen apart here.
struct Knee
{
    double thresholdDb, startDb, endDb, twiceWidthDb, startLinear;

    double wantedReduction (double peak, double logPeak) const noexcept
    {
        const auto level = choose (__builtin_isgreater (peak, silence), std::max (dbPerNeper * logPeak, floorDb), floorDb);
        const auto into = level - startDb;
        const auto bent = into * into / twiceWidthDb;
        const auto straight = level - thresholdDb;
        const auto curve = choose (__builtin_islessequal (level, startDb), 0.0,
                                   choose (__builtin_isgreaterequal (level, endDb), straight, bent));
        const auto over = choose (__builtin_isgreater (peak, startLinear), curve, 0.0);
        // An infinite peak asks for an infinite reduction, and the smoothing formula then gives
        // inf + (t - inf) c, not a number, which the state turns into 0: NaN gets there alike.
        return choose (__builtin_isgreater (peak, largestFinite), std::numeric_limits<double>::quiet_NaN(), over);
    }
};

// Written as a compare rather than std::max so that a NaN sample leaves the peak alone.
VELLORAN_WIDE_VECTORS void measurePeaks (double* const* channels, int numChannels, int start, int count, double* peaks) noexcept
{
    std::fill (peaks, peaks + count, 0.0);
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* x = channels[c] + start;
        for (int i = 0; i < count; ++i)
        {
            const auto a = std::abs (x[i]);
            peaks[i] = a > peaks[i] ? a : peaks[i];
        }
    }
}

// Peaks are never NaN and never below +0, so their largest is the same whichever order they are
// compared in: four running maxima keep four comparisons in flight instead of one chain of them.
VELLORAN_WIDE_VECTORS double largestOf (const double* peaks, int count) noexcept
{
    double largest[4] { 0.0, 0.0, 0.0, 0.0 };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            largest[lane] = peaks[i + lane] > largest[lane] ? peaks[i + lane] : largest[lane];
    for (; i < count; ++i)
        largest[0] = peaks[i] > largest[0] ? peaks[i] : largest[0];
    const auto low = largest[1] > largest[0] ? largest[1] : largest[0];
    const auto high = largest[3] > largest[2] ? largest[3] : largest[2];
    return high > low ? high : low;
}

// What the curve asks for at every sample of the chunk, the logarithms taken over the chunk at
// once. Silent and non-finite peaks take a harmless 1 into the logarithm.
VELLORAN_WIDE_VECTORS void logarithmInputs (const double* peaks, double* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = peaks[i] > silence && peaks[i] <= largestFinite ? peaks[i] : 1.0;
}

VELLORAN_WIDE_VECTORS void wantedReductions (const Knee& knee, const double* peaks, const double* logPeaks, double* over,
                                             int count) noexcept
{
    for (int i = 0; i < count; ++i)
        over[i] = knee.wantedReduction (peaks[i], logPeaks[i]);
}

// The gains from the reductions and exp (nepersPerDb x min (reduction, mutedFrom)), in place of
// the latter: 1 (bit for bit) where the reduction is too small to apply, 0 where the power would
// underflow.
VELLORAN_WIDE_VECTORS void gainsOf (const double* reductions, double* powers, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto reduction = reductions[i];
        powers[i] = choose (__builtin_isgreater (reduction, appliedAbove),
                            choose (__builtin_isless (reduction, mutedFrom), powers[i], 0.0), 1.0);
    }
}

// Samples without reduction carry a gain of exactly 1, which leaves them bit for bit.
VELLORAN_WIDE_VECTORS void attenuate (double* const* channels, int numChannels, int start, const double* gains, int count) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = channels[c] + start;
        for (int i = 0; i < count; ++i)
            x[i] *= gains[i];
    }
}

// One chunk's smoothing recursion, the only part that must run sample by sample. Its chain (a
// multiply, an add and a max per sample) leaves the processor mostly idle, so the same loop
// carries what hangs off the chain: the curve, the chunk's largest reduction and the exponents of
// the gains.
//
// Where the look-ahead detector's envelope follows the same peaks (follows), it is stepped here
// too: a second chain beside the first, which the processor runs in the same cycles. Each peak is
// read before its envelope is written, so the envelopes may take the peaks' place.
enum class Recursion { guarded, unguarded, releasing };

template <Recursion form, bool follows>
double smooth (const double* wanted, double* reductions, double* exponents, float* curve, int count, double t, double attack,
               double release, double& chunkMax, PeakEnvelope& envelope, const double* peaks, double* envelopes) noexcept
{
    // Both candidates are computed, each as t x coeff + over x (1 - coeff). They differ by
    // (release - attack) (over - t) and the attack is the faster (the smaller coefficient), so the
    // larger is the attacking one exactly when over is above t: taking the larger is the formula's
    // choice without a branch, which noise would mispredict on every other sample. With finite
    // wanted reductions and coefficients within 0 .. 1 the state can neither become negative nor
    // stop being a number, so that recursion needs no guard; the reduction is flushed at the
    // chunk's end only (what that leaves above 0 stays under 1e-10 dB). Anything else takes the
    // guarded form. Where, unguarded, nothing is wanted (a chunk under the knee), the candidates
    // are t x attack + 0 and t x release + 0, exactly t x attack and t x release, and the larger is
    // t x release: the chain is then a single multiply.
    const auto pullAttack = 1.0 - attack, pullRelease = 1.0 - release;
    auto largest = 0.0;
    auto follower = envelope;
    for (int i = 0; i < count; ++i)
    {
        if constexpr (follows)
        {
            const auto peak = peaks[i];
            envelopes[i] = follower.step (peak);
        }
        if constexpr (form == Recursion::releasing)
        {
            t = t * release;
        }
        else
        {
            const auto over = wanted[i];
            const auto attacking = t * attack + over * pullAttack;
            const auto releasing = t * release + over * pullRelease;
            if constexpr (form == Recursion::guarded)
            {
                t = over > t ? attacking : releasing;
                t = t > flushBelow ? t : 0.0;   // also turns a NaN state into 0
            }
            else
            {
                t = std::max (attacking, releasing);
            }
        }
        reductions[i] = t;
        curve[i] = (float) t;
        exponents[i] = nepersPerDb * std::min (t, mutedFrom);
        largest = t > largest ? t : largest;
    }
    envelope.value = follower.value;
    chunkMax = largest;
    return t;
}
} // namespace

void TavrinStabiliser::process (juce::AudioBuffer<double>& buffer, int numSamples, float* grCurve, bool applyGains) noexcept
{
    process (buffer, numSamples, nullptr, grCurve, applyGains, nullptr, nullptr);
}

void TavrinStabiliser::process (juce::AudioBuffer<double>& buffer, int numSamples, const double* linkedPeaks, float* grCurve,
                                bool applyGains, PeakEnvelope* envelope, double* envelopes) noexcept
{
    const auto n = std::min (std::max (numSamples, 0), buffer.getNumSamples());
    const bool follows = envelope != nullptr && envelopes != nullptr && linkedPeaks != nullptr;

    if (channelList.empty() || buffer.getNumChannels() == 0)
    {
        if (grCurve != nullptr && numSamples > 0)
            std::fill (grCurve, grCurve + numSamples, 0.0f);
        if (follows && numSamples > 0)
            envelope->follow (linkedPeaks, envelopes, numSamples);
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

    const Knee knee { thresholdDb, thresholdDb - 0.5 * kneeWidthDb, thresholdDb + 0.5 * kneeWidthDb, 2.0 * kneeWidthDb,
                      kneeStartLinear };
    const auto attack = attackCoeff, release = releaseCoeff;
    const bool coefficientsInRange = attack >= 0.0 && attack <= release && release <= 1.0;

    // The chunks run as a pipeline, so that the smoothing chain of chunk k is never waited on
    // alone: around it run the measuring and the wanted reductions of chunk k + 1 and the powers
    // and gains of chunk k - 1, none of which waits for it. Every chunk's peaks are measured before
    // any gain of its reaches the buffer.
    double measured[chunkSize];
    double over[2][chunkSize];
    double reductions[2][chunkSize];
    double powers[2][chunkSize];
    float unusedCurve[chunkSize];
    auto blockMax = 0.0;

    // A chunk's largest peak and, where they reach the knee, its wanted reductions (into wanted;
    // the others are 0 and written only when the chunk is smoothed).
    const auto lookAt = [&] (int start, int count, double* wanted) noexcept
    {
        const double* peaks = linkedPeaks != nullptr ? linkedPeaks + start : measured;
        if (linkedPeaks == nullptr)
            measurePeaks (channels, numTaken, start, count, measured);
        const auto largest = largestOf (peaks, count);
        if (largest > kneeStartLinear)
        {
            logarithmInputs (peaks, wanted, count);
            VectorMath::naturalLog (wanted, wanted, count);
            wantedReductions (knee, peaks, wanted, wanted, count);
        }
        return largest;
    };

    auto follower = follows ? *envelope : PeakEnvelope {};
    auto chunkPeak = n > 0 ? lookAt (0, std::min (chunkSize, n), over[0]) : 0.0;
    bool gainsBehind = false;   // the previous chunk's gains wait to be applied
    int previousStart = 0, previousCount = 0, previousSlot = 0;

    for (int start = 0, k = 0; start < n; start += chunkSize, ++k)
    {
        const auto count = std::min (chunkSize, n - start);
        const auto slot = k & 1, other = slot ^ 1;

        const auto nextStart = start + count;
        const auto nextCount = std::min (chunkSize, n - nextStart);
        const auto nextChunkPeak = nextCount > 0 ? lookAt (nextStart, nextCount, over[other]) : 0.0;

        if (gainsBehind)
        {
            VectorMath::exponential (powers[other], powers[other], previousCount);
            gainsOf (reductions[other], powers[other], previousCount);
        }

        auto* curve = grCurve != nullptr ? grCurve + start : nullptr;
        bool gainsHere = false;
        if (decayQuietly (chunkPeak, curve, count))
        {
            if (follows)
                follower.follow (linkedPeaks + start, envelopes + start, count);
        }
        else
        {
            const bool reachesKnee = chunkPeak > kneeStartLinear;
            const bool unguarded = chunkPeak <= largestFinite && coefficientsInRange;
            if (! reachesKnee && ! unguarded)
                std::fill (over[slot], over[slot] + count, 0.0);
            auto* curveOut = curve != nullptr ? curve : unusedCurve;
            auto chunkMax = 0.0;
            const auto smoothing = follows ? (! unguarded  ? smooth<Recursion::guarded, true>
                                              : reachesKnee ? smooth<Recursion::unguarded, true>
                                                            : smooth<Recursion::releasing, true>)
                                           : (! unguarded  ? smooth<Recursion::guarded, false>
                                              : reachesKnee ? smooth<Recursion::unguarded, false>
                                                            : smooth<Recursion::releasing, false>);
            const auto t = smoothing (over[slot], reductions[slot], powers[slot], curveOut, count, reductionDb, attack, release,
                                      chunkMax, follower, follows ? linkedPeaks + start : nullptr,
                                      follows ? envelopes + start : nullptr);
            reductionDb = t > flushBelow ? t : 0.0;

            if (chunkMax > appliedAbove)
            {
                blockMax = std::max (blockMax, chunkMax);
                gainsHere = applyGains;
            }
        }

        if (gainsBehind)
            attenuate (channels, numTaken, previousStart, powers[other], previousCount);

        gainsBehind = gainsHere;
        previousStart = start;
        previousCount = count;
        previousSlot = slot;
        chunkPeak = nextChunkPeak;
    }

    if (gainsBehind)
    {
        VectorMath::exponential (powers[previousSlot], powers[previousSlot], previousCount);
        gainsOf (reductions[previousSlot], powers[previousSlot], previousCount);
        attenuate (channels, numTaken, previousStart, powers[previousSlot], previousCount);
    }

    if (grCurve != nullptr && numSamples > n)
        std::fill (grCurve + n, grCurve + numSamples, 0.0f);
    if (follows)
    {
        if (numSamples > n)
            follower.follow (linkedPeaks + n, envelopes + n, numSamples - n);
        *envelope = follower;
    }

    maxGainReduction = std::max (maxGainReduction, (float) blockMax);
}
