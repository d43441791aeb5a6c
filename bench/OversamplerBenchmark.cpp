#include "engine/HalfBandCoefficients.h"
#include "engine/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

// Each iteration takes one host block up to 8x and back down. The counters turn that into audio
// time: "channel_seconds" is seconds of one channel at the base rate processed per second of CPU,
// "cpu_per_channel_second" is its inverse (CPU time per second of one channel), the figure the
// budget is written in. Compare the two implementations on the same arguments of one run.
namespace
{
constexpr double sampleRate = 48000.0;

juce::AudioBuffer<double> noiseBlock (int channels, int samples)
{
    juce::AudioBuffer<double> buffer (channels, samples);
    juce::Random random (1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, 2.0 * random.nextDouble() - 1.0);
    return buffer;
}

void setAudioTimeCounters (benchmark::State& state, int channels, int blockSize)
{
    const auto channelSeconds = (double) state.iterations() * channels * blockSize / sampleRate;
    state.counters["channel_seconds"] = benchmark::Counter (channelSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_channel_second"] =
        benchmark::Counter (channelSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void velloranRoundTrip (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    const auto blockSize = (int) state.range (1);

    HalfBandOversampler os;
    os.setCoefficients (halfBandCoefficients().data());
    os.prepare (blockSize, channels, sampleRate);

    const auto input = noiseBlock (channels, blockSize);
    juce::AudioBuffer<double> output (channels, blockSize);

    for (auto _ : state)
    {
        os.processUp (input, blockSize);
        os.processDown (output, blockSize);
        benchmark::DoNotOptimize (output.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setAudioTimeCounters (state, channels, blockSize);
    state.counters["latency_samples"] = os.getLatencySamples();
}

void juceRoundTrip (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    const auto blockSize = (int) state.range (1);

    // Three 2x stages, as ours, at JUCE's maximum quality.
    juce::dsp::Oversampling<double> os ((size_t) channels, 3,
                                        juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple, true, false);
    os.initProcessing ((size_t) blockSize);

    const auto input = noiseBlock (channels, blockSize);
    juce::AudioBuffer<double> output (channels, blockSize);
    juce::dsp::AudioBlock<const double> inputBlock (input);
    juce::dsp::AudioBlock<double> outputBlock (output);

    for (auto _ : state)
    {
        os.processSamplesUp (inputBlock);
        os.processSamplesDown (outputBlock);
        benchmark::DoNotOptimize (output.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setAudioTimeCounters (state, channels, blockSize);
    state.counters["latency_samples"] = os.getLatencyInSamples();
}
} // namespace

BENCHMARK (velloranRoundTrip)->ArgNames ({ "channels", "block" })->Args ({ 2, 512 })->Args ({ 1, 64 });
BENCHMARK (juceRoundTrip)->ArgNames ({ "channels", "block" })->Args ({ 2, 512 })->Args ({ 1, 64 });

BENCHMARK_MAIN();
