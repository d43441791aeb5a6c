#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one slider class: a Ctrl-drag or any right-button drag moves it in fine steps, and
// the mouse wheel acts only while the process-wide wheel switch is on and never for the inertial
// tail of a flick.
class FineTuneSlider : public juce::Slider
{
public:
    FineTuneSlider() = default;
    ~FineTuneSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FineTuneSlider)
};
