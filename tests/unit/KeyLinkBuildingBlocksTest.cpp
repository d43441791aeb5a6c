// The building blocks of Key Link on their own: the registry's records, the control ring, the lag adaptation
// and the group loudness against a plain rendering of its rules.

#include "engine/KeyLinkGroupLoudness.h"
#include "engine/KeyLinkLag.h"
#include "engine/KeyLinkPooling.h"
#include "engine/LoudnessRangeOf.h"
#include "processor/InstanceLinkBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Registry, control ring and lag tests share this rate. A peer at any other rate is left out of
// the lateness tracking, so busWith publishes exactly this value.
constexpr double rate = 48000.0;
// Marks the absence of a block: the published end of a freshly claimed slot, and the late block of
// a peer that was not found late.
constexpr auto none = InstanceLinkBus::none;

// A registry of its own with the given slots claimed, published at the rate.
std::unique_ptr<InstanceLinkBus> busWith (int numSlots)
{
    auto bus = std::make_unique<InstanceLinkBus>();
    for (int i = 0; i < numSlots; ++i)
    {
        // The tests address slots by plain index from 0 to numSlots - 1, so they rely on a new
        // registry handing out its slots in that order.
        const auto slot = bus->claimSlot();
        bus->setLinked (slot, true);
        bus->getSlot (slot).sampleRate = rate;
    }
    return bus;
}

// Every field carries the block number, so a copy mixed from two writes has fields that disagree.
// Multiples of 256, as the threaded test writes them, are exact in a float up to 2^32.
InstanceLinkBus::DetectorValues valuesFor (std::int64_t block)
{
    InstanceLinkBus::DetectorValues v;
    const auto x = (float) block;
    v.power = v.gainReduction = v.foresightLevel = v.composure = v.energy = v.ceiling = x;
    v.followerY = v.followerV = v.rampFrom = v.rampTo = v.truePeakDb = x;
    v.rampStep = (std::int32_t) block;
    v.lastPooledBlock = block;
    return v;
}

// Applies the same casts as valuesFor, so rounding or narrowing of a large block number cannot
// pass for a torn copy. The 64-bit lastPooledBlock is compared at full width.
bool consistent (const InstanceLinkBus::DetectorValues& v, std::int64_t block)
{
    const auto x = (float) block;
    return v.power == x && v.gainReduction == x && v.foresightLevel == x && v.composure == x && v.energy == x
           && v.ceiling == x && v.followerY == x && v.followerV == x && v.rampFrom == x && v.rampTo == x
           && v.truePeakDb == x && v.rampStep == (std::int32_t) block && v.lastPooledBlock == block;
}
} // namespace

//==================================================================================================
TEST (KeyLinkRegistry, ARecordIsTakenOnlyForTheBlockItCarries)
{
    auto bus = busWith (1);
    // The ring has 256 places, so block 300 shares place 44 with block 44. The index alone cannot
    // tell them apart, which is why a read names the block it wants.
    auto& record = bus->getSlot (0).detectors[InstanceLinkBus::detectorIndexOf (300)];
    EXPECT_FALSE (record.read (300).has_value()) << "empty";

    record.write (300, valuesFor (300));
    ASSERT_TRUE (record.read (300).has_value());
    EXPECT_TRUE (consistent (*record.read (300), 300));
    EXPECT_FALSE (record.read (44).has_value()) << "the same ring place, another block";
    // The threaded test's reader asks for none until the first write is announced, so that request
    // must not be answered with whatever the record holds.
    EXPECT_FALSE (record.read (none).has_value());

    record.invalidate();
    EXPECT_FALSE (record.read (300).has_value());
}

TEST (KeyLinkRegistry, ASlotClaimedAgainShowsNothingOfItsPreviousOwner)
{
    auto bus = busWith (1);
    auto& slot = bus->getSlot (0);
    // Each value differs from what a fresh claim shows, so anything left over would be seen.
    // Blocks 7 and 3 are below the ring lengths of 256 and 32 and so are their own indices.
    slot.detectors[7].write (7, valuesFor (7));
    slot.loudness[3].write (3, 0.5f);
    slot.lagBlocks = 30;
    slot.publishedEnd = 4096;

    bus->releaseSlot (0);
    // The reference taken above still names the slot under test only if the same slot comes back,
    // hence the assertion before the reads.
    ASSERT_EQ (bus->claimSlot(), 0);
    EXPECT_FALSE (slot.detectors[7].read (7).has_value());
    EXPECT_FALSE (slot.loudness[3].read (3).has_value());
    EXPECT_EQ (slot.lagBlocks.load(), 8);
    EXPECT_EQ (slot.publishedEnd.load(), none);
    EXPECT_EQ (slot.sampleRate.load(), 0.0);
}

