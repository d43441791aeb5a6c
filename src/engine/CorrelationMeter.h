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
// a second of silence would no longer read as silence. A call costs its samples, two chunks and
// one pass over the chunk sums.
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
    };

    // Sums the two chunks afresh from their samples; first and second may be the same chunk.
    void sumChunks (int first, int second) noexcept;

    std::vector<double> leftRing, rightRing;   // unfilled places hold 0 and add nothing
    std::vector<Sums> chunkSums;
    int length = 1;
    int writeIndex = 0;
    int fill = 0;
};
