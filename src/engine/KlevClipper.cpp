#include "engine/KlevClipper.h"
#include "engine/VectorMath.h"
#include "engine/RunPeak.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
inline double modernCurve (double y) noexcept
{
    constexpr double knee = 0.95499, width = 0.04501;
    const auto u = std::abs (y);
    if (u <= knee)
        return y;
    const auto out = knee + width * tanhOfPositive ((u - knee) / width);
    return y >= 0.0 ? out : -out;
}

inline double sharpCurve (double y) noexcept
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
inline double vintageCurve (double y) noexcept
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

    size_t next = 0;
    for (int ch = 0; ch < buffer.getNumChannels() && next < states.size(); ++ch)
    {
        if (ch == skipChannel || isLfeChannel (ch))
            continue;

        processChannel (channels[ch], numSamples, states[next], (int) next, gains, startGain);
        ++next;
    }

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

    std::uint64_t clipped = 0;
    if (staysCold (samples, numSamples, state, gains, startGain))
    {
        switch (flavour)
        {
            case vintage: runColdChannel<vintage> (samples, numSamples, state, clipped, gains, startGain); break;
            case sharp:   runColdChannel<sharp>   (samples, numSamples, state, clipped, gains, startGain); break;
            default:      runColdChannel<modern>  (samples, numSamples, state, clipped, gains, startGain); break;
        }
    }
    else
    {
        switch (flavour)
        {
            case vintage: runChannel<vintage> (samples, numSamples, state, clipped, gains, startGain); break;
            case sharp:   runChannel<sharp>   (samples, numSamples, state, clipped, gains, startGain); break;
            default:      runChannel<modern>  (samples, numSamples, state, clipped, gains, startGain); break;
        }
    }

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

