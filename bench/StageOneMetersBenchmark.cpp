/*
 * Three Google Benchmark cases each prepare a meter before the timed loop, then feed it one
 * unchanging noise block per iteration, so setup and noise generation stay out of the figure. The
 * registered argument is the channel count, from which both the layout's ChannelSplit and the
 * block's width follow. The meter lives across iterations, so its state carries on from block to
 * block.
 */
#include "engine/LoudnessMeter.h"
#include "engine/SkyReference.h"

#include <benchmark/benchmark.h>

// The stage-1 meters one host block at a time, 512 samples of noise at 48 kHz on stereo and 5.1:
// the meter bank's input and output loudness, its peaks (the true-peak maximum over the 8x block)
// and correlation, and the sky reference's two powers. The figure is the time per block.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioChannelSet layoutFor (int channels)
{
    // Every count but 6 gives stereo: an Arg of 4 would pair a four-channel block with a
    // two-channel split.
    return channels == 6 ? juce::AudioChannelSet::create5point1() : juce::AudioChannelSet::stereo();
}

juce::AudioBuffer<double> noiseBlock (int channels, int length)
{
    juce::AudioBuffer<double> buffer (channels, length);
    // The fixed seed repeats the same samples in every run, which keeps figures comparable.
    juce::Random random (7);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, 0.5 * (2.0 * random.nextDouble() - 1.0));
    return buffer;
}

void meterBankLoudness (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    LoudnessMeter meter;
    meter.prepare (ChannelSplit::fromChannelSet (layoutFor (channels)), blockSize, sampleRate);
    const auto block = noiseBlock (channels, blockSize);
    std::int64_t position = 0;
    for (auto _ : state)
    {
        meter.measureInputLoudness (block, blockSize);
        meter.measureOutputLoudness (block, blockSize, position);
        // Successive blocks sit end to end on the timeline: 0, 512, 1024.
        position += blockSize;
        benchmark::DoNotOptimize (meter.lufsShortTerm.load());
    }
}

void meterBankPeaksAndCorrelation (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    LoudnessMeter meter;
    meter.prepare (ChannelSplit::fromChannelSet (layoutFor (channels)), blockSize, sampleRate);
    const auto block = noiseBlock (channels, blockSize);
    // Independent noise of 4096 samples, not an upsampled copy of the block; only its length
    // matches 8x.
    const auto oversampled = noiseBlock (channels, 8 * blockSize);
    for (auto _ : state)
    {
        meter.measureInputPeaks (block, blockSize);
        meter.measureOutputPeaks (block, blockSize);
        meter.measureTrimPeak (block, blockSize);
        meter.measureTruePeakMax (oversampled, 8 * blockSize);
        meter.measureCorrelation (block, blockSize);
        benchmark::DoNotOptimize (meter.correlation.load());
    }
}

void skyReferenceMeasure (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    SkyReference sky;
    sky.prepare (ChannelSplit::fromChannelSet (layoutFor (channels)), sampleRate);
    const auto block = noiseBlock (channels, blockSize);
    for (auto _ : state)
    {
        sky.measure (block, 0, blockSize);
        // The loudnessDb call sits inside the timed loop, so its cost counts too.
        benchmark::DoNotOptimize (sky.loudnessDb());
    }
}
} // namespace

BENCHMARK (meterBankLoudness)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);
BENCHMARK (meterBankPeaksAndCorrelation)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);
BENCHMARK (skyReferenceMeasure)->Arg (2)->Arg (6)->Unit (benchmark::kMicrosecond);
