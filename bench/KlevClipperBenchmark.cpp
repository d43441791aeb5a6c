#include "engine/KlevClipper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The clipper on the 8x block: 4096 samples at 8 x 48 kHz per call (512 host samples per channel)
// on 2 channels, or on the 5 full-range channels of 5.1, which the hot path takes side by side.
// "channel_seconds" counts seconds of one channel at the host rate processed per second of CPU,
// "cpu_per_channel_second" is its inverse, the figure the budget is written in.
//
// Every iteration first restores the programme (the clipper works in place);
// klevClipperBlockCopy measures that copy alone, so subtract it from the other figures of the
// same run. The programme (see below) is processed as consecutive blocks, so that the channel
// states move as they would in a session. Arguments:
//   flavour   0 VINTAGE, 1 MODERN, 2 SHARP;
//   level_db  the programme's peak before Drive: -12 never engages the attenuation (the cold
//             path), 0 with 6 dB of Drive keeps it engaged and clipping;
//   line      1 hands the drive over as a per-sample gain line, as while Drive is being dragged;
//   channels  2 or 5.
namespace
{
constexpr double hostRate = 48000.0;
constexpr int factor = 8;
constexpr int samples8x = 4096;
constexpr int programmeBlocks = 16;   // 170 ms of 8x programme, cycled

// Band-limited like the oversampled signal the clipper really sees: partials up to 13 kHz with
// falling weights (their peaks add up to 1) under a swell that repeats every 160 ms.
juce::AudioBuffer<double> programme (double peakDb, int channels)
{
    constexpr double partials[][2] { { 110.0, 0.3 }, { 331.0, 0.22 }, { 1375.0, 0.18 }, { 3150.0, 0.13 },
                                     { 7400.0, 0.1 }, { 12900.0, 0.07 } };
    const auto fs = factor * hostRate;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto peak = std::pow (10.0, peakDb / 20.0);
    const int n = samples8x * programmeBlocks;
    juce::AudioBuffer<double> buffer (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const auto t = i / fs;
            const auto swell = 0.7 + 0.3 * std::sin (twoPi * t / 0.16);
            double tone = 0.0;
            for (const auto& p : partials)
                tone += p[1] * std::sin (twoPi * (p[0] + 0.7 * ch) * t + p[0]);
            buffer.setSample (ch, i, peak * swell * tone);
        }
    return buffer;
}

void restore (juce::AudioBuffer<double>& work, const juce::AudioBuffer<double>& source, int block)
{
    for (int ch = 0; ch < work.getNumChannels(); ++ch)
        work.copyFrom (ch, 0, source, ch, block * samples8x, samples8x);
}

void setAudioTimeCounters (benchmark::State& state, int channels)
{
    const auto channelSeconds = (double) state.iterations() * channels * (samples8x / factor) / hostRate;
    state.counters["channel_seconds"] = benchmark::Counter (channelSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_channel_second"] =
        benchmark::Counter (channelSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void klevClipper (benchmark::State& state)
{
    const auto flavour = (int) state.range (0);
    const auto levelDb = (double) state.range (1);
    const bool line = state.range (2) != 0;
    const auto channels = (int) state.range (3);
    const float driveDb = levelDb < -6.0 ? 0.0f : 6.0f;

    const auto source = programme (levelDb, channels);
    juce::AudioBuffer<double> work (channels, samples8x);
    std::vector<double> gains ((size_t) samples8x, KlevClipper::driveGain (driveDb));

    KlevClipper clipper;
    clipper.prepare (channels, factor * hostRate);
    clipper.setFlavourAndDrive (flavour, driveDb);
    clipper.snapDrive();

    int block = 0;
    std::uint64_t clipped = 0, total = 0;
    for (auto _ : state)
    {
        restore (work, source, block);
        block = (block + 1) % programmeBlocks;

        clipper.setFlavourAndDrive (flavour, driveDb);   // as the block core does before every call
        if (line)
            clipper.snapDrive();
        clipper.process (work, -1, samples8x, line ? gains.data() : nullptr);
        clipped += clipper.getBlockStats().clippedSamples;
        total += clipper.getBlockStats().totalSamples;
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setAudioTimeCounters (state, channels);
    state.counters["clipped_percent"] = total > 0 ? 100.0 * (double) clipped / (double) total : 0.0;
}

void klevClipperBlockCopy (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    const auto source = programme (0.0, channels);
    juce::AudioBuffer<double> work (channels, samples8x);

    int block = 0;
    for (auto _ : state)
    {
        restore (work, source, block);
        block = (block + 1) % programmeBlocks;
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setAudioTimeCounters (state, channels);
}
} // namespace

BENCHMARK (klevClipper)
    ->ArgNames ({ "flavour", "level_db", "line", "channels" })
    ->ArgsProduct ({ { 0, 1, 2 }, { -12, 0 }, { 0 }, { 2 } })
    ->Args ({ 1, 0, 1, 2 })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0 }, { 0 }, { 5 } });
BENCHMARK (klevClipperBlockCopy)->ArgName ("channels")->Arg (2)->Arg (5);
