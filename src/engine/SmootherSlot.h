#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One smoothed parameter: the parameter it follows and the mirror the audio thread reads. The
// ramp itself joins the signal road later; binding fixes which parameter feeds which slot.
class SmootherSlot
{
public:
    void bind (juce::RangedAudioParameter* parameterToFollow, juce::Atomic<float>& mirrorToRead) noexcept
    {
        parameter = parameterToFollow;
        mirror = &mirrorToRead;
    }

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    const juce::Atomic<float>* getMirror() const noexcept     { return mirror; }

private:
    juce::RangedAudioParameter* parameter = nullptr;
    juce::Atomic<float>* mirror = nullptr;
};
