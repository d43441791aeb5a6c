#pragma once

#include "PhosphorKnob.h"

// GAIN: its value reads brighter while the engine is using the allowed gain.
class GainKnob : public PhosphorKnob
{
public:
    GainKnob (PhosphorTheme& theme, juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
              const juce::String& title, const juce::String& unit, const juce::String& help);
    ~GainKnob() override;

    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    float valueLabelLevel() const override;

private:
    bool active = false;
};
