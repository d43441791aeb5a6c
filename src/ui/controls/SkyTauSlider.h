#pragma once

#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A narrow vertical fader for the smoothing time of the stage-1 sky reference, 0.3 s to 3.0 s.
// Not a host parameter: its owner stores the value and passes it to the processor.
class SkyTauSlider : public juce::Component,
                     public PhosphorTheme::Listener
{
public:
    SkyTauSlider (PhosphorTheme&, float initialTau);
    ~SkyTauSlider() override;

    // Moves the fader without reporting a change.
    void setTau (float seconds);

    void themeChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    // The phosphor level of the read-out: brighter the further the value is from where it started.
    float readoutLevel() const noexcept;

    std::function<void (float)> onTauChanged;
    std::function<void (const juce::String&)> onHoverText;

private:
    void applyColours();

    PhosphorTheme& theme;

public:
    juce::Slider slider;

private:
    float initialTau;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkyTauSlider)
};
