#pragma once

#include "engine/KWeightingFilter.h"
#include "processor/ChannelSplit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

// The programme level that stage 1 rides against, measured at the host rate over the full-range
// channels: a K-weighted power smoothed with the sky tau (0.3 to 3 s), read as a loudness, and a
// plain power smoothed over 50 ms, which gates the control. The sky tau adapts once per control
// tick to how fast the peak level rises; a value set from the editor is where it starts from.
//
// Audio thread, apart from setTau (message thread). prepare runs under the processor's callback
// lock. measure and the tick calls never allocate.
class SkyReference
{
public:
    static constexpr double minTau = (double) 0.3f;
    static constexpr double maxTau = 3.0;

    // sampleRate: the host rate. Ends in the state reset leaves.
    void prepare (const ChannelSplit& split, double sampleRate);

    // The seconds between control ticks (the control interval divided by the host rate); a value
    // that is not positive is ignored. Called after prepare.
    void setBlockTime (double seconds) noexcept;

    // Both powers to 0 and the filters cleared; the sky tau back to 1 s. A tau handed over by setTau
    // and not yet taken survives it.
    void reset() noexcept;

    // Message thread. Clamped to 0.3 .. 3 s and handed over: the audio thread takes it at its next
    // measure or updateAutoTau, where it becomes both the tau and the tau's target, unless it
    // equals the tau of that moment.
    void setTau (float seconds) noexcept;

    // Once per control tick: riseRate is the detector's long-lag rise (dB per second), amount
    // Foresight in 0..1. Fast rises pull the tau down within about 0.1 s; it recovers towards its
    // target with a 0.4 s time constant.
    void updateAutoTau (float riseRate, float amount) noexcept;

    // Advances the filters and both powers over samples start .. start + numSamples - 1. Listed
    // channels the buffer lacks are skipped without advancing their filter, but still count in
    // the mean, so a layout with more channels does not read louder.
    void measure (const juce::AudioBuffer<double>& buffer, int start, int numSamples) noexcept;

    float loudnessDb() const noexcept;   // -140.691 at the floor
    float powerDb() const noexcept;      // -140 at the floor

    // Audio thread.
    double getTau() const noexcept         { return tau; }
    double getTauTarget() const noexcept   { return tauTarget; }

private:
    void takeHandedOverTau() noexcept;
    void updateSkyCoeff() noexcept;
    void updateTauCoeffs() noexcept;

    double sampleRate = 0.0;
    std::vector<int> channelList;
    std::vector<KWeightingFilter> filters;          // one per listed channel
    std::vector<const double*> inputs;              // per measure call: the channels the buffer has
    std::vector<KWeightingFilter*> inputFilters;    // and their filters; sized in prepare
    double channelWeight = 0.0;

    double kPower = 0.0;
    double skyCoeff = 1.0;
    double shortPower = 0.0;
    double shortCoeff = 1.0;

    double tau = 1.0;
    double tauTarget = 1.0;
    double tauFallCoeff = 1.0;
    double tauRiseCoeff = 1.0;
    double tickTime = 0.001;

    // Written by setTau on the message thread, taken (and set back to none) by the audio thread.
    static constexpr float noTau = -1.0f;
    std::atomic<float> handedOverTau { noTau };
    static_assert (std::atomic<float>::is_always_lock_free, "the hand-over must not lock");
};
