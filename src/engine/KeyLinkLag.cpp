/*
 * Decides how many 512-sample blocks behind the current one this instance pools, judged by what
 * the other slots show on the bus. updateLookahead runs first in a call and returns the lag;
 * trackLatePeers then marks peers that are missing from the pooled block and further behind than
 * that lag. A later updateLookahead sees a marked peer catch up, gathers its lateness in lateMax
 * and raises the lag past it. The marks in tracks, lateMax and lateTracking carry this from call
 * to call.
 */
#include "engine/KeyLinkLag.h"

#include "engine/KeyLinkPooling.h"

#include <algorithm>
#include <cstdlib>

void KeyLinkLag::reset() noexcept
{
    for (auto& track : tracks)
        track = {};
    lateMax = 0;
    holdUntil = none;
    lateTracking = false;
}

KeyLinkLag::Outcome KeyLinkLag::updateLookahead (const InstanceLinkBus& bus, int ownSlot, std::int64_t start, int n,
                                                 double sampleRate, int minimumLag, int& lagBlocks) noexcept
{
    // The inner min keeps the lower bound from passing the upper one, which std::clamp does not
    // allow. A rise to the minimum happens before current is taken, so it starts no hold and drops
    // no pooling.
    lagBlocks = std::clamp (lagBlocks, std::min (minimumLag, maxLagBlocks), maxLagBlocks);
    const auto current = lagBlocks;
    const auto t = KeyLinkPooling::floorDiv (start, KeyLinkPooling::blockSamples);
    auto result = current;
    bool lateSeen = false;

    for (int j = 0; j < InstanceLinkBus::numSlots; ++j)
    {
        if (j == ownSlot)
            continue;

        const auto& slot = bus.getSlot (j);
        auto& track = tracks[j];
        const auto end = slot.publishedEnd.load();
        if (! slot.isLinked() || slot.sampleRate.load() != sampleRate || end == none)
        {
            track = {};
            continue;
        }

        // A first sighting sets no change time: a peer's announced lag counts once its end has
        // moved while watched, so a slot left standing cannot raise the lag.
        if (track.lastSeenEnd == none)
        {
            track.lastSeenEnd = end;
        }
        else if (track.lastSeenEnd != end)
        {
            track.lastSeenEnd = end;
            track.seenChangeAt = start;
        }

        const auto peerBlock = (std::int64_t) std::max (1, (int) slot.blockLength.load());
        if (track.lateBlock != none)
        {
            if (slot.generation.load() == track.lateGeneration)
            {
                if (end > KeyLinkPooling::blockSamples * track.lateBlock)
                {
                    lateMax = std::max (lateMax, (int) track.lateLag);   // caught up: its lateness is now known
                    track.lateBlock = none;
                    lateSeen = true;
                }
                else if (t - track.lateBlock > slot.blockLength.load() / 256 + result + track.lateLag + 4)
                {
                    // With block length 512, lag 8 and lateLag 12, the mark is given up once it is
                    // more than 2 + 8 + 12 + 4 = 26 blocks old.
                    track.lateBlock = none;   // stale
                }
                else
                {
                    lateSeen = true;
                }
            }
            else
            {
                // The peer's timeline restarted since the mark, so the lateness measured before
                // says nothing about the new one.
                track.lateBlock = none;
            }
        }

        // A peer that published recently near the own position tells the lag it needs.
        if (track.seenChangeAt != none
            && start - track.seenChangeAt <= 2 * (peerBlock + n)
            && std::llabs (start - end) <= peerBlock + n + 32768)
            result = std::max (result, std::min ((int) slot.lagBlocks.load(), maxLagBlocks));
    }

    if (lateMax <= result)
    {
        lateMax = 0;
    }
    else if (holdUntil == none || start >= holdUntil)
    {
        // Four blocks of margin: lag 8 and lateMax 12 give 16, while 62 ends at the cap of 64.
        // During a hold lateMax is kept for a later call.
        result = std::min (std::max (lateMax + 4, result + 1), maxLagBlocks);
        if (result >= lateMax)
            lateMax = 0;
    }

    Outcome outcome;
    outcome.lag = result;
    if (result == current)
        return outcome;

    lagBlocks = result;
    holdUntil = start + (std::int64_t) sampleRate;   // one second
    for (auto& track : tracks)
        track.lateBlock = none;

    // The caller then leaves pooling, and a fresh engagement waits for holdUntil.
    if (result > current && (lateSeen || lateTracking))
    {
        outcome.dropPooling = true;
        lateTracking = false;
    }
    return outcome;
}

void KeyLinkLag::trackLatePeers (InstanceLinkBus& bus, int ownSlot, const PooledBlock& pooled, std::int64_t block,
                                 std::int64_t currentBlock, int lag, double sampleRate, int ownLinkDelay) noexcept
{
    bool lateSeen = false;
    for (int j = 0; j < InstanceLinkBus::numSlots; ++j)
    {
        if (j == ownSlot)
            continue;

        auto& track = tracks[j];
        if (track.lateBlock != none)
        {
            lateSeen = true;
            continue;
        }

        const auto& slot = bus.getSlot (j);
        const auto end = slot.publishedEnd.load();
        if ((pooled.presentMask & ((std::uint64_t) 1 << j)) != 0 || ! slot.isLinked()
            || slot.sampleRate.load() != sampleRate || delayHoldoff > 0
            || slot.linkDelay.load() != ownLinkDelay || end == none)
            continue;

        // end is one past the last published sample, so end - 1 lies in the last block reached:
        // end 5120 gives block 9, which is 11 behind block 20.
        const auto behind = currentBlock - KeyLinkPooling::floorDiv (end - 1, KeyLinkPooling::blockSamples);
        if (behind > lag && behind <= maxLagBlocks)
        {
            track.lateBlock = block;
            track.lateLag = (std::int32_t) behind;
            track.lateGeneration = slot.generation.load();
            lateSeen = true;
        }
    }

    if (! lateSeen && lateMax <= 0)
    {
        lateTracking = false;
        return;
    }

    // Done once as tracking starts, for the records already out; those published later take their
    // flag from lateTracking.
    if (! lateTracking && InstanceLinkBus::isValidSlot (ownSlot))
    {
        // A member that cannot keep up must not hand its follower state on.
        for (auto& record : bus.getSlot (ownSlot).detectors)
        {
            const auto number = record.currentBlock();
            if (auto values = record.read (number))
            {
                values->followerValid = 0;
                record.write (number, *values);
            }
        }
    }
    lateTracking = true;
}
