#pragma once

// The natural logarithm and the exponential over short contiguous arrays, for the 8x gain
// computers of stage 1 and the clipper, which need one or the other on nearly every sample. Each is a plain loop without calls
// or branches, so the compiler runs it on vector registers (and, where the processor has them, on
// the wider ones: see the source), where the library's scalar functions would take one call per
// sample. Both agree with the exact values to within two and a half units in the last place
// (the exponential within one), far inside what a level in dB or a gain needs, and every build
// gives the same values bit for bit.
struct VectorMath
{
    // out[i] = ln (x[i]) for positive, finite, normal x[i]; anything else gives a meaningless value,
    // so callers put a harmless 1 in its place and choose afterwards. in and out may be the same.
    static void naturalLog (const double* x, double* out, int n) noexcept;

    // out[i] = e^x[i] for x[i] within -700 .. 700; in and out may be the same.
    static void exponential (const double* x, double* out, int n) noexcept;
};
