#pragma once

#include "EditableValueLabel.h"
#include "FineTuneSlider.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// A stage-1 parameter knob: a rotary FineTuneSlider bound to one host parameter, the value under
// it as a click-to-type label, and a caption in spaced capitals with an optional little icon on
// its left. The knob face itself comes from the editor's look-and-feel.
class PhosphorKnob : public juce::Component,
                     public PhosphorTheme::Listener
{
public:
    using IconPainter = std::function<void (juce::Graphics&, juce::Rectangle<float>, PhosphorTheme&)>;

    PhosphorKnob (PhosphorTheme& theme, juce::AudioProcessorValueTreeState& state, const juce::String& paramId,
                  const juce::String& title, const juce::String& unit, const juce::String& help,
                  IconPainter extraDrawing);
    ~PhosphorKnob() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

    // The phosphor level of the value read-out.
    virtual float valueLabelLevel() const;

    // " dB" values with one decimal and a sign above zero; unitless ones as whole numbers.
    juce::String valueText() const;
    static juce::String formatValue (double value, const juce::String& unit);
    void refreshValueColour();

    std::function<void (const juce::String&)> onHoverText;

protected:
    PhosphorTheme& theme;

public:
    FineTuneSlider slider;
    EditableValueLabel valueLabel;

private:
    void applyTypedText();
    juce::String editText() const;
    void applyLabelLook();

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::String title, unit, help;
    IconPainter extraDrawing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorKnob)
};
