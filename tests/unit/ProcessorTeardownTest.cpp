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
