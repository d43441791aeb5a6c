#pragma once

#include "engine/PeakEnvelope.h"
#include "processor/ChannelSplit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// The fast peak-catching gain computer of stage 1. It runs on the 8x block, measures the sample
// peak over all full-range channels together and applies one gain to all of them, so the image
// does not shift; LFE channels are neither measured nor attenuated. Grip lowers the target by up
// to 6 dB, narrows the soft knee from 4.8 to 1.2 dB and shortens the release from 50 to 5 ms;
// the attack is fixed at 0.01 ms.
//
// Audio thread only; prepare runs under the processor's callback lock. process never allocates.
class TavrinStabiliser
{
public:
    // The largest layout the plug-in accepts; further list entries are not processed.
    static constexpr int maxChannels = 16;

    void prepare (const ChannelSplit& split, double oversampledRate);
    void reset() noexcept;

    // grip in 0..1 (not clamped), ceilingDb as smoothed at the block start. Called before every
    // process call, so the coefficients follow the block's parameters.
    void setGripCeiling (float grip, float ceilingDb) noexcept;

    // The static curve: reduction in dB wanted for a peak level in dB.
    double softKnee (double levelDb) const noexcept
    {
        const auto kneeStart = thresholdDb - 0.5 * kneeWidthDb;
        if (levelDb <= kneeStart)
            return 0.0;
        if (levelDb >= thresholdDb + 0.5 * kneeWidthDb)
            return levelDb - thresholdDb;
        const auto into = levelDb - kneeStart;
        return into * into / (2.0 * kneeWidthDb);
    }

    // Works on the first numSamples of buffer in place. grCurve may be null; otherwise it receives
    // the smoothed reduction (dB) of every sample. Without applyGains the reduction is followed and
    // reported alike but the buffer is left as it is.
    void process (juce::AudioBuffer<double>& buffer, int numSamples, float* grCurve, bool applyGains = true) noexcept;

    // The same, with the peaks already measured: linkedPeaks, when not null, holds for each of the
    // numSamples the largest |x| over the full-range channels the buffer has, NaN samples left
    // out, as the block core measures them for the look-ahead detector. Null: measured here.
    //
    // With envelope and envelopes given as well (and linkedPeaks), the look-ahead detector's
    // envelope follows the same numSamples peaks beside the smoothing, whose chain it shares the
    // processor with: envelopes[i] receives its value after peak i, and envelope is left after the
    // last. envelopes may be linkedPeaks itself: each peak is read before its envelope is written.
    void process (juce::AudioBuffer<double>& buffer, int numSamples, const double* linkedPeaks, float* grCurve,
                  bool applyGains = true, PeakEnvelope* envelope = nullptr, double* envelopes = nullptr) noexcept;

    // Largest reduction (dB) since the block core last set it to 0; only ever raised here.
    // Audio thread: the block core reads and clears it between process calls.
    float maxGainReduction = 0.0f;

private:
    // Samples handled per pass: the peak, logarithm and power passes run over short stack arrays,
    // so they stay contiguous, and only the smoothing recursion runs sample by sample.
    static constexpr int chunkSize = 64;

    // A chunk whose peaks all lie under the knee while the reduction is too small to apply: the
    // reduction only decays. Returns false, doing nothing, for any other chunk.
    bool decayQuietly (double chunkPeak, float* curve, int count) noexcept;

    double sampleRate = 0.0;
    std::vector<int> channelList;

    double thresholdDb = 0.0;
    double kneeWidthDb = 4.8;
    double kneeStartLinear = 1.0;   // peaks at or below this lie under the knee: no logarithm needed
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    std::array<double, chunkSize> releasePowers {};   // releaseCoeff to the powers 1 .. chunkSize

    double reductionDb = 0.0;       // the smoothed reduction, carried from block to block

    // The Grip and Ceiling the coefficients were computed for: the block core sets them on every
    // call, mostly to the values they already have.
    float coefficientsGrip = 0.0f, coefficientsCeilingDb = 0.0f;
    bool coefficientsValid = false;
};
