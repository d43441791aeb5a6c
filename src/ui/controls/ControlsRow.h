#pragma once

#include "ForesightKnob.h"
#include "GainKnob.h"
#include "PhosphorKnob.h"

#include <array>

struct ValueTabChain;

// The row of the six stage-1 knobs under the meters, in six equal columns.
class ControlsRow : public juce::Component,
                    public PhosphorTheme::Listener
{
public:
    ControlsRow (PhosphorTheme& theme, juce::AudioProcessorValueTreeState& state);
    ~ControlsRow() override;

    void setHoverTextCallback (std::function<void (const juce::String&)> callback);
    void addValueStops (ValueTabChain& chain);

    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

    // The two captions' icons, in fixed colours for the display type.
    static void drawGripIcon (juce::Graphics&, juce::Rectangle<float>, PhosphorTheme&);
    static void drawComposureIcon (juce::Graphics&, juce::Rectangle<float>, PhosphorTheme&);

private:
    PhosphorTheme& theme;

public:
    GainKnob gainKnob;
    PhosphorKnob composureKnob;
    PhosphorKnob gripKnob;
    PhosphorKnob energyKnob;
    ForesightKnob foresightKnob;
    PhosphorKnob ceilingKnob;

    std::array<PhosphorKnob*, 6> knobs;   // display order

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsRow)
};
