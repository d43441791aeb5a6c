#include "engine/KlevClipper.h"
#include "engine/VectorMath.h"
#include "engine/RunPeak.h"
#include "engine/DoubleVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Nothing here is fused into multiply-adds, so that the lanes built for processors with AVX2 round
// every value as the plain code does.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize ("fp-contract=off")
#endif

namespace
{
struct FlavourTraits
{
    double ceiling;            // linear
    double springPeriodMs;     // T0: period of the ride spring, release of the envelope
    double overshootPull;      // k
    double transientScale;     // h
    double ringMs;             // look-back of the rise detector
    double eqFrequency, eqGainDb, eqQ;
};

constexpr FlavourTraits traits[KlevClipper::numFlavours] {
    { 0.96605, 160.0, 40.0, 0.3,  40.0, 18000.0, 0.5, 0.7 },   // VINTAGE: equaliser after the curve
    { 0.97724,  65.0, 60.0, 0.75, 15.0,     0.0, 0.0, 1.0 },   // MODERN: none
    { 0.97724, 100.0, 50.0, 0.55, 25.0,  4678.5, 1.0, 1.2 },   // SHARP: equaliser before the curve
};

// The engage detector's hysteresis, on the held peak of the driven level: on at -3 dBFS, off
// below -3.5 dBFS.
constexpr double hotOnLevel = 0.70795;
constexpr double hotOffLevel = 0.66834;

// From +9 dBFS of held peak, 12 dB above the on level, the attenuation is engaged in full. Below
// that the engaged share is (1 - on / held) / (1 - on / full): the attenuation then takes its share
// of the level above the on level only, so more drive never comes out quieter while the full
// attenuation stays under full / on (12 dB; the ride and transient settle near 6 dB). The full
// level lies where the fully attenuated tone already meets the curve's knee: the slow movement the
// ride makes on some tones (up to 0.2 dB) then shows only by the share, and in full only where
// the ceiling holds the output anyway.
constexpr double fullEngageLevel = 2.8183829312644537;
constexpr double engageDepthScale = 1.0 / (1.0 - hotOnLevel / fullEngageLevel);

// Below -9.02 dBFS neither the rise detector nor the slope term reacts.
constexpr double analysisFloor = 0.353975;

constexpr double maxTransientDb = 3.0;
constexpr double maxRiseDb = 6.0;
constexpr double rideFloorDb = -40.0;   // the ride holds still while the envelope is below this

// 10^(-dB / 20) = exp (dB x this).
constexpr double minusLn10Over20 = -2.302585092994045684 / 20.0;

double dbToAttenuationGain (double db) noexcept   { return std::exp (db * minusLn10Over20); }

// tanh of a >= 0 through one exp: the curves only ever bend upwards from their knees. Near 0 the
// result carries an absolute error of about 1e-16, which the knee width shrinks further.
inline double tanhOfPositive (double a) noexcept
{
    return 1.0 - 2.0 / (std::exp (2.0 * a) + 1.0);
}

// The curves. Each knee width is 1 - knee, so every curve tends to 1.0 and the final clamp to
// the ceiling sets the limit.
constexpr double modernKnee = 0.95499;

__attribute__ ((always_inline)) inline double modernCurve (double y) noexcept
{
    constexpr double knee = modernKnee, width = 0.04501;
    const auto u = std::abs (y);
    if (u <= knee)
        return y;
    const auto out = knee + width * tanhOfPositive ((u - knee) / width);
    return y >= 0.0 ? out : -out;
}

__attribute__ ((always_inline)) inline double sharpCurve (double y) noexcept
{
    constexpr double knee = 0.94406, width = 0.05594;
    const auto u = std::abs (y);
    if (u <= knee)
        return y;
    const auto z = (u - knee) / width;
    const auto out = knee + width * (tanhOfPositive (z) - 0.5 * z * z * z * std::exp (-z * z));
    return y >= 0.0 ? out : -out;
}

// Asymmetric, as an unbalanced analogue front end: the negative half bends earlier and softer.
__attribute__ ((always_inline)) inline double vintageCurve (double y) noexcept
{
    constexpr double positiveKnee = 0.89125, positiveWidth = 0.10875;
    constexpr double negativeKnee = 0.8414, negativeWidth = 0.1586;
    if (y >= 0.0)
    {
        if (y <= positiveKnee)
            return y;
        return std::min (1.0, positiveKnee + positiveWidth * tanhOfPositive ((y - positiveKnee) / positiveWidth));
    }
    if (y >= -negativeKnee)
        return y;
    return -(negativeKnee + negativeWidth * tanhOfPositive ((-y - negativeKnee) / negativeWidth));
}

// Steps a gain towards its target by at most step, never past it.
inline double stepTowards (double gain, double target, double step) noexcept
{
    const auto difference = target - gain;
    return gain + (difference > step ? step : (difference < -step ? -step : difference));
}

// The drive gains of a run of count samples: the per-sample gains where they are given (from
// `gains`), else the ramp stepped on from gain, which is left where the run ends.
inline void fillGainRun (double* gainRun, int count, const double* gains, double& gain, double target, double step) noexcept
{
    if (gains == nullptr && gain == target)
    {
        std::fill (gainRun, gainRun + count, gain);   // a resting drive: no step to take
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        if (gains != nullptr)
            gain = gains[i];
        else if (gain != target)
            gain = stepTowards (gain, target, step);
        gainRun[i] = gain;
    }
}

//==================================================================================================
// The hot path. A block is taken in chunks of 64 samples and each chunk in two passes: the
// analysis, which carries its state from sample to sample and hands every sample's share, ride
// gain and transient exponent on, and then the attenuation, the equalisers and the curve.
constexpr int chunkLength = 64;
constexpr int laneCount = 4;   // hot channels analysed side by side

struct AnalysisCoefficients
{
    double attack, release, w2, damping, pull, dt, slopeScale, slopeLow, slopeHigh, transientDecay, engageDelta;
    int interval, ringSize;
};

// One channel's analysis between two samples, held in locals while a block runs.
struct Analysis
{
    double rideDb, rideVelocity, transientDb, envelope;
    bool hot;
    double heldLevel, engage, previousLevel, rideGain;
    std::int64_t ringCount;
    int ringIndex;
    double* ring;
    int tickPhase;   // the ride ticks where the sample counter is a multiple of the interval
};

Analysis analysisOf (KlevClipper::ChannelState& s, int interval) noexcept
{
    return { s.rideDb, s.rideVelocity, s.transientDb, s.envelope, s.hot, s.heldLevel, s.engage, s.previousLevel,
             s.rideGain, s.ringCount, s.ringIndex, s.ring.data(), (int) (s.sampleCounter % interval) };
}

void storeAnalysis (const Analysis& a, KlevClipper::ChannelState& s, int numSamples) noexcept
{
    s.rideDb = a.rideDb;
    s.rideVelocity = a.rideVelocity;
    s.transientDb = a.transientDb;
    s.envelope = a.envelope;
    s.hot = a.hot;
    s.heldLevel = a.heldLevel;
    s.engage = a.engage;
    s.previousLevel = a.previousLevel;
    s.rideGain = a.rideGain;
    s.transientGain = a.transientDb > 0.0 ? dbToAttenuationGain (a.transientDb) : 1.0;
    s.ringCount = a.ringCount;
    s.ringIndex = a.ringIndex;
    s.sampleCounter += numSamples;
}

// Steep edges dip at once and recover within a few milliseconds: the slope term of a level over
// the one before it, 0 .. 3 dB.
__attribute__ ((always_inline)) inline double slopeOf (double level, double previousLevel, const AnalysisCoefficients& c) noexcept
{
    double slope = 0.0;
    if (level > analysisFloor && level > previousLevel)
    {
        const auto reference = std::max (1.0e-9, previousLevel);
        if (level >= reference * c.slopeHigh)
            slope = maxTransientDb;
        else if (level > reference * c.slopeLow)
            slope = std::min (maxTransientDb,
                              c.slopeScale * std::max (0.0, 20.0 * std::log10 (level / reference) * 1000.0 - 1.0));
    }
    return slope;
}

// The ride moves once a millisecond, from the envelope, the transient and the rise over the ring
// (oldest: the level written ringLength - 1 levels before this one, when the ring is full).
inline void rideTick (Analysis& a, double level, bool ringFull, double oldest, double& riseDbOut,
                      const AnalysisCoefficients& c) noexcept
{
    const auto envelopeDb = 20.0 * std::log10 (std::max (1.0e-12, a.envelope));
    if (envelopeDb > rideFloorDb)
    {
        double riseDb = 0.0;
        if (ringFull && level > oldest && level > analysisFloor)
            riseDb = std::min (maxRiseDb, 20.0 * std::log10 (level / std::max (1.0e-9, oldest)));
        riseDbOut = riseDb;

        const auto acceleration = c.w2 * (a.transientDb - a.rideDb) - c.damping * a.rideVelocity
                                + c.pull * (std::max (0.0, envelopeDb) + riseDb - a.rideDb);
        a.rideVelocity += acceleration * c.dt;
        a.rideDb += a.rideVelocity * c.dt;
        if (a.rideDb < 0.0)
        {
            a.rideDb = 0.0;
            if (a.rideVelocity < 0.0)
                a.rideVelocity = 0.0;
        }
        a.rideGain = dbToAttenuationGain (a.rideDb);
    }
}

// One driven sample through the analysis: what its attenuation is made of, the share and the
// transient's exponent (see attenuate). A sample not analysed takes a share of 0, which leaves it
// bit for bit.
__attribute__ ((always_inline)) inline void analyseSample (Analysis& a, double driven, double& riseDbOut,
                                                           const AnalysisCoefficients& c, double& share,
                                                           double& transientExponent) noexcept
{
    const auto level = std::abs (driven);

    // The held peak decides, so that a steady tone is steadily hot between its crests. It is only
    // followed while hot: a cold channel turns hot on the first sample that reaches the on level,
    // and that sample is then the held peak.
    bool released = false;
    if (a.hot)
    {
        const auto decayed = a.heldLevel * c.release;
        a.heldLevel = level > decayed ? level : decayed;
        released = a.heldLevel < hotOffLevel;
        a.hot = ! released;
    }
    else if (level >= hotOnLevel)
    {
        a.hot = true;
        a.heldLevel = level;
    }

    bool analyse = true;
    if (a.hot)
    {
        // Engaged as far as the held peak stands above the on level, met by the 2 ms ramp.
        const auto depth = a.heldLevel >= fullEngageLevel ? 1.0
                         : (a.heldLevel > hotOnLevel ? (1.0 - hotOnLevel / a.heldLevel) * engageDepthScale : 0.0);
        a.engage = a.engage < depth ? std::min (depth, a.engage + c.engageDelta) : std::max (depth, a.engage - c.engageDelta);
    }
    else if (a.engage <= 0.0 && ! released)
    {
        analyse = false;
    }
    else
    {
        // A channel whose share had already come down to 0 while it was hot is released at once:
        // it too starts its next hot passage from scratch.
        a.engage -= c.engageDelta;
        if (a.engage <= 0.0)
        {
            // Fully released: the next hot passage starts its ride from scratch.
            a.engage = 0.0;
            a.rideDb = a.rideVelocity = a.transientDb = a.envelope = 0.0;
            a.rideGain = 1.0;
            analyse = false;
        }
    }

    share = 0.0;
    transientExponent = 0.0;
    if (analyse)
    {
        if (level > a.envelope)
            a.envelope += (level - a.envelope) * c.attack;
        else
            a.envelope *= c.release;

        a.ring[a.ringIndex] = level;
        if (++a.ringIndex == c.ringSize)
            a.ringIndex = 0;
        ++a.ringCount;

        const auto slope = slopeOf (level, a.previousLevel, c);
        a.transientDb = slope > a.transientDb ? slope : slope + (a.transientDb - slope) * c.transientDecay;

        if (a.tickPhase == 0)
            rideTick (a, level, a.ringCount >= c.ringSize, a.ring[a.ringIndex], riseDbOut, c);

        share = a.engage;
        transientExponent = a.transientDb * minusLn10Over20;
    }

    a.previousLevel = level;
    if (++a.tickPhase == c.interval)
        a.tickPhase = 0;
}

// The attenuation of a run of driven samples, each by its share of its ride and transient gains.
// Nearly every hot sample wants its own power of ten for the transient (its dB lie within
// 0 .. 3), so those are taken over the run at once through the vector exponential, within 1e-15
// relative (1e-14 dB) of 10^(-dB/20). The analysis hands each transient on as that exponential's
// argument, dB x -ln 10 / 20, which is below 0 exactly where the dB are above 0 (a product that
// flushes to 0 would give a gain of 1 either way). A share of 0 leaves a sample bit for bit.
VELLORAN_WIDE_VECTORS void attenuate (double* driven, const double* share, const double* ride, const double* transientExponents,
                                      int n) noexcept
{
    double transientGains[chunkLength * 4];
    VectorMath::exponential (transientExponents, transientGains, n);
    for (int i = 0; i < n; ++i)
    {
        const auto transientGain = transientExponents[i] < 0.0 ? transientGains[i] : 1.0;
        driven[i] *= 1.0 + share[i] * (ride[i] * transientGain - 1.0);
    }
}

struct Shaper
{
    double b0, b1, b2, a1, a2;   // the flavour's equaliser
    double limit, clampFrom;
};

struct EqualiserState { double x1, x2, y1, y2; };

template <int curve>
EqualiserState equaliserOf (const KlevClipper::ChannelState& s) noexcept
{
    if constexpr (curve == KlevClipper::vintage)
        return { s.postX1, s.postX2, s.postY1, s.postY2 };
    else
        return { s.preX1, s.preX2, s.preY1, s.preY2 };
}

template <int curve>
void storeEqualiser (const EqualiserState& e, KlevClipper::ChannelState& s) noexcept
{
    if constexpr (curve == KlevClipper::vintage)
    {
        s.postX1 = e.x1; s.postX2 = e.x2; s.postY1 = e.y1; s.postY2 = e.y2;
    }
    else if constexpr (curve == KlevClipper::sharp)
    {
        s.preX1 = e.x1; s.preX2 = e.x2; s.preY1 = e.y1; s.preY2 = e.y2;
    }
}

// The equalisers, the curve and the ceiling over a run of attenuated samples (every stride-th of
// y), written to out, with what entered the curve counted.
template <int curve>
__attribute__ ((always_inline)) inline void shapeRun (const double* y, int stride, double* out, int count, const Shaper& k,
                                                      EqualiserState& e, double& peak, std::uint64_t& clipped) noexcept
{
    const auto limit = k.limit;
    for (int i = 0; i < count; ++i)
    {
        auto v = y[i * stride];

        if constexpr (curve == KlevClipper::sharp)
        {
            const auto filtered = k.b0 * v + k.b1 * e.x1 + k.b2 * e.x2 - k.a1 * e.y1 - k.a2 * e.y2;
            e.x2 = e.x1; e.x1 = v;
            e.y2 = e.y1; e.y1 = filtered;
            v = filtered;
        }

        const auto magnitude = std::abs (v);
        peak = magnitude > peak ? magnitude : peak;
        clipped += magnitude > limit ? 1u : 0u;

        double shaped;
        if constexpr (curve == KlevClipper::vintage)
        {
            const auto bent = vintageCurve (v);
            shaped = k.b0 * bent + k.b1 * e.x1 + k.b2 * e.x2 - k.a1 * e.y1 - k.a2 * e.y2;
            e.x2 = e.x1; e.x1 = bent;
            e.y2 = e.y1; e.y1 = shaped;
        }
        else if (magnitude >= k.clampFrom)
        {
            shaped = v >= 0.0 ? limit : -limit;
        }
        else if constexpr (curve == KlevClipper::sharp)
        {
            shaped = sharpCurve (v);
        }
        else
        {
            shaped = modernCurve (v);
        }

        out[i] = shaped > limit ? limit : (shaped < -limit ? -limit : shaped);
    }
}

#if defined(__GNUC__) && ! defined(__clang__)
 #define VELLORAN_CLIPPER_LANES 1
#else
 #define VELLORAN_CLIPPER_LANES 0
#endif

constexpr std::int64_t magnitudeBits = 0x7fffffffffffffffll;   // clearing the sign bit is std::abs

// The slope terms of a vector of levels over the levels one sample back, as far as comparisons
// give them: the full 3 dB or none, with the lanes between, whose term takes slopeOf's logarithm,
// marked in `logarithm`.
template <int lanes>
__attribute__ ((always_inline)) inline void slopesByComparison (const typename DoubleVector<lanes>::type& level,
                                                                const typename DoubleVector<lanes>::type& previous,
                                                                const AnalysisCoefficients& c, typename DoubleVector<lanes>::type& slope,
                                                                typename DoubleVector<lanes>::mask& logarithm) noexcept
{
    typedef typename DoubleVector<lanes>::type Lanes;
    const auto rising = (level > (Lanes {} + analysisFloor)) & (level > previous);
    const auto smallest = Lanes {} + 1.0e-9;
    const auto reference = smallest < previous ? previous : smallest;   // std::max (1e-9, previous)
    const auto steep = level >= reference * c.slopeHigh;
    logarithm = rising & ~steep & (level > reference * c.slopeLow);
    slope = (rising & steep) ? Lanes {} + maxTransientDb : Lanes {} + 0.0;
}

//--------------------------------------------------------------------------------------------------
// One hot channel alone. What the chains need of each sample, its driven value, its level and its
// slope term, needs nothing of the chains, so a chunk's worth is worked out first, a vector at a
// time, and the chains then run over it with nothing else in their way. (Beside other channels,
// in the lanes further down, the chains leave room for that work in their own loop.)

// The driven samples of a chunk, their levels and their slope terms. levels[-1] holds the level one
// sample before the chunk. A slope between none and the full 3 dB takes a logarithm, which slopeOf
// gives afterwards for just those samples; every slope is then the one slopeOf gives.
VELLORAN_WIDE_VECTORS void drivenLevelsAndSlopes (const double* x, const double* gainRun, int count, double* driven,
                                                  double* levels, double* slopes, const AnalysisCoefficients& c) noexcept
{
    int i = 0;

#if VELLORAN_CLIPPER_LANES
    int withLogarithm[chunkLength + 1];   // one more, which the listing writes past the last entry
    int numWithLogarithm = 0;
    typedef DoubleVector<4>::type Quad;
    typedef DoubleVector<4>::mask QuadBits;

    // The levels one sample back come from the registers: read back from the levels just stored,
    // a sample along, they would wait for the store on every step.
    const QuadBits oneBack { 3, 4, 5, 6 };
    auto before = Quad {} + levels[-1];

    for (; i + 4 <= count; i += 4)
    {
        const Quad d = vectorAt<4> (gainRun + i) * vectorAt<4> (x + i);
        vectorAt<4> (driven + i) = d;
        const auto level = (Quad) ((QuadBits) d & magnitudeBits);
        vectorAt<4> (levels + i) = level;
        const Quad previous = __builtin_shuffle (before, level, oneBack);
        before = level;

        Quad slope;
        QuadBits logarithm;
        slopesByComparison<4> (level, previous, c, slope, logarithm);
        vectorAt<4> (slopes + i) = slope;

        // Listed without a branch, which the signal would decide at random.
        for (int l = 0; l < 4; ++l)
        {
            withLogarithm[numWithLogarithm] = i + l;
            numWithLogarithm += (int) (logarithm[l] & 1);
        }
    }

    for (int k = 0; k < numWithLogarithm; ++k)
    {
        const auto j = withLogarithm[k];
        slopes[j] = slopeOf (levels[j], levels[j - 1], c);
    }
#endif

    for (; i < count; ++i)
    {
        driven[i] = gainRun[i] * x[i];
        levels[i] = std::abs (driven[i]);
        slopes[i] = slopeOf (levels[i], levels[i - 1], c);
    }
}

// Samples from .. to - 1 of a chunk through which the channel stays hot: the chains of the held
// peak, the engage ramp, the envelope and the transient, each in a local, with exactly the
// operations analyseSample does for such a sample, and every sample's share and transient exponent
// written out.
__attribute__ ((always_inline)) inline void analyseHotRun (Analysis& a, const double* levels, const double* slopes, int from, int to,
                                                           double* shares, double* transientExponents, const AnalysisCoefficients& c) noexcept
{
    const auto release = c.release, attack = c.attack, engageDelta = c.engageDelta, decay = c.transientDecay;
    auto held = a.heldLevel, engage = a.engage, envelope = a.envelope, transientDb = a.transientDb;

    for (int i = from; i < to; ++i)
    {
        const auto level = levels[i], slope = slopes[i];

        const auto decayed = held * release;
        held = level > decayed ? level : decayed;

        // No branch may wait on the division: the engage ramp is the step towards the depth
        // written as a clamp, which takes the same values (the step is positive), and the
        // depth's division runs on every sample (the held peak is positive while hot).
        const auto partDepth = (1.0 - hotOnLevel / held) * engageDepthScale;
        const auto depth = held >= fullEngageLevel ? 1.0 : (held > hotOnLevel ? partDepth : 0.0);
        engage = std::min (std::max (depth, engage - engageDelta), engage + engageDelta);

        envelope = level > envelope ? envelope + (level - envelope) * attack : envelope * release;

        // Without a slope the decay is one product: 0 + (t - 0) d is t d exactly, t d being at
        // least 0. The transient's chain is the longest of the sample, and most samples have none.
        if (slope > transientDb)
            transientDb = slope;
        else if (slope == 0.0)
            transientDb = transientDb * decay;
        else
            transientDb = slope + (transientDb - slope) * decay;

        shares[i] = engage;
        transientExponents[i] = transientDb * minusLn10Over20;
    }

    a.heldLevel = held;
    a.engage = engage;
    a.envelope = envelope;
    a.transientDb = transientDb;
}

// A chunk through which the channel stays hot (see KlevClipper::hotHoldFactor) and whose levels
// all fit in the ring beside the ones the ticks read: the chains in runs between the ride's ticks,
// and the chunk's levels written to the ring after it. The ticks find there the levels the
// sample-by-sample analysis would have left them. Every sample gets the bits analyseSample gives it.
void analyseHotChunk (Analysis& a, const double* x, const double* gainRun, int count, double& riseDb,
                      const AnalysisCoefficients& c, double* driven, double* share, double* ride,
                      double* transientExponents) noexcept
{
    double levelsAndPrevious[chunkLength + 1], slopes[chunkLength];
    double* const levels = levelsAndPrevious + 1;
    levelsAndPrevious[0] = a.previousLevel;
    drivenLevelsAndSlopes (x, gainRun, count, driven, levels, slopes, c);

    int from = 0;
    for (int tick = (c.interval - a.tickPhase) % c.interval; tick < count; tick += c.interval)
    {
        analyseHotRun (a, levels, slopes, from, tick + 1, share, transientExponents, c);
        std::fill (ride + from, ride + tick, a.rideGain);

        auto oldest = a.ringIndex + tick + 1;
        if (oldest >= c.ringSize)
            oldest -= c.ringSize;
        rideTick (a, levels[tick], a.ringCount + tick + 1 >= c.ringSize, a.ring[oldest], riseDb, c);
        ride[tick] = a.rideGain;
        from = tick + 1;
    }
    analyseHotRun (a, levels, slopes, from, count, share, transientExponents, c);
    std::fill (ride + from, ride + count, a.rideGain);
    a.previousLevel = levels[count - 1];

    const auto beforeWrap = std::min (count, c.ringSize - a.ringIndex);
    std::copy (levels, levels + beforeWrap, a.ring + a.ringIndex);
    std::copy (levels + beforeWrap, levels + count, a.ring);
    a.ringIndex = a.ringIndex + count >= c.ringSize ? a.ringIndex + count - c.ringSize : a.ringIndex + count;
    a.ringCount += count;
    a.tickPhase = (a.tickPhase + count) % c.interval;
}

// MODERN's curve and ceiling over a channel's chunk of attenuated samples, with what entered the
// curve counted: a vector at a time below the knee and from clampFrom on, where the curve is the
// identity or the ceiling decides alone, and the samples between, which take an exponential,
// by the scalar curve afterwards, as are any that compare with nothing (NaN). The vectors need no
// clamp to the ceiling: below the knee a sample stays under it, from clampFrom on it is the
// ceiling, and the samples between are all shaped again.
VELLORAN_WIDE_VECTORS void shapeModernChunk (const double* y, int count, double* out, double limit, double clampFrom,
                                             double& peak, std::uint64_t& clipped) noexcept
{
    int i = 0;
    bool bending = false;

#if VELLORAN_CLIPPER_LANES
    typedef DoubleVector<4>::type Quad;
    typedef DoubleVector<4>::mask QuadBits;
    const auto ceilingLevel = Quad {} + limit, floorLevel = Quad {} - limit;
    const auto clampLevel = Quad {} + clampFrom, knee = Quad {} + modernKnee, zero = Quad {} + 0.0;
    auto peaks = Quad {} + peak;
    QuadBits counts {}, bent {};

    for (; i + 4 <= count; i += 4)
    {
        const Quad v = vectorAt<4> (y + i);
        const auto magnitude = (Quad) ((QuadBits) v & magnitudeBits);
        peaks = magnitude > peaks ? magnitude : peaks;
        counts -= magnitude > ceilingLevel;   // a true comparison is -1
        const auto clamped = magnitude >= clampLevel;
        bent |= ~(magnitude <= knee) & ~clamped;
        vectorAt<4> (out + i) = clamped ? (v >= zero ? ceilingLevel : floorLevel) : v;
    }

    for (int l = 0; l < 4; ++l)
    {
        peak = peaks[l] > peak ? peaks[l] : peak;
        clipped += (std::uint64_t) counts[l];
        bending = bending || bent[l] != 0;
    }
#endif

    for (; i < count; ++i)
    {
        const auto v = y[i];
        const auto magnitude = std::abs (v);
        peak = magnitude > peak ? magnitude : peak;
        clipped += magnitude > limit ? 1u : 0u;
        const auto shaped = magnitude >= clampFrom ? (v >= 0.0 ? limit : -limit) : modernCurve (v);
        out[i] = shaped > limit ? limit : (shaped < -limit ? -limit : shaped);
    }

    if (bending)
    {
        const auto vectorised = count - count % 4;
        for (int j = 0; j < vectorised; ++j)
        {
            const auto v = y[j];
            if (! (std::abs (v) >= clampFrom) && ! (std::abs (v) <= modernKnee))
            {
                const auto shaped = modernCurve (v);
                out[j] = shaped > limit ? limit : (shaped < -limit ? -limit : shaped);
            }
        }
    }
}

#if VELLORAN_CLIPPER_LANES
//--------------------------------------------------------------------------------------------------
// Hot channels side by side, one to a lane. The analysis of a channel is a chain from sample to
// sample (the held peak, the engage ramp, the envelope and the transient), bound by the latency of
// its arithmetic; four chains in one register move at the pace of one. Every lane does exactly the
// scalar operations in the scalar order, comparisons and selections standing in for the branches,
// so each channel gets the bits it gets alone. The lanes take the case a hot passage spends nearly
// all its time in: hot from the first sample of a chunk to its last, which the held peak proves at
// the chunk's start (it cannot fall faster than the envelope's release). Everything else (turning
// hot, releasing, the ride's ticks) is done per channel with the scalar code.


// Whether any lane of a comparison's result is true, folded within the register: taken lane by
// lane, the result would cross to the integer registers a lane at a time.
template <int lanes>
__attribute__ ((always_inline)) inline bool anyLane (typename DoubleVector<lanes>::mask m) noexcept
{
    if constexpr (lanes == 4)
    {
        typedef DoubleVector<4>::mask Order;
        const auto halves = m | __builtin_shuffle (m, Order { 2, 3, 0, 1 });
        return (halves | __builtin_shuffle (halves, Order { 1, 0, 3, 2 }))[0] != 0;
    }
    else
    {
        std::int64_t any = 0;
        for (int l = 0; l < lanes; ++l)
            any |= m[l];
        return any != 0;
    }
}

// Samples from .. to - 1 of a chunk whose lanes all stay hot (lane l of row i: channel l's sample
// i): driven, with their slope terms, through the chains of the held peak, the engage ramp, the
// envelope and the transient, whose states are left in the arrays; every sample's share and
// transient exponent (see attenuate) are written beside its driven value. The slope terms need
// nothing from the chains, so the processor works them out in the time the chains leave it.
template <int lanes>
__attribute__ ((always_inline)) inline void analyseRun (const double* const* x, const double* gainRun, int from, int to,
                                                        double* heldState, double* engageState, double* envelopeState,
                                                        double* transientState, double* previousState, double* driven,
                                                        double* share, double* transientExponents, const AnalysisCoefficients& c) noexcept
{
    typedef typename DoubleVector<lanes>::type Lanes;
    const auto exponentScale = Lanes {} + minusLn10Over20;
    const auto release = Lanes {} + c.release, attack = Lanes {} + c.attack, decay = Lanes {} + c.transientDecay;
    const auto delta = Lanes {} + c.engageDelta, one = Lanes {} + 1.0, zero = Lanes {} + 0.0;
    const auto onLevel = Lanes {} + hotOnLevel, fullLevel = Lanes {} + fullEngageLevel, depthScale = Lanes {} + engageDepthScale;
    Lanes held = vectorAt<lanes> (heldState), engage = vectorAt<lanes> (engageState);
    Lanes envelope = vectorAt<lanes> (envelopeState), transientDb = vectorAt<lanes> (transientState);
    Lanes previous = vectorAt<lanes> (previousState);

    const double* channels[laneCount];
    for (int l = 0; l < lanes; ++l)
        channels[l] = x[l];

    for (int i = from; i < to; ++i)
    {
        Lanes samples;
        for (int l = 0; l < lanes; ++l)
            samples[l] = channels[l][i];
        const auto d = gainRun[i] * samples;
        vectorAt<lanes> (driven + lanes * i) = d;
        const auto level = (Lanes) ((typename DoubleVector<lanes>::mask) d & magnitudeBits);

        // Between no slope and the full 3 dB the term takes a logarithm, which the scalar code gives.
        Lanes slope;
        typename DoubleVector<lanes>::mask logarithm;
        slopesByComparison<lanes> (level, previous, c, slope, logarithm);
        if (anyLane<lanes> (logarithm))
            for (int l = 0; l < lanes; ++l)
                if (logarithm[l] != 0)
                    slope[l] = slopeOf (level[l], previous[l], c);
        previous = level;

        const auto decayed = held * release;
        held = level > decayed ? level : decayed;

        const auto depth = held >= fullLevel ? one : (held > onLevel ? (one - onLevel / held) * depthScale : zero);
        const auto up = engage + delta, down = engage - delta;
        engage = engage < depth ? (up < depth ? up : depth) : (depth < down ? down : depth);

        envelope = level > envelope ? envelope + (level - envelope) * attack : envelope * release;
        transientDb = slope > transientDb ? slope : slope + (transientDb - slope) * decay;

        vectorAt<lanes> (share + lanes * i) = engage;
        vectorAt<lanes> (transientExponents + lanes * i) = transientDb * exponentScale;
    }

    vectorAt<lanes> (heldState) = held;
    vectorAt<lanes> (engageState) = engage;
    vectorAt<lanes> (envelopeState) = envelope;
    vectorAt<lanes> (transientState) = transientDb;
    vectorAt<lanes> (previousState) = previous;
}

// Four rows of four lanes turned into four lanes' runs of four samples: afterwards a holds what
// lane 0 had in the four rows, b lane 1's, c lane 2's and d lane 3's.
__attribute__ ((always_inline)) inline void transposeQuads (DoubleVector<4>::type& a, DoubleVector<4>::type& b,
                                                            DoubleVector<4>::type& c, DoubleVector<4>::type& d) noexcept
{
    typedef DoubleVector<4>::mask Order;
    const auto ab02 = __builtin_shuffle (a, b, Order { 0, 4, 2, 6 }), ab13 = __builtin_shuffle (a, b, Order { 1, 5, 3, 7 });
    const auto cd02 = __builtin_shuffle (c, d, Order { 0, 4, 2, 6 }), cd13 = __builtin_shuffle (c, d, Order { 1, 5, 3, 7 });
    a = __builtin_shuffle (ab02, cd02, Order { 0, 1, 4, 5 });
    b = __builtin_shuffle (ab13, cd13, Order { 0, 1, 4, 5 });
    c = __builtin_shuffle (ab02, cd02, Order { 2, 3, 6, 7 });
    d = __builtin_shuffle (ab13, cd13, Order { 2, 3, 6, 7 });
}

// The levels of a chunk's driven samples in lanes (lane l of row i: channel l's sample i) into the
// channels' rings, lane l's from index[l] on, wrapping at ringSize (which outlasts the chunk).
// Until the first ring wraps, four rows at a time are turned into four samples of each lane, so
// that each ring takes whole vectors instead of one sample per row; the rows after it go one by
// one. Every lane needs a ring: lanes without a channel write to a scratch one.
template <int lanes>
__attribute__ ((always_inline)) inline void levelsIntoRings (const double* rows, int count, double* const* rings,
                                                             const int* index, int ringSize) noexcept
{
    static_assert (lanes == 4, "the rows are turned four by four");
    typedef DoubleVector<4>::type Quad;
    typedef DoubleVector<4>::mask QuadBits;

    int unwrapped = count;
    double* starts[4];
    for (int l = 0; l < 4; ++l)
    {
        unwrapped = std::min (unwrapped, ringSize - index[l]);
        starts[l] = rings[l] + index[l];
    }

    int i = 0;
    for (; i + 4 <= unwrapped; i += 4)
    {
        auto a = (Quad) ((QuadBits) (Quad) vectorAt<4> (rows + 4 * i) & magnitudeBits);
        auto b = (Quad) ((QuadBits) (Quad) vectorAt<4> (rows + 4 * i + 4) & magnitudeBits);
        auto c = (Quad) ((QuadBits) (Quad) vectorAt<4> (rows + 4 * i + 8) & magnitudeBits);
        auto d = (Quad) ((QuadBits) (Quad) vectorAt<4> (rows + 4 * i + 12) & magnitudeBits);
        transposeQuads (a, b, c, d);
        vectorAt<4> (starts[0] + i) = a;
        vectorAt<4> (starts[1] + i) = b;
        vectorAt<4> (starts[2] + i) = c;
        vectorAt<4> (starts[3] + i) = d;
    }

    for (; i < count; ++i)
        for (int l = 0; l < 4; ++l)
        {
            auto position = index[l] + i;
            if (position >= ringSize)
                position -= ringSize;
            rings[l][position] = std::abs (rows[4 * i + l]);
        }
}

// MODERN's curve and ceiling over a chunk of attenuated samples in lanes, with what entered the
// curve counted per lane. Below the knee the curve is the identity and from clampFrom on the
// ceiling decides alone; the samples between, which take an exponential, are shaped by the scalar
// curve afterwards, as are any that compare with nothing (NaN). As over a channel's chunk, no
// clamp to the ceiling is needed here.
template <int lanes>
__attribute__ ((always_inline)) inline void shapeModernRun (const double* y, int count, double* const* out, std::uint64_t* bendingLanes,
                                                            double limit, double clampFrom, double& peak, std::uint64_t* clipped) noexcept
{
    typedef typename DoubleVector<lanes>::type Lanes;
    typedef typename DoubleVector<lanes>::mask LaneBits;
    const auto ceilingLevel = Lanes {} + limit, floorLevel = Lanes {} - limit;
    const auto clampLevel = Lanes {} + clampFrom, knee = Lanes {} + modernKnee, zero = Lanes {} + 0.0;
    auto peaks = Lanes {} + peak;
    LaneBits counts {}, bending {};
    double* channels[laneCount];
    for (int l = 0; l < lanes; ++l)
        channels[l] = out[l];

    const auto shape = [&] (int i, Lanes& shaped)
    {
        const Lanes v = vectorAt<lanes> (y + lanes * i);
        const auto magnitude = (Lanes) ((LaneBits) v & magnitudeBits);
        peaks = magnitude > peaks ? magnitude : peaks;
        counts -= magnitude > ceilingLevel;   // a true comparison is -1
        const auto clamped = magnitude >= clampLevel;
        bending |= ~(magnitude <= knee) & ~clamped;
        shaped = clamped ? (v >= zero ? ceilingLevel : floorLevel) : v;
    };

    // Four rows at a time go out as four samples of each channel.
    int i = 0;
    if constexpr (lanes == 4)
    {
        for (; i + 4 <= count; i += 4)
        {
            Lanes rows[4];
            for (int k = 0; k < 4; ++k)
                shape (i + k, rows[k]);
            transposeQuads (rows[0], rows[1], rows[2], rows[3]);
            for (int l = 0; l < 4; ++l)
                vectorAt<4> (channels[l] + i) = rows[l];
        }
    }
    for (; i < count; ++i)
    {
        Lanes shaped;
        shape (i, shaped);
        for (int l = 0; l < lanes; ++l)
            channels[l][i] = shaped[l];
    }

    for (int l = 0; l < lanes; ++l)
    {
        peak = peaks[l] > peak ? peaks[l] : peak;
        clipped[l] += (std::uint64_t) counts[l];
        bendingLanes[l] = bending[l] != 0 ? 1u : 0u;
    }
}

// The kernels, each built for the baseline and for AVX2.
VELLORAN_WIDE_VECTORS void analyseLanes4 (const double* const* x, const double* gainRun, int from, int to, double* held,
                                           double* engage, double* envelope, double* transientDb, double* previous,
                                           double* driven, double* share, double* transientExponents, const AnalysisCoefficients& c) noexcept
{
    analyseRun<4> (x, gainRun, from, to, held, engage, envelope, transientDb, previous, driven, share, transientExponents, c);
}

VELLORAN_WIDE_VECTORS void levelsIntoRings4 (const double* rows, int count, double* const* rings, const int* index,
                                              int ringSize) noexcept
{
    levelsIntoRings<4> (rows, count, rings, index, ringSize);
}

// Rows from .. to - 1 of a chunk in lanes, each set to the lanes' values.
VELLORAN_WIDE_VECTORS void fillRows4 (double* rows, int from, int to, const double* values) noexcept
{
    const DoubleVector<4>::type row = vectorAt<4> (values);
    for (int i = from; i < to; ++i)
        vectorAt<4> (rows + 4 * i) = row;
}

VELLORAN_WIDE_VECTORS void shapeModernLanes4 (const double* y, int count, double* const* out, std::uint64_t* bending,
                                               double limit, double clampFrom, double& peak, std::uint64_t* clipped) noexcept
{
    shapeModernRun<4> (y, count, out, bending, limit, clampFrom, peak, clipped);
}

template <int lanes>
struct LaneKernels;

template <>
struct LaneKernels<4>
{
    static constexpr auto analyse = analyseLanes4;
    static constexpr auto shapeModern = shapeModernLanes4;
    static constexpr auto levelsIntoRings = levelsIntoRings4;
    static constexpr auto fillRows = fillRows4;
};
#endif
} // namespace

