#include "engine/CorrelationMeter.h"

#include <algorithm>
#include <cmath>

void CorrelationMeter::prepare (int windowLength)
{
    length = std::max (1, windowLength);
    leftRing.assign ((size_t) length, 0.0);
    rightRing.assign ((size_t) length, 0.0);
    chunkSums.assign ((size_t) ((length + chunkLength - 1) / chunkLength), Sums {});
    totalsThrough.assign (chunkSums.size(), Sums {});
    reset();
}

void CorrelationMeter::reset() noexcept
{
    std::fill (leftRing.begin(), leftRing.end(), 0.0);
    std::fill (rightRing.begin(), rightRing.end(), 0.0);
    std::fill (chunkSums.begin(), chunkSums.end(), Sums {});
    std::fill (totalsThrough.begin(), totalsThrough.end(), Sums {});
    written = {};
    writtenEnd = -1;
    writeIndex = 0;
    fill = 0;
}

void CorrelationMeter::sumChunks (int first, int second) noexcept
{
    // Two chunks side by side: each sum is a chain of additions that waits for the one before, and
    // the two chunks' chains are independent. Within a chunk the samples are added in order, so
    // the sums are those of summing each chunk alone.
    const auto from1 = first * chunkLength, to1 = std::min (length, from1 + chunkLength);
    const auto from2 = second * chunkLength, to2 = std::min (length, from2 + chunkLength);
    const auto common = std::min (to1 - from1, to2 - from2);
    const auto* left = leftRing.data();
    const auto* right = rightRing.data();

    const auto add = [left, right] (Sums& s, int i) noexcept   { s.add (left[i], right[i]); };

    Sums s1, s2;
    for (int j = 0; j < common; ++j)
    {
        add (s1, from1 + j);
        add (s2, from2 + j);
    }
    for (int i = from1 + common; i < to1; ++i)
        add (s1, i);
    for (int i = from2 + common; i < to2; ++i)
        add (s2, i);

    chunkSums[(size_t) first] = s1;
    chunkSums[(size_t) second] = s2;   // the same sums when both are one chunk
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

    const auto start = writeIndex;
    const auto firstChunk = writeIndex / chunkLength;
    for (int i = 0; i < n;)
    {
        // Up to the end of the ring, then on from its start.
        const auto run = std::min (n - i, length - writeIndex);
        std::copy (left + i, left + i + run, leftRing.begin() + writeIndex);
        std::copy (right + i, right + i + run, rightRing.begin() + writeIndex);
        i += run;
        writeIndex += run;
        if (writeIndex == length)
            writeIndex = 0;
    }

    const auto numChunks = (int) chunkSums.size();
    const auto end = writeIndex == 0 ? length : writeIndex;   // one past the last place written
    const auto lastChunk = (end - 1) / chunkLength;
    if (n <= length - chunkLength && firstChunk == lastChunk && end > start)
    {
        // Within one chunk, the common case of short calls.
        continueChunk (start, end);
        addTotalsFrom (firstChunk);
        return;
    }

    writtenEnd = -1;
    if (n > length - chunkLength)
    {
        // The written run may come round to the chunk it started in: sum them all.
        for (int k = 0; k < numChunks; k += 2)
            sumChunks (k, std::min (k + 1, numChunks - 1));
        addTotalsFrom (0);
        return;
    }

    for (auto k = firstChunk;; k = (k + 2) % numChunks)
    {
        const auto next = (k + 1) % numChunks;
        if (k == lastChunk)
        {
            sumChunks (k, k);
            break;
        }
        sumChunks (k, next);
        if (next == lastChunk)
            break;
    }
    addTotalsFrom (lastChunk < firstChunk ? 0 : firstChunk);   // a run that wrapped changed chunk 0 on
}

void CorrelationMeter::continueChunk (int from, int to) noexcept
{
    const auto chunk = from / chunkLength;
    const auto chunkStart = chunk * chunkLength, chunkEnd = std::min (length, chunkStart + chunkLength);
    const auto* left = leftRing.data();
    const auto* right = rightRing.data();

    const auto add = [left, right] (Sums& s, int i) noexcept   { s.add (left[i], right[i]); };

    // The same additions, in the same order, as summing the chunk afresh from its first place.
    Sums s;
    auto i = chunkStart;
    if (writtenEnd == from && from > chunkStart)
    {
        s = written;
        i = from;
    }
    for (; i < to; ++i)
        add (s, i);
    written = s;
    writtenEnd = to < chunkEnd ? to : -1;   // a chunk written to its end is left behind
    for (; i < chunkEnd; ++i)
        add (s, i);
    chunkSums[(size_t) chunk] = s;
}

void CorrelationMeter::addTotalsFrom (int firstChanged) noexcept
{
    const auto numChunks = (int) chunkSums.size();
    Sums t;
    if (firstChanged > 0)
        t = totalsThrough[(size_t) (firstChanged - 1)];
    for (int k = firstChanged; k < numChunks; ++k)
    {
        const auto& s = chunkSums[(size_t) k];
        t.l += s.l;
        t.r += s.r;
        t.ll += s.ll;
        t.rr += s.rr;
        t.lr += s.lr;
        totalsThrough[(size_t) k] = t;
    }
}

double CorrelationMeter::correlation() const noexcept
{
    if (fill <= 1)
        return 1.0;

    const auto& t = totalsThrough.back();

    const auto n = (double) fill;
    const auto varL = t.ll - t.l * t.l / n;
    const auto varR = t.rr - t.r * t.r / n;
    if (varL < 1e-12 || varR < 1e-12)
        return 1.0;

    const auto r = (t.lr - t.l * t.r / n) / std::sqrt (varL * varR);
    return std::clamp (r, -1.0, 1.0);
}
