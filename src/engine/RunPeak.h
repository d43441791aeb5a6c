#pragma once

// The largest magnitude of a run of 8x samples, which the clipper and the ceiling limiter take of
// every run before deciding whether it needs any work. A maximum is exact in any order, so the
// wide variants (see the source) give what a plain loop gives, bit for bit. A NaN sample leaves
// the peak alone; the peak of an empty run, or of silence, is 0.
struct RunPeak
{
    static double of (const double* x, int n) noexcept;

    // x[i] = gain x x[i], and the peak of what that leaves, in one pass.
    static double ofDriven (double* x, int n, double gain) noexcept;
};
