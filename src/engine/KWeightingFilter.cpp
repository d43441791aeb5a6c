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

// The channels of a group side by side in the lanes of vectors: each lane runs its own channel's
// two recursions with exactly the arithmetic of Stage::process. Lanes past count carry silence
// through an identity stage and add nothing. The channels' terms are added to each sample's power
// one after the other in channel order, as a per-sample loop over the channels would.
template <int lanes>
__attribute__ ((always_inline)) inline void runGroupInLanes (KWeightingFilter::Stage* stages, const double* const* x,
                                                             const double* weights, int count, double* power, int n) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    constexpr int group = KWeightingFilter::maxGroup, vectors = group / lanes;
    struct Lanes
    {
        Vector b0, b1, b2, a1, a2, s1, s2;
    };
    Lanes first[vectors], second[vectors];
    Vector w[vectors];

    for (int v = 0; v < vectors; ++v)
    {
        for (int l = 0; l < lanes; ++l)
        {
            const auto c = v * lanes + l;
            for (auto [lane, stage] : { std::pair<Lanes*, const KWeightingFilter::Stage*> { &first[v], &stages[2 * c] },
                                        std::pair<Lanes*, const KWeightingFilter::Stage*> { &second[v], &stages[2 * c + 1] } })
            {
                lane->b0[l] = stage->b0;  lane->b1[l] = stage->b1;  lane->b2[l] = stage->b2;
                lane->a1[l] = stage->a1;  lane->a2[l] = stage->a2;
                lane->s1[l] = stage->s1;  lane->s2[l] = stage->s2;
            }
            w[v][l] = weights[c];
        }
    }

    for (int i = 0; i < n; ++i)
    {
        Vector terms[vectors];
        for (int v = 0; v < vectors; ++v)
        {
            Vector in {};
            for (int l = 0; l < lanes; ++l)
                if (v * lanes + l < count)
                    in[l] = x[v * lanes + l][i];
            // The shelf, then the high-pass, each in transposed direct form II.
            auto& f = first[v];
            const Vector shelved = f.b0 * in + f.s1;
            f.s1 = f.b1 * in - f.a1 * shelved + f.s2;
            f.s2 = f.b2 * in - f.a2 * shelved;

            auto& h = second[v];
            const Vector y = h.b0 * shelved + h.s1;
            h.s1 = h.b1 * shelved - h.a1 * y + h.s2;
            h.s2 = h.b2 * shelved - h.a2 * y;

            terms[v] = w[v] * y * y;
        }

        auto p = power[i];
        for (int c = 0; c < count; ++c)
            p += terms[c / lanes][c % lanes];
        power[i] = p;
    }

    for (int c = 0; c < count; ++c)
    {
        const auto v = c / lanes, l = c % lanes;
        for (auto [lane, stage] : { std::pair<const Lanes*, KWeightingFilter::Stage*> { &first[v], &stages[2 * c] },
                                    std::pair<const Lanes*, KWeightingFilter::Stage*> { &second[v], &stages[2 * c + 1] } })
        {
            stage->s1 = lane->s1[l];
            stage->s2 = lane->s2[l];
        }
    }
}

__attribute__ ((target ("default")))
void runGroup (KWeightingFilter::Stage* stages, const double* const* x, const double* weights, int count,
               double* power, int n) noexcept
{
    runGroupInLanes<2> (stages, x, weights, count, power, n);
}

__attribute__ ((target ("arch=x86-64-v3")))
void runGroup (KWeightingFilter::Stage* stages, const double* const* x, const double* weights, int count,
               double* power, int n) noexcept
{
    runGroupInLanes<4> (stages, x, weights, count, power, n);
}
} // namespace

void KWeightingFilter::accumulatePower (KWeightingFilter* const* filters, const double* const* inputs,
                                        const double* weights, int count, double* power, int n) noexcept
{
    if (count <= 0 || count > maxGroup)
        return;

    // Shelf and high-pass of each channel; lanes without a channel get identity stages.
    Stage stages[2 * maxGroup];
    double laneWeights[maxGroup] {};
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
