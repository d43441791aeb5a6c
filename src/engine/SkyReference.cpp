#include "SkyReference.h"
#include "engine/DoubleVector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// On x86-64 with GCC the per-sample loop runs the channels' filters side by side in the lanes of
// vectors, built twice (two lanes for the baseline, four for processors with AVX2) and picked by
// the loader. Every lane does the operations of Stage::process in its order, nothing is fused into
// multiply-adds and the channels' terms are added one after the other in channel order, so every
// build gives the same bits as the plain loop.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize ("fp-contract=off")
#endif

namespace
{
// 1 - exp (-1 / (rate x seconds)): a one-pole step; 1 (no smoothing) when the rate is unknown, so
// an unprepared object follows its input instead of dividing by zero.
double onePole (double rate, double seconds) noexcept
{
    return rate > 0.0 ? 1.0 - std::exp (-1.0 / (rate * seconds)) : 1.0;
}

constexpr double silentPower = 1.0e-20;

// The per-sample loop of measure for a fixed number of channels, with the filters and both powers
// in locals for the whole run: otherwise every sample stores them and loads them back, since the
// compiler cannot tell the filters' state from the powers. The arithmetic and its order are those
// of the general loop, so both give the same bits.
struct Powers
{
    double k, plain;
};

template <int count>
Powers measureChannels (const double* const* inputs, KWeightingFilter* const* inputFilters, int first, int end,
                        double channelWeight, double skyCoeff, double shortCoeff, Powers powers) noexcept
{
    KWeightingFilter filters[(size_t) count];
    const double* x[(size_t) count];
    for (int k = 0; k < count; ++k)
    {
        filters[k] = *inputFilters[k];
        x[k] = inputs[k];
    }

    auto kPower = powers.k, shortPower = powers.plain;
    for (int i = first; i < end; ++i)
    {
        auto weighted = 0.0;
        auto plain = 0.0;
        for (int k = 0; k < count; ++k)
        {
            const auto sample = x[k][i];
            const auto y = filters[k].processSample (sample);
            weighted += y * y;
            plain += sample * sample;
        }
        kPower += skyCoeff * (channelWeight * weighted - kPower);
        shortPower += shortCoeff * (channelWeight * plain - shortPower);
    }

    for (int k = 0; k < count; ++k)
        *inputFilters[k] = filters[k];
    return { kPower, shortPower };
}

#if VELLORAN_VECTOR_KERNELS
// GCC's vector types: lane subscripts are unsigned. Vectors never cross a call: the kernel is
// inlined into the function of its target.
#pragma GCC diagnostic ignored "-Wsign-conversion"

// One biquad per lane, the transposed direct form of Stage::process.
template <int lanes>
struct StageLanes
{
    using Vector = typename DoubleVector<lanes>::type;
    Vector b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {};

    __attribute__ ((always_inline)) void set (int lane, const KWeightingFilter::Stage& stage) noexcept
    {
        b0[lane] = stage.b0;  b1[lane] = stage.b1;  b2[lane] = stage.b2;
        a1[lane] = stage.a1;  a2[lane] = stage.a2;
        s1[lane] = stage.s1;  s2[lane] = stage.s2;
    }

    __attribute__ ((always_inline)) void process (const Vector& x, Vector& out) noexcept
    {
        const Vector y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        out = y;
    }
};

// measureChannels with the channels in lanes: lanes past count hold silence through a stage whose
// coefficients are all 0, and add nothing.
template <int lanes, int count>
__attribute__ ((always_inline)) inline Powers measureInLanes (const double* const* inputs, KWeightingFilter* const* inputFilters,
                                                              int first, int end, double channelWeight, double skyCoeff,
                                                              double shortCoeff, Powers powers) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    constexpr int vectors = (count + lanes - 1) / lanes;
    StageLanes<lanes> shelf[vectors], highPass[vectors];
    const double* x[count];
    for (int c = 0; c < count; ++c)
    {
        shelf[c / lanes].set (c % lanes, inputFilters[c]->getShelf());
        highPass[c / lanes].set (c % lanes, inputFilters[c]->getHighPass());
        x[c] = inputs[c];
    }

