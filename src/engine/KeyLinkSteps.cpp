#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

// The Key Link steps of the block core: publishing what this instance's detectors saw, pooling
// what every linked instance published, adapting the lag to the peers, running the link delay and
// measuring the group's loudness. All of it runs on the audio thread, once per core call; the
// registry is read and written only through its sequence-locked records.

namespace
{
constexpr auto none = InstanceLinkBus::none;
constexpr int keyLinkBlock = KeyLinkPooling::blockSamples;
constexpr int staleRecordSamples = (KeyLinkLag::maxLagBlocks + 2) * KeyLinkPooling::blockSamples + 2 * 32768;
} // namespace

//==================================================================================================
// Lag and latency

int PluginProcessor::lookaheadBlocksForBlockSize() const noexcept
{
    const auto bs = linkPreparedBlockSize.load();
    if (bs <= 1792)
        return 8;
    if (bs > 8192)
        return 32;
    return (2 * bs + 511) / 512;
}

int PluginProcessor::maxLinkedBlockCount (int minimum) const noexcept
{
    if (! InstanceLinkBus::isValidSlot (linkSlot) || linkBus == nullptr || ! (currentSampleRate > 0.0))
        return minimum;

    auto largest = minimum;
    for (int j = 0; j < InstanceLinkBus::numSlots; ++j)
    {
        if (j == linkSlot)
            continue;
        const auto& slot = linkBus->getSlot (j);
        if (slot.isLinked() && slot.sampleRate.load() == currentSampleRate && slot.publishedEnd.load() != none)
            largest = std::max (largest, std::min ((int) slot.lagBlocks.load(), KeyLinkLag::maxLagBlocks));
    }
    return largest;
}

int PluginProcessor::updateLinkLookahead (juce::int64 start, int numSamples, double sampleRate) noexcept
{
    auto lag = linkLagBlocks.load();
    const auto outcome = linkLag.updateLookahead (*linkBus, linkSlot, start, numSamples, sampleRate,
                                                  lookaheadBlocksForBlockSize(), lag);
    if (lag != linkLagBlocks.load())
        linkLagBlocks = lag;   // the timer reports the latency that follows it

    if (outcome.dropPooling)
    {
        linkPool.poolingEngaged = false;
        linkPool.forceRelink = true;
        linkPool.noEngageBefore = linkLag.holdUntil;
    }
    return outcome.lag;
}

void PluginProcessor::trackLatePeers (const PooledBlock& pooled, juce::int64 block, juce::int64 currentBlock, int lag,
                                      double sampleRate) noexcept
{
    linkLag.trackLatePeers (*linkBus, linkSlot, pooled, block, currentBlock, lag, sampleRate, linkDelay);
}

//==================================================================================================
// The link delay

void PluginProcessor::restartDelayFade (bool active) noexcept
{
    delayFadePosition = 0;
    delayFadeActive = active;
}

int PluginProcessor::applyLinkDelay() noexcept
{
    // The rings hold 8 x (prepared block + 16384) samples at 8x: the delay never reads further
    // back than that, whatever latency was reported.
    const auto latency = linkLatency.load();
    const auto capacity = inputDelayRing.getNumSamples() / HalfBandOversampler::factor;
    const auto target = latency < 0 ? 0 : std::min (latency, capacity);

    bool apply = false, settled = false;
    if (linkStateRestart.exchange (false))
    {
        restartDelayFade (false);
        linkLag.delayJustFlushed = true;
        delayGrowA = delayGrowB = 0;
        if (target > 0)
        {
            lfeDelay.restartFill();
            allChannelDelay.restartFill();
        }
        if (linkDelay == target)
            settled = true;
        else if (linkDelay != 0)
            apply = true;
    }

    if (! settled && ! apply)
    {
        if (linkDelay == target)
        {
            settled = true;
        }
        else
        {
            if (linkDelay == 0)
                restartDelayFade (! linkLag.delayJustFlushed);
            if (target == 0)
            {
                delayGrowA = delayGrowB = 0;
            }
            else if (target > linkDelay)
            {
                if (delayGrowA > 0) delayGrowA += target - linkDelay;
                if (delayGrowB > 0) delayGrowB += target - linkDelay;
            }
            apply = true;
        }
    }

    if (apply)
    {
        linkLag.delayHoldoff = (int) currentSampleRate;   // one second before late peers count again
        linkDelay = target;
        const auto channelDelay = std::max (0, target + mainOversampler.getLatencySamples());
        lfeDelay.setDelay (channelDelay);
        allChannelDelay.setDelay (channelDelay);
    }

    linkLag.delayJustFlushed = false;
    return target;
}

