// Key Link across instances of one process: the lag and the latency it reports, pooling into one
// decision, members joining and leaving, pre-roll positions and the edges of the delay rings.

#include "AllocationCounter.h"
#include "KeyLinkFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

using namespace keylinktest;

namespace
{
constexpr auto none = InstanceLinkBus::none;

// The pooled decision of a member: its pooled follower's last block and output, and every tick
// of the ring for the last pooled blocks.
struct PooledDecision
{
    juce::int64 lastBlock = none;
    float value = 0.0f;
    std::vector<float> ticks;

    bool operator== (const PooledDecision& other) const
    {
        return lastBlock == other.lastBlock && value == other.value && ticks == other.ticks;
    }
};

PooledDecision decisionOf (const PluginProcessor& p)
{
    PooledDecision decision;
    decision.lastBlock = p.linkPool.lastPooledBlock;
    decision.value = p.linkPool.pooledValue;
    if (decision.lastBlock != none)
    {
        const auto interval = p.linkPool.getInterval();
        for (auto k = (decision.lastBlock - 7) * 512 / interval; k <= (decision.lastBlock * 512 + 511) / interval; ++k)
            decision.ticks.push_back (p.readControlTick (k));
    }
    return decision;
}
} // namespace

//==================================================================================================
TEST (KeyLinkLatency, FollowsKeyLinkAndThePreparedBlockSize)
{
    struct Case { int block; int lag; int linkLatency; };
    const Case cases[] { { 512, 8, 512 + 4096 }, { 1792, 8, 1792 + 4096 }, { 1793, 8, 1793 + 4096 },
                         { 2305, 10, 2305 + 5120 }, { 4096, 16, 4096 + 8192 }, { 16384, 32, 16384 + 16384 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (c.block));
        auto p = makePreparedProcessor (sampleRate, c.block);
        const auto base = p->mainOversampler.getLatencySamples();
        EXPECT_EQ (p->getLatencySamples(), base) << "Key Link off";

        p->setKeyLinkEnabled (true);
        EXPECT_EQ (p->lookaheadBlocksForBlockSize(), c.lag);
        EXPECT_EQ (p->linkLagBlocks.load(), c.lag);
        EXPECT_EQ (p->getLatencySamples(), base + c.linkLatency);

        p->setKeyLinkEnabled (false);
        EXPECT_EQ (p->getLatencySamples(), base);

        // Switched on before the preparation, the preparation reports it.
        p->setKeyLinkEnabled (true);
        p->prepareToPlay (sampleRate, c.block);
        EXPECT_EQ (p->getLatencySamples(), base + c.linkLatency);
    }
}

TEST (KeyLinkLatency, ANearbyPeersLagRaisesTheOwnButTheLatencyStopsAtThirtyTwoBlocks)
{
    auto members = makeMembers (2, true);
    auto& own = *members[0]->processor;
    auto& peer = *members[1]->processor;
    peer.linkLagBlocks = 40;

    runInTurn (members, 0, 3);
    EXPECT_EQ (own.linkLagBlocks.load(), 40) << "raised within the calls that saw the peer publish";
    EXPECT_EQ (own.maxLinkedBlockCount (8), 40);

    own.updateLatency();
    EXPECT_EQ (own.getLatencySamples(), own.mainOversampler.getLatencySamples() + 512 + 32 * 512);
}

TEST (KeyLinkLatency, APeerFarFromTheOwnPositionDoesNotRaiseTheLag)
{
    auto members = makeMembers (2, true);
    members[1]->processor->linkLagBlocks = 20;

    // 32768 samples plus both blocks apart: too far to be the same timeline.
    const juce::int64 apart = 32768 + 2 * blockSize + 512;
    for (int k = 0; k < 6; ++k)
    {
        members[0]->process ((juce::int64) k * blockSize);
        members[1]->process ((juce::int64) k * blockSize + apart);
    }
    EXPECT_EQ (members[0]->processor->linkLagBlocks.load(), 8);
}

TEST (KeyLinkLatency, WithoutARegistrySlotKeyLinkAddsNothing)
{
    std::vector<std::unique_ptr<PluginProcessor>> holders;
    for (int i = 0; i < InstanceLinkBus::numSlots; ++i)
        holders.push_back (makeVst3Processor());

    auto outsider = makePreparedProcessor (sampleRate, blockSize);
    ASSERT_EQ (outsider->linkSlot, -1);
    outsider->setKeyLinkEnabled (true);
    EXPECT_EQ (outsider->getLatencySamples(), outsider->mainOversampler.getLatencySamples());
}