//==================================================================================================
KlevClipper::KlevClipper()
{
    rampRate = 1.0 / (0.02 * sampleRate);
    setFilterCoefficients();
}

double KlevClipper::driveGain (float driveDb) noexcept
{
    const float db = std::min (std::max (driveDb, 0.0f), 18.0f);
    return (double) std::pow (10.0f, 0.05f * db);
}

double KlevClipper::ceilingOf (int f) noexcept
{
    return traits[std::clamp (f, 0, numFlavours - 1)].ceiling;
}

double KlevClipper::transferCurve (int f, double y) noexcept
{
    switch (std::clamp (f, 0, numFlavours - 1))
    {
        case vintage: return vintageCurve (y);
        case sharp:   return sharpCurve (y);
        default:      return modernCurve (y);
    }
}

//==================================================================================================
void KlevClipper::prepare (int newNumChannels, double oversampledRate)
{
    // A rate that is not a positive number would turn every time constant into nonsense; keep
    // the previous one instead.
    if (oversampledRate > 0.0 && std::isfinite (oversampledRate))
        sampleRate = oversampledRate;

    numChannels = std::max (0, newNumChannels);
    states.resize ((size_t) numChannels);
    stats.clippedPerChannel.assign ((size_t) numChannels, 0);

    // A flavour change at run time then only changes the used length of each ring.
    const auto longestRing = std::max ({ 1.0, std::trunc (0.015 * sampleRate), std::trunc (0.04 * sampleRate),
                                         std::trunc (0.025 * sampleRate) });
    for (auto& s : states)
        s.ring.reserve ((size_t) longestRing);

    setFilterCoefficients();
    reset();

    rampStep = 0.0;
    rampRate = 1.0 / (0.02 * sampleRate);
    currentGain = lastTarget = targetGain;
}

void KlevClipper::setLfeChannels (const std::vector<int>& channels)
{
    lfeChannels = channels;
}

bool KlevClipper::isLfeChannel (int channel) const noexcept
{
    return std::find (lfeChannels.begin(), lfeChannels.end(), channel) != lfeChannels.end();
}

void KlevClipper::setFlavourAndDrive (int newFlavour, float driveDb) noexcept
{
    newFlavour = std::clamp (newFlavour, 0, numFlavours - 1);
    if (newFlavour != flavour)
    {
        flavour = newFlavour;
        setFilterCoefficients();
        reset();
    }

    targetGain = driveGain (driveDb);
    if (targetGain != lastTarget)
    {
        lastTarget = targetGain;
        rampStep = std::abs (targetGain - currentGain) * rampRate;
    }
}

void KlevClipper::snapDrive() noexcept
{
    rampStep = 0.0;
    currentGain = lastTarget = targetGain;
}

void KlevClipper::setFilterCoefficients() noexcept
{
    const auto& t = traits[flavour];
    const auto fs = sampleRate;

    const auto omega = juce::MathConstants<double>::twoPi / std::max (0.0001, t.springPeriodMs / 1000.0);
    springW2 = omega * omega;
    springDamping = 1.8 * omega;
    overshootPull = t.overshootPull;
    attackCoeff = 1.0 - std::exp (-1.0 / (0.001 * fs));
    releaseCoeff = std::exp (-1.0 / (t.springPeriodMs / 1000.0 * fs));
    ringLength = std::max (1, (int) std::trunc (t.ringMs / 1000.0 * fs));
    transientScale = t.transientScale;
    transientRelease = std::exp (-1.0 / (((1.0 - t.transientScale) * 8.0 + 2.0) / 1000.0 * fs));
    rideInterval = std::max (1, (int) std::trunc (fs / 1000.0));
    rideDt = rideInterval / fs;
    engageStep = 1.0 / std::max (1.0, std::trunc (0.002 * fs));
    ceiling = t.ceiling;

    // A held peak of at least hotOffLevel / this at the start of a chunk stays above hotOffLevel to
    // its end: it falls by at most the release per sample, and each step rounds by half a unit at
    // most, which the margin covers many times over.
    hotHoldFactor = std::pow (releaseCoeff, (double) chunkLength) * (1.0 - 1.0e-9);

    // Where a curve meets the ceiling, found by bisection once per flavour: above it the clamp
    // decides alone and the curve need not be evaluated. The curves rise monotonically and are
    // continuous, so the exact place of the boundary moves the output by no more than rounding.
    clampLevel = std::numeric_limits<double>::infinity();
    if (flavour != vintage)
    {
        double below = 0.0, above = 2.0;
        for (int i = 0; i < 64; ++i)
        {
            const auto middle = 0.5 * (below + above);
            (transferCurve (flavour, middle) >= ceiling ? above : below) = middle;
        }
        clampLevel = above;
    }

    // The slope term 0.05 h (20000 log10 r - 1), r the level over the previous one, is 0 up to
    // r = 10^(1 / 20000) and 3 dB from 10^((3 / (0.05 h) + 1) / 20000) on. It is continuous, so
    // deciding the two ends by a comparison moves it by no more than rounding.
    slopeRatioLow = std::pow (10.0, 1.0 / 20000.0);
    slopeRatioHigh = std::pow (10.0, (maxTransientDb / (0.05 * transientScale) + 1.0) / 20000.0);

    // Peaking sections after the RBJ cookbook, a0 normalised to 1.
    const auto peaking = [fs] (double frequency, double gainDb, double q)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency / fs;
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto a0 = 1.0 + alpha / a;
        Biquad b;
        b.b0 = (1.0 + alpha * a) / a0;
        b.b1 = -2.0 * std::cos (w) / a0;
        b.b2 = (1.0 - alpha * a) / a0;
        b.a1 = b.b1;
        b.a2 = (1.0 - alpha / a) / a0;
        return b;
    };
    const auto& v = traits[vintage];
    const auto& s = traits[sharp];
    postEq = peaking (v.eqFrequency, v.eqGainDb, v.eqQ);
    preEq = peaking (s.eqFrequency, s.eqGainDb, s.eqQ);
}