//==================================================================================================
// Publishing

void PluginProcessor::updateLinkPeers() noexcept
{
    if (! InstanceLinkBus::isValidSlot (linkSlot))
        return;

    const bool on = linkEnabled.load();
    linkBus->setLinked (linkSlot, on);

    int peers = 0;
    bool mismatch = false;
    if (on)
    {
        for (int j = 0; j < InstanceLinkBus::numSlots; ++j)
        {
            const auto& slot = linkBus->getSlot (j);
            if (j == linkSlot || ! slot.isLinked())
                continue;
            ++peers;
            const auto rate = slot.sampleRate.load();
            mismatch = mismatch || (rate > 0.0 && rate != currentSampleRate);
        }
    }
    linkedPeerCount = peers;
    linkPool.statusRateMismatch = mismatch;
}

void PluginProcessor::publishLinkDetector (int numSamples, bool active, const PoolResult& result, float loudnessDb,
                                           float gainReductionDb, float composure, float ceilingDb) noexcept
{
    if (! InstanceLinkBus::isValidSlot (linkSlot))
        return;

    auto& slot = linkBus->getSlot (linkSlot);
    const auto start = linkPool.blockStart;

    InstanceLinkBus::DetectorValues values;
    values.power = loudnessDb > -130.0f ? std::pow (10.0f, loudnessDb / 10.0f) : 0.0f;
    values.gainReduction = gainReductionDb;
    values.composure = composure;
    values.energy = juce::jlimit (0.0f, 1.0f, smoothers.smoothedValue (SmootherBank::energySlot) / 100.0f);
    values.ceiling = ceilingDb;
    values.active = active ? 1 : 0;
    // The meter bank measures its true peak after stage 1: this is the latest call's value.
    const auto truePeak = loudnessMeter.getTruePeakTrimmed();
    values.truePeakDb = truePeak > 0.0f ? std::max (-140.0f, 20.0f * std::log10 (truePeak)) : -140.0f;

    if (result.pooled)
    {
        const auto state = linkPool.pooledFollower.getState();
        values.followerY = state.y;
        values.followerV = state.v;
        values.followerRamping = state.ramping ? 1 : 0;
        values.rampFrom = state.rampFrom;
        values.rampTo = state.rampTo;
        values.rampStep = state.rampStep;
        values.lastPooledBlock = linkPool.lastPooledBlock;
        values.followerValid = linkLag.lateTracking ? 0 : 1;
    }

    bool first = true;
    for (auto t = KeyLinkPooling::ceilDiv (start, keyLinkBlock); t * keyLinkBlock < start + numSamples; ++t)
    {
        slot.sampleRate = currentSampleRate;
        slot.blockLength = numSamples;
        values.foresightLevel = lookaheadLevels[InstanceLinkBus::detectorIndexOf (t)];
        values.groupReset = (first && result.groupReset) ? 1 : 0;
        slot.detectors[InstanceLinkBus::detectorIndexOf (t)].write (t, values);
        first = false;
    }

    slot.lagBlocks = linkLagBlocks.load();
    slot.linkDelay = linkDelay;
    slot.publishedEnd = start + numSamples;
}

