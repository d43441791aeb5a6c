#include "SkyReference.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