void KlevClipper::resetState (ChannelState& s) noexcept
{
    s.rideDb = s.rideVelocity = s.transientDb = s.envelope = 0.0;
    s.hot = false;
    s.heldLevel = 0.0;
    s.engage = s.previousLevel = s.riseDb = 0.0;
    s.ringCount = 0;
    s.ringIndex = 0;
    s.ring.assign ((size_t) std::max (1, ringLength), 0.0);   // within the capacity prepare reserved
    s.sampleCounter = 0;
    s.rideGain = s.transientGain = 1.0;
    s.postX1 = s.postX2 = s.postY1 = s.postY2 = 0.0;
    s.preX1 = s.preX2 = s.preY1 = s.preY2 = 0.0;
}

void KlevClipper::reset() noexcept
{
    for (auto& s : states)
        resetState (s);
}

//==================================================================================================
void KlevClipper::process (juce::AudioBuffer<double>& buffer, int skipChannel, int numSamples, const double* gains) noexcept
{
    const auto length = buffer.getNumSamples();
    if (numSamples < 0 || numSamples > length)
        numSamples = length;

    stats.peakIn = 0.0;
    stats.ceiling = ceiling;
    stats.clippedSamples = 0;
    stats.totalSamples = 0;
    stats.blockSamples = numSamples;
    stats.clippedPerChannel.assign (states.size(), 0);

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto startGain = currentGain;

    // The hot channels are gathered and run together, laneCount at a time.
    double* hot[laneCount];
    int hotStates[laneCount];
    int gathered = 0;

    size_t next = 0;
    for (int ch = 0; ch < buffer.getNumChannels() && next < states.size(); ++ch)
    {
        if (ch == skipChannel || isLfeChannel (ch))
            continue;

        const auto index = (int) next++;
        if (numSamples <= 0)
            continue;

        if (staysCold (channels[ch], numSamples, states[(size_t) index], gains, startGain))
        {
            runCold (channels[ch], numSamples, states[(size_t) index], index, gains, startGain);
            continue;
        }

        hot[gathered] = channels[ch];
        hotStates[gathered] = index;
        if (++gathered == laneCount)
        {
            runHot (hot, hotStates, gathered, numSamples, gains, startGain);
            gathered = 0;
        }
    }
    if (gathered > 0)
        runHot (hot, hotStates, gathered, numSamples, gains, startGain);

    // The steps every channel took. A ramp under way moves on by the block even when per-sample
    // gains stood in for it; the road snaps the drive before it hands over gains.
    for (int i = 0; i < numSamples && currentGain != targetGain; ++i)
        currentGain = stepTowards (currentGain, targetGain, rampStep);
}

