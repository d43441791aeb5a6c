#include "engine/CeilingLimiter.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The limiter on the 8x block: stereo, 4096 samples at 8 x 48 kHz per call (512 host samples per
// channel). "channel_seconds" counts seconds of one channel at the host rate processed per second
// of CPU, "cpu_per_channel_second" is its inverse, the figure the budget is written in.
//
// Every iteration first restores the programme (the limiter works in place); blockCopy measures
// that copy alone, so subtract it from the other figures of the same run. curveAsDefined is the
// curve written sample by sample with its logarithm and power, for comparison.
//
// The argument is where the programme's peaks sit against the ceiling (-1 dB), in dB:
//   -6   nothing reaches the knee (the common case once the stabiliser has done its work);
//    1   full-scale noise, about 10 % of the samples above the knee and 2 % inside it;
//   12   hot noise, about 75 % above the knee.
namespace
{
constexpr double hostRate = 48000.0;
constexpr int factor = 8;
constexpr int channels = 2;
constexpr int samples8x = 4096;
constexpr float ceilingDb = -1.0f;

juce::AudioBuffer<double> programme (double peakOverCeilingDb)
{
    const auto peak = std::pow (10.0, ((double) ceilingDb + peakOverCeilingDb) / 20.0);
    juce::AudioBuffer<double> buffer (channels, samples8x);
    juce::Random random (1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples8x; ++i)
            buffer.setSample (ch, i, peak * (2.0 * random.nextDouble() - 1.0));
    return buffer;
}

void restore (juce::AudioBuffer<double>& work, const juce::AudioBuffer<double>& source)
{
    for (int ch = 0; ch < channels; ++ch)
        work.copyFrom (ch, 0, source, ch, 0, samples8x);
}

void setAudioTimeCounters (benchmark::State& state)
{
    const auto channelSeconds = (double) state.iterations() * channels * (samples8x / factor) / hostRate;
    state.counters["channel_seconds"] = benchmark::Counter (channelSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_channel_second"] =
        benchmark::Counter (channelSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void limitAsDefined (juce::AudioBuffer<double>& buffer, int numSamples, float thresholdDb)
{
    const double kneeLow = thresholdDb - 0.1, kneeHigh = thresholdDb + 0.1, kneeFactor = 2.5;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto a = std::abs (x[i]);
            if (a < 1.0e-20)
                continue;
            auto level = 20.0 * std::log10 (a);
            if (! (level >= -150.0))
                level = -150.0;
            if (level <= kneeLow)
                continue;
            const auto over = level >= kneeHigh ? level - thresholdDb
                                                : kneeFactor * (level - kneeLow) * (level - kneeLow);
            if (over > 0.0)
                x[i] = over >= 100.0 ? 0.0 : x[i] * std::pow (10.0, -over / 20.0);
        }
    }
}

void ceilingLimiter (benchmark::State& state)
{
    const auto source = programme ((double) state.range (0));
    juce::AudioBuffer<double> work (channels, samples8x);

    CeilingLimiter limiter;
    limiter.prepare (samples8x, factor * hostRate);

    for (auto _ : state)
    {
        restore (work, source);
        limiter.setCeiling (ceilingDb);   // as the block core does before every call
        limiter.process (work, samples8x);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setAudioTimeCounters (state);
}

void curveAsDefined (benchmark::State& state)
{
    const auto source = programme ((double) state.range (0));
    juce::AudioBuffer<double> work (channels, samples8x);

    for (auto _ : state)
    {
        restore (work, source);
        limitAsDefined (work, samples8x, ceilingDb);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setAudioTimeCounters (state);
}

void blockCopy (benchmark::State& state)
{
    const auto source = programme (0.0);
    juce::AudioBuffer<double> work (channels, samples8x);

    for (auto _ : state)
    {
        restore (work, source);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setAudioTimeCounters (state);
}
} // namespace

BENCHMARK (ceilingLimiter)->ArgName ("peak_over_ceiling_db")->Arg (-6)->Arg (1)->Arg (12);
BENCHMARK (curveAsDefined)->ArgName ("peak_over_ceiling_db")->Arg (-6)->Arg (1)->Arg (12);
BENCHMARK (blockCopy);
