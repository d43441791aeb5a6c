#pragma once

#include "engine/PeakEnvelope.h"
#include "engine/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Watches how fast the peak level of the 8x signal rises. It follows the peak envelope in dB and
// measures its rise over 50 microseconds and over 5 ms; the rises become a contribution of 0 to 6
// per sample, averaged by two independent readers: the control tick (fastLevel) and the 512-sample
// Key Link blocks (slowLevel). Falling levels contribute nothing.
//
// Audio thread only; prepare runs under the processor's callback lock. push never allocates.
class LookaheadDetector
{
public:
    LookaheadDetector();

    // sampleRate: the oversampled rate. Sizes the ring; everything else returns to its start.
    void prepare (double sampleRate);
    void reset() noexcept;

    // One sample of the detector input: the largest |x| over the full-range channels, taken before
    // the stabiliser works on the block. The block core pushes these in runs, below.
    void push (double x) noexcept   { push (&x, 1); }

    // numSamples samples one after another, exactly as that many single pushes: for a caller that
    // can push the run up to its next reading at once, which keeps the state in registers and lets
    // the logarithms run over whole chunks.
    void push (const double* x, int numSamples) noexcept;

    // The envelope as it stands, for a caller that follows the next samples with a copy of it in a
    // loop of its own (beside another recursion over the same peaks), and then hands the values
    // to pushFollowed.
    PeakEnvelope follower() const noexcept   { return envelope; }

    // numSamples samples exactly as push would take them, whose envelope a copy of follower()
    // has already followed: envelopes[i] is its value after sample i.
    void pushFollowed (const double* envelopes, int numSamples) noexcept;

    // Each takes and clears its own average; scale (Foresight, 0..1) is applied after averaging,
    // and a scale of 0 or less returns 0 (the average is still taken and cleared).
    float fastLevel (float scale) noexcept   { return takeLevel (controlSum, controlCount, scale); }
    float slowLevel (float scale) noexcept   { return takeLevel (blockSum, blockCount, scale); }

    // The latest rises of the envelope, in dB per second, over the short and the long lag.
    double getShortRiseRate() const noexcept   { return shortRate; }
    double getLongRiseRate() const noexcept    { return longRate; }

    int getShortLag() const noexcept    { return shortLag; }
    int getLongLag() const noexcept     { return longLag; }
    int getRingLength() const noexcept  { return mask + 1; }

private:
    static constexpr double floorDb = -140.0;
    // Just under 10^(-140/20): from here down 20 log10 gives less than the floor however it rounds.
    static constexpr double logFloor = 0.99999e-7;
    // Stands in for envelopes under logFloor: 20 log10 of it is about -600 dB, under the floor
    // whatever the logarithm's rounding; logOfDeepUnderFloor is as far under.
    static constexpr double deepUnderFloor = 1e-30, logOfDeepUnderFloor = -69.0;
    static constexpr double maxContribution = 6.0;
    static constexpr double shortWeight = 0.5 / 1000.0, longWeight = 0.3 / 1000.0;   // per dB per second of rise
    static constexpr double dbPerNeper = 8.6858896380650365530;   // 20 / ln 10: 20 log10 (x) = this x ln x

    static constexpr int chunkSize = 64;

    static float takeLevel (double& sum, std::int64_t& count, float scale) noexcept
    {
        const auto average = count > 0 ? sum / (double) count : 0.0;
        sum = 0.0;
        count = 0;
        return scale <= 0.0f ? 0.0f : (float) ((double) std::min (scale, 1.0f) * average);
    }

    // The rest of a chunk's work once its envelopes are known (into levels, which it overwrites):
    // the logarithms, the ring and each sample's contribution, into contributions. Returns whether
    // any contribution is other than 0.
    bool riseOver (double* levels, double* contributions, int count) noexcept;

    PeakEnvelope envelope;

    std::vector<double> history;   // envelope levels in dB, a power-of-two ring, held twice over
    int writeIndex = 0;
    int mask = 0;
    int runLength = 1;   // samples per chunk: at most chunkSize, and short enough for the ring
    int shortLag = 1, longLag = 2;
    int shortBack = 0, longBack = 0;   // ring length minus each lag: stepping back without going negative
    double shortScale = 0.0, longScale = 0.0;   // sampleRate / lag
    double shortRate = 0.0, longRate = 0.0;

    // Counts that a reader might leave unread for hours at 8x: 64 bits.
    double controlSum = 0.0;
    std::int64_t controlCount = 0;
    double blockSum = 0.0;
    std::int64_t blockCount = 0;
};
