/*
 * Holds a flag that decides the level valueLabelLevel returns, 0.95 while set and 0.7 otherwise,
 * and asks for a colour refresh only when the flag changes, after storing it.
 */
#include "GainKnob.h"

GainKnob::GainKnob (PhosphorTheme& themeToUse, juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
                    const juce::String& titleText, const juce::String& unitText, const juce::String& helpText)
    : PhosphorKnob (themeToUse, state, paramId, titleText, unitText, helpText, {})
{
}

GainKnob::~GainKnob() = default;

void GainKnob::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;
    refreshValueColour();
}

float GainKnob::valueLabelLevel() const
{
    return active ? 0.95f : 0.7f;
}