void KlevClipper::processChannel (double* samples, int numSamples, ChannelState& state, int stateIndex,
                                  const double* gains, double startGain) noexcept
{
    if (numSamples <= 0)
        return;

    if (staysCold (samples, numSamples, state, gains, startGain))
    {
        runCold (samples, numSamples, state, stateIndex, gains, startGain);
        return;
    }

    std::uint64_t clipped = 0;
    switch (flavour)
    {
        case vintage: runChannel<vintage> (samples, numSamples, state, clipped, gains, startGain); break;
        case sharp:   runChannel<sharp>   (samples, numSamples, state, clipped, gains, startGain); break;
        default:      runChannel<modern>  (samples, numSamples, state, clipped, gains, startGain); break;
    }
    countClips (stateIndex, clipped, numSamples);
}

void KlevClipper::runCold (double* samples, int numSamples, ChannelState& state, int stateIndex,
                           const double* gains, double startGain) noexcept
{
    std::uint64_t clipped = 0;
    switch (flavour)
    {
        case vintage: runColdChannel<vintage> (samples, numSamples, state, clipped, gains, startGain); break;
        case sharp:   runColdChannel<sharp>   (samples, numSamples, state, clipped, gains, startGain); break;
        default:      runColdChannel<modern>  (samples, numSamples, state, clipped, gains, startGain); break;
    }
    countClips (stateIndex, clipped, numSamples);
}

