/*
 * Reads parameter values through each slot's mirror and turns them into smoothed values, which for
 * gain slots become linear gains written per sample. A snap through snapAll has to come first,
 * since it sets the ramp length and marks the bank ready. After that updateSmootherTargets fetches
 * new targets, and advanceSubBlock moves the slots that are not at rest along a shared grid. Drive
 * and Klev Trim can be paired: leaderSlot names the one that glides, or is -1, and the other's
 * samples are then written in the leader's pass.
 */
#include "engine/SmootherBank.h"

#include <cstring>

namespace
{
// Bit-identical comparison: a value that only looks equal (-0 against +0) counts as changed, and
// a NaN always does.
bool changedBetween (double before, double after) noexcept
{
    // The separate NaN test is needed because two NaNs with the same bits would pass memcmp as
    // unchanged.
    return std::isnan (after) || std::memcmp (&before, &after, sizeof (double)) != 0;
}

// Meaningful only for the two paired slots: anything other than driveSlot, even -1, maps to
// driveSlot, so callers make sure there is a leader first.
constexpr int partnerOf (int slot) noexcept
{
    return slot == SmootherBank::driveSlot ? SmootherBank::klevTrimSlot : SmootherBank::driveSlot;
}
} // namespace

//==================================================================================================
double SmootherBank::decibelGain (float db) noexcept
{
    // The negated comparison also catches NaN. At -100 dB and below the gain is exactly 0, not
    // 0.00001.
    if (! (db > -100.0f))
        return 0.0;
    return (double) std::pow (10.0f, 0.05f * db);
}

// The cut is a positive number of decibels, so the sign flips: 6 gives about 0.501. A cut of 100
// or more, or NaN, gives exactly 0.
double SmootherBank::klevTrimGain (float cutDb) noexcept
{
    if (! (cutDb < 100.0f))
        return 0.0;
    return (double) std::pow (10.0f, -0.05f * cutDb);
}

double SmootherBank::driveGain (float driveDb) noexcept
{
    // Below 0 dB the clipper is not driven at all; above 18 dB is outside the control.
    const float db = std::min (std::max (driveDb, 0.0f), 18.0f);
    // The result runs from exactly 1 at 0 dB to about 7.94 at 18 dB.
    return (double) std::pow (10.0f, 0.05f * db);
}

double SmootherBank::gainFor (int slot, float value) noexcept
{
    switch (slot)
    {
        case gainSlot:
        case trimSlot:     return decibelGain (value);
        case driveSlot:    return driveGain (value);
        case klevTrimSlot: return klevTrimGain (value);
        default:           return value;
    }
}

//==================================================================================================
void SmootherBank::resetSmoothers (double sampleRate) noexcept
{
    snapAll (sampleRate);
}

void SmootherBank::resetForEngineReset (double sampleRate) noexcept
{
    snapAll (sampleRate);
    // Tells afterCoreCall that the grid was restarted during the core call; resetSmoothers leaves
    // the flag alone.
    resetHappened.store (true);
}

void SmootherBank::snapAll (double sampleRate) noexcept
{
    // 5 ms in whole samples, rounded down: 240 at 48 kHz, 220 at 44.1 kHz. The minimum of 1 keeps
    // the ramp's division valid at a rate of 0.
    rampLength = std::max (1, (int) std::floor (0.005 * sampleRate));
    // A pending snap is dropped, as every slot is read afresh below.
    snapRequest.store (0);
    gridPhase = 0;

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[i];
        s.prepare (sampleRate);
        s.rawValue = s.readMirror();
        s.normalisedRaw = s.normalise (s.rawValue);
        s.current = s.target = s.normalisedRaw;
        // A count equal to rampLength means the ramp is finished; 0 would start one.
        s.rampCount = rampLength;

        if (isGainSlot (i))
            s.output = s.previousOutput = gainFor (i, s.rawValue);

        s.hasSamples = false;
        s.followOverride = false;
    }

    leaderSlot = -1;
    ready = 1;
}

