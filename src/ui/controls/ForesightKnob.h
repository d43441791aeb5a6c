#pragma once

#include "PhosphorKnob.h"

// FORESIGHT: the knob with a marker on its arc for where the programme's own timing would put it.
class ForesightKnob : public PhosphorKnob
{
public:
    ForesightKnob (PhosphorTheme& theme, juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
                   const juce::String& title, const juce::String& unit, const juce::String& help);
    ~ForesightKnob() override;

    void setMarker (bool shown, double value);
    bool isMarkerShown() const noexcept { return markerShown; }

    void paint (juce::Graphics&) override;

    // Where a marker value sits on the knob's 0..100 scale.
    static double markerPosition (double value) noexcept;

private:
    double markerValue = 0.0;
    bool markerShown = false;
};