void KlevClipper::runHot (double* const* samples, const int* stateIndices, int count, int numSamples,
                          const double* gains, double startGain) noexcept
{
#if VELLORAN_CLIPPER_LANES
    // One or two hot channels take the scalar code: its branches cut a lone channel's chains
    // shorter than the lanes' selections can, and the lanes would leave most of every register to
    // silence.
    if (count > 2)
    {
        switch (flavour)
        {
            case vintage: runLanes<vintage, laneCount> (samples, stateIndices, count, numSamples, gains, startGain); break;
            case sharp:   runLanes<sharp, laneCount>   (samples, stateIndices, count, numSamples, gains, startGain); break;
            default:      runLanes<modern, laneCount>  (samples, stateIndices, count, numSamples, gains, startGain); break;
        }
        return;
    }
#endif
    for (int l = 0; l < count; ++l)
    {
        std::uint64_t clipped = 0;
        auto& state = states[(size_t) stateIndices[l]];
        switch (flavour)
        {
            case vintage: runChannel<vintage> (samples[l], numSamples, state, clipped, gains, startGain); break;
            case sharp:   runChannel<sharp>   (samples[l], numSamples, state, clipped, gains, startGain); break;
            default:      runChannel<modern>  (samples[l], numSamples, state, clipped, gains, startGain); break;
        }
        countClips (stateIndices[l], clipped, numSamples);
    }
}

