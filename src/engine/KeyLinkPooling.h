#pragma once

#include "engine/KeyLinkBlocks.h"
#include "engine/ReferenceFollower.h"
#include "processor/InstanceLinkBus.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

// The pooled side of Key Link: one reference follower that every linked instance runs over the
// same pooled records with the same rules, so that all of them arrive at the same ride, and the
// ring of control values from which the block core reads that ride behind the audio.
//
// Audio thread only, apart from the status flags, which the editor reads.
class KeyLinkPooling
{
public:
    static constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();
    static constexpr int blockSamples = 512;   // the Key Link grid of the host timeline

    // Sizes the control ring for the prepared block and the follower's tick (host samples).
    void prepare (double sampleRate, int preparedBlock, int followerInterval);

    // Back to the idle state of a fresh preparation: not pooling, nothing pooled, an empty ring,
    // no fade running.
    void reset() noexcept;

    // Integer division towards minus infinity and its ceiling: pre-roll positions are negative.
    static std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
    {
        const auto q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }
    static std::int64_t ceilDiv (std::int64_t a, std::int64_t b) noexcept { return -floorDiv (-a, b); }

    // What every linked slot at this rate published for the block.
    static PooledBlock accumulate (const InstanceLinkBus& bus, int ownSlot, double sampleRate, std::int64_t block) noexcept;

    // Steps the pooled follower through the control ticks of block i, writing each into the ring.
    void advance (const PooledBlock& block, std::int64_t i, double sampleRate) noexcept;
    // A block nobody published: every tick of it holds the last pooled value.
    void hold (std::int64_t i) noexcept;

    void writeControlTick (std::int64_t tick, float value) noexcept;
    float readControlTick (std::int64_t tick) const noexcept;

    // The largest read delay, in host samples behind blockStart, at which a call's ride read still
    // lies inside the ticks the ring holds; the block core's read delay never exceeds it.
    int heldReadDelay (std::int64_t blockStart) const noexcept;

    int getInterval() const noexcept { return interval; }
    int getRingLength() const noexcept { return (int) controlRing.size(); }

    //==============================================================================================
    ReferenceFollower pooledFollower;
    bool poolingEngaged = false;
    std::int64_t lastPooledBlock = none;
    float pooledValue = 0.0f;                 // the pooled follower's latest output, dB

    // Where the host's positions were; a call that starts at neither is a discontinuity.
    std::int64_t prevBlockStart = none, prevBlockEnd = none;
    std::int64_t noEngageBefore = none;       // a fresh engagement waits until blockStart reaches this

    std::int64_t ringFirst = none, ringLast = none;   // the contiguous run of ticks written

    // The previous call's outcome and the fade between ride sources that a change starts.
    bool prevPooled = false;
    int prevPooledCount = 0;
    int prevDelay = 0;
    float lastAppliedRide = 0.0f;             // written by the control loop
    float fadeFrom = 0.0f, fadePosition = 1.0f;
    bool forceRelink = false;                 // the lag adaptation dropped pooling

    // The host position of the current core call, set before pooling runs.
    std::int64_t blockStart = 0;
    bool havePosition = false;
    PoolResult result;                         // the current call's outcome, read by the control loop
    std::int64_t ridePosition = none;          // 8x position of the next pooled, delayed ride read
    int samplesOutOfPooling = 0;               // since pooling last was possible; the own records then expire

    // Written on the audio thread, read by the editor.
    std::atomic<bool> statusRateMismatch { false };
    std::atomic<bool> statusPooling { false };
    std::atomic<bool> statusLinkedNotPooling { false };
    std::atomic<bool> statusShowGroup { false };
    std::atomic<bool> statusWasPooling { false };

private:
    std::vector<float> controlRing;
    std::int64_t ringMask = 0;
    int interval = 48;                         // host samples per control tick
};
