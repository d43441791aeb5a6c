#pragma once

#include "BankIndex.h"
#include "Preset.h"

#include <functional>

// The walk of the bank tree that both the bank poll thread and the browser's synchronous list
// rebuild run. Both sum the same terms over the same children, so for an unchanged bank the
// poll thread's fingerprint equals the rebuild's and the browser never re-reads its lists for
// nothing.

namespace juce { class Thread; }

// Walks folder and everything below it and returns the fingerprint of that subtree: the sum,
// wrapping at 64 bits, of the path hash plus the modification time of every visible file and
// folder. Folders that are links and names beginning with "." are skipped, and every name read
// from disk goes through the store's checked join. With an index, appends an entry for every
// preset file, carrying unchanged entries over from cache and reading at most *readBudget files
// (decremented per read). Returns 0 as soon as thread (when given) has been asked to exit.
juce::int64 walkBankFolder (const juce::File& root, const juce::File& folder, juce::Thread* thread,
                            BankIndex* index, const BankIndex* cache, int* readBudget);

// Fills index from scratch: walk, path order, path map. False when root is not a folder (the
// index is left as it was) or when thread was asked to exit during the walk (the index is then
// incomplete and must be dropped).
bool buildBankIndex (const juce::File& root, juce::Thread* thread, BankIndex& index,
                     const BankIndex* cache, int readBudget);

// Sorts files or folders in path order (BankIndex::entryOrder on their full paths).
void sortFolderList (juce::Array<juce::File>& files);

// Seam for the tests of the poll pass; the product leaves it empty. Set it only while no pass runs.
struct BankWalkHooks
{
    // Reads a preset in place of the store's reader, e.g. to hold a pass inside one read.
    std::function<bool (const juce::File&, q7384p::Preset&)> readPreset;
};

BankWalkHooks& bankWalkHooks();
