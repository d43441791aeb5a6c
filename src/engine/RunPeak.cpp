#include "engine/RunPeak.h"
#include "engine/DoubleVector.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Built twice on x86-64 with GCC, for the baseline and for processors with AVX2, and the loader
// picks one once; builds whose sanitizer starts after the loader has picked
// (VELLORAN_PORTABLE_KERNELS) keep the one variant.

namespace
{
#if defined(__GNUC__)
// Eight samples at a time in two registers of four doubles (two of two each on the baseline), as
// GCC's vector types; nothing vector crosses a call. The magnitude clears the sign bit, exactly as
// std::abs does.
template <bool drive, typename Samples>
__attribute__ ((always_inline)) inline double peakOfRun (Samples* x, int n, double gain) noexcept
{
    typedef double Vector __attribute__ ((vector_size (32)));
    typedef std::int64_t Bits __attribute__ ((vector_size (32)));
    constexpr int lanes = 4;
    constexpr std::int64_t magnitudeBits = 0x7fffffffffffffffll;

    Vector peaks[2] = {};
    auto i = 0;
    for (; i + 2 * lanes <= n; i += 2 * lanes)
        for (int q = 0; q < 2; ++q)
        {
            Vector v;
            std::memcpy (&v, x + i + lanes * q, sizeof v);
            if constexpr (drive)
            {
                v = gain * v;
                std::memcpy (x + i + lanes * q, &v, sizeof v);
            }
            Bits bits;
            std::memcpy (&bits, &v, sizeof bits);
            bits &= magnitudeBits;
            std::memcpy (&v, &bits, sizeof v);
            peaks[q] = v > peaks[q] ? v : peaks[q];
        }

    auto m = 0.0;
    for (int q = 0; q < 2; ++q)
        for (int k = 0; k < lanes; ++k)
            m = peaks[q][k] > m ? peaks[q][k] : m;
#else
template <bool drive, typename Samples>
inline double peakOfRun (Samples* x, int n, double gain) noexcept
{
    auto i = 0;
    auto m = 0.0;
#endif
    for (; i < n; ++i)
    {
        if constexpr (drive)
            x[i] = gain * x[i];
        const auto a = std::abs (x[i]);
        m = a > m ? a : m;
    }
    return m;
}
} // namespace

VELLORAN_WIDE_VECTORS double RunPeak::of (const double* x, int n) noexcept
{
    return peakOfRun<false> (x, n, 1.0);
}

VELLORAN_WIDE_VECTORS double RunPeak::ofDriven (double* x, int n, double gain) noexcept
{
    return peakOfRun<true> (x, n, gain);
}