TEST (KeyLinkRegistry, AReaderNeverAcceptsARecordThatIsBeingRewritten)
{
    // The owner rewrites one ring place for block after block while a reader asks for whatever it
    // last saw there: every copy it accepts must be one whole write.
    auto bus = busWith (1);
    auto& record = bus->getSlot (0).detectors[0];
    std::atomic<std::int64_t> written { none };
    std::atomic<bool> done { false };
    std::atomic<int> accepted { 0 }, torn { 0 };

    // The writer waits for this flag, so it cannot run through its blocks before the reader thread
    // has started.
    std::atomic<bool> reading { false };
    std::thread reader ([&]
    {
        reading = true;
        while (! done.load (std::memory_order_relaxed))
        {
            // Relaxed on purpose in its effect: this number only suggests which block to ask for
            // and orders nothing, so the record's own protocol has to reject a half-written copy.
            // A block already overwritten is simply refused and not counted.
            const auto block = written.load (std::memory_order_relaxed);
            if (const auto values = record.read (block))
            {
                accepted.fetch_add (1, std::memory_order_relaxed);
                if (! consistent (*values, block))
                    torn.fetch_add (1, std::memory_order_relaxed);
            }
        }
    });

    while (! reading.load())
        std::this_thread::yield();
    // Steps of 256 bring every block back to ring place 0, the one being read. The loop ends after
    // 20000 accepted copies or 20 million writes; the limit, 5.12e9, needs the 64-bit factor
    // because it does not fit a 32-bit int.
    for (std::int64_t block = 0; block < 20000000 * (std::int64_t) 256 && accepted.load (std::memory_order_relaxed) < 20000; block += 256)
    {
        record.write (block, valuesFor (block));
        written.store (block, std::memory_order_relaxed);
    }
    done = true;
    // The join comes before the counters are judged and before the registry goes out of scope,
    // since the reader uses both until it ends.
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    // Without one accepted copy the check for torn ones would pass with nothing tested.
    EXPECT_GT (accepted.load(), 0);
}

//==================================================================================================
TEST (KeyLinkControlRing, ReadsOnlyWhatItHolds)
{
    KeyLinkPooling pool;
    pool.prepare (rate, 1, 48);
    const auto length = pool.getRingLength();
    ASSERT_EQ (length, 512);   // (4 + 18432) / 48 + 64 = 448, rounded up to a power of two

    pool.pooledValue = 7.0f;
    EXPECT_EQ (pool.readControlTick (10), 7.0f) << "nothing written: the pooled value";
    // With no tick written there is no oldest one to stay clear of, so the delay has no limit.
    EXPECT_EQ (pool.heldReadDelay (100000), std::numeric_limits<int>::max());

    for (std::int64_t k = 0; k <= 2000; ++k)
        pool.writeControlTick (k, (float) k);

    // Outside what it holds, a read comes from the nearest end.
    EXPECT_EQ (pool.readControlTick (2000), 2000.0f);
    // Each tick was written with its own number as value, so the result names the tick that was
    // read. Of the 2001 ticks written the ring keeps the last 512, 1489 to 2000, and requests
    // beyond either end give those two.
    EXPECT_EQ (pool.readControlTick (2500), 2000.0f);
    EXPECT_EQ (pool.readControlTick (2000 - length + 1), (float) (2000 - length + 1));
    EXPECT_EQ (pool.readControlTick (0), (float) (2000 - length + 1));

    // The longest read delay keeps the call's first read (the tick before its position) inside.
    const juce::int64 start = 2000 * 48;
    // Start is 96000 and the oldest tick 1489, so the start less the delay must fall in tick 1490,
    // samples 71520 to 71567. A delay 48 samples longer makes the first read 1488, which is
    // already overwritten.
    const auto limit = pool.heldReadDelay (start);
    EXPECT_EQ (KeyLinkPooling::floorDiv (start - limit, 48) - 1, 2000 - length + 1);
    EXPECT_LT (KeyLinkPooling::floorDiv (start - (limit + 48), 48) - 1, 2000 - length + 1);

    // A new run after a gap starts the contiguous run afresh.
    pool.writeControlTick (5000, 1.0f);
    // Tick 5000 does not follow 2000, so the held range must not span the unwritten ticks between
    // them. Tick 4000 then lies before the range and reads its first value.
    EXPECT_EQ (pool.ringFirst, 5000);
    EXPECT_EQ (pool.readControlTick (4000), 1.0f);
}