//==================================================================================================
TEST (KeyLinkPooling, ASingleLinkedInstanceNeverPools)
{
    auto members = makeMembers (1, true);
    runInTurn (members, 0, 40);
    const auto& p = *members[0]->processor;
    EXPECT_FALSE (p.linkPool.statusPooling.load());
    EXPECT_EQ (p.linkPool.lastPooledBlock, none);
    EXPECT_EQ (p.linkLagBlocks.load(), 8);
    EXPECT_EQ (p.linkDelay, 512 + 4096) << "the audio still runs through the reported link latency";
}

TEST (KeyLinkPooling, MembersWithDifferentInputsTakeOneDecision)
{
    auto members = makeMembers (3, true);
    runInTurn (members, 0, 200);

    const auto reference = decisionOf (*members[0]->processor);
    EXPECT_EQ (reference.lastBlock, 199 - 8);
    EXPECT_GT (reference.value, 0.1f) << "a hot input is ridden";
    for (auto& member : members)
    {
        EXPECT_TRUE (member->processor->linkPool.statusPooling.load());
        EXPECT_EQ (member->processor->linkedPeerCount.load(), 2);
        EXPECT_TRUE (decisionOf (*member->processor) == reference);
    }
}

TEST (KeyLinkPooling, PoolingAndTheGroupLoudnessNeverAllocateOnTheAudioThread)
{
    auto members = makeMembers (3, true);
    runInTurn (members, 0, 60);   // past the first engagement

    // Pooling, the lag, the link delay and the group histories through a reset, a member leaving
    // and coming back, and a transport jump.
    const auto before = allocationsOnThisThread();
    runInTurn (members, 60, 400);
    members[0]->processor->meterBankResetRequest = true;
    runInTurn (members, 400, 420);
    members[2]->processor->linkEnabled = false;
    runInTurn (members, 420, 440);
    members[2]->processor->linkEnabled = true;
    runInTurn (members, 1000, 1100);
    EXPECT_EQ (allocationsOnThisThread() - before, 0);
    EXPECT_TRUE (members[0]->processor->linkPool.statusPooling.load());
    EXPECT_GT (members[0]->processor->groupLoudness.gatedBlocks(), 0);
}

TEST (KeyLinkPooling, AMemberJoiningARunningGroupContinuesItsFollower)
{
    auto members = makeMembers (2, true);
    runInTurn (members, 0, 120);

    members.push_back (std::make_unique<Member> (-20.0f));
    members.back()->processor->setKeyLinkEnabled (true);
    runInTurn (members, 120, 160);

    // A fresh start from rest would have given another ride.
    const auto reference = decisionOf (*members[0]->processor);
    EXPECT_TRUE (members.back()->processor->linkPool.statusPooling.load());
    EXPECT_TRUE (decisionOf (*members.back()->processor) == reference);
}

TEST (KeyLinkPooling, AMemberThatLeftIsNotPooledWhenTheTimelineComesBack)
{
    auto members = makeMembers (3, true);
    runInTurn (members, 0, 100);
    ASSERT_EQ (members[0]->processor->linkPool.prevPooledCount, 3);

    members[2]->processor->setKeyLinkEnabled (false);
    runInTurn (members, 100, 400);

    // The host loops back over the blocks the member published before it left.
    runInTurn (members, 0, 60);
    EXPECT_TRUE (members[0]->processor->linkPool.statusPooling.load());
    EXPECT_EQ (members[0]->processor->linkPool.prevPooledCount, 2);
    EXPECT_TRUE (decisionOf (*members[0]->processor) == decisionOf (*members[1]->processor));
}

// Key Link is switched off on the message thread at any moment, also between two members'
// calls for the same block: both must still pool the same records for it.
TEST (KeyLinkPooling, AMemberLeavingBetweenTwoMembersCallsLeavesThemOneDecision)
{
    auto members = makeMembers (3, true);
    runInTurn (members, 0, 100);
    ASSERT_EQ (members[0]->processor->linkPool.prevPooledCount, 3);

    for (int k = 100; k < 140; ++k)
    {
        members[0]->process ((juce::int64) k * blockSize);
        if (k == 100)
            members[2]->processor->setKeyLinkEnabled (false);
        members[1]->process ((juce::int64) k * blockSize);
        members[2]->process ((juce::int64) k * blockSize);

        SCOPED_TRACE ("block " + std::to_string (k));
        ASSERT_TRUE (decisionOf (*members[0]->processor) == decisionOf (*members[1]->processor));
    }
}

