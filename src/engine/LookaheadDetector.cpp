#include "LookaheadDetector.h"

LookaheadDetector::LookaheadDetector()
{
    // An unprepared detector follows its input without smoothing and still has a ring to write.
    prepare (0.0);
}

void LookaheadDetector::prepare (double sampleRate)
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 0.0;
    shortLag = std::max (1, (int) std::lround (rate * 0.00005));
    longLag = std::max (shortLag + 1, (int) std::lround (rate * 0.005));

    // The smallest power of two above the long lag, so that wrapping is a mask.
    int length = 1;
    while (length <= longLag)
        length *= 2;
    mask = length - 1;
    shortBack = length - shortLag;
    longBack = length - longLag;
    history.assign ((size_t) length, floorDb);

    attackCoeff = rate > 0.0 ? 1.0 - std::exp (-1.0 / (rate * 0.0001)) : 1.0;
    releaseCoeff = rate > 0.0 ? 1.0 - std::exp (-1.0 / (rate * 0.005)) : 1.0;
    shortScale = rate / shortLag;
    longScale = rate / longLag;

    reset();
}

void LookaheadDetector::reset() noexcept
{
    envelope = 0.0;
    shortRate = 0.0;
    longRate = 0.0;
    std::fill (history.begin(), history.end(), floorDb);
    writeIndex = 0;
    controlSum = 0.0;
    controlCount = 0;
    blockSum = 0.0;
    blockCount = 0;
}
