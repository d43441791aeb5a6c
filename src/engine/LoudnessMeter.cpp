#include "LoudnessMeter.h"

#include <cmath>

bool LoudnessMeter::captureMatch() noexcept
{
    const auto in = inputLufsIntegrated.load();
    const auto out = lufsIntegrated.load();
    const auto difference = in - out;

    if (inputGatedCount.load() > 0 && outputGatedCount.load() > 0
        && in > -140.0f && out > -140.0f && std::isfinite (difference))
    {
        // tanh keeps a wild difference (a near-silent output) from becoming a huge cut
        const auto d = 18.0f * std::tanh (difference / 18.0f);
        matchCutDb = std::fmin (0.0f, d);

        const auto shortIn = inputShortTerm.load();
        const auto shortOut = lufsShortTerm.load();
        const auto shortDifference = shortIn - shortOut;
        driftReference = (shortIn > -140.0f && shortOut > -140.0f && std::isfinite (shortDifference))
                             ? shortDifference : 0.0f;
        return true;
    }

    matchCutDb = 0.0f;
    return false;
}

void LoudnessMeter::clearMatch() noexcept
{
    matchCutDb = 0.0f;
    driftReference = 0.0f;
}
