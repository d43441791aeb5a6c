#include "GeneratedBank.h"
#include "store/BankIndexWalk.h"

#include <benchmark/benchmark.h>

// The walks behind the bank browser on a bank of 10,000 presets in 20 folders, in a scratch
// folder (the file system's cache warm after the first run):
//   bankFingerprintWalk     the walk without an index that the browser's synchronous list
//                           rebuild runs on the message thread;
//   bankIndexFirstPass      a poll pass with no cache: 2000 files read, the rest listed;
//   bankIndexCarriedOver    a poll pass whose cache holds every file read: nothing is read,
//                           the walk, the copies, the sort and the path map remain.
namespace
{
constexpr int folderCount = 20;
constexpr int presetsPerFolder = 500;

const juce::File& bank()
{
    static const juce::File& root = []() -> const juce::File&
    {
        const auto& folder = generatedBank::scratchFolder ("velloran-bank-benchmark");
        generatedBank::write (folder, folderCount, presetsPerFolder);
        return folder;
    }();
    return root;
}

void bankFingerprintWalk (benchmark::State& state)
{
    const auto& root = bank();
    for (auto _ : state)
        benchmark::DoNotOptimize (walkBankFolder (root, root, nullptr, nullptr, nullptr, nullptr));
    state.SetItemsProcessed (state.iterations() * folderCount * presetsPerFolder);
}

void bankIndexFirstPass (benchmark::State& state)
{
    const auto& root = bank();
    for (auto _ : state)
    {
        BankIndex index;
        buildBankIndex (root, nullptr, index, nullptr, 2000);
        benchmark::DoNotOptimize (index.entries.data());
    }
    state.SetItemsProcessed (state.iterations() * folderCount * presetsPerFolder);
}

void bankIndexCarriedOver (benchmark::State& state)
{
    const auto& root = bank();
    BankIndex cache;
    buildBankIndex (root, nullptr, cache, nullptr, folderCount * presetsPerFolder);
    for (auto _ : state)
    {
        BankIndex index;
        buildBankIndex (root, nullptr, index, &cache, 2000);
        benchmark::DoNotOptimize (index.entries.data());
    }
    state.SetItemsProcessed (state.iterations() * folderCount * presetsPerFolder);
}
} // namespace

BENCHMARK (bankFingerprintWalk)->Unit (benchmark::kMillisecond);
BENCHMARK (bankIndexFirstPass)->Unit (benchmark::kMillisecond);
BENCHMARK (bankIndexCarriedOver)->Unit (benchmark::kMillisecond);
