#include "FineTuneSlider.h"

#include "shared/Identifiers.h"

namespace
{
constexpr double fineSensitivity = 0.01;
constexpr int fineThresholdPixels = 0;
constexpr double fineOffset = 0.1;
} // namespace

FineTuneSlider::~FineTuneSlider() = default;

void FineTuneSlider::mouseDown (const juce::MouseEvent& e)
{
    // The swap modifier is tested against the whole modifier set, mouse buttons included: with the
    // right button as the modifier every right-button drag is a fine one, and a left drag is fine
    // only with Ctrl. Other buttons keep what the last left or right press set.
    if (e.mods.isLeftButtonDown())
        setVelocityModeParameters (fineSensitivity, fineThresholdPixels, fineOffset, true,
                                   juce::ModifierKeys::ctrlModifier);
    else if (e.mods.isRightButtonDown())
        setVelocityModeParameters (fineSensitivity, fineThresholdPixels, fineOffset, true,
                                   juce::ModifierKeys::rightButtonModifier);

    juce::Slider::mouseDown (e);
}

void FineTuneSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Dropped, not passed on: a wheel over a knob must never scroll the host's window either.
    if (wheel.isInertial || SharedFlags::wheelOn.load() == 0)
        return;

    juce::Slider::mouseWheelMove (e, wheel);
}