    auto kPower = powers.k, shortPower = powers.plain;
    for (int i = first; i < end; ++i)
    {
        Vector squares[vectors], plainSquares[vectors];
        #pragma GCC unroll 8
        for (int v = 0; v < vectors; ++v)
        {
            Vector in {};
            #pragma GCC unroll 8
            for (int l = 0; l < lanes; ++l)
                if (v * lanes + l < count)
                    in[l] = x[v * lanes + l][i];
            Vector between, y;
            shelf[v].process (in, between);
            highPass[v].process (between, y);
            squares[v] = y * y;
            plainSquares[v] = in * in;
        }

        // 0 + a square is that square, so the sums start from the first channel's.
        auto weighted = squares[0][0];
        auto plain = plainSquares[0][0];
        #pragma GCC unroll 16
        for (int c = 1; c < count; ++c)
        {
            weighted += squares[c / lanes][c % lanes];
            plain += plainSquares[c / lanes][c % lanes];
        }
        kPower += skyCoeff * (channelWeight * weighted - kPower);
        shortPower += shortCoeff * (channelWeight * plain - shortPower);
    }

    for (int c = 0; c < count; ++c)
    {
        const auto v = c / lanes, l = c % lanes;
        auto& f = inputFilters[c]->getShelf();
        auto& h = inputFilters[c]->getHighPass();
        f.s1 = shelf[v].s1[l];     f.s2 = shelf[v].s2[l];
        h.s1 = highPass[v].s1[l];  h.s2 = highPass[v].s2[l];
    }
    return { kPower, shortPower };
}

constexpr int maxLaneChannels = 16;

template <int lanes, int... counts>
__attribute__ ((always_inline)) inline Powers measureInLanesOf (int count, const double* const* inputs, KWeightingFilter* const* inputFilters,
                                                                int first, int end, double channelWeight, double skyCoeff,
                                                                double shortCoeff, Powers powers, std::integer_sequence<int, counts...>) noexcept
{
    Powers result = powers;
    ((count == counts + 1 ? (void) (result = measureInLanes<lanes, counts + 1> (inputs, inputFilters, first, end, channelWeight,
                                                                               skyCoeff, shortCoeff, powers))
                          : (void) 0), ...);
    return result;
}

__attribute__ ((target ("default")))
Powers measureLanes (int count, const double* const* inputs, KWeightingFilter* const* inputFilters, int first, int end,
                     double channelWeight, double skyCoeff, double shortCoeff, Powers powers) noexcept
{
    return measureInLanesOf<2> (count, inputs, inputFilters, first, end, channelWeight, skyCoeff, shortCoeff, powers,
                                std::make_integer_sequence<int, maxLaneChannels> {});
}

__attribute__ ((target ("arch=x86-64-v3")))
Powers measureLanes (int count, const double* const* inputs, KWeightingFilter* const* inputFilters, int first, int end,
                     double channelWeight, double skyCoeff, double shortCoeff, Powers powers) noexcept
{
    return measureInLanesOf<4> (count, inputs, inputFilters, first, end, channelWeight, skyCoeff, shortCoeff, powers,
                                std::make_integer_sequence<int, maxLaneChannels> {});
}
#endif
} // namespace

void SkyReference::prepare (const ChannelSplit& split, double newSampleRate)
{
    sampleRate = newSampleRate;
    channelList = split.fullRange;

    filters.assign (channelList.size(), KWeightingFilter {});
    for (auto& filter : filters)
        filter.prepare (sampleRate);
    inputs.assign (channelList.size(), nullptr);
    inputFilters.assign (channelList.size(), nullptr);

    channelWeight = channelList.empty() ? 0.0 : 1.0 / (double) channelList.size();
    shortCoeff = onePole (sampleRate, 0.05);
    updateTauCoeffs();
    reset();
}

void SkyReference::setBlockTime (double seconds) noexcept
{
    if (seconds > 0.0)
        tickTime = seconds;
    updateTauCoeffs();
}

void SkyReference::updateTauCoeffs() noexcept
{
    tauFallCoeff = sampleRate > 0.0 ? 1.0 - std::exp (-tickTime / 0.1) : 1.0;
    tauRiseCoeff = sampleRate > 0.0 ? 1.0 - std::exp (-tickTime / 0.4) : 1.0;
}

void SkyReference::reset() noexcept
{
    for (auto& filter : filters)
        filter.reset();
    kPower = 0.0;
    shortPower = 0.0;
    tau = 1.0;
    tauTarget = 1.0;
    updateSkyCoeff();
}

