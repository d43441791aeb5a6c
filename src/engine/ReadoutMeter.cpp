#include "ReadoutMeter.h"

#include <cmath>

bool ReadoutMeter::captureMatch() noexcept
{
    const auto in = inputShortTerm.load();
    const auto out = outputShortTerm.load();
    const auto difference = in - out;

    if (in > -100.0f && out > -100.0f && std::isfinite (difference))
    {
        const auto d = 18.0f * std::tanh (difference / 18.0f);
        matchCutOutput = std::fmin (0.0f, d);
        matchCutInput = std::fmin (0.0f, -d);
        driftReference = difference;
        return true;
    }

    clearMatch();
    return false;
}

void ReadoutMeter::clearMatch() noexcept
{
    matchCutOutput = 0.0f;
    matchCutInput = 0.0f;
    driftReference = 0.0f;
}
