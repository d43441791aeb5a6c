#pragma once

#include "engine/ReferenceFollower.h"

#include <cstdint>
#include <limits>

// The two values Key Link pooling passes around inside one core call.

// One 512-sample block accumulated over the registry: what every linked instance at the own rate
// published for it.
struct PooledBlock
{
    int count = 0;                   // records found
    bool includesSelf = false;
    std::uint64_t presentMask = 0;   // bit j: slot j was found
    float power = 0.0f;              // sum
    float gainReduction = 0.0f;      // largest
    float foresightLevel = 0.0f;     // largest
    float composure = 0.5f, energy = 0.3f, ceiling = -1.0f;   // means over the records found
    bool active = false;             // any
    float truePeakDb = -140.0f;      // largest
    bool groupReset = false;         // any

    // The first record, in slot order, that may hand its pooled follower on.
    bool hasFollower = false;
    ReferenceFollower::State follower;
    std::int64_t followerLastPooledBlock = std::numeric_limits<std::int64_t>::min();
};

// What pooling hands to the block core.
struct PoolResult
{
    bool possible = false;           // a slot, Key Link on, a position, samples and a positive rate
    bool pooled = false;             // the ride of this call comes from the pooled follower
    bool groupReset = false;         // publish a group reset in this call's first record
    float startValue = 0.0f, endValue = 0.0f;   // pooled ride at the call's start and end, dB
    int delay = 0;                   // samples the pooled ride is read behind the audio; 0 without a link delay
    bool positionRepeated = false;   // the host gave the previous call's start again
};
