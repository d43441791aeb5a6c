#pragma once

#include <cmath>

// A linear gain ramp that covers any change of target in a fixed time (20 ms at its rate).
struct GainRamp
{
    double current = 1.0;
    double target = 1.0;
    double step = 0.0;
    double rate = 1.0;   // 1 / (ramp time in samples)

    void prepare (double samplesForFullRamp) noexcept   { rate = 1.0 / (samplesForFullRamp > 1.0 ? samplesForFullRamp : 1.0); }
    void snapTo (double gain) noexcept                  { current = target = gain; step = 0.0; }
    bool atRest() const noexcept                        { return current == target; }

    void setTarget (double gain) noexcept
    {
        if (gain != target)
        {
            target = gain;
            step = std::abs (gain - current) * rate;
        }
    }

    double next() noexcept
    {
        const auto difference = target - current;
        current += difference > step ? step : (difference < -step ? -step : difference);
        return current;
    }
};
