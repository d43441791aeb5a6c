#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

// One smoothed parameter. The position moves on the parameter's own 0..1 scale, so a skewed range
// glides along the same curve its control shows; the gain-type slots also keep the per-sample gain
// of the sub-block in progress, for the block core to read. A plain record: the bank that owns
// nine of these drives them, the block core reads them.
class SmootherSlot
{
public:
    static constexpr int maxSubBlock = 32;

    void bind (juce::RangedAudioParameter* parameterToFollow, juce::Atomic<float>& mirrorToRead) noexcept
    {
        jassert (parameterToFollow != nullptr);
        parameter = parameterToFollow;
        mirror = &mirrorToRead;
        // Taken once here: reading the range through the parameter is a virtual call, and the
        // conversion runs per sample while the slot moves.
        range = parameterToFollow != nullptr ? &parameterToFollow->getNormalisableRange() : nullptr;
    }

    float readMirror() const noexcept { return mirror != nullptr ? mirror->get() : 0.0f; }

    // Parameter units to 0..1; clamped on both sides so a value outside the range (or a custom
    // conversion that overshoots) never leaves the position scale.
    double normalise (float value) const noexcept
    {
        const auto inRange = juce::jlimit (range->start, range->end, value);
        return (double) juce::jlimit (0.0f, 1.0f, range->convertTo0to1 (inRange));
    }

    float positionToValue (double position) const noexcept
    {
        return range->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, (float) position));
    }

    void prepare (double sampleRate) noexcept
    {
        rate = 1.0 / (0.005 * sampleRate);
        maxStep = 1.0 / (0.08 * sampleRate);
        minStep = 1.0 / sampleRate;
    }

    // One sample: a 5 ms exponential approach, slew-limited to the full range in 80 ms and never
    // slower than the full range per second, so every move ends in finite time.
    void step() noexcept
    {
        const double distance = target - current;
        if (distance == 0.0)
            return;

        const double size = std::min (maxStep, std::max (minStep, rate * std::abs (distance)));
        if (std::abs (distance) <= size)
            current = target;
        else
            current += distance > 0.0 ? size : -size;
    }

    bool isMoving() const noexcept { return current != target; }

    bool isAtRest (int rampLength) const noexcept
    {
        return current == target && rampCount >= rampLength && ! followOverride;
    }

    // The exact value once the glide has arrived, so a resting slot reports what the host set,
    // not what the range's round trip makes of it.
    float presentValue() const noexcept { return current == target ? rawValue : positionToValue (current); }

    // The value in parameter units the engine uses now, including what is left of a post-snap ramp.
    double rampedValue (int rampLength) const noexcept
    {
        if (followOverride)
            return overrideValue;

        const double value = presentValue();
        if (rampCount < rampLength)
            return rampStart + (value - rampStart) * rampCount / rampLength;
        return value;
    }

    juce::RangedAudioParameter* parameter = nullptr;
    juce::Atomic<float>* mirror = nullptr;
    double current = 0.0;            // smoothed position, 0..1
    double target = 0.0;
    double rate = 0.0;               // share of the remaining distance per sample
    double maxStep = 0.0;
    double minStep = 0.0;
    float rawValue = 0.0f;           // last mirror reading, parameter units
    double normalisedRaw = 0.0;
    double rampStart = 0.0;          // output units for gain slots, parameter units otherwise
    int rampCount = 1;
    double output = 1.0;
    double previousOutput = 1.0;     // output at the start of the sub-block in progress
    bool hasSamples = false;         // samples holds one gain per sample of that sub-block
    double samples[maxSubBlock] {};
    bool followOverride = false;     // moved by the Drive / Klev Trim coupling, not by itself
    float followStart = 0.0f;
    float followEnd = 0.0f;
    float overrideValue = 0.0f;

private:
    const juce::NormalisableRange<float>* range = nullptr;
};
