#include "FingerprintThread.h"
#include "BankIndexWalk.h"
#include "KRBankStore.h"
#include "StaleTemporaryFiles.h"

#include <thread>

KRBankBrowser::FingerprintThread::FingerprintThread (KRBankBrowser& ownerToReport)
    : juce::Thread ("Q7384 preset bank poll"),
      owner (&ownerToReport),
      ownerReference (&ownerToReport)
{
}

void KRBankBrowser::FingerprintThread::run()
{
    const auto cache = cachedIndex;   // the pass's own reference, whatever the browser does meanwhile
    const auto root = q7384p::KRBankStore::presetBankRoot();
    q7384p::StaleTemporaryFiles::sweep (root);   // before the walk, so the fingerprint sees the bank as it stays

    auto built = std::make_shared<BankIndex>();
    const bool ok = buildBankIndex (root, this, *built, cache.get(), readBudgetPerPass);

    if (threadShouldExit())
        return;   // the browser was hidden or is going: an incomplete index is of no use

    const std::shared_ptr<const BankIndex> result = ok ? std::move (built) : nullptr;
    const auto fingerprint = ok ? result->fingerprint : (juce::int64) 0;

    juce::MessageManager::callAsync ([target = ownerReference, fingerprint, result,
                                      ownChanges = ownChangeCountAtStart, rebuilds = rebuildCountAtStart]
    {
        if (auto* browser = dynamic_cast<KRBankBrowser*> (target.get()))
            browser->applyIndexResult (fingerprint, result, ownChanges, rebuilds);
    });
}

bool KRBankBrowser::FingerprintThread::stopWithin (std::unique_ptr<FingerprintThread> thread, int timeoutMs)
{
    if (thread == nullptr)
        return true;

    thread->signalThreadShouldExit();
    if (thread->waitForThreadToExit (timeoutMs))
        return true;

    // Destroying a juce::Thread waits for it without limit, so the stuck pass is handed to a
    // thread that waits for it and frees it. Should no thread be had, it is kept for good: a
    // small leak is better than a hung host.
    auto* stuck = thread.release();
    try
    {
        std::thread ([stuck]
        {
            stuck->waitForThreadToExit (-1);
            delete stuck;
        }).detach();
    }
    catch (...)
    {
    }
    return false;
}
