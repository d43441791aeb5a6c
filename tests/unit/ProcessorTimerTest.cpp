/*
 * Checks what a tick publishes, when it resets idle meters and how it settles pending latency
 * changes. Each test writes the atomics that the audio side would normally leave behind, calls the
 * tick and reads the results. Because the clock is replaced, the age of the last block is an exact
 * number, while silence is counted in ticks. Linked instances influence each other through a
 * counter on their shared bus, so the order in which they are ticked matters there.
 */
#include "ProcessorFixture.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

// The processor's 50 ms tick and the editor services beside it, driven by calling the tick
// directly with the clock held still.
namespace
{
// At namespace scope because the replacement clock is a plain function pointer and its lambda
// cannot capture. It starts well above zero so that times in the past stay positive.
double testNowMs = 100000.0;

// The clock is static and shared by every processor in the program, so it is swapped before a test
// body creates its instances and put back afterwards.
class ProcessorTimer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedClock = PluginProcessor::clock;
        PluginProcessor::clock = [] { return testNowMs; };
    }

    // Without this, later suites would run on a clock that stands still.
    void TearDown() override { PluginProcessor::clock = savedClock; }

    // Runs the tick on the calling thread, so its effects are there when the call returns.
    static void tick (PluginProcessor& processor) { processor.timerCallback (PluginProcessor::processorTimerId); }

    // The stage-1 meter and audio as the block core would have left them.
    static void setStageOne (PluginProcessor& processor, float slowDb, float fastDb, double msSinceLastBlock)
    {
        // Reductions are positive decibels here; the host is later given the negated sum.
        processor.loudnessMeter.grSlow = slowDb;
        processor.loudnessMeter.grFast = fastDb;
        // Expressed as a distance from the held clock, so 249 and 250 ms can be told apart without
        // a race.
        processor.lastBlockEndMs = testNowMs - msSinceLastBlock;
    }

    // An instance whose audio has stopped with nothing measured, ticked until it counts as idle.
    static std::unique_ptr<PluginProcessor> idleProcessor()
    {
        auto processor = makePreparedProcessor (48000.0, 512);
        // An active meter holds the idle watch back, so it is switched off to let silent ticks
        // count.
        processor->loudnessMeter.active = false;
        return processor;
    }

    PluginProcessor::ClockFunction savedClock = nullptr;
};

// The host value is the negated sum of both parts, limited to -35: 4 + 2 gives -6 and 30 + 10
// gives -35. It falls to 0 when bypassed, when stage 1 is out or when the last block is 250 ms
// old.
TEST_F (ProcessorTimer, PublishesTheStageOneReductionToTheHostAndTheEditor)
{
    struct Case
    {
        const char* what;
        float slowDb, fastDb;
        bool bypass, q73In;
        double msSinceLastBlock;
        double hostValue;      // what the host's gain-reduction interface reads
        // Separate from the host value because the editor's reading is not limited: at 50 dB the
        // host gets -35 and the strip 50.
        bool editorLive;       // whether the editor's strip gets the reading
    };

    const Case cases[] {
        { "sustained plus fast reduction",  4.0f,  2.0f, false, true,  10.0,  -6.0, true },
        { "beyond what hosts are shown",   50.0f,  0.0f, false, true,  10.0, -35.0, true },
        { "both parts beyond",             30.0f, 10.0f, false, true,  10.0, -35.0, true },
        { "nothing reduced",                0.0f,  0.0f, false, true,  10.0,   0.0, true },
        { "bypassed",                       6.0f,  0.0f, true,  true,  10.0,   0.0, false },
        { "stage 1 switched out",           6.0f,  0.0f, false, false, 10.0,   0.0, false },
        { "audio just running",             6.0f,  0.0f, false, true, 249.0,  -6.0, true },
        { "audio stopped 250 ms ago",       6.0f,  0.0f, false, true, 250.0,   0.0, false },
    };

    // One instance serves all rows, so each row has to write every input again.
    auto processor = makePreparedProcessor (48000.0, 512);
    auto& extension = processor->gainReductionExtension;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The mirrors are written directly, which leaves the host parameters untouched.
        processor->mirrors.bypass = c.bypass ? 1.0f : 0.0f;
        processor->mirrors.q73In = c.q73In ? 1.0f : 0.0f;
        setStageOne (*processor, c.slowDb, c.fastDb, c.msSinceLastBlock);
        processor->grDisplayValue = c.slowDb + c.fastDb;
        // Always 1.5 above the value, so a live reading reports value less peak: 6 - 7.5 = -1.5.
        processor->grDisplayPeak = c.slowDb + c.fastDb + 1.5f;

        tick (*processor);
        EXPECT_DOUBLE_EQ (extension.getGainReductionValueInDecibels(), c.hostValue);

        // Reading also takes the peak and leaves zero, even when the strip is not live, so an old
        // peak cannot appear once audio returns.
        const auto reading = processor->readGainReduction();
        EXPECT_EQ (processor->grDisplayPeak.load(), 0.0f) << "the peak is taken on every reading";
        EXPECT_FLOAT_EQ (reading.value, c.editorLive ? c.slowDb + c.fastDb : 0.0f);
        EXPECT_FLOAT_EQ (reading.difference, c.editorLive ? -1.5f : 0.0f);
    }
}

