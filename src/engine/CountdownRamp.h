#pragma once

// A single-precision linear ramp that reaches its target in a fixed number of steps; used for the
// stage-1 input gain.
struct CountdownRamp
{
    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    int countdown = 0;   // samples left until target; 0 = at rest
    int steps = 1;

    void prepare (double sampleRate) noexcept
    {
        const auto length = (int) (0.02 * sampleRate + 0.5);
        steps = length > 1 ? length : 1;
    }

    void snapTo (float value) noexcept
    {
        current = target = value;
        step = 0.0f;
        countdown = 0;
    }

    void setTarget (float value) noexcept
    {
        if (value != target)
        {
            target = value;
            countdown = steps;
            step = (value - current) / (float) steps;
        }
    }

    float next() noexcept
    {
        if (countdown > 0)
        {
            current += step;
            if (--countdown == 0)
                current = target;
        }
        return current;
    }
};
