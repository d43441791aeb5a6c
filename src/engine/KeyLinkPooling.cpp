/*
 * Turns what the linked instances published for a 512-sample block into a gain ride, kept as
 * control ticks that are read later. accumulate folds the records into one PooledBlock; advance
 * steps the follower with it tick by tick and writes each output to the ring, while hold repeats
 * the last value. readControlTick fetches the ride again, within the reach that heldReadDelay
 * reports. Blocks have to come in order: a tick that does not follow the last one starts a new run
 * and hides the older ticks.
 */
#include "engine/KeyLinkPooling.h"

#include <algorithm>
#include <cmath>

void KeyLinkPooling::prepare (double sampleRate, int preparedBlock, int followerInterval)
{
    pooledFollower.prepare (sampleRate, 1000.0);
    interval = std::max (1, followerInterval);

    // Enough ticks for the longest read behind the newest pooled block, as a power of two so that
    // a tick's slot is one mask away.
    const auto m = (std::int64_t) std::max (1, preparedBlock);
    // A prepared block of 512 and an interval of 48 need (2048 + 18432) / 48 + 64 = 490 ticks,
    // which become 512 with mask 511.
    const auto needed = (4 * m + 18432) / interval + 64;
    std::int64_t length = 1;
    while (length < needed)
        length <<= 1;
    controlRing.assign ((size_t) length, 0.0f);
    ringMask = length - 1;

    reset();
}

void KeyLinkPooling::reset() noexcept
{
    pooledFollower.reset();
    poolingEngaged = false;
    lastPooledBlock = none;
    pooledValue = 0.0f;
    prevBlockStart = prevBlockEnd = none;
    noEngageBefore = none;
    ringFirst = ringLast = none;
    prevPooled = false;
    prevPooledCount = 0;
    prevDelay = 0;
    lastAppliedRide = 0.0f;
    fadeFrom = 0.0f;
    fadePosition = 1.0f;
    forceRelink = false;
    result = {};
    ridePosition = none;
    samplesOutOfPooling = 0;
    std::fill (controlRing.begin(), controlRing.end(), 0.0f);
    statusRateMismatch = false;
    statusPooling = false;
    statusLinkedNotPooling = false;
    statusShowGroup = false;
    statusWasPooling = false;
}

PooledBlock KeyLinkPooling::accumulate (const InstanceLinkBus& bus, int ownSlot, double sampleRate, std::int64_t block) noexcept
{
    PooledBlock pooled;
    float composureSum = 0.0f, energySum = 0.0f, ceilingSum = 0.0f;
    const auto index = InstanceLinkBus::detectorIndexOf (block);

    for (int j = 0; j < InstanceLinkBus::numSlots; ++j)
    {
        const auto& slot = bus.getSlot (j);
        if (! InstanceLinkBus::acceptsRecordsFrom (slot, sampleRate))
            continue;

        const auto record = slot.detectors[index].read (block);
        if (! record)
            continue;

        ++pooled.count;
        pooled.includesSelf = pooled.includesSelf || j == ownSlot;
        pooled.presentMask |= (std::uint64_t) 1 << j;
        pooled.power += record->power;
        pooled.gainReduction = std::max (pooled.gainReduction, record->gainReduction);
        pooled.foresightLevel = std::max (pooled.foresightLevel, record->foresightLevel);
        composureSum += record->composure;
        energySum += record->energy;
        ceilingSum += record->ceiling;
        pooled.active = pooled.active || record->active != 0;
        pooled.truePeakDb = std::max (pooled.truePeakDb, record->truePeakDb);
        pooled.groupReset = pooled.groupReset || record->groupReset != 0;

        // For block 300 a state last pooled at 45 to 299 is accepted. Whoever takes it over
        // replays the blocks after it, so it must lie before this block and not too far back.
        if (! pooled.hasFollower && record->followerValid != 0
            && record->lastPooledBlock != none
            && record->lastPooledBlock >= block - 255 && record->lastPooledBlock <= block - 1)
        {
            pooled.hasFollower = true;
            pooled.follower.y = record->followerY;
            pooled.follower.v = record->followerV;
            pooled.follower.ramping = record->followerRamping != 0;
            pooled.follower.rampFrom = record->rampFrom;
            pooled.follower.rampTo = record->rampTo;
            pooled.follower.rampStep = record->rampStep;
            pooled.followerLastPooledBlock = record->lastPooledBlock;
        }
    }

    // Without records the defaults stay and nothing is divided by zero.
    if (pooled.count > 0)
    {
        pooled.composure = composureSum / (float) pooled.count;
        pooled.energy = energySum / (float) pooled.count;
        pooled.ceiling = ceilingSum / (float) pooled.count;
    }
    return pooled;
}

