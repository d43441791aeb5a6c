#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Holds every sample of every channel, LFE included, under the ceiling: a static per-sample soft
// knee 0.2 dB wide with no attack, release or memory. In level terms, with L = 20 log10 |x| (not
// below -150 dB, a NaN counting as -150):
//   L <= kneeLow             the sample passes untouched;
//   kneeLow < L < kneeHigh   it loses kneeFactor (L - kneeLow)^2 dB, bending from the identity
//                            into the ceiling;
//   L >= kneeHigh            it leaves at exactly the ceiling (a reduction of 100 dB or more
//                            writes 0).
// It runs on the 8x block, so the cost per sample matters: see process in the source.
class CeilingLimiter
{
public:
    static constexpr double kneeWidth = 0.2;                      // dB
    static constexpr double kneeFactor = 1.0 / (2.0 * kneeWidth);   // dB of reduction per dB^2 into the knee

    CeilingLimiter() noexcept;

    // The ceiling in dB; -1 until the first call. The block core calls this before every process
    // with the smoothed value, so an unchanged ceiling costs nothing.
    void setCeiling (float ceilingDb) noexcept;
    float getCeiling() const noexcept   { return thresholdDb; }

    // Neither argument is used: the limiter has no buffers and no time constants. Recomputes the
    // knee from the current ceiling.
    void prepare (int numSamples, double sampleRate) noexcept;

    // Nothing to clear: there is no signal memory. Kept so the engine resets all stage-1 objects
    // alike.
    void reset() noexcept {}

    // Limits the first numSamples samples of every channel in place (a longer count is cut to the
    // buffer). Takes every channel's write pointer, so the buffer is no longer marked clear.
    void process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

private:
    void updateKnee() noexcept;
    void limitChannel (double* x, int numSamples) const noexcept;
    void limitRunInLinearTerms (double* x, int numSamples) const noexcept;
    void limitRunInDecibels (double* x, int numSamples) const noexcept;

    float thresholdDb = -1.0f;
    double kneeLow = 0.0, kneeHigh = 0.0;

    // The same curve in linear terms, so that only the samples inside the knee need any shaping.
    bool linearTermsHold = false;   // false where the -150 dB floor or the 1e-20 gate reaches the knee
    double kneeLowLevel = 0.0;      // 10^(kneeLow / 20)
    double kneeHighLevel = 0.0;     // 10^(kneeHigh / 20)
    double ceilingLevel = 0.0;      // 10^(thresholdDb / 20)
    double inverseKneeLowLevel = 0.0;
    double muteGuardLevel = 0.0;    // runs reaching this are shaped in decibels, sample by sample

    // The knee relative to kneeLowLevel is the same for every ceiling, so its polynomial is made
    // once, at construction.
    static constexpr size_t bendTerms = 6;
    double kneeSpan;                          // kneeHighLevel / kneeLowLevel - 1
    std::array<double, bendTerms> bend;       // (1 - gain) / t^2 as a polynomial in 2t / kneeSpan - 1
};
