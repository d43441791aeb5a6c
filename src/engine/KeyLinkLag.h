#pragma once

#include "engine/KeyLinkBlocks.h"
#include "processor/InstanceLinkBus.h"

#include <cstdint>
#include <limits>

// How far behind the current block Key Link pools. The lag must be long enough for every linked
// peer to have published the pooled block: it grows to the block-size minimum, to the lag that any
// nearby peer announces, and past the lateness of a peer caught publishing late (at most once a
// second); it never shrinks while the instance runs. Audio thread only.
class KeyLinkLag
{
public:
    static constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();
    static constexpr int maxLagBlocks = 64;

    struct PeerTrack
    {
        std::int64_t lastSeenEnd = none;    // the peer's publishedEnd as last seen
        std::int64_t seenChangeAt = none;   // own blockStart when it last changed
        std::int64_t lateBlock = none;      // pooled block for which the peer was missing and behind
        std::int32_t lateLag = 0;
        std::int32_t lateGeneration = 0;
    };

    // What a call of updateLookahead decided.
    struct Outcome
    {
        int lag = 8;
        bool dropPooling = false;   // the lag grew while late peers were tracked
    };

    // Everything about other instances forgotten: after a discontinuity and at preparation.
    void reset() noexcept;

    // The lag for a call starting at host position start with n samples. lagBlocks is the
    // instance's link lag; it is raised here and never lowered below what it was.
    Outcome updateLookahead (const InstanceLinkBus& bus, int ownSlot, std::int64_t start, int n, double sampleRate,
                             int minimumLag, int& lagBlocks) noexcept;

    // After the pooled block was accumulated: notes peers whose records arrive too late. Clears
    // the follower hand-over in the own records when tracking starts.
    void trackLatePeers (InstanceLinkBus& bus, int ownSlot, const PooledBlock& pooled, std::int64_t block,
                         std::int64_t currentBlock, int lag, double sampleRate, int ownLinkDelay) noexcept;

    PeerTrack tracks[InstanceLinkBus::numSlots];
    int lateMax = 0;                  // largest lag of a late peer since caught up, not yet applied
    std::int64_t holdUntil = none;    // no raise from late peers before blockStart reaches this
    bool lateTracking = false;        // the own records then refuse to hand on the follower

    // Link delay transitions.
    int delayHoldoff = 0;             // samples before late peers are tracked again after a delay change
    bool delayJustFlushed = false;    // the delay was restarted in this call
};