void KeyLinkPooling::advance (const PooledBlock& block, std::int64_t i, double sampleRate) noexcept
{
    // lastPooledBlock stays put here, so the block does not count as pooled.
    if (interval < 1 || ! (sampleRate > 0.0))
        return;

    pooledFollower.setResponse (block.composure);

    float base = 0.0f;
    // A power of 0.1 under a ceiling of -1 dB gives -10 + 16 + 1 = 7 dB; the lower limit keeps
    // log10 away from zero.
    if (block.active && block.power > 1e-20f)
        base = std::max (0.0f, 10.0f * std::log10 (block.power) + 16.0f - block.ceiling);

    // Written so that a NaN energy becomes 0. The wander depth grows faster than the energy: 0.5
    // gives 0.1375 dB, 1 gives 0.5 dB.
    const auto e = block.energy > 0.0f ? std::min (block.energy, 1.0f) : 0.0f;
    const auto amplitude = e * (0.05f + 0.45f * e);

    // The wander comes from the host timeline, not from a phase of its own, so every member
    // computes the same target for the same tick.
    const auto first = ceilDiv (blockSamples * i, interval);
    // Neighbouring blocks share no tick and leave none out: at interval 48, block 1 covers ticks
    // 11 to 21 and block 2 begins at 22.
    const auto last = floorDiv (blockSamples * i + blockSamples - 1, interval);
    constexpr double twoPi = 6.283185307179586;
    for (auto k = first; k <= last; ++k)
    {
        float target = 0.0f;
        if (block.active)
        {
            const auto theta = twoPi * (double) (k * interval) / sampleRate;
            const auto wander = (float) ((std::sin (0.11 * theta) + std::sin (0.17 * theta) + std::sin (0.23 * theta)) / 3.0);
            target = std::max (0.0f, base + amplitude * wander + block.foresightLevel);
        }
        // An inactive block steps the follower too, towards a target of 0, so its state keeps
        // moving with the timeline.
        pooledValue = pooledFollower.step (block.gainReduction, target);
        writeControlTick (k, pooledValue);
    }
    lastPooledBlock = i;
}

// Neither the follower nor lastPooledBlock moves here; the caller has to set lastPooledBlock
// itself, or the block would be taken again.
void KeyLinkPooling::hold (std::int64_t i) noexcept
{
    const auto first = ceilDiv (blockSamples * i, interval);
    const auto last = floorDiv (blockSamples * i + blockSamples - 1, interval);
    for (auto k = first; k <= last; ++k)
        writeControlTick (k, pooledValue);
}

void KeyLinkPooling::writeControlTick (std::int64_t tick, float value) noexcept
{
    if (controlRing.empty())
        return;
    // After a gap or a step back the run begins anew at this tick. The old values remain in the
    // ring, but ringFirst keeps reads away from them.
    if (ringLast == none || tick != ringLast + 1)
        ringFirst = tick;
    ringLast = tick;
    // The mask also maps negative pre-roll ticks into the ring: tick -1 goes to the last slot.
    controlRing[(size_t) (tick & ringMask)] = value;
}

float KeyLinkPooling::readControlTick (std::int64_t tick) const noexcept
{
    if (controlRing.empty() || ringLast == none)
        return pooledValue;

    // Only what the ring still holds is read: a tick outside the run comes from its nearest end.
    const auto oldest = std::max (ringFirst, ringLast - (std::int64_t) controlRing.size() + 1);
    // With 512 slots and a run from 100 to 1000, the oldest tick held is 489: tick 50 reads 489
    // and tick 1200 reads 1000.
    const auto k = std::clamp (tick, oldest, ringLast);
    return controlRing[(size_t) (k & ringMask)];
}

int KeyLinkPooling::heldReadDelay (std::int64_t start) const noexcept
{
    // No limit applies, since readControlTick then answers with pooledValue and does not touch the
    // ring.
    if (controlRing.empty() || ringLast == none)
        return std::numeric_limits<int>::max();

    // The oldest tick the ring can still hold behind its newest; the call reads the tick before
    // its first position too, so that one must be held as well. (Ticks before the run started
    // were never written: reading them gives the run's first value.)
    const auto oldest = ringLast - (std::int64_t) controlRing.size() + 1;
    // With oldest 489, interval 48 and start 48000 the limit is 48000 - 490 * 48 = 24480: that
    // read lands on tick 490, and the tick before it is still held.
    const auto limit = start - (oldest + 1) * interval;
    return (int) std::clamp<std::int64_t> (limit, 0, std::numeric_limits<int>::max());
}
