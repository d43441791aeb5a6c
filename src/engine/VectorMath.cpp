#include "engine/VectorMath.h"

#include <cstdint>
#include <cstring>

// On x86-64 each kernel is built twice, for the baseline (two doubles per register) and for
// processors with AVX2 (four); the loader picks one once, when the plug-in is loaded. Builds whose
// sanitizer starts after the loader has picked (VELLORAN_PORTABLE_KERNELS) keep the plain loop.
// Nothing here is fused into multiply-adds: every value is then rounded alike on every path, and
// all of them give the same values bit for bit, so what the gain computers take from these
// kernels is the same in every build.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize ("fp-contract=off")
#endif
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(VELLORAN_PORTABLE_KERNELS)
 #define VELLORAN_WIDE_VECTORS __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define VELLORAN_WIDE_VECTORS
#endif

VELLORAN_WIDE_VECTORS void VectorMath::naturalLog (const double* x, double* out, int n) noexcept
{
    // x = 2^k z with z in [0.7071, 1.4142): moving the split point to sqrt (1/2) keeps |s| small
    // below. The offset keeps the integer arithmetic unsigned, which vectorises without 64-bit
    // arithmetic shifts.
    constexpr std::uint64_t splitBits = 0x3fe6955500000000ull;   // just under sqrt (1/2)
    constexpr std::uint64_t offset = 0x4000000000000000ull - splitBits;
    constexpr std::uint64_t exponentMask = 0xfff0000000000000ull;
    constexpr std::uint64_t magicBits = 0x4330000000000000ull;   // 2^52: small integers in its mantissa
    constexpr double magic = 4503599627370496.0 + 1024.0;        // 2^52 and the offset's exponent
    constexpr double ln2High = 6.93147180369123816490e-01;        // ln 2 with trailing zeros, so k x it is exact
    constexpr double ln2Low = 1.90821492927058770002e-10;

    for (int i = 0; i < n; ++i)
    {
        std::uint64_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        const auto shifted = bits + offset;
        const auto top = shifted & exponentMask;
        const auto zBits = bits - top + 0x4000000000000000ull;
        const auto kBits = (shifted >> 52) | magicBits;

        double z, kPlusMagic;
        std::memcpy (&z, &zBits, sizeof z);
        std::memcpy (&kPlusMagic, &kBits, sizeof kPlusMagic);
        const auto k = kPlusMagic - magic;

        // ln z = 2 atanh (s) = 2 (s + s^3/3 + s^5/5 + ...), s = (z - 1) / (z + 1), |s| <= 0.1716:
        // the terms up to s^19 leave a truncation under 3e-17 relative.
        const auto s = (z - 1.0) / (z + 1.0);
        const auto s2 = s * s;
        const auto tail = s2 * (2.0 / 3.0 + s2 * (2.0 / 5.0 + s2 * (2.0 / 7.0 + s2 * (2.0 / 9.0 + s2 * (2.0 / 11.0
                        + s2 * (2.0 / 13.0 + s2 * (2.0 / 15.0 + s2 * (2.0 / 17.0 + s2 * (2.0 / 19.0)))))))));
        const auto lnZ = 2.0 * s + s * tail;
        out[i] = k * ln2High + (lnZ + k * ln2Low);
    }
}

VELLORAN_WIDE_VECTORS void VectorMath::exponential (const double* x, double* out, int n) noexcept
{
    constexpr double log2e = 1.44269504088896338700;
    constexpr double shifter = 6755399441055744.0;   // 1.5 x 2^52: adding it rounds to an integer
    constexpr double ln2High = 6.93147180369123816490e-01;
    constexpr double ln2Low = 1.90821492927058770002e-10;

    for (int i = 0; i < n; ++i)
    {
        // x = k ln 2 + r with |r| <= ln 2 / 2; e^x = 2^k e^r.
        const auto kShifted = x[i] * log2e + shifter;
        const auto k = kShifted - shifter;
        const auto r = (x[i] - k * ln2High) - k * ln2Low;

        // Taylor series to r^13: the remainder stays under 5e-18 relative for |r| <= 0.347.
        const auto p = 1.0 + r * (1.0 + r * (1.0 / 2.0 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0
                     + r * (1.0 / 720.0 + r * (1.0 / 5040.0 + r * (1.0 / 40320.0 + r * (1.0 / 362880.0
                     + r * (1.0 / 3628800.0 + r * (1.0 / 39916800.0 + r * (1.0 / 479001600.0
                     + r * (1.0 / 6227020800.0)))))))))))));

        // 2^k from k in the low bits of the shifted value.
        std::uint64_t kBits;
        std::memcpy (&kBits, &kShifted, sizeof kBits);
        const auto scaleBits = (kBits + 1023u) << 52;
        double scale;
        std::memcpy (&scale, &scaleBits, sizeof scale);
        out[i] = p * scale;
    }
}
