#include "LookaheadDetector.h"

#include "engine/DoubleVector.h"

// Nothing here is fused into multiply-adds, so the passes built for AVX2 give the values of the
// baseline ones bit for bit, as the portable build does.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize ("fp-contract=off")
#endif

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
    history.assign ((size_t) (2 * length), floorDb);
    runLength = std::min (chunkSize, length - longLag);

    envelope.attack = rate > 0.0 ? 1.0 - std::exp (-1.0 / (rate * 0.0001)) : 1.0;
    envelope.release = rate > 0.0 ? 1.0 - std::exp (-1.0 / (rate * 0.005)) : 1.0;
    envelope.keepAttack = 1.0 - envelope.attack;
    envelope.keepRelease = 1.0 - envelope.release;
    shortScale = rate / shortLag;
    longScale = rate / longLag;

    reset();
}

void LookaheadDetector::reset() noexcept
{
    envelope.value = 0.0;
    shortRate = 0.0;
    longRate = 0.0;
    std::fill (history.begin(), history.end(), floorDb);
    writeIndex = 0;
    controlSum = 0.0;
    controlCount = 0;
    blockSum = 0.0;
    blockCount = 0;
}

namespace
{
// The passes over a whole chunk that need no sample before them: built twice on x86-64 and picked
// by the loader (see DoubleVector.h). Each does the same operations on every element, in the same
// order, as the detector's formulas do sample by sample, so every build gives the same values.
struct RisePass
{
    double shortScale, longScale, shortWeight, longWeight, maxContribution;
};

// The logarithms' inputs: envelopes under logFloor take a value whose logarithm lies far under
// the floor. Returns the largest envelope (they are never NaN and never below 0, so the order of
// the comparisons does not matter).
VELLORAN_WIDE_VECTORS double logarithmInputs (double* envelopes, int count, double logFloor, double deepUnderFloor) noexcept
{
    double largest[4] { 0.0, 0.0, 0.0, 0.0 };
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            largest[lane] = envelopes[i + lane] > largest[lane] ? envelopes[i + lane] : largest[lane];
    for (; i < count; ++i)
        largest[0] = envelopes[i] > largest[0] ? envelopes[i] : largest[0];
    for (i = 0; i < count; ++i)
        envelopes[i] = envelopes[i] > logFloor ? envelopes[i] : deepUnderFloor;
    const auto low = largest[1] > largest[0] ? largest[1] : largest[0];
    const auto high = largest[3] > largest[2] ? largest[3] : largest[2];
    return high > low ? high : low;
}

VELLORAN_WIDE_VECTORS void levelsOf (double* logs, int count, double dbPerNeper, double floorDb) noexcept
{
    for (int i = 0; i < count; ++i)
        logs[i] = std::max (dbPerNeper * logs[i], floorDb);
}

// Each sample's contribution from its level and the levels a lag before it, all of them contiguous.
// Returns whether any of them is other than 0.
VELLORAN_WIDE_VECTORS bool contributionsOf (const RisePass& pass, const double* __restrict levels, const double* __restrict shortLagged,
                                            const double* __restrict longLagged, double* __restrict contributions, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto shortRate = pass.shortScale * (levels[i] - shortLagged[i]);
        const auto longRate = pass.longScale * (levels[i] - longLagged[i]);
        const auto contribution = pass.shortWeight * (shortRate < 0.0 ? 0.0 : shortRate)
                                + pass.longWeight * (longRate < 0.0 ? 0.0 : longRate);
        contributions[i] = std::min (contribution, pass.maxContribution);   // never negative
    }
    int any = 0;
    for (int i = 0; i < count; ++i)
        any |= contributions[i] != 0.0 ? 1 : 0;
    return any != 0;
}
} // namespace

