#include "engine/ReadoutMeter.h"

#include <benchmark/benchmark.h>

#include <memory>

// The stage-2 readout meter on the plug-in's output (true peak of every full-range channel,
// K-weighted loudness, LFE peak) and on the stage-2 input (loudness only), in host blocks of 512
// at 48 kHz. "cpu_ms_per_channel_second" is the CPU time per second of one channel, the figure the
// budget is written in.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioChannelSet layoutFor (int channels)
{
    return channels == 6 ? juce::AudioChannelSet::create5point1() : juce::AudioChannelSet::stereo();
}

std::unique_ptr<ReadoutMeter> preparedMeter (const juce::AudioChannelSet& layout)
{
    auto meter = std::make_unique<ReadoutMeter>();
    const auto split = ChannelSplit::fromChannelSet (layout);
    const auto w = ReadoutMeter::weightingFor (layout, split);
    meter->prepare (split, w.groups, w.weights, sampleRate);
    return meter;
}

juce::AudioBuffer<double> noiseBlock (int channels)
{
    juce::AudioBuffer<double> buffer (channels, blockSize);
    juce::Random random (3);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, 0.5 * (2.0 * random.nextDouble() - 1.0));
    return buffer;
}

void setCounter (benchmark::State& state, int channels)
{
    const auto channelSeconds = (double) state.iterations() * channels * blockSize / sampleRate;
    state.counters["cpu_ms_per_channel_second"] =
        benchmark::Counter (channelSeconds / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void readoutMeasureOutput (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    auto meter = preparedMeter (layoutFor (channels));
    const auto block = noiseBlock (channels);

    for (auto _ : state)
    {
        meter->measureOutput (block, blockSize);
        benchmark::DoNotOptimize (meter->getTruePeakMax());
    }
    setCounter (state, channels);
}

void readoutAccumulate (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    auto meter = preparedMeter (layoutFor (channels));
    const auto block = noiseBlock (channels);

    for (auto _ : state)
    {
        meter->accumulate (block, blockSize);
        benchmark::DoNotOptimize (meter->inputShortTerm.load());
    }
    setCounter (state, channels);
}
} // namespace

BENCHMARK (readoutMeasureOutput)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);
BENCHMARK (readoutAccumulate)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);
