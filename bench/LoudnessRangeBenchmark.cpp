#include "engine/LoudnessMeter.h"
#include "engine/LoudnessRangeHistory.h"
#include "engine/LoudnessRangeOf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

// What the loudness range costs the audio thread once a second. A history one short of full takes
// its worst value: a new quietest value above the gate, which moves every stored value by one
// place, and then the range is read. Each iteration starts from a fresh copy of that history
// (outside the timed part), so every timed call is the worst one; the cold variants also evict it
// from the caches first, as in the meter, which touches it once a second. The slowest calls are
// the figures that matter against the audio callback's budget. The sort that the history
// replaces is measured beside it on the same values.
namespace
{
using Clock = std::chrono::steady_clock;

std::vector<double> shortTermValues (int count)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<double> level (-40.0, -8.0);
    std::vector<double> values ((size_t) count);
    for (auto& v : values)
        v = level (random);
    return values;
}

// The slowest calls, as counters: the 99.9th percentile and the maximum (the maximum also catches
// the machine taking the thread away, so the percentile is the figure to read).
void reportWorst (benchmark::State& state, std::vector<double>& seconds)
{
    if (seconds.empty())
        return;
    std::sort (seconds.begin(), seconds.end());
    state.counters["p999_us"] = 1e6 * seconds[(size_t) (0.999 * (double) (seconds.size() - 1))];
    state.counters["worst_us"] = 1e6 * seconds.back();
}

// With coldCache, a 64 MB sweep between calls evicts the history, as a second of audio work does
// between two loudness-range updates.
void LoudnessRangeHistoryWorstCall (benchmark::State& state)
{
    const auto capacity = (int) state.range (0);
    const auto coldCache = state.range (1) != 0;
    LoudnessRangeHistory full;
    full.prepare (capacity);
    for (const auto v : shortTermValues (capacity - 1))
        full.add (v);

    std::vector<char> sweep (coldCache ? (size_t) 64 << 20 : 0);
    std::vector<double> seconds;
    seconds.reserve (1 << 20);
    for (auto _ : state)
    {
        auto history = full;   // not timed
        for (size_t i = 0; i < sweep.size(); i += 64)
            sweep[i] = (char) (sweep[i] + 1);
        const auto start = Clock::now();
        history.add (-60.0);
        benchmark::DoNotOptimize (history.range());
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (elapsed);
        if (seconds.size() < seconds.capacity())
            seconds.push_back (elapsed);
    }
    benchmark::DoNotOptimize (sweep.data());
    reportWorst (state, seconds);
}
BENCHMARK (LoudnessRangeHistoryWorstCall)->Args ({ 36000, 0 })->Args ({ 288000, 0 })->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (LoudnessRangeHistoryWorstCall)->Args ({ 36000, 1 })->Args ({ 288000, 1 })->Iterations (300)->UseManualTime()->Unit (benchmark::kMicrosecond);

void SortingLoudnessRangeOf (benchmark::State& state)
{
    const auto values = shortTermValues ((int) state.range (0));
    std::vector<double> work;
    work.reserve (values.size());

    std::vector<double> seconds;
    seconds.reserve (1 << 16);
    for (auto _ : state)
    {
        const auto start = Clock::now();
        benchmark::DoNotOptimize (loudnessRangeOf (values, work));
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (elapsed);
        if (seconds.size() < seconds.capacity())
            seconds.push_back (elapsed);
    }
    reportWorst (state, seconds);
}
BENCHMARK (SortingLoudnessRangeOf)->Arg (36000)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The meter's heaviest regular call: one that completes a 100 ms block once the integrated history
// holds its full hour (36,000 blocks are rescanned for the relative gate); every tenth call also
// takes the second's short-term value into the loudness range (an hour's 3,600 values here; the
// range's own worst case at 36,000 is measured above).
void LoudnessMeterBlockWithFullHistories (benchmark::State& state)
{
    const auto fs = 8000.0;
    const auto blockLength = 800;
    ChannelSplit split;
    split.numChannels = 1;
    split.numFullRange = 1;
    split.fullRange = { 0 };

    LoudnessMeter meter;
    meter.prepare (split, blockLength, fs);
    juce::AudioBuffer<double> block (1, blockLength);
    std::mt19937 random (5);
    std::uniform_real_distribution<double> noise (-0.3, 0.3);
    for (int i = 0; i < blockLength; ++i)
        block.setSample (0, i, noise (random));

    while (meter.outputGatedCount.load() < LoudnessMeter::historyCapacity)
        meter.measureOutputLoudness (block, blockLength, -1);

    std::vector<double> seconds;
    seconds.reserve (1 << 20);
    for (auto _ : state)
    {
        const auto start = Clock::now();
        meter.measureOutputLoudness (block, blockLength, -1);
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (elapsed);
        if (seconds.size() < seconds.capacity())
            seconds.push_back (elapsed);
    }
    benchmark::DoNotOptimize (meter.lufsIntegrated.load());
    reportWorst (state, seconds);
}
BENCHMARK (LoudnessMeterBlockWithFullHistories)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
