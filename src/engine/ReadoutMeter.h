#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

// The stage-2 readout meter. The measurements join the signal road later; what exists now are the
// short-term values that a loudness match is captured from, and the capture itself.
class ReadoutMeter
{
public:
    // Written by the measurement on the audio thread (-100: nothing measured yet); read by the
    // match capture on whatever thread changes the Klev Match parameter.
    std::atomic<float> inputShortTerm { -100.0f };
    std::atomic<float> outputShortTerm { -100.0f };

    std::atomic<float> matchCutOutput { 0.0f };   // brings a louder output down to the input
    std::atomic<float> matchCutInput { 0.0f };    // brings a louder input down to the output
    std::atomic<float> driftReference { 0.0f };

    void resetAll (bool keepMatch) noexcept { juce::ignoreUnused (keepMatch); }
    void clearChannels() noexcept {}

    bool captureMatch() noexcept;
    void clearMatch() noexcept;
};