//==================================================================================================
void SmootherBank::updateSmootherTargets() noexcept
{
    // The exchange takes and clears the request in one step, so one that arrives during the snap
    // is kept for the next call.
    if (snapRequest.exchange (0) != 0)
    {
        snapToTargets();
        return;
    }

    bool changed[numSlots] {};

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[i];
        const double before = s.normalisedRaw;
        s.rawValue = s.readMirror();
        s.normalisedRaw = s.normalise (s.rawValue);
        changed[i] = changedBetween (before, s.normalisedRaw);

        if (! s.followOverride)
            s.target = s.normalisedRaw;

        // advanceSubBlock skips slots at rest, so their output gain is refreshed here from the raw
        // value.
        if (isGainSlot (i) && s.isAtRest (rampLength))
            s.output = gainFor (i, s.rawValue);
    }

    // Runs after the loop because the pairing compares the new targets of both slots.
    if (changed[driveSlot] || changed[klevTrimSlot])
        updateCoupling (changed[driveSlot], changed[klevTrimSlot]);
}

// A state load or a preset jumps every value at once: instead of gliding, each changed output
// ramps linearly from where it was, and a value that did not change is left untouched.
void SmootherBank::snapToTargets() noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[i];
        const bool gain = isGainSlot (i);
        // Taken before the fields below are overwritten. It is a gain for gain slots and a value
        // in parameter units for the others, and rampStart inherits that unit.
        const double previous = gain ? s.output : s.rampedValue (rampLength);

        s.rawValue = s.readMirror();
        s.normalisedRaw = s.normalise (s.rawValue);
        const double next = gain ? gainFor (i, s.rawValue) : (double) s.rawValue;

        s.followOverride = false;
        s.rampStart = previous;
        // The glide is over at once; only the linear ramp remains to hide the jump.
        s.current = s.target = s.normalisedRaw;
        s.rampCount = (next == previous && ! std::isnan (previous)) ? rampLength : 0;

        if (gain && s.rampCount >= rampLength)
            s.output = next;
    }

    leaderSlot = -1;
}

// Drive and Klev Trim moved together (or Drive is being dragged): the one with the longer way to
// go leads, the other is placed on the same relative progress, so the pair moves in lockstep.
void SmootherBank::updateCoupling (bool driveChanged, bool klevTrimChanged) noexcept
{
    // An earlier pairing is dissolved first. The follower's position was parked at its end, so it
    // is rebuilt from overrideValue, and the slot carries on from where it really was.
    if (leaderSlot >= 0)
    {
        auto& follower = slots[partnerOf (leaderSlot)];
        follower.followOverride = false;
        follower.current = follower.normalise (follower.overrideValue);
        follower.target = follower.normalisedRaw;
        leaderSlot = -1;
    }

    auto& drive = slots[driveSlot];
    auto& klevTrim = slots[klevTrimSlot];

    const bool together = (driveChanged && klevTrimChanged) || driveGesture.load() != 0;
    // A follower's gain is written without its own post-snap ramp, so pairing waits until both
    // ramps are finished.
    const bool rampsDone = drive.rampCount >= rampLength && klevTrim.rampCount >= rampLength;
    if (! together || ! rampsDone || ! (drive.isMoving() || klevTrim.isMoving()))
        return;

    // Distances are compared as normalised positions, which makes the two units comparable: 0.4 to
    // go for Klev Trim beats 0.3 for Drive. On a tie Drive leads.
    const bool klevTrimLeads = std::abs (klevTrim.target - klevTrim.current) > std::abs (drive.target - drive.current);
    leaderSlot = klevTrimLeads ? klevTrimSlot : driveSlot;

    auto& leader = slots[leaderSlot];
    auto& follower = slots[partnerOf (leaderSlot)];
    leaderStart = leader.positionToValue (leader.current);
    leaderEnd = leader.rawValue;

    // At rest the raw value is used directly, avoiding a round trip through the normalised scale.
    follower.followStart = follower.isAtRest (rampLength) ? follower.rawValue : follower.positionToValue (follower.current);
    follower.followEnd = follower.rawValue;
    follower.overrideValue = follower.followStart;
    follower.followOverride = true;
    // Parks the follower's own glide at its end, so nothing is left to move when the leader
    // arrives; until then overrideValue holds its real position.
    follower.current = follower.target = follower.normalisedRaw;
}

//==================================================================================================
float SmootherBank::smoothedValue (int slot) const noexcept
{
    const auto& s = slots[slot];
    if (ready == 0)
        return s.readMirror();

    // A gain slot's post-snap ramp runs on its output gains (rampStart is a gain, not a value in
    // the parameter's units); its value in parameter units is the one it is heading for.
    if (isGainSlot (slot))
        return s.followOverride ? s.overrideValue : s.presentValue();

    return (float) s.rampedValue (rampLength);
}

bool SmootherBank::allAtRest() const noexcept
{
    for (const auto& s : slots)
        if (! s.isAtRest (rampLength))
            return false;
    return true;
}