void KlevClipper::countClips (int stateIndex, std::uint64_t clipped, int numSamples) noexcept
{
    stats.clippedSamples += clipped;
    stats.totalSamples += (std::uint64_t) numSamples;
    if (stateIndex >= 0 && (size_t) stateIndex < stats.clippedPerChannel.size())
        stats.clippedPerChannel[(size_t) stateIndex] += clipped;
}

// A block in which the channel is released and no driven sample reaches the engage level leaves
// the attenuation out from start to end: nothing is analysed, and only the drive, the equalisers
// and the curve act. The bound is conservative: a ramp never leaves the span of its two ends.
bool KlevClipper::staysCold (const double* x, int numSamples, const ChannelState& s, const double* gains,
                             double startGain) const noexcept
{
    if (s.hot || s.engage > 0.0)
        return false;

    // Scanned in runs, so that a hot block is given up on at its first hot run.
    constexpr int run = 256;
    const auto largestGain = std::max (std::abs (startGain), std::abs (targetGain));
    for (int start = 0; start < numSamples; start += run)
    {
        const auto length = std::min (run, numSamples - start);
        double peak = 0.0;
        if (gains != nullptr)
        {
            for (int i = start; i < start + length; ++i)
            {
                const auto a = std::abs (gains[i] * x[i]);
                peak = a > peak ? a : peak;
            }
        }
        else
        {
            peak = largestGain * RunPeak::of (x + start, length);
        }

        if (! (peak < hotOnLevel))
            return false;
    }
    return true;
}

template <int curve>
void KlevClipper::runColdChannel (double* x, int numSamples, ChannelState& s, std::uint64_t& clippedOut,
                                  const double* gains, double gain) noexcept
{
    const auto target = targetGain;
    const auto step = rampStep;
    auto peak = stats.peakIn;
    std::uint64_t clipped = 0;

    if constexpr (curve == modern)
    {
        // Below the engage level MODERN is the identity: the block is only driven.
        // A settled drive is applied in the pass that takes the peak.
        double drivenPeak;
        if (gains == nullptr && gain == target)
        {
            drivenPeak = RunPeak::ofDriven (x, numSamples, gain);
        }
        else
        {
            if (gains != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    x[i] = gains[i] * x[i];
            else
                for (int i = 0; i < numSamples; ++i)
                {
                    gain = stepTowards (gain, target, step);
                    x[i] = gain * x[i];
                }
            drivenPeak = RunPeak::of (x, numSamples);
        }
        peak = std::max (peak, drivenPeak);
        s.previousLevel = std::abs (x[numSamples - 1]);
    }
    else
    {
        const auto eq = curve == vintage ? postEq : preEq;
        const auto limit = ceiling;
        auto x1 = curve == vintage ? s.postX1 : s.preX1, x2 = curve == vintage ? s.postX2 : s.preX2;
        auto y1 = curve == vintage ? s.postY1 : s.preY1, y2 = curve == vintage ? s.postY2 : s.preY2;
        double driven = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            if (gains != nullptr)
                gain = gains[i];
            else if (gain != target)
                gain = stepTowards (gain, target, step);

            driven = gain * x[i];
            const auto filtered = eq.b0 * driven + eq.b1 * x1 + eq.b2 * x2 - eq.a1 * y1 - eq.a2 * y2;
            x2 = x1; x1 = driven;
            y2 = y1; y1 = filtered;

            double out;
            if constexpr (curve == vintage)
            {
                // The curve is the identity this far below its knees; the equaliser follows it.
                const auto magnitude = std::abs (driven);
                peak = magnitude > peak ? magnitude : peak;
                out = filtered;
            }
            else
            {
                // The equaliser comes first and may lift a sample past the knee or the ceiling.
                const auto magnitude = std::abs (filtered);
                peak = magnitude > peak ? magnitude : peak;
                clipped += magnitude > limit ? 1u : 0u;
                out = sharpCurve (filtered);
            }
            x[i] = out > limit ? limit : (out < -limit ? -limit : out);
        }

        if constexpr (curve == vintage)
        {
            s.postX1 = x1; s.postX2 = x2; s.postY1 = y1; s.postY2 = y2;
        }
        else
        {
            s.preX1 = x1; s.preX2 = x2; s.preY1 = y1; s.preY2 = y2;
        }
        s.previousLevel = std::abs (driven);
    }

    s.sampleCounter += numSamples;
    stats.peakIn = peak;
    clippedOut = clipped;
}

// One channel's hot block, one instance per flavour so that no sample branches on the flavour.
// Its state lives in locals for the length of the block and is written back at the end.
template <int curve>
void KlevClipper::runChannel (double* x, int numSamples, ChannelState& s, std::uint64_t& clippedOut,
                              const double* gains, double gain) noexcept
{
    const auto target = targetGain;
    const auto step = rampStep;
    const AnalysisCoefficients c { attackCoeff, releaseCoeff, springW2, springDamping, overshootPull, rideDt,
                                   0.05 * transientScale, slopeRatioLow, slopeRatioHigh, transientRelease,
                                   engageStep, rideInterval, ringLength };
    const auto& eq = curve == vintage ? postEq : preEq;
    const Shaper shaper { eq.b0, eq.b1, eq.b2, eq.a1, eq.a2, ceiling, clampLevel };

    auto analysis = analysisOf (s, rideInterval);
    auto equaliser = equaliserOf<curve> (s);
    auto peak = stats.peakIn;
    std::uint64_t clipped = 0;

    double gainRun[chunkLength], drivenRun[chunkLength], shareRun[chunkLength], rideRun[chunkLength], exponentRun[chunkLength];
    const bool ringOutlastsChunk = c.ringSize > chunkLength;

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkLength)
    {
        const auto count = std::min (chunkLength, numSamples - chunkStart);
        auto* const xs = x + chunkStart;
        bool attenuates = false;   // some sample of the chunk takes a share of the attenuation
        fillGainRun (gainRun, count, gains != nullptr ? gains + chunkStart : nullptr, gain, target, step);

        if (ringOutlastsChunk && analysis.hot && analysis.heldLevel * hotHoldFactor >= hotOffLevel)
        {
            // A share of 0 leaves a sample as it is, so the chunk is attenuated without asking.
            analyseHotChunk (analysis, xs, gainRun, count, s.riseDb, c, drivenRun, shareRun, rideRun, exponentRun);
            attenuates = true;
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                const auto driven = gainRun[i] * xs[i];
                double share, exponent;
                analyseSample (analysis, driven, s.riseDb, c, share, exponent);
                attenuates = attenuates || share > 0.0;
                drivenRun[i] = driven;
                shareRun[i] = share;
                rideRun[i] = analysis.rideGain;
                exponentRun[i] = exponent;
            }
        }

        // A chunk where no sample takes a share is only driven.
        if (attenuates)
            attenuate (drivenRun, shareRun, rideRun, exponentRun, count);
        if constexpr (curve == modern)
            shapeModernChunk (drivenRun, count, xs, shaper.limit, shaper.clampFrom, peak, clipped);
        else
            shapeRun<curve> (drivenRun, 1, xs, count, shaper, equaliser, peak, clipped);
    }

    storeAnalysis (analysis, s, numSamples);
    storeEqualiser<curve> (equaliser, s);
    stats.peakIn = peak;
    clippedOut = clipped;
}