// The parameter must have one writer per format: the tick outside VST3, the audio thread under it.
TEST_F (ProcessorTimer, DrivesTheReadoutParameterOnlyOutsideVst3)
{
    // An Audio Unit host also shows the read-out, through the parameter alone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AudioUnit);
    // The wrapper type is picked up during construction, so it is set just before and put back
    // right after.
    auto audioUnit = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto vst3 = makeVst3Processor();

    for (auto* processor : { audioUnit.get(), vst3.get() })
    {
        setStageOne (*processor, 6.0f, 0.0f, 10.0);
        tick (*processor);
    }

    // 6 dB out of 35 raised to 0.43 gives about 0.468, which places small reductions higher than a
    // straight scale would (0.171).
    const auto expected = std::pow (6.0f / 35.0f, 0.43f);
    EXPECT_NEAR (parameterOf (*audioUnit, ParamIDs::gainReduction).getValue(), expected, 0.0005f);   // the read-out steps by 0.001
    // Keeps the value before the parameter rounds it, hence the closer comparison.
    EXPECT_FLOAT_EQ (audioUnit->hostGrValue.load(), expected);

    // Under VST3 the audio thread drives it; the tick leaves it alone.
    EXPECT_EQ (parameterOf (*vst3, ParamIDs::gainReduction).getValue(), 0.0f);
    // Still -1, so the tick has not written it; 0 would be a real reading.
    EXPECT_EQ (vst3->hostGrValue.load(), -1.0f);
}

// Both conditions are needed: four silent ticks in a row and a pending request.
TEST_F (ProcessorTimer, IdleWatchResetsTheDisplaysOnlyFromTheFourthSilentTickAndOnlyOnRequest)
{
    auto processor = idleProcessor();
    // Something visible for the reset to clear.
    processor->loudnessMeter.grMax = 9.0f;
    processor->meterBankResetRequest = true;

    for (int silentTick = 1; silentTick <= 3; ++silentTick)
    {
        tick (*processor);
        EXPECT_FALSE (processor->fullMeterResetRequest.load()) << "tick " << silentTick;
    }

    // Set just before the deciding tick, so the -140 below can only come from that tick.
    processor->groupLufs = -20.0f;
    tick (*processor);
    EXPECT_TRUE (processor->fullMeterResetRequest.load());
    // The request is used up, so the same one cannot cause a second reset.
    EXPECT_FALSE (processor->meterBankResetRequest.load());
    EXPECT_EQ (processor->loudnessMeter.grMax.load(), 0.0f);
    EXPECT_EQ (processor->groupLufs.load(), -140.0f);

    // Without a request a long silence resets nothing.
    processor->fullMeterResetRequest = false;
    // Well past the threshold, to show that silence alone is not enough.
    for (int i = 0; i < 10; ++i)
        tick (*processor);
    EXPECT_FALSE (processor->fullMeterResetRequest.load());
}

