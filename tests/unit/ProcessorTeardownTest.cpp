#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A destructor off the message thread may stop the message thread only when it can do so quickly:
// a message thread that answers the probe and is then held up must not hold the destructor.
TEST (ProcessorTeardown, AMessageThreadBusyRightAfterAnsweringTheProbeDelaysDestructionOnlyBriefly)
{
    auto processor = makeVst3Processor();
    processor->prepareToPlay (48000.0, 512);   // timer running

    std::atomic<bool> destroyed { false }, destroyedWhileBusy { false };
    std::thread worker ([&] { processor.reset(); destroyed = true; });

    // The probe is posted at once; the busy spell goes into the queue right behind it, so the
    // message thread answers the probe and then stays away from the destructor's lock request.
    juce::Thread::sleep (50);
    juce::MessageManager::callAsync ([&]
    {
        juce::Thread::sleep (1500);
        destroyedWhileBusy = destroyed.load();
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (! destroyed && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    worker.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // the abandoned lock request does nothing
    EXPECT_TRUE (destroyedWhileBusy.load());
}

// JUCE's VST3 component drops its last reference to an instance while holding the message-manager
// lock, so the destructor often runs on a thread that already holds the message thread still. A
// probe posted to it then can only time out; the teardown must see that it is safe already.
TEST (ProcessorTeardown, ADestroyingThreadThatAlreadyHoldsTheMessageThreadDoesNotWaitForIt)
{
    auto processor = makeVst3Processor();
    processor->prepareToPlay (48000.0, 512);

    std::atomic<bool> destroyed { false };
    std::atomic<double> destructionMs { -1.0 };
    std::thread worker ([&]
    {
        const juce::MessageManagerLock messageThreadHeld;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.reset();
        destructionMs = juce::Time::getMillisecondCounterHiRes() - start;
        destroyed = true;
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (! destroyed && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    worker.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (destroyed.load());
    EXPECT_LT (destructionMs.load(), 400.0) << "an unanswerable probe waits its full 500 ms";
}
