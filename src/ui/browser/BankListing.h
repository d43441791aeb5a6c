#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the browser's synchronous rebuild needs of the bank tree, read in one walk on the message
// thread: every folder, the bank's fingerprint and the folder list's stamp. The fingerprint sums
// the same terms over the same children as the poll thread's walk (walkBankFolder), so an
// unchanged bank gives both the same number.
//
// The walk has a time budget. A bank on a slow or stale file system must not hold the host's
// window: once the budget is spent the walk stops where it is and says so (complete = false);
// the browser then takes the rest of its folder list from the poll thread's index.
struct BankListing
{
    juce::Array<juce::File> folders;    // every folder below the root, depth first, unsorted
    juce::int64 fingerprint = 0;        // of the whole tree; meaningful only when complete
    juce::uint64 folderStampSum = 0;    // path hash + time of every listed folder, root included
    bool rootHasVisibleEntry = false;   // the root holds a file or folder not named ".*"
    bool complete = false;              // the whole tree was walked within the budget

    static BankListing read (const juce::File& root, int budgetMs);

    // The stamp term of one folder in the browser's folder fingerprint.
    static juce::uint64 folderStamp (const juce::File& folder, juce::int64 modificationTime);

    // Seams for the tests of a slow walk; the product leaves them empty. Set them only on the
    // message thread, while no listing runs.
    struct Hooks
    {
        std::function<juce::uint32()> clock;                      // in place of the millisecond counter
        std::function<void (const juce::File& folder)> beforeListing;   // e.g. to make each listing slow
    };
    static Hooks& hooks();
};
