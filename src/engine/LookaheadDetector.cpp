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

// Each chunk's work has three steps: the envelope recursion, the logarithms of the whole chunk at
// once, then the ring and the contributions in sample order. The recursion is a chain of a
// multiply, an add and a maximum from one sample to the next, whose latency, not its instruction
// count, sets the pace; the ring of the chunk before waits only on that chunk's logarithms. So the
// two run side by side in one loop, the ring a chunk behind, and the last chunk's ring runs alone
// at the end: every call leaves the state exactly as pushing its samples one by one would.
void LookaheadDetector::push (const double* x, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    Chunk chunks[2];
    auto* current = &chunks[0];
    auto* behind = &chunks[1];
    behind->count = 0;

    // Both candidates are computed, each as env x keep + in x coeff, and the larger is taken: they
    // differ by (attack - release) (in - env), and the attack is the faster, so the larger is the
    // rising one exactly when the input is above the envelope. That is the choice of the formula
    // without a branch, which programme material would mispredict on nearly every other sample,
    // and with only a multiply, an add and a maximum from one sample to the next.
    auto env = envelope;
    const auto attack = attackCoeff, release = releaseCoeff, keepAttack = 1.0 - attack, keepRelease = 1.0 - release;
    auto loudest = 0.0;
    const auto envelopeStep = [&] (const double* in, Chunk& chunk, int i) noexcept
    {
        // A non-finite input would stick in the envelope until the next reset: it counts as silence.
        const auto value = std::abs (in[i]) <= std::numeric_limits<double>::max() ? in[i] : 0.0;
        const auto rising = env * keepAttack + value * attack;
        const auto falling = env * keepRelease + value * release;
        env = std::max (rising, falling);

        // Under logFloor the logarithm would land below the floor anyway; those samples take a
        // value whose logarithm lies far under it, so the ring step's maximum with the floor gives
        // the floor without a branch, and a chunk that lies wholly under it (silence, or its
        // decay) needs no logarithm at all.
        chunk.logs[i] = env > logFloor ? env : deepUnderFloor;
        loudest = env > loudest ? env : loudest;
    };

    // The short and the long lag side by side in the two lanes of a pair: the rates, their
    // maxima with 0 and their weights are elementwise, and the pair keeps the compiler from
    // turning the maxima into branches, which programme material would mispredict.
    using Pair = double __attribute__ ((vector_size (2 * sizeof (double))));
    Pair rates { shortRate, longRate };
    const Pair scales { shortScale, longScale }, weights { shortWeight, longWeight }, zero {};
    auto sumControl = controlSum, sumBlock = blockSum;
    auto* ring = history.data();
    auto w = writeIndex;
    const auto ringMask = mask, backShort = shortBack, backLong = longBack;
    const auto ringStep = [&] (const Chunk& chunk, int i) noexcept
    {
        const auto level = std::max (dbPerNeper * chunk.logs[i], floorDb);
        const Pair lagged { ring[(w + backShort) & ringMask], ring[(w + backLong) & ringMask] };   // both lags under the ring length: never slot w
        ring[w] = level;
        rates = scales * (level - lagged);
        w = (w + 1) & ringMask;

        // (0.5 short + 0.3 long) / 1000 with the division folded into the weights: a division
        // per sample would cost more than the rest of this loop.
        const Pair weighted = weights * (rates < zero ? zero : rates);
        const auto contribution = weighted[0] + weighted[1];
        const auto clamped = std::min (contribution, maxContribution);   // never negative
        sumControl += clamped;
        sumBlock += clamped;
    };

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto count = std::min (chunkSize, numSamples - start);
        const auto* in = x + start;
        const auto both = std::min (count, behind->count);
        loudest = 0.0;
        int i = 0;
        for (; i < both; ++i)
        {
            envelopeStep (in, *current, i);
            ringStep (*behind, i);
        }
        for (int k = i; k < count; ++k)
            envelopeStep (in, *current, k);
        for (int k = i; k < behind->count; ++k)
            ringStep (*behind, k);

        current->count = count;
        if (loudest > logFloor)
            VectorMath::naturalLog (current->logs, current->logs, count);
        else
            std::fill (current->logs, current->logs + count, logOfDeepUnderFloor);
        std::swap (current, behind);
    }
    for (int i = 0; i < behind->count; ++i)
        ringStep (*behind, i);

    envelope = env;
    shortRate = rates[0];
    longRate = rates[1];
    controlSum = sumControl;
    blockSum = sumBlock;
    controlCount += numSamples;
    blockCount += numSamples;
    writeIndex = w;
}