// The 100 ms blocks the meter bank completed in its latest output measurement, which ran in an
// earlier call: each goes into the own loudness ring for the group's sum.
void PluginProcessor::publishLinkLoudnessBlocks() noexcept
{
    if (! InstanceLinkBus::isValidSlot (linkSlot))
        return;

    auto& slot = linkBus->getSlot (linkSlot);
    const auto ready = std::min (loudnessMeter.alignedReady, (int) loudnessMeter.alignedBlocks.size());
    for (int k = 0; k < ready; ++k)
    {
        const auto& block = loudnessMeter.alignedBlocks[(size_t) k];
        if (block.blockIndex >= 0)
            slot.loudness[InstanceLinkBus::loudnessIndexOf (block.blockIndex)].write (block.blockIndex, block.meanPower);
    }
}

//==================================================================================================
// Pooling

void PluginProcessor::leaveLinkPooling() noexcept
{
    linkPool.poolingEngaged = false;
    linkPool.prevBlockStart = linkPool.prevBlockEnd = none;
    if (InstanceLinkBus::isValidSlot (linkSlot))
        linkBus->getSlot (linkSlot).publishedEnd = none;
}

void PluginProcessor::advancePooledFollower (const PooledBlock& block, juce::int64 blockIndex) noexcept
{
    linkPool.advance (block, blockIndex, currentSampleRate);
}

void PluginProcessor::holdPooledValue (juce::int64 blockIndex) noexcept
{
    linkPool.hold (blockIndex);
    linkPool.lastPooledBlock = blockIndex;
}

void PluginProcessor::writeControlTick (juce::int64 tick, float value) noexcept { linkPool.writeControlTick (tick, value); }
float PluginProcessor::readControlTick (juce::int64 tick) const noexcept        { return linkPool.readControlTick (tick); }

