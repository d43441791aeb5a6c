#include "engine/CorrelationMeter.h"

#include <algorithm>
#include <cmath>

void CorrelationMeter::prepare (int windowLength)
{
    length = std::max (1, windowLength);
    leftRing.assign ((size_t) length, 0.0);
    rightRing.assign ((size_t) length, 0.0);
    chunkSums.assign ((size_t) ((length + chunkLength - 1) / chunkLength), Sums {});
    reset();
}

void CorrelationMeter::reset() noexcept
{
    std::fill (leftRing.begin(), leftRing.end(), 0.0);
    std::fill (rightRing.begin(), rightRing.end(), 0.0);
    std::fill (chunkSums.begin(), chunkSums.end(), Sums {});
    writeIndex = 0;
    fill = 0;
}

void CorrelationMeter::sumChunk (int chunk) noexcept
{
    const auto from = chunk * chunkLength;
    const auto to = std::min (length, from + chunkLength);
    Sums s;
    for (int i = from; i < to; ++i)
    {
        const auto l = leftRing[(size_t) i];
        const auto r = rightRing[(size_t) i];
        s.l += l;
        s.r += r;
        s.ll += l * l;
        s.rr += r * r;
        s.lr += l * r;
    }
    chunkSums[(size_t) chunk] = s;
}

void CorrelationMeter::push (const double* left, const double* right, int numSamples) noexcept
{
    if (numSamples <= 0 || leftRing.empty())
        return;

    // Of a call longer than the window only its last window's worth stays.
    const auto skipped = std::max (0, numSamples - length);
    writeIndex = (int) (((long long) writeIndex + skipped) % length);
    left += skipped;
    right += skipped;
    const auto n = numSamples - skipped;
    fill = (int) std::min<long long> (length, (long long) fill + numSamples);

    const auto firstChunk = writeIndex / chunkLength;
    for (int i = 0; i < n; ++i)
    {
        leftRing[(size_t) writeIndex] = left[i];
        rightRing[(size_t) writeIndex] = right[i];
        if (++writeIndex == length)
            writeIndex = 0;
    }

    const auto numChunks = (int) chunkSums.size();
    if (n > length - chunkLength)
    {
        // The written run may come round to the chunk it started in: sum them all.
        for (int k = 0; k < numChunks; ++k)
            sumChunk (k);
        return;
    }

    const auto lastChunk = (writeIndex == 0 ? length - 1 : writeIndex - 1) / chunkLength;
    for (auto k = firstChunk;; k = (k + 1) % numChunks)
    {
        sumChunk (k);
        if (k == lastChunk)
            break;
    }
}

double CorrelationMeter::correlation() const noexcept
{
    if (fill <= 1)
        return 1.0;

    Sums t;
    for (const auto& s : chunkSums)
    {
        t.l += s.l;
        t.r += s.r;
        t.ll += s.ll;
        t.rr += s.rr;
        t.lr += s.lr;
    }

    const auto n = (double) fill;
    const auto varL = t.ll - t.l * t.l / n;
    const auto varR = t.rr - t.r * t.r / n;
    if (varL < 1e-12 || varR < 1e-12)
        return 1.0;

    const auto r = (t.lr - t.l * t.r / n) / std::sqrt (varL * varR);
    return std::clamp (r, -1.0, 1.0);
}
