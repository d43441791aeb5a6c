#include "engine/VectorMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// The vector exponential and logarithm in runs of 64, as the gain computers call them, over the
// arguments they meet (reductions of 0 to 100 dB in nepers; levels from -140 dB to 0 dB), beside
// the library's scalar functions on the same arguments. items_per_second counts values.
namespace
{
constexpr int runLength = 64;
constexpr int runs = 256;

std::vector<double> arguments (bool forLog)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<double> nepers (-11.52, 0.0), decades (-7.0, 0.0);
    std::vector<double> x (runLength * runs);
    for (auto& v : x)
        v = forLog ? std::pow (10.0, decades (random)) : nepers (random);
    return x;
}

template <bool forLog, bool vectorKernel>
void kernel (benchmark::State& state)
{
    const auto x = arguments (forLog);
    std::vector<double> out (x.size());
    for (auto _ : state)
    {
        for (int run = 0; run < runs; ++run)
        {
            const auto* in = x.data() + run * runLength;
            auto* o = out.data() + run * runLength;
            if constexpr (vectorKernel)
            {
                if constexpr (forLog)
                    VectorMath::naturalLog (in, o, runLength);
                else
                    VectorMath::exponential (in, o, runLength);
            }
            else
            {
                for (int i = 0; i < runLength; ++i)
                    o[i] = forLog ? std::log (in[i]) : std::exp (in[i]);
            }
        }
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * (std::int64_t) x.size());
}

void vectorExponential (benchmark::State& state) { kernel<false, true> (state); }
void libraryExponential (benchmark::State& state) { kernel<false, false> (state); }
void vectorNaturalLog (benchmark::State& state) { kernel<true, true> (state); }
void libraryNaturalLog (benchmark::State& state) { kernel<true, false> (state); }
} // namespace

BENCHMARK (vectorExponential);
BENCHMARK (libraryExponential);
BENCHMARK (vectorNaturalLog);
BENCHMARK (libraryNaturalLog);