TEST (KeyLinkPooling, StoppingTheTransportEndsPoolingAtOnce)
{
    auto members = makeMembers (2, true);
    runInTurn (members, 0, 40);
    auto& p = *members[0]->processor;
    ASSERT_TRUE (p.linkPool.statusPooling.load());

    p.setPlayHead (nullptr);   // no sample position
    members[0]->process (40 * blockSize);
    EXPECT_FALSE (p.linkPool.statusPooling.load());
    EXPECT_EQ (p.linkBus->getSlot (p.linkSlot).publishedEnd.load(), none);
    p.setPlayHead (&members[0]->head);
}

TEST (KeyLinkPooling, PreRollPositionsPublishAtValidRingPlacesAndPoolFromBlockZero)
{
    auto members = makeMembers (2, true);
    const juce::int64 preRoll = -20 * blockSize - 100;   // off the grid as well
    for (int k = 0; k < 60; ++k)
        for (auto& member : members)
            member->process (preRoll + (juce::int64) k * blockSize);

    const auto& p = *members[0]->processor;
    const auto& slot = p.linkBus->getSlot (p.linkSlot);
    EXPECT_TRUE (slot.detectors[InstanceLinkBus::detectorIndexOf (-1)].read (-1).has_value());
    EXPECT_EQ (InstanceLinkBus::detectorIndexOf (-1), 255);
    EXPECT_EQ (InstanceLinkBus::loudnessIndexOf (-33), 31);
    EXPECT_TRUE (p.linkPool.statusPooling.load());
    EXPECT_TRUE (decisionOf (p) == decisionOf (*members[1]->processor));
}

//==================================================================================================
TEST (KeyLinkDelay, NeverReadsFurtherBackThanTheRingsHold)
{
    auto members = makeMembers (2, true);
    auto& p = *members[0]->processor;
    const auto capacity = p.inputDelayRing.getNumSamples() / 8;   // host samples
    ASSERT_EQ (capacity, blockSize + 16384);

    // A latency beyond the rings: the delay stops at what they hold, the lag is left alone.
    p.linkLatency = capacity + 5000;
    members[0]->process (0);
    EXPECT_EQ (p.linkDelay, capacity);
    EXPECT_EQ (p.lfeDelay.getDelay(), p.mainOversampler.getLatencySamples() + capacity);

    // The largest lag a peer can ask for: the pooled ride is still read from ticks the control
    // ring holds, never clamped to its ends.
    members[1]->processor->linkLagBlocks = 64;
    for (int k = 1; k < 140; ++k)
        for (auto& member : members)
        {
            member->process ((juce::int64) k * blockSize);
            auto& q = *member->processor;
            const auto& result = q.linkPool.result;
            if (! result.pooled || result.delay == 0)
                continue;

            const auto interval = (juce::int64) q.linkPool.getInterval();
            const auto oldest = q.linkPool.ringLast - q.linkPool.getRingLength() + 1;
            const auto firstRead = KeyLinkPooling::floorDiv ((juce::int64) k * blockSize - result.delay, interval) - 1;
            const auto lastRead = KeyLinkPooling::floorDiv ((juce::int64) (k + 1) * blockSize - result.delay, interval);
            ASSERT_GE (firstRead, oldest) << "block " << k;
            ASSERT_LE (lastRead, q.linkPool.ringLast) << "block " << k;
        }
    EXPECT_EQ (p.linkLagBlocks.load(), 64);
    EXPECT_TRUE (p.linkPool.statusPooling.load());
}

TEST (KeyLinkDelay, StartingFromNothingFadesInAndStoppingIsImmediate)
{
    auto members = makeMembers (1, false);
    auto& p = *members[0]->processor;
    members[0]->process (0);
    ASSERT_EQ (p.linkDelay, 0);

    p.setKeyLinkEnabled (true);
    members[0]->process (blockSize);
    EXPECT_EQ (p.linkDelay, 4608);
    EXPECT_TRUE (p.delayFadeActive);
    EXPECT_EQ (p.lfeDelay.getDelay(), p.mainOversampler.getLatencySamples() + 4608);

    p.setKeyLinkEnabled (false);
    members[0]->process (2 * blockSize);
    EXPECT_EQ (p.linkDelay, 0);
    EXPECT_EQ (p.allChannelDelay.getDelay(), p.mainOversampler.getLatencySamples());
}

