#include "engine/KWeightingFilter.h"
#include "engine/DoubleVector.h"

#include <cmath>
#include <utility>

// On x86-64 with GCC the meters' power kernel is built twice, with two channels per vector for the
// baseline and with four and fused multiply-adds for processors with AVX2 and FMA; the loader
// picks one once. Both give the same powers to within a few units in the last place.

namespace
{
// Audio EQ Cookbook designs with w = 2 pi f0 / sampleRate. The constants are written out (2 pi f0,
// A = 10^(4/40) and 2 sqrt (A)) and the shelf's slope term uses 1.4142 rather than sqrt (2), so
// that every build and every rate reproduces the product's reference loudness values exactly.
constexpr double shelfOmegaTimesRate = 10568.129191116848;     // f0 = 1681.97 Hz
constexpr double shelfA = 1.2589254117941673;                  // +4 dB
constexpr double shelfTwoSqrtA = 2.244036908603927;
constexpr double shelfSlopeDivisor = 1.4142;
constexpr double highPassOmegaTimesRate = 239.57785576275765;  // f0 = 38.13 Hz, Q = 0.5
} // namespace

#if VELLORAN_VECTOR_KERNELS
// GCC's vector types: lane subscripts are unsigned. Vectors never cross a call: the kernel is
// inlined into the function of its target, so a build that inlines nothing computes what Release
// does.
#pragma GCC diagnostic ignored "-Wsign-conversion"
namespace
{

// The channels of a group side by side in the lanes of vectors, each lane running its own
// channel's shelf and high-pass. Lanes past count carry silence through an identity stage and add
// nothing. The channels' terms are added to each sample's power one after the other in channel
// order, as a per-sample loop over the channels would.
//
// The two first samples run the transposed direct form of Stage::process from the stored state;
// from the third on each stage runs as y(n) = ((b1 x(n-1) + b2 x(n-2)) + b0 x(n)) - a2 y(n-2) -
// a1 y(n-1), the same recursion with its sums grouped so that only one multiply-add lies between
// one output and the next (the transposed form has three), and the state is formed back from the
// last two inputs and outputs. The grouping moves the results by a few units in the last place,
// as the fused multiply-adds of the wide build already do, and the recursion is stable, so these
// differences never grow.
template <int lanes>
struct StageLanes
{
    using Vector = typename DoubleVector<lanes>::type;
    Vector b0, b1, b2, a1, a2;
    Vector x1 {}, x2 {}, y1 {}, y2 {};   // the last two inputs and outputs, newest first

    // The transposed direct form from the state s1, s2, as Stage::process computes it.
    // Vectors go in and out by reference only, so none crosses a call in any build.
    __attribute__ ((always_inline)) void first (const Vector& x, Vector& s1, Vector& s2, Vector& out) noexcept
    {
        const Vector y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        x2 = x1;  x1 = x;
        y2 = y1;  y1 = y;
        out = y;
    }

    __attribute__ ((always_inline)) void next (const Vector& x, Vector& out) noexcept
    {
        // The older inputs' terms first, so that the new input, which for the high-pass is the
        // shelf's output of the same sample, waits for fewer operations.
        const Vector feedForward = (b1 * x1 + b2 * x2) + b0 * x;
        const Vector y = (feedForward - a2 * y2) - a1 * y1;
        x2 = x1;  x1 = x;
        y2 = y1;  y1 = y;
        out = y;
    }

    // The transposed form's state after the last sample.
    __attribute__ ((always_inline)) void stateAfterLast (Vector& s1, Vector& s2) const noexcept
    {
        s2 = b2 * x1 - a2 * y1;
        s1 = b1 * x1 - a1 * y1 + (b2 * x2 - a2 * y2);
    }
};

// The samples of the group's channels at i, vector v of them.
template <int lanes, int count>
__attribute__ ((always_inline)) inline void inputAt (const double* const* x, int v, int i, typename DoubleVector<lanes>::type& in) noexcept
{
    in = typename DoubleVector<lanes>::type {};
    for (int l = 0; l < lanes; ++l)
        if (v * lanes + l < count)
            in[l] = x[v * lanes + l][i];
}

template <int lanes, int count, int vectors>
__attribute__ ((always_inline)) inline void addTerms (double* power, const typename DoubleVector<lanes>::type (&w)[vectors],
                                                      const typename DoubleVector<lanes>::type (&y)[vectors], int i) noexcept
{
    typename DoubleVector<lanes>::type terms[vectors];
    for (int v = 0; v < vectors; ++v)
        terms[v] = w[v] * y[v] * y[v];
    auto p = power[i];
    for (int c = 0; c < count; ++c)
        p += terms[c / lanes][c % lanes];
    power[i] = p;
}

template <int lanes, int count>
__attribute__ ((always_inline)) inline void runGroupInLanes (KWeightingFilter::Stage* stages, const double* const* x,
                                                             const double* weights, double* power, int n) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    constexpr int vectors = (count + lanes - 1) / lanes;
    StageLanes<lanes> first[vectors], second[vectors];
    Vector s1First[vectors], s2First[vectors], s1Second[vectors], s2Second[vectors];
    Vector w[vectors];