PoolResult PluginProcessor::poolLinkedDetectors (int n) noexcept
{
    auto& pool = linkPool;
    const auto rate = currentSampleRate;
    const auto start = pool.blockStart;
    const bool hasSlot = InstanceLinkBus::isValidSlot (linkSlot) && linkBus != nullptr;
    const bool meterActive = loudnessMeter.active.load();

    PoolResult result;
    result.possible = hasSlot && linkEnabled.load() && pool.havePosition && n > 0 && rate > 0.0;
    int count = 0;

    // A member that broadcast a group reset moved the shared counter.
    if (hasSlot)
    {
        const auto counter = linkBus->sharedCounter.load();
        if (counterSeenValid.load())
        {
            if (counter != counterSeen.load())
            {
                counterSeen = counter;
                if (result.possible)
                {
                    loudnessMeter.resetAll();
                    resetGroupLoudness();
                }
            }
        }
        else
        {
            counterSeen = counter;
            counterSeenValid = true;
        }
    }

    if (! result.possible)
    {
        leaveLinkPooling();

        // Records stay readable for the peers that still pool them; once every peer has passed
        // them (the longest lag and a block later), they go, so that a timeline that comes back
        // to their block numbers never pools a member that left.
        if (hasSlot && pool.samplesOutOfPooling < staleRecordSamples)
        {
            pool.samplesOutOfPooling += std::max (0, n);
            if (pool.samplesOutOfPooling >= staleRecordSamples)
                linkBus->invalidateRecords (linkSlot);
        }
        if (meterBankResetRequest.exchange (false))
        {
            loudnessMeter.resetAll();
            resetGroupLoudness();
            pool.statusWasPooling = false;
        }
    }
    else
    {
        pool.samplesOutOfPooling = 0;
        auto& slot = linkBus->getSlot (linkSlot);

        // A jump of the host position: nothing published before it belongs to the new timeline.
        if (start != pool.prevBlockStart && start != pool.prevBlockEnd)
        {
            for (auto& record : slot.detectors)
                record.invalidate();
            slot.publishedEnd = none;
            slot.generation.fetch_add (1);
            pool.poolingEngaged = false;
            linkLag.reset();
            pool.noEngageBefore = none;
        }

        linkLag.delayHoldoff = std::max (0, linkLag.delayHoldoff - n);   // stops at 0: hours of calls never wrap it
        result.positionRepeated = start == pool.prevBlockStart;
        pool.prevBlockStart = start;
        pool.prevBlockEnd = start + n;

        const auto lag = updateLinkLookahead (start, n, rate);
        const auto current = KeyLinkPooling::floorDiv (start, keyLinkBlock);
        const auto block = current - lag;

        PooledBlock pooled;
        if (block >= 0)
        {
            pooled = KeyLinkPooling::accumulate (*linkBus, linkSlot, rate, block);
            trackLatePeers (pooled, block, current, lag, rate);
        }
        count = pooled.count;
        publishLinkLoudnessBlocks();

        const auto before = pool.pooledValue;
        const bool enough = count >= 2 && pooled.includesSelf;
        bool catchUp = false, output = false;

        if (pool.poolingEngaged)
        {
            if (! enough)
                pool.poolingEngaged = false;
            else if (pool.lastPooledBlock >= block)
                output = true;
            else
                catchUp = true;
        }
        else if (! pooled.hasFollower)
        {
            if ((pool.noEngageBefore == none || start >= pool.noEngageBefore) && enough)
            {
                pool.pooledFollower.reset();
                pool.pooledValue = 0.0f;
                pool.lastPooledBlock = block - 1;
                pool.ringLast = none;
                pool.poolingEngaged = true;
                catchUp = true;
            }
        }
        else if (enough)
        {
            // Joining a running group: continue its follower instead of starting from rest.
            pool.pooledFollower.setState (pooled.follower);
            pool.pooledValue = pool.pooledFollower.getOutput();
            pool.lastPooledBlock = pooled.followerLastPooledBlock;
            pool.noEngageBefore = none;
            pool.ringLast = none;
            for (auto i = pool.lastPooledBlock + 1; i <= block - 1; ++i)
            {
                const auto missed = i >= 0 ? KeyLinkPooling::accumulate (*linkBus, linkSlot, rate, i) : PooledBlock {};
                if (missed.count == 0)
                    holdPooledValue (i);
                else
                    advancePooledFollower (missed, i);
            }
            pool.poolingEngaged = true;
            catchUp = pool.lastPooledBlock < block;
            output = ! catchUp;
        }

        if (catchUp)
        {
            for (auto i = std::max (block - 255, pool.lastPooledBlock + 1); i <= block; ++i)
            {
                const auto found = i == block ? pooled
                                 : i >= 0     ? KeyLinkPooling::accumulate (*linkBus, linkSlot, rate, i)
                                              : PooledBlock {};
                if (i < 0 || found.count == 0)
                {
                    holdPooledValue (i);
                }
                else
                {
                    advancePooledFollower (found, i);
                    updateGroupLoudness (found, i);
                }
            }
            output = true;
        }

        if (output)
        {
            result.pooled = true;
            result.startValue = before;
            result.endValue = pool.pooledValue;
            if (linkDelay > 0)
            {
                // The pooled ride is read behind the audio, never further back than the control
                // ring still holds: a lag beyond the reported latency moves the read, not the ring.
                const auto wanted = std::max<juce::int64> (linkDelay, (juce::int64) linkPreparedBlockSize.load()
                                                                         + (juce::int64) keyLinkBlock * lag);
                result.delay = (int) std::min<juce::int64> (wanted, pool.heldReadDelay (start));
            }
        }

        // A reset of all meters: at once for everybody while nothing plays, otherwise with the
        // audio timeline, so that every member resets at the same block.
        if (meterBankResetRequest.exchange (false))
        {
            const bool standing = start == prevResetStart && prevHadPosition;
            const bool broadcast = ! isNonRealtime() && (! meterActive || standing);
            if (broadcast && linkBus->countLinkedPeers (linkSlot) > 0)
                linkBus->sharedCounter.fetch_add (1);
            else if (! result.pooled)
                loudnessMeter.resetAll();
            else if (KeyLinkPooling::ceilDiv (start, keyLinkBlock) * keyLinkBlock < start + n)
                result.groupReset = true;
            else
                meterBankResetRequest = true;   // no boundary in this call: the next one carries it
        }
    }

    prevResetStart = start;
    prevHadPosition = pool.havePosition;

    // A change of outcome fades the applied ride from where it was.
    const bool relink = pool.forceRelink;
    pool.forceRelink = false;
    const bool fade = (relink && (pool.prevPooled || result.pooled)) || result.pooled != pool.prevPooled
                      || (result.pooled && count != pool.prevPooledCount);
    if (fade || (result.pooled && result.delay != pool.prevDelay))
    {
        pool.fadeFrom = pool.lastAppliedRide;
        pool.fadePosition = 0.0f;
    }
    if (fade && meterActive)
        resetGroupLoudness();
    pool.prevDelay = result.delay;
    pool.prevPooled = result.pooled;
    pool.prevPooledCount = count;

    // Status for the editor.
    if (meterActive)
        pool.statusWasPooling = result.pooled;
    const bool others = ! meterActive && linkEnabled.load() && pool.statusWasPooling.load() && hasSlot
                        && linkBus->countLinkedPeers (linkSlot) > 0;
    pool.statusLinkedNotPooling = others;
    pool.statusPooling = result.pooled;
    pool.statusShowGroup = others || result.pooled;

    publishGroupLoudness();
    pool.result = result;
    return result;
}

