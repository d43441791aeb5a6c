#pragma once

// A few doubles side by side in one register, for the 8x kernels that GCC builds twice on x86-64:
// once for the baseline (two lanes) and once for processors with AVX2 and FMA (four lanes), with
// the loader picking one. Other compilers and processors keep the plain loops, and so do builds
// whose sanitizer starts after the loader has run the pickers (VELLORAN_PORTABLE_KERNELS).
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(VELLORAN_PORTABLE_KERNELS)
 #define VELLORAN_VECTOR_KERNELS 1
#else
 #define VELLORAN_VECTOR_KERNELS 0
#endif

// A function built twice, for the baseline and for processors with AVX2, the loader picking one
// once; a single plain build where there are no per-processor kernels.
#if VELLORAN_VECTOR_KERNELS
 #define VELLORAN_WIDE_VECTORS __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define VELLORAN_WIDE_VECTORS
#endif

// The vector types are GCC's own and exist on every processor it builds for, so code that runs
// the same lanes in every build (a plain loop over a vector of channels) may use them too.
#if defined(__GNUC__) && ! defined(__clang__)
 #include <cstdint>

template <int lanes>
struct DoubleVector
{
    typedef double type __attribute__ ((vector_size (8 * lanes)));
    typedef std::int64_t mask __attribute__ ((vector_size (8 * lanes)));   // lane indices for __builtin_shuffle, or a lane's bits
    typedef double unaligned __attribute__ ((vector_size (8 * lanes), aligned (8), may_alias));
};

// The vector at p, which need only be aligned as a double is, to be read as one load into a
// register. A memcpy into a vector that the compiler keeps in memory can become two half-width
// stores and a whole-width load, which then waits until the stores have left the store queue.
// A reference, so that no vector crosses a call whatever the build inlines.
template <int lanes>
__attribute__ ((always_inline)) inline const typename DoubleVector<lanes>::unaligned& vectorAt (const double* p) noexcept
{
    return *reinterpret_cast<const typename DoubleVector<lanes>::unaligned*> (p);
}

template <int lanes>
__attribute__ ((always_inline)) inline typename DoubleVector<lanes>::unaligned& vectorAt (double* p) noexcept
{
    return *reinterpret_cast<typename DoubleVector<lanes>::unaligned*> (p);
}
#endif
