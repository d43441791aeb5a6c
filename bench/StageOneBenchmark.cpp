#include "engine/LookaheadDetector.h"
#include "engine/TavrinStabiliser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// The 8x side of stage 1 as the block core drives it: the pre-stabiliser peaks go into the
// look-ahead detector in runs up to each reading (every control tick and the 512-sample
// boundary), then the stabiliser works on the block with its curve. Stereo at 48 kHz, 512-sample host
// blocks (4096 8x samples). Each iteration first copies a fresh block into place, as the upsampler
// would (a 64 KB copy, small beside the work).
//
// "channel_seconds" is seconds of one channel at the host rate processed per second of CPU,
// "cpu_per_channel_second" its inverse, the figure the budget is written in. The material decides
// how often the logarithm and the power are needed: "programme" sits mostly under the knee with
// peaks into it, "hot" is reduced on every sample, "silence" needs neither.
namespace
{
constexpr double hostRate = 48000.0;
constexpr int channels = 2;
constexpr int hostBlock = 512;
constexpr int block8x = 8 * hostBlock;
constexpr int numBlocks = 32;          // distinct blocks cycled through, so no block repeats soon
constexpr int tickInterval = 384;      // 1 ms at 8 x 48 kHz

enum class Material { programme, hot, silence };

// numBlocks blocks of 8x material one after another.
juce::AudioBuffer<double> material (Material kind)
{
    juce::AudioBuffer<double> buffer (channels, numBlocks * block8x);
    buffer.clear();
    if (kind == Material::silence)
        return buffer;

    std::mt19937 random (1);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        auto envelope = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (kind == Material::hot)
            {
                x[i] = 1.5 * (2.0 * unit (random) - 1.0);
                continue;
            }
            // Band-limited-ish noise around -12 dBFS with a swell every few thousand samples.
            envelope = 0.25 + 0.75 * std::pow (std::sin (i * 0.0007 + ch), 8.0);
            x[i] = 0.6 * envelope * std::sin (i * 0.013 + 0.5 * std::sin (i * 0.0021)) + 0.05 * (2.0 * unit (random) - 1.0);
        }
    }
    return buffer;
}

void setAudioTimeCounters (benchmark::State& state)
{
    const auto channelSeconds = (double) state.iterations() * channels * hostBlock / hostRate;
    state.counters["channel_seconds"] = benchmark::Counter (channelSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_per_channel_second"] =
        benchmark::Counter (channelSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Rig
{
    juce::AudioBuffer<double> source;
    juce::AudioBuffer<double> work { channels, block8x };
    std::vector<double> peaks = std::vector<double> (block8x);
    std::vector<float> curve = std::vector<float> (block8x);
    TavrinStabiliser stabiliser;
    LookaheadDetector detector;
    int next = 0;

    explicit Rig (Material kind) : source (material (kind))
    {
        stabiliser.prepare (ChannelSplit::fromCount (channels, -1), 8.0 * hostRate);
        detector.prepare (8.0 * hostRate);
    }

    void loadBlock() noexcept
    {
        for (int ch = 0; ch < channels; ++ch)
            work.copyFrom (ch, 0, source, ch, next * block8x, block8x);
        next = (next + 1) % numBlocks;
    }

    void peaksOfBlock() noexcept
    {
        const auto* left = work.getReadPointer (0);
        const auto* right = work.getReadPointer (1);
        for (int i = 0; i < block8x; ++i)
            peaks[(size_t) i] = std::max (std::abs (left[i]), std::abs (right[i]));
    }

    // Sample by sample, as the block core's loop does, or in runs from one reading to the next.
    float detect (bool inRuns) noexcept
    {
        auto readings = 0.0f;
        if (inRuns)
        {
            for (int i = 0; i < block8x; i += tickInterval)
            {
                detector.push (peaks.data() + i, std::min (tickInterval, block8x - i));
                readings += detector.fastLevel (0.5f) + (float) detector.getLongRiseRate();
            }
            return readings + detector.slowLevel (0.5f);
        }

        for (int i = 0; i < block8x; ++i)
        {
            detector.push (peaks[(size_t) i]);
            if (i % tickInterval == tickInterval - 1)
                readings += detector.fastLevel (0.5f) + (float) detector.getLongRiseRate();
        }
        return readings + detector.slowLevel (0.5f);
    }

    void stabilise() noexcept
    {
        stabiliser.setGripCeiling (0.5f, -1.0f);
        stabiliser.process (work, block8x, curve.data());
        stabiliser.maxGainReduction = 0.0f;
    }

    // Both on the block's peaks, as the block core hands them over: apart, or with the detector's
    // envelope followed inside the stabiliser's smoothing loop and the envelopes pushed in runs.
    float stabiliseAndDetect (bool followed) noexcept
    {
        stabiliser.setGripCeiling (0.5f, -1.0f);
        auto follower = detector.follower();
        stabiliser.process (work, block8x, peaks.data(), curve.data(), true, followed ? &follower : nullptr,
                            followed ? peaks.data() : nullptr);
        stabiliser.maxGainReduction = 0.0f;
        if (! followed)
            return detect (true);

        auto readings = 0.0f;
        for (int i = 0; i < block8x; i += tickInterval)
        {
            detector.pushFollowed (peaks.data() + i, std::min (tickInterval, block8x - i));
            readings += detector.fastLevel (0.5f) + (float) detector.getLongRiseRate();
        }
        return readings + detector.slowLevel (0.5f);
    }
};

void stabiliserAndDetector (benchmark::State& state)
{
    Rig rig ((Material) state.range (0));
    for (auto _ : state)
    {
        rig.loadBlock();
        rig.peaksOfBlock();
        benchmark::DoNotOptimize (rig.detect (true));   // in runs up to each reading, as the block core pushes
        rig.stabilise();
        benchmark::DoNotOptimize (rig.work.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    setAudioTimeCounters (state);
}

void stageOneChains (benchmark::State& state)
{
    Rig rig ((Material) state.range (0));
    const bool followed = state.range (1) != 0;
    for (auto _ : state)
    {
        rig.loadBlock();
        rig.peaksOfBlock();
        benchmark::DoNotOptimize (rig.stabiliseAndDetect (followed));
        benchmark::DoNotOptimize (rig.work.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    setAudioTimeCounters (state);
}

void stabiliserOnly (benchmark::State& state)
{
    Rig rig ((Material) state.range (0));
    for (auto _ : state)
    {
        rig.loadBlock();
        rig.stabilise();
        benchmark::DoNotOptimize (rig.work.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    setAudioTimeCounters (state);
}

void detectorOnly (benchmark::State& state)
{
    Rig rig ((Material) state.range (0));
    const bool inRuns = state.range (1) != 0;
    for (auto _ : state)
    {
        rig.loadBlock();
        rig.peaksOfBlock();
        benchmark::DoNotOptimize (rig.detect (inRuns));
        benchmark::ClobberMemory();
    }
    setAudioTimeCounters (state);
}
} // namespace

// Argument: 0 programme, 1 hot, 2 silence.
BENCHMARK (stabiliserAndDetector)->ArgName ("material")->Arg (0)->Arg (1)->Arg (2);
// Second argument: 0 apart, 1 the detector's envelope followed inside the stabiliser.
BENCHMARK (stageOneChains)->ArgNames ({ "material", "followed" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });
BENCHMARK (stabiliserOnly)->ArgName ("material")->Arg (0)->Arg (1)->Arg (2);
// Second argument: 0 sample by sample, 1 in runs between readings.
BENCHMARK (detectorOnly)->ArgNames ({ "material", "runs" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });
