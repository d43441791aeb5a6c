/*
 * Drives a bank of parameter smoothers as an audio callback would and checks both the values it
 * produces and how it cuts a piece into core calls. Values are written to mirrors,
 * updateSmootherTargets picks them up once per block, and processChunk advances the slots and
 * calls the core with an offset and a length. While a slot moves, the calls follow a 32-sample
 * grid; at rest the whole piece is one call. SmootherRig owns the parameters and mirrors that the
 * bank is bound to and records what the core would see. resetSmoothers has to come first, since
 * until then the bank passes the mirror values straight through.
 */
#include "AllocationCounter.h"
#include "engine/SmootherBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace
{
using Bank = SmootherBank;
using Calls = std::vector<std::pair<int, int>>;

// The nine smoothed parameters with the product's ranges and default values.
struct SmootherRig
{
    // The row order must match the bank's slot numbers, because the same index selects the row,
    // the parameter, the mirror and the bound slot.
    struct Row { const char* id; float minimum, maximum, step, skew, start; };

    static constexpr Row rows[Bank::numSlots] {
        { "gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f },      { "trim", -12.0f, 6.0f, 0.1f, 1.0f, 0.0f },
        { "composure", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f }, { "grip", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },
        { "energy", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },    { "foresight", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },
        { "ceiling", -24.0f, 0.0f, 0.1f, 1.0f, -1.0f },   { "drive", 0.0f, 18.0f, 0.1f, 0.465f, 0.0f },
        { "klevtrim", 0.0f, 30.0f, 0.1f, 1.0f, 0.0f } };

    SmootherRig()
    {
        for (int i = 0; i < Bank::numSlots; ++i)
        {
            const auto& r = rows[i];
            parameters[i] = std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID { r.id, 1 }, r.id,
                juce::NormalisableRange<float> (r.minimum, r.maximum, r.step, r.skew), r.start);
            // The mirror gets its start value before it is bound, so the bank does not meet a
            // value other than the parameter's default.
            mirrors[i].set (r.start);
            bank[i].bind (parameters[i].get(), mirrors[i]);
        }
    }

    // Changes only the mirror, not the parameter object. Once the smoothers are ready, the bank
    // notices the change at the next updateSmootherTargets or reset.
    void set (int slot, float value) { mirrors[slot].set (value); }

    Calls run (int numSamples)
    {
        Calls calls;
        bank.processChunk (numSamples, [&] (int offset, int length) { calls.emplace_back (offset, length); });
        return calls;
    }

    // Runs pieces until the slot rests, collecting its per-sample output and, after each
    // sub-block, the position it reached and the value the core would read.
    struct Trace { std::vector<double> gains, positionsAtEnd, lastGainOfSubBlock, previousOutputs; int samplesUntilRest = -1; };

    // The core callback reads the bank during the call, because samples belongs to the sub-block
    // being processed.
    Trace follow (int slot, int maxSamples, int pieceSize = 512)
    {
        Trace trace;
        for (int done = 0; done < maxSamples && trace.samplesUntilRest < 0; done += pieceSize)
        {
            bank.processChunk (pieceSize, [&] (int offset, int length) {
                if (bank.hasSamples (slot))
                {
                    EXPECT_LE (length, Bank::subBlockSize);
                    // EXPECT_LE does not stop the test, so the length is limited again here to
                    // keep the copy inside the sample buffer.
                    const int n = std::min (length, Bank::subBlockSize);
                    trace.gains.insert (trace.gains.end(), bank.samples (slot), bank.samples (slot) + n);
                    trace.positionsAtEnd.push_back (bank[slot].current);
                    trace.lastGainOfSubBlock.push_back (bank.samples (slot)[n - 1]);
                    trace.previousOutputs.push_back (bank.previousOutput (slot));
                }
                // Records the first moment of rest only. If the slot still produced samples in
                // this sub-block, it came to rest at the block's end; otherwise it was already at
                // rest at its start. The count stays -1 if the slot is still moving after
                // maxSamples.
                if (trace.samplesUntilRest < 0 && bank.isAtRest (slot))
                    trace.samplesUntilRest = done + offset + (bank.hasSamples (slot) ? length : 0);
            });
        }
        return trace;
    }

    // Through the range itself: the parameter's own conversions also snap to the 0.1 step.
    float position (int slot, float value) const { return parameters[slot]->getNormalisableRange().convertTo0to1 (value); }
    // The position is narrowed to float before the conversion. The exact gain comparison in the
    // glide test depends on the bank arriving at the same float value.
    float value (int slot, double position) const { return parameters[slot]->getNormalisableRange().convertFrom0to1 ((float) position); }

    // Parameters and mirrors are declared before the bank and are therefore destroyed after it, so
    // the bank's bindings stay valid for its whole life.
    std::unique_ptr<juce::AudioParameterFloat> parameters[Bank::numSlots];
    juce::Atomic<float> mirrors[Bank::numSlots];
    Bank bank;
};

float decibelsOf (double gain) { return (float) (20.0 * std::log10 (gain)); }

// Parameter units back from a gain slot's output, for reading a trace.
float valueOfGain (int slot, double gain)
{
    // A positive klev trim lowers the level, so its sign is turned round: a gain of 0.0316 is -30
    // dB and reads as a trim of 30.
    return slot == Bank::klevTrimSlot ? -decibelsOf (gain) : decibelsOf (gain);
}

// Converting to float and back leaves a double unchanged only if float can represent it exactly.
bool isSinglePrecision (double value) { return (double) (float) value == value; }
} // namespace

//==================================================================================================
TEST (SmootherBank, OutputRulesTurnDecibelsIntoSinglePrecisionGains)
{
    // Gain and trim become exactly zero at -100 dB and below, while -99.9 dB still gives a small
    // gain. Klev trim does the same from 100 upwards. Drive is limited to 0 to 18 dB, so 24 gives
    // the gain of 18 and -3 gives 1.
    const struct { int slot; float value; double expected; } cases[] {
        { Bank::gainSlot, 0.0f, 1.0 },           { Bank::gainSlot, -6.0f, 0.501187 },
        { Bank::trimSlot, 6.0f, 1.995262 },      { Bank::trimSlot, -99.9f, 1.0115795e-5 },
        { Bank::gainSlot, -100.0f, 0.0 },        { Bank::trimSlot, -250.0f, 0.0 },
        { Bank::klevTrimSlot, 0.0f, 1.0 },       { Bank::klevTrimSlot, 30.0f, 0.0316228 },
        { Bank::klevTrimSlot, 100.0f, 0.0 },     { Bank::klevTrimSlot, 140.0f, 0.0 },
        { Bank::driveSlot, 0.0f, 1.0 },          { Bank::driveSlot, 18.0f, 7.943282 },
        { Bank::driveSlot, 24.0f, 7.943282 },    { Bank::driveSlot, -3.0f, 1.0 } };

    for (const auto& c : cases)
    {
        const double g = Bank::gainFor (c.slot, c.value);
        // Zero is compared directly because the other branch divides by the expected value. That
        // branch needs a relative error: an absolute 2e-6 would be a fifth of the smallest gain in
        // the table.
        if (c.expected == 0.0)
            EXPECT_EQ (g, 0.0) << "slot " << c.slot << " at " << c.value;
        else
            EXPECT_NEAR (g / c.expected, 1.0, 2e-6) << "slot " << c.slot << " at " << c.value;
        EXPECT_TRUE (isSinglePrecision (g)) << "slot " << c.slot << " at " << c.value;
    }
}

TEST (SmootherBank, EverySlotAtRestCostsOneCoreCallPerPiece)
{
    SmootherRig rig;

    // Before the first reset the bank is not used: the core reads the mirrors directly.
    rig.set (Bank::ceilingSlot, -3.0f);
    EXPECT_FALSE (rig.bank.smoothersReady());
    EXPECT_EQ (rig.run (700), (Calls { { 0, 700 } }));
    EXPECT_EQ (rig.bank.smoothedValue (Bank::ceilingSlot), -3.0f);
    // The grid does not run before the first reset, otherwise the 700 samples would have left a
    // phase of 28.
    EXPECT_EQ (rig.bank.getGridPhase(), 0);

    rig.bank.resetSmoothers (48000.0);
    rig.bank.updateSmootherTargets();
    EXPECT_TRUE (rig.bank.smoothersReady());
    // A resting bank hands over the piece whole, even though it is longer than a sub-block. A core
    // must therefore ask hasSamples before it reads per-sample gains.
    EXPECT_EQ (rig.run (1000), (Calls { { 0, 1000 } }));
    // The grid keeps counting at rest, here to 1000 - 31 x 32 = 8, so that a later move starts on
    // the same grid.
    EXPECT_EQ (rig.bank.getGridPhase(), 1000 % 32);
    for (int slot = 0; slot < Bank::numSlots; ++slot)
    {
        EXPECT_FALSE (rig.bank.hasSamples (slot)) << slot;
        EXPECT_EQ (rig.bank.smoothedValue (slot), rig.mirrors[slot].get()) << slot;
    }
    // A resting slot still has an output, here unity gain for a klev trim of 0.
    EXPECT_EQ (rig.bank.output (Bank::klevTrimSlot), 1.0);
}

TEST (SmootherBank, SubBlocksFallOnTheThirtyTwoSampleGridAcrossPieces)
{
    SmootherRig rig;
    rig.bank.resetSmoothers (48000.0);
    EXPECT_EQ (rig.run (20), (Calls { { 0, 20 } }));
    ASSERT_EQ (rig.bank.getGridPhase(), 20);

    rig.set (Bank::gainSlot, -6.0f);
    rig.bank.updateSmootherTargets();
    // The grid stands at 20, so the first call takes the 12 samples up to the next boundary. Two
    // full sub-blocks follow, and the remaining 24 samples become the new phase.
    EXPECT_EQ (rig.run (100), (Calls { { 0, 12 }, { 12, 32 }, { 44, 32 }, { 76, 24 } }));
    EXPECT_EQ (rig.bank.getGridPhase(), 24);
    EXPECT_FALSE (rig.bank.isAtRest (Bank::gainSlot));
}

TEST (SmootherBank, HostMoveGlidesSlewLimitedThenWithFiveMillisecondTimeConstant)
{
    const struct { int slot; float from, to; } moves[] {
        { Bank::gainSlot, 0.0f, -6.0f },
        { Bank::driveSlot, 18.0f, 9.0f },   // skewed range: the glide is even on the dial, not in dB
    };
    // Positions run from 0 to 1 over the range. The largest step is 1 / 3840 per sample and the
    // rate is 1 / 240, so the slew limit rules while the distance is above 240 / 3840 = 0.0625;
    // below that the exponential approach takes over.
    const double fs = 48000.0, maxStep = 1.0 / (0.08 * fs), rate = 1.0 / (0.005 * fs);

    for (const auto& m : moves)
    {
        SCOPED_TRACE (SmootherRig::rows[m.slot].id);
        SmootherRig rig;
        rig.set (m.slot, m.from);
        // The reset takes over the mirror value at once, so only the set that follows it is heard
        // as a glide.
        rig.bank.resetSmoothers (fs);
        rig.set (m.slot, m.to);
        rig.bank.updateSmootherTargets();

        // For the gain row this is 0.5 to 0.25, since -6 dB lies a quarter of the way up from -12
        // to 12.
        const double start = rig.position (m.slot, m.from), end = rig.position (m.slot, m.to);
        const auto trace = rig.follow (m.slot, 4000);
        ASSERT_GT (trace.gains.size(), 64u);

        // Far from the target the slew limit rules: one maximum step per sample.
        for (int k = 0; k < 32; ++k)
            EXPECT_NEAR (rig.position (m.slot, valueOfGain (m.slot, trace.gains[(size_t) k])),
                         start - (k + 1) * maxStep, 2e-5) << "sample " << k;

        // Every sub-block starts where the one before ended, the first one on the old gain.
        EXPECT_EQ (trace.previousOutputs.front(), Bank::gainFor (m.slot, m.from));
        for (size_t b = 1; b < trace.previousOutputs.size(); ++b)
            EXPECT_EQ (trace.previousOutputs[b], trace.lastGainOfSubBlock[b - 1]);

        // Each gain is the range's curve at the position reached, not a line drawn in dB.
        for (size_t b = 0; b + 1 < trace.positionsAtEnd.size(); ++b)
            EXPECT_EQ (trace.lastGainOfSubBlock[b], Bank::gainFor (m.slot, rig.value (m.slot, trace.positionsAtEnd[b])));

        // Closer in, the remaining distance shrinks by 1/(0.005 fs) of itself per sample.
        int exponentialBlocks = 0;
        for (size_t b = 1; b < trace.positionsAtEnd.size(); ++b)
        {
            const double before = std::abs (trace.positionsAtEnd[b - 1] - end), after = std::abs (trace.positionsAtEnd[b] - end);
            // Both ends of the sub-block have to lie in the exponential part. The lower limit
            // leaves out the last stretch, where a sample would move by no more than 1 / fs; there
            // the test checks only the arrival.
            if (before * rate < maxStep && after * rate > 1.0 / fs)
            {
                // Over 32 samples the distance shrinks to (239 / 240)^32, about 0.875 of what it
                // was.
                EXPECT_NEAR (after / before, std::pow (1.0 - rate, 32), 1e-9) << "sub-block " << b;
                ++exponentialBlocks;
            }
        }
        // Makes sure the check above was really reached. Falling from 0.0625 to the lower limit of
        // 0.005 takes about 600 samples, or some 19 sub-blocks.
        EXPECT_GT (exponentialBlocks, 10);

        // The move ends in finite time, no sooner than the slew limit allows, on the exact value.
        const double slewLimitedSamples = std::abs (end - start) / maxStep;
        // For the gain row the limit is 0.25 x 3840 = 960 samples. The exponential end can only
        // add to that, and the next line allows it 1000 more.
        EXPECT_GE (trace.samplesUntilRest, (int) slewLimitedSamples);
        EXPECT_LE (trace.samplesUntilRest, (int) slewLimitedSamples + 1000);
        EXPECT_EQ (rig.bank.output (m.slot), Bank::gainFor (m.slot, m.to));
        // The resting value is the mirror's own value, not one that has been through the range
        // conversion and picked up rounding.
        EXPECT_EQ (rig.bank.smoothedValue (m.slot), m.to);
    }
}

TEST (SmootherBank, PositionSlotsGlideByTheSameRuleWithoutPerSampleOutput)
{
    SmootherRig rig;
    rig.set (Bank::ceilingSlot, 0.0f);
    rig.bank.resetSmoothers (48000.0);
    rig.set (Bank::ceilingSlot, -12.0f);
    rig.bank.updateSmootherTargets();

    // Full range in 80 ms at most: 32 samples at 48 kHz move the 24 dB range by 0.2 dB.
    std::vector<float> values;
    // The cap of eight pieces ends the loop even if the slot never settles, in which case the last
    // check fails.
    for (int piece = 0; piece < 8 && ! rig.bank.allAtRest(); ++piece)
        rig.bank.processChunk (512, [&] (int, int) {
            EXPECT_FALSE (rig.bank.hasSamples (Bank::ceilingSlot));
            values.push_back (rig.bank.smoothedValue (Bank::ceilingSlot));
        });

    ASSERT_GT (values.size(), 30u);
    EXPECT_NEAR (values[0], -0.2f, 1e-5f);
    EXPECT_NEAR (values[1], -0.4f, 1e-5f);
    // Read backwards the values must ascend, so in time they only fall or stay, without overshoot.
    EXPECT_TRUE (std::is_sorted (values.rbegin(), values.rend()));
    EXPECT_EQ (values.back(), -12.0f);
}

TEST (SmootherBank, SnapRampsChangedValuesLinearlyOverFiveMilliseconds)
{
    // Five milliseconds at 44.1 kHz are 220.5 samples, and the half is dropped.
    const struct { double fs; int rampLength; } rates[] { { 48000.0, 240 }, { 44100.0, 220 }, { 96000.0, 480 } };
    const double newTrim = Bank::decibelGain (-12.0f);
    ASSERT_NEAR (newTrim, std::pow (10.0, -0.6), 1e-7);

    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.fs);
        SmootherRig rig;
        rig.bank.resetSmoothers (r.fs);
        ASSERT_EQ (rig.bank.getRampLength(), r.rampLength);

        // A state load: Trim and Composure change, Gain does not.
        rig.bank.snapRequest.store (1);
        rig.set (Bank::trimSlot, -12.0f);
        rig.set (Bank::composureSlot, 80.0f);
        rig.bank.updateSmootherTargets();
        EXPECT_EQ (rig.bank.snapRequest.load(), 0);
        EXPECT_TRUE (rig.bank.isAtRest (Bank::gainSlot));

        std::vector<double> trim;
        int processed = 0;
        rig.bank.processChunk (r.rampLength + 64, [&] (int offset, int length) {
            // Gain was not changed by the load, so it must stay at rest instead of running a ramp
            // between equal values.
            EXPECT_FALSE (rig.bank.hasSamples (Bank::gainSlot));
            if (rig.bank.hasSamples (Bank::trimSlot))
                trim.insert (trim.end(), rig.bank.samples (Bank::trimSlot),
                             rig.bank.samples (Bank::trimSlot) + std::min (length, Bank::subBlockSize));

            processed = offset + length;
            // Composure has no per-sample output and is read once per call, at the end of the
            // sub-block. At 48 kHz it stands at 50 + 30 x 32 / 240 = 54 after the first one.
            const double share = std::min (1.0, (double) processed / r.rampLength);
            EXPECT_NEAR (rig.bank.smoothedValue (Bank::composureSlot), 50.0 + 30.0 * share, 1e-4) << "after " << processed;
        });

        ASSERT_GE ((int) trim.size(), r.rampLength);
        // The ramp is straight in gain, not in dB: halfway down, the trim gain is about 0.626. The
        // last ramp sample is left to the next loop, which demands the exact end value.
        for (int k = 0; k + 1 < r.rampLength; ++k)
            EXPECT_NEAR (trim[(size_t) k], 1.0 + (newTrim - 1.0) * (k + 1) / r.rampLength, 1e-12) << "sample " << k;
        for (size_t k = (size_t) r.rampLength - 1; k < trim.size(); ++k)
            EXPECT_EQ (trim[k], newTrim) << "sample " << k;

        EXPECT_TRUE (rig.bank.allAtRest());
        EXPECT_EQ (rig.bank.output (Bank::trimSlot), newTrim);
        EXPECT_EQ (rig.bank.output (Bank::gainSlot), 1.0);
    }
}

TEST (SmootherBank, DriveAndKlevTrimMovedTogetherMoveInLockstep)
{
    const struct
    {
        const char* name;
        float driveFrom, driveTo, trimFrom, trimTo;
        bool gesture;
        // Slot of the parameter that sets the pace, or -1 if the two are not coupled.
        int leader;
    } cases[] {
        { "drive moves further", 0.0f, 18.0f, 0.0f, 3.0f, false, Bank::driveSlot },
        { "klev trim moves a little further", 0.0f, 9.0f, 0.0f, 24.0f, false, Bank::klevTrimSlot },
        { "equal moves, drive leads", 0.0f, 18.0f, 0.0f, 30.0f, false, Bank::driveSlot },
        { "drive dragged, trim holds", 6.0f, 12.0f, 4.0f, 4.0f, true, Bank::driveSlot },
        { "drive alone, no coupling", 6.0f, 12.0f, 4.0f, 4.0f, false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SmootherRig rig;
        rig.set (Bank::driveSlot, c.driveFrom);
        rig.set (Bank::klevTrimSlot, c.trimFrom);
        rig.bank.resetSmoothers (48000.0);

        rig.bank.driveGesture.store (c.gesture ? 1 : 0);
        rig.set (Bank::driveSlot, c.driveTo);
        rig.set (Bank::klevTrimSlot, c.trimTo);
        // The leader is the slot with the longer way to go on its dial, not in dB. In the second
        // case, drive 0 to 9 covers 0.5^0.465, about 0.72 of its skewed range, and trim 0 to 24
        // covers 0.8, so trim leads. With equal distances drive leads.
        rig.bank.updateSmootherTargets();
        ASSERT_EQ (rig.bank.getLeaderSlot(), c.leader);

        // Without coupling drive is treated as the leader, since it is the one that moves in that
        // case.
        const int leader = c.leader < 0 ? Bank::driveSlot : c.leader;
        const int follower = leader == Bank::driveSlot ? Bank::klevTrimSlot : Bank::driveSlot;
        const float leaderFrom = leader == Bank::driveSlot ? c.driveFrom : c.trimFrom;
        const float leaderTo = leader == Bank::driveSlot ? c.driveTo : c.trimTo;
        const float followerFrom = follower == Bank::driveSlot ? c.driveFrom : c.trimFrom;
        const float followerTo = follower == Bank::driveSlot ? c.driveTo : c.trimTo;

        int subBlocks = 0;
        for (int piece = 0; piece < 20 && ! rig.bank.allAtRest(); ++piece)
        {
            rig.bank.processChunk (512, [&] (int, int length) {
                if (! rig.bank.hasSamples (leader))
                    return;
                ++subBlocks;
                // A coupled follower delivers samples even if its own value does not change, as in
                // the drag case where trim stays at 4. An uncoupled one delivers none. The
                // assertion leaves only the lambda, so the later pieces still run.
                ASSERT_EQ (rig.bank.hasSamples (follower), c.leader >= 0);
                if (c.leader < 0)
                    return;

                // The follower sits at the leader's relative progress, sample by sample.
                for (int k = 0; k < length; ++k)
                {
                    // Progress is measured in parameter units: with drive at 9 on its way from 0
                    // to 18 it is 0.5, and a trim going from 0 to 3 is expected at 1.5.
                    const double progress = (valueOfGain (leader, rig.bank.samples (leader)[k]) - leaderFrom) / (leaderTo - leaderFrom);
                    const float expected = (float) (followerFrom + progress * (followerTo - followerFrom));
                    EXPECT_NEAR (valueOfGain (follower, rig.bank.samples (follower)[k]), expected, 2e-3) << "sample " << k;
                }
            });
        }

        EXPECT_GT (subBlocks, 10);
        EXPECT_TRUE (rig.bank.allAtRest());
        // The coupling is released once both slots rest, so it cannot carry over into the next
        // move.
        EXPECT_EQ (rig.bank.getLeaderSlot(), -1);
        EXPECT_EQ (rig.bank.smoothedValue (follower), followerTo);
        EXPECT_EQ (rig.bank.output (follower), Bank::gainFor (follower, followerTo));
        EXPECT_EQ (rig.bank.output (leader), Bank::gainFor (leader, leaderTo));
    }
}

TEST (SmootherBank, TargetsAreReadOncePerHostBlock)
{
    SmootherRig rig;
    rig.bank.resetSmoothers (48000.0);
    rig.bank.updateSmootherTargets();

    // Changed and changed back between two target updates: never heard.
    rig.set (Bank::gainSlot, -6.0f);
    // There was no target update after the change, so the slot stays at rest and the piece is not
    // divided.
    EXPECT_EQ (rig.run (256), (Calls { { 0, 256 } }));
    EXPECT_EQ (rig.bank.smoothedValue (Bank::gainSlot), 0.0f);
    rig.set (Bank::gainSlot, 0.0f);
    rig.bank.updateSmootherTargets();
    EXPECT_EQ (rig.run (256), (Calls { { 0, 256 } }));
    EXPECT_EQ (rig.bank.output (Bank::gainSlot), 1.0);

    rig.set (Bank::gainSlot, -6.0f);
    rig.bank.updateSmootherTargets();
    // The 512 samples before this left the grid at phase 0, so 64 samples make exactly two
    // sub-blocks.
    EXPECT_EQ (rig.run (64).size(), 2u);
}

TEST (SmootherBank, EngineResetInsideTheCoreSnapsAndRestartsTheGridAtThatCall)
{
    SmootherRig rig;
    rig.bank.resetSmoothers (48000.0);
    EXPECT_FALSE (rig.bank.resetHappened.load());
    // Moves the grid off zero, so that a restart at the reset can be told from a grid that simply
    // runs on.
    rig.run (20);

    rig.set (Bank::gainSlot, -6.0f);
    rig.bank.updateSmootherTargets();

    // The first sub-block's core resets the engines, and with them the bank: the rest of the
    // piece is at rest on the new value, and the grid counts from where that call began.
    bool sawSamplesAfterReset = false;
    Calls calls;
    rig.bank.processChunk (100, [&] (int offset, int length) {
        calls.emplace_back (offset, length);
        if (offset == 0)
        {
            // The mirror is changed again before the reset, which must snap to this newest value
            // and not to the target of -6 that was picked up earlier.
            rig.set (Bank::gainSlot, -3.0f);
            rig.bank.resetForEngineReset (48000.0);
            EXPECT_EQ (rig.bank.getGridPhase(), 0);
        }
        else
        {
            sawSamplesAfterReset = sawSamplesAfterReset || rig.bank.hasSamples (Bank::gainSlot);
        }
    });

    // After the reset nothing moves any more, so the remaining 88 samples arrive as one call
    // instead of following the grid.
    EXPECT_EQ (calls, (Calls { { 0, 12 }, { 12, 88 } }));
    EXPECT_FALSE (sawSamplesAfterReset);
    // The flag must be down again when processChunk returns, otherwise the next piece would be
    // taken for one with a reset in it.
    EXPECT_FALSE (rig.bank.resetHappened.load());
    // The grid counts from the start of the call that did the reset, so its 12 samples and the
    // later 88 both count: 100 - 3 x 32 = 4.
    EXPECT_EQ (rig.bank.getGridPhase(), 100 % 32);
    EXPECT_EQ (rig.bank.smoothedValue (Bank::gainSlot), -3.0f);
    EXPECT_EQ (rig.bank.output (Bank::gainSlot), Bank::decibelGain (-3.0f));

    // The same inside a whole-piece call while everything rests.
    rig.bank.processChunk (20, [&] (int, int) { rig.bank.resetForEngineReset (48000.0); });
    // The phase was 4 before this piece. A grid that ignored the reset would now stand at 24.
    EXPECT_EQ (rig.bank.getGridPhase(), 20);
    EXPECT_FALSE (rig.bank.resetHappened.load());
}

TEST (SmootherBank, ProcessingAndTargetUpdatesDoNotAllocate)
{
    SmootherRig rig;
    rig.bank.resetSmoothers (48000.0);
    int coreCalls = 0;
    // The lambda is passed as it is, without a std::function, so that the callback itself brings
    // no allocation into the count.
    auto core = [&coreCalls] (int, int) { ++coreCalls; };

    const long before = allocationsOnThisThread();
    const struct { int slot; float value; int snap; } blocks[] {
        { Bank::gainSlot, -6.0f, 0 }, { Bank::driveSlot, 12.0f, 0 }, { Bank::klevTrimSlot, 9.0f, 1 },
        { Bank::composureSlot, 10.0f, 0 }, { Bank::trimSlot, -12.0f, 1 } };
    for (const auto& b : blocks)
    {
        rig.set (b.slot, b.value);
        // Some snaps arrive while another slot is still gliding. Drive needs over 3000 samples to
        // reach 12 dB but gets only 1024 before the klev trim snap, so that path is covered by the
        // count too.
        rig.bank.snapRequest.store (b.snap);
        rig.bank.updateSmootherTargets();
        for (int piece = 0; piece < 4; ++piece)
            rig.bank.processChunk (256, core);
    }
    EXPECT_EQ (allocationsOnThisThread(), before);
    // Five blocks of four pieces would give only 20 calls if the bank stayed at rest, so more than
    // 40 shows that the sub-block path was running while allocations were counted.
    EXPECT_GT (coreCalls, 40);
}