void SkyReference::updateSkyCoeff() noexcept
{
    skyCoeff = onePole (sampleRate, tau);
}

void SkyReference::setTau (float seconds) noexcept
{
    if (std::isnan (seconds))
        return;
    handedOverTau.store (std::min (std::max (seconds, 0.3f), 3.0f));
}

void SkyReference::takeHandedOverTau() noexcept
{
    if (handedOverTau.load (std::memory_order_relaxed) == noTau)
        return;

    const auto seconds = (double) handedOverTau.exchange (noTau);
    if (seconds < minTau)   // nothing was pending after all
        return;

    const auto tolerance = std::numeric_limits<double>::epsilon() * std::max (std::abs (seconds), std::abs (tau));
    if (std::abs (seconds - tau) <= tolerance)
        return;

    tau = seconds;
    tauTarget = seconds;
    updateSkyCoeff();
}

void SkyReference::updateAutoTau (float riseRate, float amount) noexcept
{
    takeHandedOverTau();

    // r = min (40 / |rise|, 4): the seconds over which the level rises by 40 dB.
    const auto r = 1.0f / std::max (std::abs (riseRate) / 40.0f, 0.25f);
    const auto m = r >= 0.3f ? std::min (r, 3.0f) - 1.0f : 0.3f - 1.0f;
    tauTarget = 1.0 + std::min (std::max (amount, 0.0f), 1.0f) * m;

    const auto before = tau;
    tau += (tauTarget - tau) * (tau > tauTarget ? tauFallCoeff : tauRiseCoeff);
    tau = std::min (std::max (tau, minTau), maxTau);

    if (tau != before)
        updateSkyCoeff();
}

void SkyReference::measure (const juce::AudioBuffer<double>& buffer, int start, int numSamples) noexcept
{
    takeHandedOverTau();

    const auto first = std::max (start, 0);
    const auto end = std::min (start + std::max (numSamples, 0), buffer.getNumSamples());

    int numInputs = 0;
    for (size_t k = 0; k < channelList.size(); ++k)
    {
        const auto index = channelList[k];
        if (index >= 0 && index < buffer.getNumChannels())
        {
            inputs[(size_t) numInputs] = buffer.getReadPointer (index);
            inputFilters[(size_t) numInputs] = &filters[k];
            ++numInputs;
        }
    }

#if VELLORAN_VECTOR_KERNELS
    // Up to sixteen channels run in lanes; the plain loops below give the same bits.
    if (first < end && numInputs > 0 && numInputs <= maxLaneChannels)
    {
        const auto p = measureLanes (numInputs, inputs.data(), inputFilters.data(), first, end, channelWeight, skyCoeff,
                                     shortCoeff, Powers { kPower, shortPower });
        kPower = p.k;
        shortPower = p.plain;
        return;
    }
#endif

    const auto run = [&] (auto measureFixed) noexcept
    {
        const auto p = measureFixed (inputs.data(), inputFilters.data(), first, end, channelWeight, skyCoeff, shortCoeff,
                                     Powers { kPower, shortPower });
        kPower = p.k;
        shortPower = p.plain;
    };
    // Up to six channels run with their filters in locals; layouts with more take the loop below.
    switch (first < end ? numInputs : 0)
    {
        case 1:  run (measureChannels<1>); return;
        case 2:  run (measureChannels<2>); return;
        case 3:  run (measureChannels<3>); return;
        case 4:  run (measureChannels<4>); return;
        case 5:  run (measureChannels<5>); return;
        case 6:  run (measureChannels<6>); return;
        default: break;
    }

    for (int i = first; i < end; ++i)
    {
        auto weighted = 0.0;
        auto plain = 0.0;
        for (int k = 0; k < numInputs; ++k)
        {
            const auto x = inputs[(size_t) k][i];
            const auto y = inputFilters[(size_t) k]->processSample (x);
            weighted += y * y;
            plain += x * x;
        }
        kPower += skyCoeff * (channelWeight * weighted - kPower);
        shortPower += shortCoeff * (channelWeight * plain - shortPower);
    }
}

float SkyReference::loudnessDb() const noexcept
{
    return kPower > silentPower ? (float) (10.0 * std::log10 (kPower) - 0.691) : -140.691f;
}

float SkyReference::powerDb() const noexcept
{
    return shortPower > silentPower ? (float) (10.0 * std::log10 (shortPower)) : -140.0f;
}