//==================================================================================================
// Group loudness

void PluginProcessor::updateGroupLoudness (const PooledBlock& pooled, juce::int64 block) noexcept
{
    if (pooled.groupReset)
    {
        // Some member asked for a reset from this block on: every member reaches it here.
        loudnessMeter.resetAll();
        groupLoudness.clearMeasurement();
        groupLufs = -140.0f;
        groupLra = 0.0f;
    }

    groupLoudness.notePeak (pooled.truePeakDb);
    groupTruePeak = groupLoudness.peak();

    const auto length = loudnessMeter.getBlockLength();
    if (length > 0 && linkPool.havePosition)
    {
        // The newest 100 ms block that every member has certainly completed.
        const auto reach = (juce::int64) keyLinkBlock * block - 2 * (juce::int64) std::max (1, linkPreparedBlockSize.load())
                           - (juce::int64) linkDelay;
        const auto newest = KeyLinkPooling::floorDiv (reach, length) - 1;
        groupLoudness.advance (*linkBus, currentSampleRate, newest);
    }
}

void PluginProcessor::publishGroupLoudness() noexcept
{
    groupLoudness.finishCall();
    groupLufs = groupLoudness.lufs();
    groupLra = groupLoudness.lra();
    groupTruePeak = groupLoudness.peak();
}

void PluginProcessor::resetGroupLoudness() noexcept
{
    groupLoudness.reset();
    groupLufs = -140.0f;
    groupLra = 0.0f;
    groupTruePeak = -140.0f;
}

//==================================================================================================
// Lifecycle

void PluginProcessor::prepareKeyLink (double sampleRate, int preparedBlock)
{
    const auto m = std::max (1, preparedBlock);
    linkPreparedBlockSize = m;
    linkLatencyCap = m + 16384;
    linkPool.prepare (sampleRate, m, mainFollower.getInterval());
    linkLag.reset();
    linkLag.delayHoldoff = 0;
    linkLag.delayJustFlushed = false;
    linkStateRestart = false;
    groupLoudness.prepare();
    resetGroupLoudness();
    prevResetStart = none;
    prevHadPosition = false;
}

// A transport jump or a release: the pooling starts afresh, the control ring is emptied and the
// link delay's transition state is cleared; the group loudness starts again.
void PluginProcessor::resetKeyLinkState() noexcept
{
    linkPool.reset();
    linkLag.reset();
    linkLag.delayHoldoff = 0;
    linkLag.delayJustFlushed = true;
    restartDelayFade (false);
    delayGrowA = delayGrowB = 0;
    resetGroupLoudness();
}