    for (int v = 0; v < vectors; ++v)
    {
        for (int l = 0; l < lanes; ++l)
        {
            const auto c = v * lanes + l;
            const auto& f = stages[2 * c];
            const auto& h = stages[2 * c + 1];
            first[v].b0[l] = f.b0;   first[v].b1[l] = f.b1;   first[v].b2[l] = f.b2;
            first[v].a1[l] = f.a1;   first[v].a2[l] = f.a2;
            second[v].b0[l] = h.b0;  second[v].b1[l] = h.b1;  second[v].b2[l] = h.b2;
            second[v].a1[l] = h.a1;  second[v].a2[l] = h.a2;
            s1First[v][l] = f.s1;    s2First[v][l] = f.s2;
            s1Second[v][l] = h.s1;   s2Second[v][l] = h.s2;
            w[v][l] = weights[c];
        }
    }

    const auto head = n < 2 ? n : 2;
    for (int i = 0; i < head; ++i)
    {
        Vector y[vectors];
        for (int v = 0; v < vectors; ++v)
        {
            Vector in;
            inputAt<lanes, count> (x, v, i, in);
            Vector between;
            first[v].first (in, s1First[v], s2First[v], between);
            second[v].first (between, s1Second[v], s2Second[v], y[v]);
        }
        addTerms<lanes, count, vectors> (power, w, y, i);
    }

    if (n > 2)
    {
        for (int i = 2; i < n; ++i)
        {
            Vector y[vectors];
            for (int v = 0; v < vectors; ++v)
            {
                Vector in;
                inputAt<lanes, count> (x, v, i, in);
                Vector between;
                first[v].next (in, between);
                second[v].next (between, y[v]);
            }
            addTerms<lanes, count, vectors> (power, w, y, i);
        }
        for (int v = 0; v < vectors; ++v)
        {
            first[v].stateAfterLast (s1First[v], s2First[v]);
            second[v].stateAfterLast (s1Second[v], s2Second[v]);
        }
    }

    for (int c = 0; c < count; ++c)
    {
        const auto v = c / lanes, l = c % lanes;
        stages[2 * c].s1 = s1First[v][l];       stages[2 * c].s2 = s2First[v][l];
        stages[2 * c + 1].s1 = s1Second[v][l];  stages[2 * c + 1].s2 = s2Second[v][l];
    }
}

template <int lanes>
__attribute__ ((always_inline)) inline void runGroupOf (KWeightingFilter::Stage* stages, const double* const* x,
                                                        const double* weights, int count, double* power, int n) noexcept
{
    switch (count)
    {
        case 1:  runGroupInLanes<lanes, 1> (stages, x, weights, power, n); break;
        case 2:  runGroupInLanes<lanes, 2> (stages, x, weights, power, n); break;
        case 3:  runGroupInLanes<lanes, 3> (stages, x, weights, power, n); break;
        case 4:  runGroupInLanes<lanes, 4> (stages, x, weights, power, n); break;
        case 5:  runGroupInLanes<lanes, 5> (stages, x, weights, power, n); break;
        case 6:  runGroupInLanes<lanes, 6> (stages, x, weights, power, n); break;
        case 7:  runGroupInLanes<lanes, 7> (stages, x, weights, power, n); break;
        default: runGroupInLanes<lanes, 8> (stages, x, weights, power, n); break;
    }
}

__attribute__ ((target ("default")))
void runGroup (KWeightingFilter::Stage* stages, const double* const* x, const double* weights, int count,
               double* power, int n) noexcept
{
    runGroupOf<2> (stages, x, weights, count, power, n);
}

