#pragma once

#include "ui/theme/PhosphorGlow.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The stage-2 trim knob: output attenuation after the clipper, 0 to 30 dB, drawn entirely by
// itself in the stage-2 theme. The readout panel owns and places it.
class TrimKnob : public juce::Component,
                 public PhosphorTheme::Listener
{
public:
    TrimKnob (PhosphorTheme& theme, juce::RangedAudioParameter& parameter);
    ~TrimKnob() override;

    std::function<void (float)> onValueChange;
    std::function<void (const juce::String&)> onHoverText;

    float currentValue() const;

    // A typed attenuation: a number (its sign ignored, at most 30 dB) as one complete gesture.
    // Text that does not start with a finite number is refused and the value stays, so a typo
    // can never drop the output by 30 dB. Returns whether the text was taken.
    bool setFromTypedText (const juce::String& text);

    // The drawing angle of a value in degrees clockwise from twelve o'clock: 150 at 0 dB, -150
    // at 30 dB.
    static float angleForValue (float valueDb) noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void themeChanged() override;

private:
    PhosphorTheme& theme;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    float dragStartValue = 0.0f;
    PhosphorGlow::Cache pointerGlow, dotGlow, alarmGlow;
    int dragStartX = 0, dragStartY = 0;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrimKnob)
};
