#pragma once

// The in/out state of one stage: the switch position last acted upon and the crossfade mix that
// follows it over 20 ms.
struct StageSwitch
{
    bool on = false;
    float mix = 0.0f;      // 0 = stage out, 1 = stage in
    float target = 0.0f;
    float step = 1.0f;     // per-sample change: 1 / max(0.02 x sample rate, 1)

    void prepare (double sampleRate) noexcept
    {
        const auto samples = 0.02 * sampleRate;
        step = (float) (1.0 / (samples > 1.0 ? samples : 1.0));
    }

    void settle (bool isOn) noexcept
    {
        on = isOn;
        mix = target = isOn ? 1.0f : 0.0f;
    }
};
