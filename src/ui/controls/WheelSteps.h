#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

// The wheel rules the stage-2 knobs share: a turn too small to move the snapped value still
// moves it by one interval, so every notch is felt.
namespace WheelSteps
{
// Equal within the float epsilon relative to the larger magnitude, or closer than the smallest
// normal float.
inline bool sameValue (float a, float b) noexcept
{
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b))
        || difference < std::numeric_limits<float>::min();
}

// Through the range's own snapping when it has one, else to the interval's grid above the start,
// and kept within the range: juce::NormalisableRange::snapToLegalValue does exactly that.
inline float snapped (const juce::NormalisableRange<float>& range, float value)
{
    return range.snapToLegalValue (value);
}

// The target of a turn: the snapped target, or one interval on from the current value in the
// direction the turn moves the value when the target snaps back onto it.
inline float step (const juce::NormalisableRange<float>& range, float current, float target, bool increase)
{
    const auto value = snapped (range, target);
    if (sameValue (value, current) && range.interval > 0.0f)
        return snapped (range, increase ? current + range.interval : current - range.interval);
    return value;
}

// The vertical delta of a turn, upwards positive whichever way the device reports.
inline float verticalDelta (const juce::MouseWheelDetails& wheel) noexcept
{
    return wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
}
} // namespace WheelSteps
