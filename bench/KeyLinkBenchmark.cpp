#include "engine/KeyLinkGroupLoudness.h"
#include "engine/LoudnessRangeHistory.h"
#include "processor/InstanceLinkBus.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// The Key Link group loudness in its worst calls, against the budget of about 0.5 ms per callback:
//
//   groupCallAtTheCap/n   one core call that takes in n new group blocks (1, or the 32 of a
//                         catch-up) with the gated history full at 288000 blocks (8 hours): the
//                         relative-gate rescan runs once for the call, however many blocks came;
//   groupRangeInsertAtTheCap   one short-term value sorted into a loudness-range history of
//                         287999 values, in front of all of them (the longest move).
namespace
{
constexpr double rate = 48000.0;
constexpr int members = 2;

struct FullGroup
{
    FullGroup()
    {
        for (int i = 0; i < members; ++i)
        {
            const auto slot = bus->claimSlot();
            bus->setLinked (slot, true);
            bus->getSlot (slot).sampleRate = rate;
        }
        group.prepare();
        while (group.gatedBlocks() < KeyLinkGroupLoudness::historyCapacity)
            feed (KeyLinkGroupLoudness::maxBlocksPerUpdate);
        group.finishCall();
    }

    // Publishes the next n blocks for every member and takes them in as one call would.
    void feed (int n)
    {
        for (int k = 0; k < n; ++k, ++next)
        {
            const auto power = (float) (0.01 * (1.0 + 0.5 * std::sin (0.001 * (double) next)));
            for (int j = 0; j < members; ++j)
                bus->getSlot (j).loudness[InstanceLinkBus::loudnessIndexOf (next)].write (next, power);
        }
        group.advance (*bus, rate, next - 1);
    }

    std::unique_ptr<InstanceLinkBus> bus = std::make_unique<InstanceLinkBus>();
    KeyLinkGroupLoudness group;
    std::int64_t next = 0;
};

void groupCallAtTheCap (benchmark::State& state)
{
    static FullGroup full;   // filling 8 hours takes a while: once for every argument
    const auto blocks = (int) state.range (0);
    for (auto _ : state)
    {
        full.feed (blocks);
        full.group.finishCall();
        benchmark::DoNotOptimize (full.group.lufs());
    }
    state.counters["gated_blocks"] = full.group.gatedBlocks();
}
BENCHMARK (groupCallAtTheCap)->Arg (1)->Arg (32)->Unit (benchmark::kMicrosecond);

void groupRangeInsertAtTheCap (benchmark::State& state)
{
    constexpr int capacity = KeyLinkGroupLoudness::historyCapacity;
    LoudnessRangeHistory history;
    history.prepare (capacity);
    for (auto _ : state)
    {
        state.PauseTiming();
        history.clear();
        for (int i = 0; i < capacity - 1; ++i)
            history.add (-30.0 + 20.0 * (double) i / capacity);   // ascending: no moves while filling
        state.ResumeTiming();

        history.add (-45.0);   // in front of every stored value
        benchmark::DoNotOptimize (history.range());
    }
}
BENCHMARK (groupRangeInsertAtTheCap)->Unit (benchmark::kMicrosecond)->Iterations (200);
} // namespace