__attribute__ ((target ("arch=x86-64-v3")))
void runGroup (KWeightingFilter::Stage* stages, const double* const* x, const double* weights, int count,
               double* power, int n) noexcept
{
    runGroupOf<4> (stages, x, weights, count, power, n);
}
} // namespace

void KWeightingFilter::accumulatePower (KWeightingFilter* const* filters, const double* const* inputs,
                                        const double* weights, int count, double* power, int n) noexcept
{
    if (count <= 0 || count > maxPassChannels)
        return;

    // Shelf and high-pass of each channel; lanes without a channel get identity stages.
    Stage stages[2 * maxPassChannels];
    double laneWeights[maxPassChannels] {};
    for (int c = 0; c < count; ++c)
    {
        stages[2 * c] = filters[c]->shelf;
        stages[2 * c + 1] = filters[c]->highPass;
        laneWeights[c] = weights[c];
    }

    runGroup (stages, inputs, laneWeights, count, power, n);

    for (int c = 0; c < count; ++c)
    {
        filters[c]->shelf = stages[2 * c];
        filters[c]->highPass = stages[2 * c + 1];
    }
}
#else
template <int count>
void KWeightingFilter::accumulateGroup (KWeightingFilter* const* filters, const double* const* inputs,
                                        const double* weights, double* power, int n) noexcept
{
    Stage first[count], second[count];
    const double* x[count];
    double w[count];
    for (int c = 0; c < count; ++c)
    {
        first[c] = filters[c]->shelf;
        second[c] = filters[c]->highPass;
        x[c] = inputs[c];
        w[c] = weights[c];
    }

    for (int i = 0; i < n; ++i)
    {
        auto p = power[i];
        for (int c = 0; c < count; ++c)
        {
            const auto y = second[c].process (first[c].process (x[c][i]));
            p += w[c] * y * y;
        }
        power[i] = p;
    }

    for (int c = 0; c < count; ++c)
    {
        filters[c]->shelf = first[c];
        filters[c]->highPass = second[c];
    }
}

void KWeightingFilter::accumulatePower (KWeightingFilter* const* filters, const double* const* inputs,
                                        const double* weights, int count, double* power, int n) noexcept
{
    switch (count)
    {
        case 1:  accumulateGroup<1> (filters, inputs, weights, power, n); break;
        case 2:  accumulateGroup<2> (filters, inputs, weights, power, n); break;
        case 3:  accumulateGroup<3> (filters, inputs, weights, power, n); break;
        case 4:  accumulateGroup<4> (filters, inputs, weights, power, n); break;
        case 5:  accumulateGroup<5> (filters, inputs, weights, power, n); break;
        case 6:  accumulateGroup<6> (filters, inputs, weights, power, n); break;
        case 7:  accumulateGroup<7> (filters, inputs, weights, power, n); break;
        case 8:  accumulateGroup<8> (filters, inputs, weights, power, n); break;
        default: break;
    }
}
#endif

void KWeightingFilter::prepare (double sampleRate) noexcept
{
    {
        const auto w = shelfOmegaTimesRate / sampleRate;
        const auto cosW = std::cos (w);
        const auto sqrtATerm = shelfTwoSqrtA * (std::sin (w) / shelfSlopeDivisor);
        const auto A = shelfA;
        const auto a0 = (A + 1.0) - (A - 1.0) * cosW + sqrtATerm;

        shelf.b0 = A * ((A + 1.0) + (A - 1.0) * cosW + sqrtATerm) / a0;
        shelf.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW) / a0;
        shelf.b2 = A * ((A + 1.0) + (A - 1.0) * cosW - sqrtATerm) / a0;
        shelf.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW) / a0;
        shelf.a2 = ((A + 1.0) - (A - 1.0) * cosW - sqrtATerm) / a0;
    }

    {
        // With Q = 0.5 the slope term sin w / (2 Q) is sin w itself.
        const auto w = highPassOmegaTimesRate / sampleRate;
        const auto cosW = std::cos (w);
        const auto alpha = std::sin (w);
        const auto a0 = 1.0 + alpha;

        highPass.b0 = (1.0 + cosW) / 2.0 / a0;
        highPass.b1 = -(1.0 + cosW) / a0;
        highPass.b2 = highPass.b0;
        highPass.a1 = -2.0 * cosW / a0;
        highPass.a2 = (1.0 - alpha) / a0;
    }

    reset();
}

void KWeightingFilter::reset() noexcept
{
    shelf.s1 = shelf.s2 = 0.0;
    highPass.s1 = highPass.s2 = 0.0;
}