namespace
{
// One block of a constant on the member's channel at the given position; the output is appended.
void runLevel (Member& member, double value, juce::int64 position, std::vector<double>& output)
{
    member.head.position.store (position, std::memory_order_relaxed);
    juce::AudioBuffer<double> block (1, blockSize);
    for (int i = 0; i < blockSize; ++i)
        block.setSample (0, i, value);
    member.processor->processBlock (block, member.midi);
    for (int i = 0; i < blockSize; ++i)
        output.push_back (block.getSample (0, i));
}

// The first sample from `from` on whose magnitude reaches the given level.
size_t firstReaching (const std::vector<double>& x, double level, size_t from)
{
    for (auto i = from; i < x.size(); ++i)
        if (std::abs (x[i]) >= level)
            return i;
    return x.size();
}

double largestBetween (const std::vector<double>& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (auto i = from; i < std::min (to, x.size()); ++i)
        largest = std::max (largest, std::abs (x[i]));
    return largest;
}
} // namespace

// Switched on, the link delay starts empty: the road is silent for the delay, then the delayed
// audio fades in over 512 oversampled samples (64 at the host rate), not with a step.
TEST (KeyLinkDelay, ADelayStartingFromNothingIsHeardFadingIn)
{
    auto members = makeMembers (1, false);
    auto& member = *members[0];
    std::vector<double> out;
    for (int k = 0; k < 40; ++k)
        runLevel (member, 0.1, (juce::int64) k * blockSize, out);
    const auto level = std::abs (out.back());
    ASSERT_GT (level, 0.05);

    member.processor->setKeyLinkEnabled (true);
    out.clear();
    for (int k = 40; k < 60; ++k)
        runLevel (member, 0.1, (juce::int64) k * blockSize, out);
    const auto delay = (size_t) member.processor->linkDelay;
    ASSERT_EQ (delay, 4608u);

    EXPECT_LT (largestBetween (out, 100, delay), 1e-9) << "nothing comes out before the delay has filled";
    const auto start = firstReaching (out, 0.1 * level, 100);
    const auto end = firstReaching (out, 0.9 * level, 100);
    EXPECT_GE (start, delay);
    EXPECT_NEAR ((double) (end - start), 0.8 * 64.0, 6.0) << "10 % to 90 % of a 64-sample linear fade";
    EXPECT_NEAR (std::abs (out.back()), level, 1e-3);
}

// A block the host bypassed (processBlockBypassed) leaves the delay rings behind the timeline:
// the next call restarts the delay as flushed, so what was in the rings before is never heard and
// the audio returns once the delay has filled again.
TEST (KeyLinkDelay, AfterAHostBypassTheDelayRefillsWithoutReplayingOldAudio)
{
    auto members = makeMembers (1, true);
    auto& member = *members[0];
    auto& p = *member.processor;
    std::vector<double> out;
    for (int k = 0; k < 40; ++k)
        runLevel (member, 0.1, (juce::int64) k * blockSize, out);
    ASSERT_EQ (p.linkDelay, 4608);
    const auto level = std::abs (out.back());
    ASSERT_GT (level, 0.05);

    juce::AudioBuffer<float> bypassed (1, blockSize);
    for (int k = 40; k < 44; ++k)
    {
        bypassed.clear();
        member.head.position.store ((juce::int64) k * blockSize);
        p.processBlockBypassed (bypassed, member.midi);
    }
    EXPECT_TRUE (p.linkStateRestart.load());

    out.clear();
    for (int k = 44; k < 64; ++k)
        runLevel (member, 0.05, (juce::int64) k * blockSize, out);
    EXPECT_FALSE (p.linkStateRestart.load());
    EXPECT_EQ (p.linkDelay, 4608) << "the delay itself stays";
    EXPECT_FALSE (p.delayFadeActive) << "a flushed delay does not fade in";

    EXPECT_LT (largestBetween (out, 100, (size_t) p.linkDelay), 1e-9) << "the rings' old audio stays unheard";
    EXPECT_NEAR (std::abs (out.back()), 0.5 * level, 1e-3) << "the new audio after the delay";
}