// In each of these cases the reset is not the tick's to do, and the request has to stay pending.
TEST_F (ProcessorTimer, IdleWatchWaitsWhileAudioArrivesTheMeterRunsOrTheHostRendersOffline)
{
    // The lambdas capture nothing, so they fit a plain function pointer.
    struct Case { const char* what; void (*between) (PluginProcessor&); };
    const Case cases[] {
        { "blocks keep arriving", [] (PluginProcessor& p) { ++p.audioBlockCounter; } },
        { "the meter bank is active", [] (PluginProcessor& p) { p.loudnessMeter.active = true; } },
        { "offline rendering", [] (PluginProcessor& p) { p.setNonRealtime (true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new instance for each row, since silent ticks and flags would carry over.
        auto processor = idleProcessor();
        processor->meterBankResetRequest = true;

        for (int i = 0; i < 10; ++i)
        {
            // Repeated before every tick, because a single block would only start the silent count
            // again.
            c.between (*processor);
            tick (*processor);
        }

        EXPECT_FALSE (processor->fullMeterResetRequest.load());
        EXPECT_TRUE (processor->meterBankResetRequest.load()) << "left for the next block";
    }
}

TEST_F (ProcessorTimer, AnIdleInstanceResettingWithLinkedPeersMakesTheIdlePeersResetToo)
{
    auto first = idleProcessor();
    auto second = idleProcessor();
    first->setKeyLinkEnabled (true);
    second->setKeyLinkEnabled (true);

    // Takes both past the four-tick threshold, so from here on only the request or the counter is
    // lacking.
    for (int i = 0; i < 5; ++i)
    {
        tick (*first);
        tick (*second);
    }
    ASSERT_FALSE (first->fullMeterResetRequest.load() || second->fullMeterResetRequest.load());

    // The counter belongs to the shared bus and may already have moved, so only the difference is
    // compared.
    const auto counterBefore = first->linkBus->sharedCounter.load();
    first->meterBankResetRequest = true;

    tick (*first);
    EXPECT_TRUE (first->fullMeterResetRequest.load());
    EXPECT_EQ (first->linkBus->sharedCounter.load(), counterBefore + 1);

    // The peer never had a request of its own; it has to be ticked after the first one, which
    // moved the counter.
    tick (*second);
    EXPECT_TRUE (second->fullMeterResetRequest.load()) << "the peer saw the group counter move";

    // Unlinked, an instance ignores the counter.
    auto unlinked = idleProcessor();
    // The same warm-up as the linked pair, which leaves the missing link as the only difference.
    for (int i = 0; i < 5; ++i)
        tick (*unlinked);
    ++unlinked->linkBus->sharedCounter;
    tick (*unlinked);
    EXPECT_FALSE (unlinked->fullMeterResetRequest.load());
}

TEST_F (ProcessorTimer, KeyLinkSwitchReportsItsLatencyAtOnceOnTheMessageThreadElseAtTheNextTick)
{
    auto processor = makePreparedProcessor (48000.0, 512);
    // Taken while unlinked; Key Link adds 512 + 4096 = 4608 samples to it.
    const auto base = processor->mainOversampler.getLatencySamples();
    const auto linked = base + 512 + 512 * 8;   // the block plus eight 512-sample blocks of lag

    processor->setKeyLinkEnabled (true);
    EXPECT_EQ (processor->getLatencySamples(), linked);
    EXPECT_TRUE ((bool) processor->getExtraValue (StateKeys::linkState, StateKeys::extra));
    // The slot flag is how the other instances on the bus see that this one is linked.
    EXPECT_NE (processor->linkBus->getSlot (processor->linkSlot).linked.load(), 0);

    // Rendering offline, a switch from another thread waits for the tick, which reports it once.
    processor->setNonRealtime (true);
    // Joined at once, so the call has finished before the checks: the stored state has already
    // changed and only the latency report waits.
    std::thread ([&] { processor->setKeyLinkEnabled (false); }).join();
    EXPECT_EQ (processor->getLatencySamples(), linked);
    EXPECT_FALSE ((bool) processor->getExtraValue (StateKeys::linkState, StateKeys::extra));

    tick (*processor);
    EXPECT_EQ (processor->getLatencySamples(), base);
    // Cleared by the tick that reported, so the next one does not report again.
    EXPECT_FALSE (processor->latencyUpdatePending.load());
}

TEST_F (ProcessorTimer, IgnoresOtherTimerIdsAndRetiredTicks)
{
    auto processor = makePreparedProcessor (48000.0, 512);
    // A live 6 dB reduction, so any tick that was acted on would show up as -6.
    setStageOne (*processor, 6.0f, 0.0f, 10.0);

    processor->timerCallback (PluginProcessor::processorTimerId + 1);
    EXPECT_EQ (processor->gainReductionExtension.getGainReductionValueInDecibels(), 0.0);

    // Once retired, even the right timer id must publish nothing.
    processor->timerRetired = true;
    tick (*processor);
    EXPECT_EQ (processor->gainReductionExtension.getGainReductionValueInDecibels(), 0.0);
    // The early return must not leave the running count raised.
    EXPECT_EQ (processor->timerTicksRunning.load(), 0);
}
} // namespace
