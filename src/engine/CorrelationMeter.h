#pragma once

#include <vector>

// The correlation of two channels over a sliding window of the last windowLength sample pairs
// (one second in the meter bank): (ΣLR - ΣL ΣR / n) / sqrt (varL varR) with varX = ΣX² - (ΣX)² / n
// over the n pairs in the window, clamped to -1..1, and 1 while the window holds at most one pair
// or either channel is silent or constant (variance below 1e-12).
//
// The sums are kept per chunk of the ring, and a chunk is summed afresh from its samples whenever
// a sample in it changes, so every result reflects exactly the samples now in the window. Sums
// that add each new sample and subtract each old one drift with rounding: after minutes of noise,
// a second of silence would no longer read as silence. Two things keep short calls cheap without
// changing a bit: a call that goes on writing where the last one stopped, in the same chunk,
// continues that chunk's sums from the samples it already had; and the window's totals, added
// chunk by chunk in ring order, are added again only from the first chunk that changed.
//
// prepare allocates; push, reset and correlation do not. Not thread-safe: the audio thread owns it.
class CorrelationMeter
{
public:
    static constexpr int chunkLength = 256;

    // Sizes the window (at least one pair) and clears it. Allocates: not on the audio thread.
    void prepare (int windowLength);

    void reset() noexcept;

    // Appends numSamples pairs; left and right may be the same channel.
    void push (const double* left, const double* right, int numSamples) noexcept;

    double correlation() const noexcept;

    int getWindowLength() const noexcept   { return length; }

private:
    struct Sums
    {
        double l = 0.0, r = 0.0, ll = 0.0, rr = 0.0, lr = 0.0;

        void add (double left, double right) noexcept
        {
            l += left;
            r += right;
            ll += left * left;
            rr += right * right;
            lr += left * right;
        }
    };

    // Sums the two chunks afresh from their samples; first and second may be the same chunk.
    void sumChunks (int first, int second) noexcept;
    // Sums the chunk that holds ring places from..to - 1 (from the last call on) and nothing else
    // new, continuing from the sums up to from where the last call left them.
    void continueChunk (int from, int to) noexcept;
    void addTotalsFrom (int firstChanged) noexcept;

    std::vector<double> leftRing, rightRing;   // unfilled places hold 0 and add nothing
    std::vector<Sums> chunkSums;
    std::vector<Sums> totalsThrough;   // the chunk sums added in ring order up to each chunk
    Sums written;                      // the sums of the last chunk written, up to writtenEnd
    int writtenEnd = -1;               // a ring place, or -1 where no call left such sums
    int length = 1;
    int writeIndex = 0;
    int fill = 0;
};