// The per-sample loop, one instance per flavour so that no sample branches on the flavour. The
// state lives in locals for the length of the block and is written back at the end. A block is
// taken in chunks of 64 samples and each chunk in two passes with the transient's gains between
// them: the analysis, which carries its state from sample to sample, hands every sample's share,
// ride gain and transient dB to the attenuation and the curve. Nearly every hot sample wants its
// own power of ten for the transient, so those are taken over the chunk at once through the vector
// exponential, within 1e-15 relative (1e-14 dB) of 10^(-dB/20).
template <int curve>
void KlevClipper::runChannel (double* x, int numSamples, ChannelState& s, std::uint64_t& clippedOut,
                              const double* gains, double gain) noexcept
{
    const auto target = targetGain;
    const auto step = rampStep;
    const auto attack = attackCoeff, release = releaseCoeff;
    const auto w2 = springW2, damping = springDamping, pull = overshootPull, dt = rideDt;
    const auto slopeScale = 0.05 * transientScale;
    const auto slopeLow = slopeRatioLow, slopeHigh = slopeRatioHigh;
    const auto transientDecay = transientRelease;
    const auto engageDelta = engageStep;
    const auto limit = ceiling;
    const auto interval = rideInterval;
    const auto ringSize = ringLength;
    const auto clampFrom = clampLevel;
    const auto eq = curve == vintage ? postEq : preEq;

    auto rideDb = s.rideDb, rideVelocity = s.rideVelocity, transientDb = s.transientDb, envelope = s.envelope;
    auto hot = s.hot;
    auto heldLevel = s.heldLevel;
    auto engage = s.engage, previousLevel = s.previousLevel, rideGain = s.rideGain;
    auto ringCount = s.ringCount;
    auto ringIndex = s.ringIndex;
    auto* const ring = s.ring.data();
    auto x1 = curve == vintage ? s.postX1 : s.preX1, x2 = curve == vintage ? s.postX2 : s.preX2;
    auto y1 = curve == vintage ? s.postY1 : s.preY1, y2 = curve == vintage ? s.postY2 : s.preY2;

    // The ride ticks where the sample counter is a multiple of the interval.
    auto tickPhase = (int) (s.sampleCounter % interval);

    auto peak = stats.peakIn;
    std::uint64_t clipped = 0;

    constexpr int chunk = 64;
    double drivenRun[chunk], shareRun[chunk], rideRun[chunk], transientRun[chunk];

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunk)
    {
        const auto count = std::min (chunk, numSamples - chunkStart);
        auto* const xs = x + chunkStart;
        bool attenuates = false;   // some sample of the chunk takes a share of the attenuation

        for (int i = 0; i < count; ++i)
        {
            if (gains != nullptr)
                gain = gains[chunkStart + i];
            else if (gain != target)
                gain = stepTowards (gain, target, step);

            const auto driven = gain * xs[i];
            const auto level = std::abs (driven);

            // The held peak decides, so that a steady tone is steadily hot between its crests. It is
            // only followed while hot: a cold channel turns hot on the first sample that reaches the
            // on level, and that sample is then the held peak.
            bool released = false;
            if (hot)
            {
                const auto decayed = heldLevel * release;
                heldLevel = level > decayed ? level : decayed;
                released = heldLevel < hotOffLevel;
                hot = ! released;
            }
            else if (level >= hotOnLevel)
            {
                hot = true;
                heldLevel = level;
            }

            bool analyse = true;
            if (hot)
            {
                // Engaged as far as the held peak stands above the on level, met by the 2 ms ramp.
                const auto depth = heldLevel >= fullEngageLevel ? 1.0
                                 : (heldLevel > hotOnLevel ? (1.0 - hotOnLevel / heldLevel) * engageDepthScale : 0.0);
                engage = engage < depth ? std::min (depth, engage + engageDelta) : std::max (depth, engage - engageDelta);
            }
            else if (engage <= 0.0 && ! released)
            {
                analyse = false;
            }
            else
            {
                // A channel whose share had already come down to 0 while it was hot is released at
                // once: it too starts its next hot passage from scratch.
                engage -= engageDelta;
                if (engage <= 0.0)
                {
                    // Fully released: the next hot passage starts its ride from scratch.
                    engage = 0.0;
                    rideDb = rideVelocity = transientDb = envelope = 0.0;
                    rideGain = 1.0;
                    analyse = false;
                }
            }

            // What this sample's attenuation is made of: a sample not analysed takes a share of 0,
            // which leaves it bit for bit.
            double share = 0.0, transient = 0.0;
            if (analyse)
            {
                if (level > envelope)
                    envelope += (level - envelope) * attack;
                else
                    envelope *= release;

                ring[ringIndex] = level;
                if (++ringIndex == ringSize)
                    ringIndex = 0;
                ++ringCount;

                // Steep edges dip at once and recover within a few milliseconds.
                double slope = 0.0;
                if (level > analysisFloor && level > previousLevel)
                {
                    const auto reference = std::max (1.0e-9, previousLevel);
                    if (level >= reference * slopeHigh)
                        slope = maxTransientDb;
                    else if (level > reference * slopeLow)
                        slope = std::min (maxTransientDb,
                                          slopeScale * std::max (0.0, 20.0 * std::log10 (level / reference) * 1000.0 - 1.0));
                }
                transientDb = slope > transientDb ? slope : slope + (transientDb - slope) * transientDecay;

                // The ride moves once a millisecond; the rise over the ring only matters there.
                if (tickPhase == 0)
                {
                    const auto envelopeDb = 20.0 * std::log10 (std::max (1.0e-12, envelope));
                    if (envelopeDb > rideFloorDb)
                    {
                        double riseDb = 0.0;
                        if (ringCount >= ringSize)
                        {
                            const auto oldest = ring[ringIndex];   // written ringLength - 1 levels ago
                            if (level > oldest && level > analysisFloor)
                                riseDb = std::min (maxRiseDb, 20.0 * std::log10 (level / std::max (1.0e-9, oldest)));
                        }
                        s.riseDb = riseDb;

                        const auto acceleration = w2 * (transientDb - rideDb) - damping * rideVelocity
                                                + pull * (std::max (0.0, envelopeDb) + riseDb - rideDb);
                        rideVelocity += acceleration * dt;
                        rideDb += rideVelocity * dt;
                        if (rideDb < 0.0)
                        {
                            rideDb = 0.0;
                            if (rideVelocity < 0.0)
                                rideVelocity = 0.0;
                        }
                        rideGain = dbToAttenuationGain (rideDb);
                    }
                }

                share = engage;
                transient = transientDb;
            }
            attenuates = attenuates || share > 0.0;
            drivenRun[i] = driven;
            shareRun[i] = share;
            rideRun[i] = rideGain;
            transientRun[i] = transient;

            previousLevel = level;
            if (++tickPhase == interval)
                tickPhase = 0;
        }

        // The transient's gains over the chunk (its dB lie within 0 .. 3), then the attenuation, the
        // equalisers and the curve. A chunk where no sample takes a share is only driven.
        double transientGains[chunk];
        if (attenuates)
        {
            for (int i = 0; i < count; ++i)
                transientGains[i] = transientRun[i] * minusLn10Over20;
            VectorMath::exponential (transientGains, transientGains, count);
            for (int i = 0; i < count; ++i)
            {
                const auto transientGain = transientRun[i] > 0.0 ? transientGains[i] : 1.0;
                drivenRun[i] *= 1.0 + shareRun[i] * (rideRun[i] * transientGain - 1.0);
            }
        }

        for (int i = 0; i < count; ++i)
        {
            auto y = drivenRun[i];

            if constexpr (curve == sharp)
            {
                const auto filtered = eq.b0 * y + eq.b1 * x1 + eq.b2 * x2 - eq.a1 * y1 - eq.a2 * y2;
                x2 = x1; x1 = y;
                y2 = y1; y1 = filtered;
                y = filtered;
            }

            const auto magnitude = std::abs (y);
            peak = magnitude > peak ? magnitude : peak;
            clipped += magnitude > limit ? 1u : 0u;

            double out;
            if constexpr (curve == vintage)
            {
                const auto shaped = vintageCurve (y);
                out = eq.b0 * shaped + eq.b1 * x1 + eq.b2 * x2 - eq.a1 * y1 - eq.a2 * y2;
                x2 = x1; x1 = shaped;
                y2 = y1; y1 = out;
            }
            else if (magnitude >= clampFrom)
            {
                out = y >= 0.0 ? limit : -limit;
            }
            else if constexpr (curve == sharp)
            {
                out = sharpCurve (y);
            }
            else
            {
                out = modernCurve (y);
            }

            xs[i] = out > limit ? limit : (out < -limit ? -limit : out);
        }
    }

    s.rideDb = rideDb;
    s.rideVelocity = rideVelocity;
    s.transientDb = transientDb;
    s.envelope = envelope;
    s.hot = hot;
    s.heldLevel = heldLevel;
    s.engage = engage;
    s.previousLevel = previousLevel;
    s.rideGain = rideGain;
    s.transientGain = transientDb > 0.0 ? dbToAttenuationGain (transientDb) : 1.0;
    s.ringCount = ringCount;
    s.ringIndex = ringIndex;
    s.sampleCounter += numSamples;
    if constexpr (curve == vintage)
    {
        s.postX1 = x1; s.postX2 = x2; s.postY1 = y1; s.postY2 = y2;
    }
    else if constexpr (curve == sharp)
    {
        s.preX1 = x1; s.preX2 = x2; s.preY1 = y1; s.preY2 = y2;
    }

    stats.peakIn = peak;
    clippedOut = clipped;
}