// Each member in its turn falls ten blocks behind the other. The one that raises its lag while
// it tracks the other as late drops pooling and may not engage afresh for one second of its
// timeline; then it engages again, and the other continues its follower.
TEST (KeyLinkLag, ALagRaiseWhileTrackingALatePeerBansAFreshEngagementForOneSecond)
{
    auto members = makeMembers (2, true);
    auto& a = *members[0];
    auto& b = *members[1];
    runInTurn (members, 0, 150);
    ASSERT_TRUE (b.processor->linkPool.poolingEngaged);

    for (int k = 150; k < 160; ++k)   // b runs ahead: a is late
        b.process ((juce::int64) k * blockSize);
    for (int k = 150; k < 175; ++k)   // a catches up and runs ahead: b is late
        a.process ((juce::int64) k * blockSize);

    const auto lagBefore = b.processor->linkLagBlocks.load();
    b.process (160 * blockSize);      // a has published past the block b found it late at
    const auto raisedAt = (juce::int64) 160 * blockSize;
    ASSERT_GT (b.processor->linkLagBlocks.load(), lagBefore);
    EXPECT_FALSE (b.processor->linkPool.poolingEngaged);
    EXPECT_EQ (b.processor->linkPool.noEngageBefore, raisedAt + 48000);

    for (int k = 161; k < 175; ++k)
        b.process ((juce::int64) k * blockSize);

    const auto firstAllowed = (int) ((raisedAt + 48000 + blockSize - 1) / blockSize);
    for (int k = 175; k < firstAllowed + 20; ++k)
    {
        runInTurn (members, k, k + 1);
        SCOPED_TRACE ("block " + std::to_string (k));
        if (k < firstAllowed)
        {
            ASSERT_FALSE (b.processor->linkPool.poolingEngaged) << "within the second after the raise";
        }
    }
    EXPECT_TRUE (b.processor->linkPool.poolingEngaged);
    EXPECT_TRUE (a.processor->linkPool.poolingEngaged);
    EXPECT_TRUE (decisionOf (*a.processor) == decisionOf (*b.processor));
}

TEST (KeyLinkDelay, TheLatePeerHoldoffAfterADelayChangeEndsAtZero)
{
    // The holdoff counts down by every pooling call's length; it must stop at zero, or a session
    // running long enough wraps it round to a positive count that silences late-peer tracking.
    auto members = makeMembers (1, true);
    auto& p = *members[0]->processor;
    members[0]->process (0);
    ASSERT_GT (p.linkDelay, 0);
    ASSERT_GT (p.linkLag.delayHoldoff, 0) << "the delay change holds late-peer tracking off for a second";

    runInTurn (members, 1, 200);   // two seconds: past the one-second holdoff
    EXPECT_EQ (p.linkLag.delayHoldoff, 0);
}

//==================================================================================================
// Group loudness across members.

TEST (KeyLinkGroup, TwoMembersWithTheSameSignalReadThreeDecibelsLouderThanEach)
{
    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < 2; ++i)
    {
        members.push_back (std::make_unique<Member> (-30.0f));
        members.back()->processor->setKeyLinkEnabled (true);
    }
    runInTurn (members, 0, (int) (10.0 * sampleRate / blockSize));

    const auto own = members[0]->processor->loudnessMeter.lufsIntegrated.load();
    ASSERT_GT (own, -60.0f);
    for (auto& member : members)
    {
        EXPECT_NEAR (member->processor->groupLufs.load(), own + 3.01f, 0.1f);
        EXPECT_GT (member->processor->groupTruePeak.load(), -40.0f);
    }
    EXPECT_EQ (members[0]->processor->groupLufs.load(), members[1]->processor->groupLufs.load());
    EXPECT_EQ (members[0]->processor->groupLra.load(), members[1]->processor->groupLra.load());
}

TEST (KeyLinkGroup, AResetDuringPlaybackReachesEveryMemberAtTheSameBlock)
{
    auto members = makeMembers (2, true);
    runInTurn (members, 0, 300);
    for (auto& member : members)
        ASSERT_GT (member->processor->groupLoudness.gatedBlocks(), 10);

    members[0]->processor->meterBankResetRequest = true;
    int resetAt[2] = { -1, -1 };
    for (int k = 300; k < 340; ++k)
        for (int m = 0; m < 2; ++m)
        {
            const auto before = members[(size_t) m]->processor->groupLoudness.gatedBlocks();
            members[(size_t) m]->process ((juce::int64) k * blockSize);
            if (resetAt[m] < 0 && members[(size_t) m]->processor->groupLoudness.gatedBlocks() < before)
                resetAt[m] = k;
        }

    EXPECT_GE (resetAt[0], 300);
    EXPECT_EQ (resetAt[0], resetAt[1]) << "the reset travels with the pooled block";
    EXPECT_EQ (members[0]->processor->groupLoudness.gatedBlocks(), members[1]->processor->groupLoudness.gatedBlocks());
}

