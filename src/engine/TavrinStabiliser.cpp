#include "TavrinStabiliser.h"

#include <algorithm>
#include <cmath>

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
} // namespace

void TavrinStabiliser::prepare (const ChannelSplit& split, double oversampledRate)
{
    sampleRate = oversampledRate;
    channelList = split.fullRange;
    attackCoeff = std::exp (-1.0 / (0.01 * sampleRate * 0.001));
    setGripCeiling (0.0f, 0.0f);   // consistent coefficients until the first block sets its own
    reset();
}

void TavrinStabiliser::reset() noexcept
{
    reductionDb = 0.0;
    lastReductionDb = -1.0;
    lastGain = 1.0;
    maxGainReduction = 0.0f;
}

void TavrinStabiliser::setGripCeiling (float grip, float ceilingDb) noexcept
{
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

bool TavrinStabiliser::computeGains (const double* peaks, double* gains, float* curve, int count, double& blockMax) noexcept
{
    auto t = reductionDb;
    bool anyGain = false;

    for (int i = 0; i < count; ++i)
    {
        const auto peak = peaks[i];
        auto over = 0.0;
        if (peak > kneeStartLinear)
            over = softKnee (peak > silence ? std::max (dbPerNeper * std::log (peak), floorDb) : floorDb);

        t = over + (t - over) * (over > t ? attackCoeff : releaseCoeff);
        t = t > flushBelow ? t : 0.0;   // also turns a NaN state into 0

        if (curve != nullptr)
            curve[i] = (float) t;

        auto gain = 1.0;
        if (t > appliedAbove)
        {
            // A steady reduction keeps its gain; only a new value needs the power.
            if (t != lastReductionDb)
            {
                lastReductionDb = t;
                lastGain = t < mutedFrom ? std::exp (nepersPerDb * t) : 0.0;
            }
            gain = lastGain;
            anyGain = true;
            blockMax = std::max (blockMax, t);
        }
        gains[i] = gain;
    }

    reductionDb = t;
    return anyGain;
}

void TavrinStabiliser::process (juce::AudioBuffer<double>& buffer, int numSamples, float* grCurve) noexcept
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
        if (decayQuietly (chunkPeak, curve, count) || ! computeGains (peaks, gains, curve, count, blockMax))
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
