#pragma once

#include <atomic>

// The stage-1 meter bank. The measurements join the signal road later; what exists now are the
// integrated and short-term values that a loudness match is captured from, and the capture itself.
class LoudnessMeter
{
public:
    // Written by the measurement on the audio thread; read by the match capture, which runs on
    // whatever thread changes the Match parameter.
    std::atomic<int>   inputGatedCount { 0 };
    std::atomic<int>   outputGatedCount { 0 };
    std::atomic<float> inputLufsIntegrated { -140.0f };
    std::atomic<float> lufsIntegrated { -140.0f };
    std::atomic<float> inputShortTerm { -140.0f };
    std::atomic<float> lufsShortTerm { -140.0f };

    // Results of a capture: the cut the engine applies and the reference DRIFT is measured from.
    std::atomic<float> matchCutDb { 0.0f };
    std::atomic<float> driftReference { 0.0f };

    // Resets every measurement and hold; the measurements arrive with the meter bank.
    void resetAll() noexcept {}

    // The stage-1 gain reduction now, in dB (positive = reduction): the sum of its sustained and
    // peak components.
    float currentGainReductionDb() const noexcept { return 0.0f; }

    bool captureMatch() noexcept;
    void clearMatch() noexcept;
};