void SmootherBank::clearHasSamples() noexcept
{
    for (auto& s : slots)
        s.hasSamples = false;
}

void SmootherBank::afterCoreCall (int length) noexcept
{
    // An engine reset inside the core snapped the bank and put the grid back to 0, yet the samples
    // it just processed still count on the grid.
    if (resetHappened.exchange (false))
    {
        clearHasSamples();
        gridPhase = (gridPhase + length) % subBlockSize;
    }
}

int SmootherBank::advanceSubBlock (int remaining) noexcept
{
    // With everything at rest the whole remainder goes in one piece; otherwise the piece stops at
    // the next grid boundary, wherever the host's blocks begin. The caller continues from the
    // returned length.
    const int length = allAtRest() ? remaining : std::min (remaining, subBlockSize - gridPhase);

    clearHasSamples();

    // One closure type per rule, so each per-sample loop is compiled with its own rule inline.
    const auto decibelRule  = [] (float v) noexcept { return decibelGain (v); };
    const auto driveRule    = [] (float v) noexcept { return driveGain (v); };
    const auto klevTrimRule = [] (float v) noexcept { return klevTrimGain (v); };

    for (int i = 0; i < numSlots; ++i)
    {
        auto& s = slots[i];
        // A follower is skipped because its leader's pass fills its samples.
        if (s.isAtRest (rampLength) || s.followOverride)
            continue;

        switch (i)
        {
            case gainSlot:
            case trimSlot:
                advanceGainSlot (s, nullptr, length, decibelRule, decibelRule);
                break;

            case driveSlot:
                advanceGainSlot (s, leaderSlot == driveSlot ? &slots[klevTrimSlot] : nullptr, length, driveRule, klevTrimRule);
                break;

            case klevTrimSlot:
                advanceGainSlot (s, leaderSlot == klevTrimSlot ? &slots[driveSlot] : nullptr, length, klevTrimRule, driveRule);
                break;

            default:
                for (int k = 0; k < length && s.isMoving(); ++k)
                    s.step();
                // The count saturates: 230 plus 16 ends at 240 when rampLength is 240.
                s.rampCount = std::min (s.rampCount + length, rampLength);
                break;
        }
    }

    gridPhase = (gridPhase + length) % subBlockSize;
    return length;
}

template <typename Rule, typename FollowerRule>
void SmootherBank::advanceGainSlot (SmootherSlot& s, SmootherSlot* follower, int length,
                                    Rule rule, FollowerRule followerRule) noexcept
{
    // Keeps the gain that held just before this sub-block's first sample.
    s.previousOutput = s.output;
    s.hasSamples = true;

    if (follower != nullptr)
    {
        follower->previousOutput = follower->output;
        follower->hasSamples = true;
    }

    const double leaderSpan = (double) leaderEnd - (double) leaderStart;
    const bool leaderStandsStill = std::abs (leaderSpan) < 1e-12;

    for (int k = 0; k < length; ++k)
    {
        s.step();
        const bool arrived = ! s.isMoving();
        // On arrival the raw value replaces the converted position, so the final gain carries no
        // conversion error.
        const float value = arrived ? s.rawValue : s.positionToValue (s.current);
        double g = rule (value);

        if (follower != nullptr)
        {
            // The leader's relative progress in parameter units is applied to the follower: a
            // leader at 3 on its way from 0 to 12 is a quarter through, so a follower going from 0
            // to 8 stands at 2. A leader with no span would divide by zero, so the follower goes
            // straight to its end.
            const float f = (arrived || leaderStandsStill)
                                ? follower->followEnd
                                : (float) (follower->followStart + ((double) value - leaderStart) / leaderSpan
                                                                       * ((double) follower->followEnd - follower->followStart));
            follower->overrideValue = f;
            const double followerGain = followerRule (f);
            follower->samples[k] = followerGain;
            follower->output = followerGain;
        }

        if (s.rampCount < rampLength)
        {
            ++s.rampCount;
            // Blends from the gain before the snap: from 1.0 towards 0.5 over 240 samples, sample
            // 120 gives 0.75. The last step is left out so that g itself is reached exactly.
            if (s.rampCount < rampLength)
                g = s.rampStart + (g - s.rampStart) * s.rampCount / rampLength;
        }

        s.samples[k] = g;
        s.output = g;
    }

    // The pairing ends with the leader's arrival, when the follower has been written at followEnd
    // too.
    if (follower != nullptr && ! s.isMoving())
    {
        follower->followOverride = false;
        leaderSlot = -1;
    }
}