TEST (KeyLinkControlRing, NegativeBlocksAndTicksStayInside)
{
    // Plain C++ division truncates towards zero and would put sample -1 in block 0 together with
    // sample 0. Rounding down keeps every block 512 samples long across zero.
    EXPECT_EQ (KeyLinkPooling::floorDiv (-1, 512), -1);
    EXPECT_EQ (KeyLinkPooling::floorDiv (-512, 512), -1);
    EXPECT_EQ (KeyLinkPooling::floorDiv (-513, 512), -2);
    EXPECT_EQ (KeyLinkPooling::ceilDiv (-511, 512), 0);
    EXPECT_EQ (KeyLinkPooling::ceilDiv (513, 512), 2);
    // The % operator gives negative results for negative blocks, for example -1000 % 256 is -232.
    // Steps of 7, which shares no factor with 256, take the 286 values through every remainder.
    for (std::int64_t b = -1000; b < 1000; b += 7)
    {
        EXPECT_TRUE (InstanceLinkBus::detectorIndexOf (b) >= 0 && InstanceLinkBus::detectorIndexOf (b) < 256);
        EXPECT_TRUE (InstanceLinkBus::loudnessIndexOf (b) >= 0 && InstanceLinkBus::loudnessIndexOf (b) < 32);
    }

    KeyLinkPooling pool;
    pool.prepare (rate, 512, 48);
    pool.pooledValue = 2.0f;
    pool.hold (-3);   // pre-roll blocks are only held
    // Block -3 starts at sample -1536, which is tick -32, so this asks for tick -31, at sample
    // -1488 inside the block.
    EXPECT_EQ (pool.readControlTick (KeyLinkPooling::floorDiv (-3 * 512, 48) + 1), 2.0f);
}

//==================================================================================================
TEST (KeyLinkLagAdaptation, APeerCaughtLateRaisesTheLagPastItsLatenessAtMostOncePerSecond)
{
    auto bus = busWith (2);
    auto& peer = bus->getSlot (1);
    peer.blockLength = 512;

    KeyLinkLag lag;
    int lagBlocks = 8;
    // Sample position at which a block starts. A published end of at (n) therefore means that
    // block n - 1 is the last one published.
    const auto at = [] (int block) { return (std::int64_t) block * 512; };

    peer.publishedEnd = at (100);
    EXPECT_EQ (lag.updateLookahead (*bus, 0, at (100), 512, rate, 8, lagBlocks).lag, 8);

    // The pooled block 92 is missing the peer, which has published only to block 88: 12 behind.
    peer.publishedEnd = at (89);
    PooledBlock pooled;
    pooled.count = 1;
    pooled.includesSelf = true;
    // Only bit 0 is set, for the instance's own slot 0, so the peer in slot 1 counts as absent
    // from the pooled block.
    pooled.presentMask = 1;
    lag.trackLatePeers (*bus, 0, pooled, 92, 100, 8, rate, 0);
    EXPECT_EQ (lag.tracks[1].lateLag, 12);
    EXPECT_TRUE (lag.lateTracking);

    // It catches up: the lag goes to its lateness plus 4, and pooling is dropped for it.
    peer.publishedEnd = at (101);
    const auto raised = lag.updateLookahead (*bus, 0, at (101), 512, rate, 8, lagBlocks);
    EXPECT_EQ (raised.lag, 16);
    // The lag is handed in by reference and updated in place, so the caller's variable and the
    // returned lag must agree.
    EXPECT_EQ (lagBlocks, 16);
    EXPECT_TRUE (raised.dropPooling);

    // Late again, by 31 blocks, within the second: no raise until the second has passed.
    peer.publishedEnd = at (80);
    // The peer's last block is 79, so at block 110 it is 31 behind.
    lag.trackLatePeers (*bus, 0, pooled, 110 - 16, 110, 16, rate, 0);
    peer.publishedEnd = at (111);
    // One second is 93.75 blocks of 512 samples. Block 111 is only 10 after the raise at 101,
    // while 101 + 94 is the first block start past the second. The lateness of 31 is kept until
    // then and gives 35.
    EXPECT_EQ (lag.updateLookahead (*bus, 0, at (111), 512, rate, 8, lagBlocks).lag, 16);
    peer.publishedEnd = at (101 + 94);
    EXPECT_EQ (lag.updateLookahead (*bus, 0, at (101 + 94), 512, rate, 8, lagBlocks).lag, 31 + 4);
}