#if VELLORAN_CLIPPER_LANES
// Up to `lanes` hot channels at once: the analysis of each chunk in lanes for the channels that
// stay hot through it and per channel for the others, the attenuation over all lanes at once, and
// MODERN's curve in lanes (the equalised flavours per channel). Every channel gets the bits
// runChannel gives it.
template <int curve, int lanes>
void KlevClipper::runLanes (double* const* x, const int* stateIndices, int active, int numSamples,
                            const double* gains, double gain) noexcept
{
    const auto target = targetGain;
    const auto step = rampStep;
    const AnalysisCoefficients c { attackCoeff, releaseCoeff, springW2, springDamping, overshootPull, rideDt,
                                   0.05 * transientScale, slopeRatioLow, slopeRatioHigh, transientRelease,
                                   engageStep, rideInterval, ringLength };
    const auto& eq = curve == vintage ? postEq : preEq;
    const Shaper shaper { eq.b0, eq.b1, eq.b2, eq.a1, eq.a2, ceiling, clampLevel };

    ChannelState* s[laneCount] {};
    Analysis analysis[laneCount] {};
    EqualiserState equaliser[laneCount] {};
    std::uint64_t clipped[laneCount] {};
    for (int l = 0; l < active; ++l)
    {
        s[l] = &states[(size_t) stateIndices[l]];
        analysis[l] = analysisOf (*s[l], rideInterval);
        equaliser[l] = equaliserOf<curve> (*s[l]);
    }
    auto peak = stats.peakIn;

    // Lane l of row i holds channel l's sample i. Lanes without a channel run on silence.
    alignas (32) double drivenRun[chunkLength * laneCount], shareRun[chunkLength * laneCount];
    alignas (32) double rideRun[chunkLength * laneCount], exponentRun[chunkLength * laneCount];
    double spare[chunkLength];   // where the curve writes the lanes without a channel
    alignas (32) double held[laneCount], engage[laneCount], envelope[laneCount], transientDb[laneCount], previous[laneCount];
    double gainRun[chunkLength];
    const double silence[chunkLength] {};
    const double* inputs[laneCount];

    // No chain sample of a chunk reads the ring, only the ticks, which find there levels older than
    // the chunk: the lanes write the chunk's levels after it.
    const bool ringOutlastsChunk = c.ringSize > chunkLength;

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkLength)
    {
        const auto count = std::min (chunkLength, numSamples - chunkStart);

        // Every channel starts the block on the same drive, so they all take the same steps.
        fillGainRun (gainRun, count, gains != nullptr ? gains + chunkStart : nullptr, gain, target, step);

        // The lanes take the channels that stay hot through the chunk and tick where the first of
        // them ticks; the others go through it alone, and their lanes run on silence meanwhile.
        bool inLanes[laneCount] {};
        int lead = -1;
        for (int l = 0; l < active; ++l)
        {
            const auto& a = analysis[l];
            inLanes[l] = ringOutlastsChunk && a.hot && a.heldLevel * hotHoldFactor >= hotOffLevel
                      && (lead < 0 || a.tickPhase == analysis[lead].tickPhase);
            if (inLanes[l] && lead < 0)
                lead = l;
        }

        if (lead >= 0)
        {
            for (int l = 0; l < lanes; ++l)
            {
                const bool used = inLanes[l];
                inputs[l] = used ? x[l] + chunkStart : silence;
                held[l] = used ? analysis[l].heldLevel : 0.0;
                engage[l] = used ? analysis[l].engage : 0.0;
                envelope[l] = used ? analysis[l].envelope : 0.0;
                transientDb[l] = used ? analysis[l].transientDb : 0.0;
                previous[l] = used ? analysis[l].previousLevel : 0.0;
            }

            const auto fillRide = [&] (int from, int to)
            {
                double ride[laneCount];
                for (int l = 0; l < lanes; ++l)
                    ride[l] = inLanes[l] ? analysis[l].rideGain : 1.0;
                LaneKernels<lanes>::fillRows (rideRun, from, to, ride);
            };

            const auto phase = analysis[lead].tickPhase;
            int from = 0;
            for (int tick = (c.interval - phase) % c.interval; tick < count; tick += c.interval)
            {
                LaneKernels<lanes>::analyse (inputs, gainRun, from, tick + 1, held, engage, envelope, transientDb, previous,
                                             drivenRun, shareRun, exponentRun, c);
                fillRide (from, tick);
                for (int l = 0; l < active; ++l)
                {
                    if (! inLanes[l])
                        continue;
                    auto& a = analysis[l];
                    a.envelope = envelope[l];
                    a.transientDb = transientDb[l];
                    auto oldest = a.ringIndex + tick + 1;
                    if (oldest >= c.ringSize)
                        oldest -= c.ringSize;
                    rideTick (a, std::abs (drivenRun[lanes * tick + l]), a.ringCount + tick + 1 >= c.ringSize,
                              a.ring[oldest], s[l]->riseDb, c);
                }
                fillRide (tick, tick + 1);
                from = tick + 1;
            }
            LaneKernels<lanes>::analyse (inputs, gainRun, from, count, held, engage, envelope, transientDb, previous,
                                         drivenRun, shareRun, exponentRun, c);
            fillRide (from, count);

            double* rings[laneCount];
            int ringStarts[laneCount];
            for (int l = 0; l < lanes; ++l)
            {
                rings[l] = inLanes[l] ? analysis[l].ring : spare;   // the curve overwrites spare later
                ringStarts[l] = inLanes[l] ? analysis[l].ringIndex : 0;
            }
            LaneKernels<lanes>::levelsIntoRings (drivenRun, count, rings, ringStarts, c.ringSize);

            for (int l = 0; l < active; ++l)
            {
                if (! inLanes[l])
                    continue;
                auto& a = analysis[l];
                a.heldLevel = held[l];
                a.engage = engage[l];
                a.envelope = envelope[l];
                a.transientDb = transientDb[l];
                a.previousLevel = previous[l];
                const auto index = a.ringIndex;
                a.ringIndex = index + count >= c.ringSize ? index + count - c.ringSize : index + count;
                a.ringCount += count;
                a.tickPhase = (phase + count) % c.interval;
            }
        }

        for (int l = 0; l < lanes; ++l)
        {
            if (inLanes[l] || (l >= active && lead >= 0))   // the lanes have filled these rows
                continue;
            for (int i = 0; i < count; ++i)
            {
                const auto row = lanes * i + l;
                double driven = 0.0, share = 0.0, exponent = 0.0, ride = 1.0;
                if (l < active)
                {
                    driven = gainRun[i] * x[l][chunkStart + i];
                    analyseSample (analysis[l], driven, s[l]->riseDb, c, share, exponent);
                    ride = analysis[l].rideGain;
                }
                drivenRun[row] = driven;
                shareRun[row] = share;
                rideRun[row] = ride;
                exponentRun[row] = exponent;
            }
        }

        attenuate (drivenRun, shareRun, rideRun, exponentRun, count * lanes);
        if constexpr (curve == modern)
        {
            std::uint64_t bending[laneCount];
            double* outputs[laneCount];
            for (int l = 0; l < lanes; ++l)
                outputs[l] = l < active ? x[l] + chunkStart : spare;
            LaneKernels<lanes>::shapeModern (drivenRun, count, outputs, bending, shaper.limit, shaper.clampFrom, peak, clipped);
            for (int l = 0; l < active; ++l)
            {
                auto* const out = outputs[l];
                if (bending[l] == 0)
                    continue;
                for (int i = 0; i < count; ++i)
                {
                    const auto v = drivenRun[lanes * i + l];
                    if (! (std::abs (v) >= shaper.clampFrom))
                    {
                        const auto bent = modernCurve (v);
                        out[i] = bent > shaper.limit ? shaper.limit : (bent < -shaper.limit ? -shaper.limit : bent);
                    }
                }
            }
        }
        else
        {
            for (int l = 0; l < active; ++l)
                shapeRun<curve> (drivenRun + l, lanes, x[l] + chunkStart, count, shaper, equaliser[l], peak, clipped[l]);
        }
    }

    for (int l = 0; l < active; ++l)
    {
        storeAnalysis (analysis[l], *s[l], numSamples);
        storeEqualiser<curve> (equaliser[l], *s[l]);
        countClips (stateIndices[l], clipped[l], numSamples);
    }
    stats.peakIn = peak;
}
#endif