TEST (KeyLinkGroup, AResetWhileTheTransportStandsReachesEveryMemberAtOnce)
{
    auto members = makeMembers (2, true);
    runInTurn (members, 0, 300);
    const auto counter = members[0]->processor->linkBus->sharedCounter.load();

    // The transport stands: the host repeats the position.
    for (auto& member : members)
        member->process (300 * blockSize);
    members[0]->processor->meterBankResetRequest = true;
    for (int repeat = 0; repeat < 2; ++repeat)
        for (auto& member : members)
            member->process (300 * blockSize);

    EXPECT_EQ (members[0]->processor->linkBus->sharedCounter.load(), counter + 1);
    for (auto& member : members)
    {
        EXPECT_EQ (member->processor->groupLoudness.gatedBlocks(), 0);
        EXPECT_EQ (member->processor->groupLufs.load(), -140.0f);
    }
}

//==================================================================================================
// Members on threads of their own, as in a host that runs buses in parallel. The threads keep
// within a few blocks of each other through relaxed counters only, so nothing but the registry
// itself orders what they share (ThreadSanitizer sees every unsynchronised access).

class KeyLinkThreads : public ::testing::TestWithParam<int> {};

TEST_P (KeyLinkThreads, MembersOnTheirOwnThreadsTakeOneDecisionThroughUnlinkAndRelink)
{
    const int count = GetParam();
    constexpr int blocks = 220, unlinkAt = 60, relinkAt = 110;

    auto members = makeMembers (count, true);
    if (count == InstanceLinkBus::numSlots)
    {
        members.push_back (std::make_unique<Member> (-6.0f));   // the 65th: no slot
        members.back()->processor->setKeyLinkEnabled (true);
    }
    const auto threads = (int) members.size();

    std::unique_ptr<std::atomic<int>[]> progress (new std::atomic<int>[(size_t) threads] {});
    const auto slowest = [&]
    {
        int least = INT_MAX;
        for (int i = 0; i < threads; ++i)
            least = std::min (least, progress[(size_t) i].load (std::memory_order_relaxed));
        return least;
    };

    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back ([&, i]
        {
            for (int k = 0; k < blocks; ++k)
            {
                while (k > slowest() + 2)
                    std::this_thread::yield();
                members[(size_t) i]->process ((juce::int64) k * blockSize);
                progress[(size_t) i].store (k + 1, std::memory_order_relaxed);
            }
        });

    // The message thread switches every second member off and on again while the audio runs.
    const auto waitFor = [&] (int block) { while (slowest() < block) std::this_thread::yield(); };
    waitFor (unlinkAt);
    for (int i = 1; i < count; i += 2)
        members[(size_t) i]->processor->setKeyLinkEnabled (false);
    for (int i = 1; i < count; i += 2)
        EXPECT_EQ (members[(size_t) i]->processor->getLatencySamples(), members[(size_t) i]->processor->mainOversampler.getLatencySamples());
    waitFor (relinkAt);
    for (int i = 1; i < count; i += 2)
        members[(size_t) i]->processor->setKeyLinkEnabled (true);

    for (auto& worker : workers)
        worker.join();

    const auto reference = decisionOf (*members[0]->processor);
    EXPECT_EQ (reference.lastBlock, blocks - 1 - 8);
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE ("member " + std::to_string (i));
        const auto& p = *members[(size_t) i]->processor;
        EXPECT_TRUE (p.linkPool.statusPooling.load());
        EXPECT_EQ (p.linkedPeerCount.load(), count - 1);
        EXPECT_EQ (p.getLatencySamples(), p.mainOversampler.getLatencySamples() + 512 + 4096);
        EXPECT_TRUE (decisionOf (p) == reference) << "one decision for the group";
    }

    if (threads > count)
    {
        const auto& outsider = *members.back()->processor;
        EXPECT_EQ (outsider.linkSlot, -1);
        EXPECT_EQ (outsider.getLatencySamples(), outsider.mainOversampler.getLatencySamples());
        EXPECT_FALSE (outsider.linkPool.statusPooling.load());
    }
}

INSTANTIATE_TEST_SUITE_P (GroupSizes, KeyLinkThreads, ::testing::Values (2, 8, 64));