TEST (KeyLinkLagAdaptation, APeerWithAnotherLinkDelayOrRateIsNeverLate)
{
    auto bus = busWith (3);
    // Both peers end well before pooled block 92 and are missing from the mask, so what sets them
    // apart from a late peer is the other link delay here and the other rate below.
    bus->getSlot (1).publishedEnd = 80 * 512;
    bus->getSlot (1).linkDelay = 4608;
    bus->getSlot (2).publishedEnd = 80 * 512;
    bus->getSlot (2).sampleRate = 44100.0;

    KeyLinkLag lag;
    PooledBlock pooled;
    pooled.presentMask = 1;
    lag.trackLatePeers (*bus, 0, pooled, 92, 100, 8, rate, 0);
    EXPECT_FALSE (lag.lateTracking);
    EXPECT_EQ (lag.tracks[1].lateBlock, none);
    EXPECT_EQ (lag.tracks[2].lateBlock, none);
}

//==================================================================================================
// The group loudness against the rules written out plainly: every block's sum over the members,
// a full rescan of the gated list after every block, and loudnessRangeOf on the whole list.
namespace
{
// Keeps every block and recomputes from the whole history, trading speed for rules that can be
// read off directly. The value -140 stands for no loudness yet.
struct PlainGroupLoudness
{
    std::vector<double> ring, gated, shortTerm;
    int tick = 0;
    float lufs = -140.0f, lra = 0.0f;

    void take (double power)
    {
        ring.push_back (power);
        const auto filled = std::min<size_t> (ring.size(), 30);
        if (filled >= 4)
        {
            // Mean of the newest four 100 ms blocks. The window moves by one block, so
            // neighbouring means share three of them.
            const auto m = (ring[ring.size() - 1] + ring[ring.size() - 2] + ring[ring.size() - 3] + ring[ring.size() - 4]) / 4.0;
            // The first test keeps log10 away from zero on silence; the second is the absolute
            // gate at -70, which a mean must exceed to enter the list.
            if (m > 1e-20 && 10.0 * std::log10 (m) - 0.691 > -70.0)
                gated.push_back (m);
            if (! gated.empty())
            {
                double sum = 0.0;
                for (const auto g : gated)
                    sum += g;
                const auto mean = sum / (double) gated.size();
                const auto relative = 10.0 * std::log10 (mean) - 0.691 - 10.0;
                // The offset of 0.691 cancels out, so the threshold is a tenth of the mean: a mean
                // of 0.01 is -20.691, the gate -30.691 and the threshold 0.001. A threshold of 0
                // lets every entry pass.
                const auto threshold = (mean > 1e-20 && relative > -140.0) ? std::pow (10.0, (relative + 0.691) / 10.0) : 0.0;
                double passing = 0.0;
                int count = 0;
                for (const auto g : gated)
                    if (g >= threshold)
                    {
                        passing += g;
                        ++count;
                    }
                const auto passingMean = count > 0 ? passing / count : 0.0;
                lufs = (count > 0 && passingMean > 1e-20) ? (float) (10.0 * std::log10 (passingMean) - 0.691) : -140.0f;
            }
        }
        // Counts from the very first block, so the tenth, twentieth and thirtieth all end a
        // second. The thirtieth is the first with a full 3 s window behind it.
        if (++tick == 10)
        {
            tick = 0;
            if (filled == 30)
            {
                double sum = 0.0;
                for (size_t k = ring.size() - 30; k < ring.size(); ++k)
                    sum += ring[k];
                const auto s = sum / 30.0;
                // There is no gate at this point: a silent window enters the list as -140 instead
                // of being dropped, and loudnessRangeOf receives it.
                shortTerm.push_back (s > 1e-20 ? 10.0 * std::log10 (s) - 0.691 : -140.0);
                lra = (float) std::max (0.0, loudnessRangeOf (shortTerm));
            }
        }
    }
};
} // namespace

