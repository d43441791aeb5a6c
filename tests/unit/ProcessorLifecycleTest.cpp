/*
 * Checks an instance from the host's side: its fixed answers, its reset, its place among linked
 * instances and its destruction on a foreign thread. The test thread acts as the message thread,
 * so whether it sleeps or runs the dispatch loop decides which way the destructor goes. The link
 * test counts slots in a registry shared by all instances and therefore needs every earlier
 * instance to be gone.
 */
#include "ProcessorFixture.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <thread>

TEST (ProcessorLifecycle, GivesTheHostItsFixedAnswers)
{
    auto processor = makeVst3Processor();
    EXPECT_EQ (processor->getName(), "Q7384 Velloran");
    EXPECT_TRUE (processor->supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor->acceptsMidi() || processor->producesMidi() || processor->isMidiEffect());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    // With Key Link off the oversampler is the only source of delay.
    EXPECT_EQ (processor->getLatencySamples(), processor->mainOversampler.getLatencySamples());
    EXPECT_TRUE (processor->isUsingDoublePrecision());
    EXPECT_EQ (processor->wrapperName, "VST3");
    EXPECT_EQ (processor->versionString, "1.0.2");

    // This ties the host's own bypass control to the plugin's parameter, so the two cannot
    // disagree.
    auto* bypass = dynamic_cast<juce::RangedAudioParameter*> (processor->getBypassParameter());
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), ParamIDs::bypass);

    EXPECT_EQ (processor->getBusCount (true), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
}

// No block is processed here, so the requests stay visible after the call.
TEST (ProcessorLifecycle, ResetRaisesTheEngineAndLinkRestartRequests)
{
    auto processor = makeVst3Processor();
    processor->prepareToPlay (48000.0, 256);
    // Preparation must not raise the request itself, or the 1 below would prove nothing about
    // reset.
    EXPECT_EQ (processor->engineResetRequest.load(), 0);

    processor->reset();
    EXPECT_EQ (processor->engineResetRequest.load(), 1);
    EXPECT_TRUE (processor->linkStateRestart.load());
}

TEST (ProcessorLifecycle, EveryInstanceClaimsALinkSlotUntilAllSixtyFourAreTaken)
{
    std::vector<std::unique_ptr<PluginProcessor>> instances;
    // One more than there are slots, to reach the refusal.
    for (int i = 0; i < InstanceLinkBus::numSlots + 1; ++i)
        instances.push_back (makeVst3Processor());

    std::set<int> claimed;
    // A set drops duplicates, so two instances sharing a slot would make it smaller than 64.
    for (int i = 0; i < InstanceLinkBus::numSlots; ++i)
        claimed.insert (instances[(size_t) i]->linkSlot);
    EXPECT_EQ (claimed.size(), (size_t) InstanceLinkBus::numSlots);
    EXPECT_EQ (instances.back()->linkSlot, -1);   // the 65th runs unlinked

    // A freed slot goes to the next instance; once every instance is gone the registry is freed.
    const std::weak_ptr<InstanceLinkBus> registry = instances.front()->linkBus;
    // Read before the instance is destroyed. With the other 63 slots still taken, this is the only
    // one the newcomer can get; the unlinked instance does not move into it.
    const auto freedSlot = instances[3]->linkSlot;
    instances.erase (instances.begin() + 3);
    instances.push_back (makeVst3Processor());
    EXPECT_EQ (instances.back()->linkSlot, freedSlot);

    // The weak pointer does not keep the registry alive, so it expires only when the last instance
    // lets go.
    instances.clear();
    EXPECT_TRUE (registry.expired());
}

TEST (ProcessorLifecycle, DestructionOffTheMessageThreadNeverWaitsLongForABusyMessageThread)
{
    auto processor = makeVst3Processor();
    processor->prepareToPlay (48000.0, 512);   // timer running

    std::atomic<bool> destroyed { false };
    // The worker destroys through a reference to the local pointer, so this thread must leave the
    // pointer alone until the join.
    std::thread worker ([&] { processor.reset(); destroyed = true; });

    // The message thread is busy: it does not answer the destructor's probe.
    juce::Thread::sleep (1500);
    // Sampled before the join; afterwards it would be true however long the destructor had waited.
    const bool destroyedWhileBusy = destroyed.load();
    worker.join();
    EXPECT_TRUE (destroyedWhileBusy);
}

TEST (ProcessorLifecycle, DestructionOffTheMessageThreadStopsAnAnsweringMessageThread)
{
    auto processor = makeVst3Processor();
    processor->prepareToPlay (48000.0, 512);

    std::atomic<bool> destroyed { false };
    std::thread worker ([&] { processor.reset(); destroyed = true; });

    // Bounds the loop below, so a stuck destructor does not keep it dispatching forever.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // Dispatching in short slices lets this thread answer the destructor and still notice soon
    // when it has finished.
    while (! destroyed && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    worker.join();
    EXPECT_TRUE (destroyed.load());
}
