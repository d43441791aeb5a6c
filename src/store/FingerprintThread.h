#pragma once

#include "BankIndex.h"
#include "ui/browser/KRBankBrowser.h"

#include <juce_core/juce_core.h>

#include <memory>

// The bank poll thread, "Q7384 preset bank poll". Each start runs one pass: it walks the bank,
// builds a new index (carrying unchanged entries over from the cache, reading at most
// readBudgetPerPass files) and posts it with the bank's fingerprint to the message thread. The
// pass touches nothing of the browser: the browser fills the fields below only while the thread
// is not running, and the result returns through a call that holds a weak reference.
class KRBankBrowser::FingerprintThread : public juce::Thread
{
public:
    explicit FingerprintThread (KRBankBrowser& ownerToReport);

    void run() override;

    // Asks the thread to exit and waits at most timeoutMs. A pass that is still running then
    // (a read hanging on one file) is left to finish on a thread of its own and freed there; it
    // posts nothing, since it was asked to exit. True when the thread stopped in time.
    static bool stopWithin (std::unique_ptr<FingerprintThread> thread, int timeoutMs);

    static constexpr int readBudgetPerPass = 2000;

    KRBankBrowser* owner;
    std::shared_ptr<const BankIndex> cachedIndex;   // the browser's index when the pass started
    int ownChangeCountAtStart = 0;
    int rebuildCountAtStart = 0;

private:
    // Made on the message thread at construction; the pass only copies it into its result.
    const juce::WeakReference<juce::Component> ownerReference;
};