TEST (KeyLinkGroup, GroupLoudnessIsTheLoudnessOfTheMembersSummedBlockByBlock)
{
    auto bus = busWith (3);
    KeyLinkGroupLoudness group;
    group.prepare();
    PlainGroupLoudness plain;

    std::mt19937 random (7384);
    // Even the lowest level, with a single member present, stays far above the -70 gate, so only
    // the relative gate sorts blocks out here.
    std::uniform_real_distribution<double> level (-45.0, -5.0);
    std::bernoulli_distribution missing (0.05);

    // 4 minutes of 100 ms blocks, taken in bursts of up to 20 blocks as pooled calls bring them.
    constexpr int numBlocks = 2400;
    for (int h = 0; h < numBlocks; ++h)
    {
        double sum = 0.0;
        int found = 0;
        const auto section = std::pow (10.0, level (random) / 10.0);
        for (int j = 0; j < 3; ++j)
        {
            if (missing (random))
                continue;   // this member did not publish the block
            // Rounded to float before it is written, and the plain sum adds that same rounded
            // value, so both sides start from identical numbers and can be compared exactly.
            const auto power = (float) (section * (1.0 + 0.3 * j));
            bus->getSlot (j).loudness[InstanceLinkBus::loudnessIndexOf (h)].write (h, power);
            sum += (double) power;
            ++found;
        }
        // A block that no member published is not taken at all, rather than counted as silence;
        // the group has to skip it in the same way.
        if (found > 0)
            plain.take (sum);

        // Reads after blocks 0, 19, 39 and so on. At most 20 blocks wait at a time, fewer than the
        // 32 places of a slot's loudness ring, so none is overwritten before the group takes it.
        if (h == 0 || h % 20 == 19 || h == numBlocks - 1)
        {
            group.advance (*bus, rate, h);
            group.finishCall();
            ASSERT_EQ (group.lufs(), plain.lufs) << "block " << h;
            ASSERT_EQ (group.lra(), plain.lra) << "block " << h;
        }
    }
    EXPECT_GT (group.lra(), 1.0f);
    // The 2400 blocks give at most 2397 four-block means, so this shows that the comparison ran
    // over a long gated list.
    EXPECT_GT (group.gatedBlocks(), 2000);
}

TEST (KeyLinkGroup, TheFirstValuesWaitForFourAndThirtyBlocksAndThePeakOnlyRises)
{
    auto bus = busWith (1);
    KeyLinkGroupLoudness group;
    group.prepare();

    for (int h = 0; h < 40; ++h)
    {
        // Powers cycle through 0.01, 0.02 and 0.03, so a four-block mean is at least 0.0175, about
        // -18.3 in loudness and clear of the -40 bound below.
        bus->getSlot (0).loudness[InstanceLinkBus::loudnessIndexOf (h)].write (h, 0.01f * (float) (1 + h % 3));
        group.advance (*bus, rate, h);
        group.finishCall();
        if (h < 3)
        {
            EXPECT_EQ (group.lufs(), -140.0f);
        }
        else
        {
            EXPECT_GT (group.lufs(), -40.0f);
        }
        // Block 28 is the twenty-ninth, one short of the 30 that the first short-term value needs.
        if (h < 29)
        {
            EXPECT_EQ (group.lra(), 0.0f);
        }
    }

    group.notePeak (-3.0f);
    group.notePeak (-10.0f);
    EXPECT_EQ (group.peak(), -3.0f);

    group.clearMeasurement();
    EXPECT_EQ (group.peak(), -140.0f);
    EXPECT_EQ (group.lufs(), -140.0f);
    // Block 39 was the last one taken, so the next is 40. Only the full reset below forgets the
    // position as well, leaving -1.
    EXPECT_EQ (group.nextGroupBlock, 40) << "a reset on the timeline keeps the numbering";
    group.reset();
    EXPECT_EQ (group.nextGroupBlock, -1);
}