// Each chunk's work has four steps: the envelope recursion, the logarithms of the whole chunk at
// once, the ring and the contributions, and the running sums of the contributions in sample
// order. The recursion and the sums are chains of operations from one sample to the next, whose
// latency, not their instruction count, sets the pace, while the logarithms, the ring and the
// contributions are elementwise and run several samples to a vector. So the recursion of a chunk
// and the sums of the chunk before run side by side in one loop with nothing else in it, and the
// sums of the last chunk run alone at the end: every call leaves the state exactly as pushing its
// samples one by one would.
void LookaheadDetector::push (const double* x, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    auto follower = envelope;
    double levels[chunkSize];
    double contributions[2][chunkSize];
    auto* current = contributions[0];
    auto* behind = contributions[1];
    int behindCount = 0;
    auto sumControl = controlSum, sumBlock = blockSum;

    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto count = std::min (runLength, numSamples - start);
        const auto* in = x + start;
        const auto both = std::min (count, behindCount);
        int i = 0;
        for (; i < both; ++i)
        {
            levels[i] = follower.step (in[i]);
            sumControl += behind[i];
            sumBlock += behind[i];
        }
        for (int k = i; k < count; ++k)
            levels[k] = follower.step (in[k]);
        for (int k = i; k < behindCount; ++k)
        {
            sumControl += behind[k];
            sumBlock += behind[k];
        }

        riseOver (levels, current, count);
        std::swap (current, behind);
        behindCount = count;
    }
    for (int k = 0; k < behindCount; ++k)
    {
        sumControl += behind[k];
        sumBlock += behind[k];
    }

    envelope.value = follower.value;
    controlSum = sumControl;
    blockSum = sumBlock;
    controlCount += numSamples;
    blockCount += numSamples;
}

// With the recursion done elsewhere only the sums remain a chain here; they run a chunk behind,
// beside the next chunk's elementwise work, which does not wait for them. A chunk that
// contributes nothing anywhere (silence, a steady level or a decay) leaves the sums as they are:
// they start from +0 and only ever take values of at least +0, so adding its zeros would change
// no bit of them.
void LookaheadDetector::pushFollowed (const double* envelopes, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    double levels[chunkSize];
    double contributions[2][chunkSize];
    auto* current = contributions[0];
    auto* behind = contributions[1];
    int behindCount = 0;
    auto sumControl = controlSum, sumBlock = blockSum;

    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto count = std::min (runLength, numSamples - start);
        std::copy (envelopes + start, envelopes + start + count, levels);
        const bool contributes = riseOver (levels, current, count);
        for (int k = 0; k < behindCount; ++k)
        {
            sumControl += behind[k];
            sumBlock += behind[k];
        }
        std::swap (current, behind);
        behindCount = contributes ? count : 0;
    }
    for (int k = 0; k < behindCount; ++k)
    {
        sumControl += behind[k];
        sumBlock += behind[k];
    }

    envelope.value = envelopes[numSamples - 1];
    controlSum = sumControl;
    blockSum = sumBlock;
    controlCount += numSamples;
    blockCount += numSamples;
}

bool LookaheadDetector::riseOver (double* levels, double* contributions, int count) noexcept
{
    // Under logFloor the logarithm would land below the floor anyway; those samples take a value
    // whose logarithm lies far under it, so the maximum with the floor gives the floor without a
    // branch, and a chunk that lies wholly under it (silence, or its decay) needs no logarithm at
    // all.
    if (logarithmInputs (levels, count, logFloor, deepUnderFloor) > logFloor)
        VectorMath::naturalLog (levels, levels, count);
    else
        std::fill (levels, levels + count, logOfDeepUnderFloor);
    levelsOf (levels, count, dbPerNeper, floorDb);

    // The ring holds every level twice, a ring length apart, so that the levels a lag back from
    // any run of samples lie one after another. A chunk writes its levels before reading the
    // lagged ones, which it may only do while none of its writes reaches a slot that one of its
    // samples still reads: runLength keeps chunks that short. Both lags lie under the ring
    // length, so no sample reads the slot it writes.
    auto* ring = history.data();
    const auto length = mask + 1;
    const auto w = writeIndex;
    const auto first = std::min (count, length - w);
    std::copy (levels, levels + count, ring + w);
    std::copy (levels, levels + first, ring + w + length);
    std::copy (levels + first, levels + count, ring);
    const auto* shortLagged = ring + ((w + shortBack) & mask);
    const auto* longLagged = ring + ((w + longBack) & mask);
    const RisePass pass { shortScale, longScale, shortWeight, longWeight, maxContribution };
    const auto contributes = contributionsOf (pass, levels, shortLagged, longLagged, contributions, count);
    shortRate = shortScale * (levels[count - 1] - shortLagged[count - 1]);
    longRate = longScale * (levels[count - 1] - longLagged[count - 1]);
    writeIndex = (w + count) & mask;
    return contributes;
}
