#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/GainReductionInfo.h"

#include <atomic>

// What the processor adds to JUCE's VST3 client: the edit controller answers the host's request
// for the gain-reduction interface with this object, which reports the stage-1 gain reduction that
// the processor's timer publishes. It lives exactly as long as its processor, so its reference
// count is a constant and release never deletes anything.
class QelGainReductionExtension : public juce::VST3ClientExtensions,
                                  public Presonus::IGainReductionInfo
{
public:
    static constexpr float maximumReductionDb = 35.0f;

    // JUCE's edit controller asks this for every interface it does not serve itself.
    int32_t queryIEditController (const Steinberg::TUID interfaceId, void** obj) override;

    double PLUGIN_API getGainReductionValueInDecibels() override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // Message thread: the reduction in dB (positive = reduction), kept within 0..35.
    void publish (float reductionDb) noexcept;

private:
    std::atomic<float> reductionDb { 0.0f };   // one aligned 32-bit word: hosts never see it torn
};
