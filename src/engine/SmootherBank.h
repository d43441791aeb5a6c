#pragma once

#include "engine/SmootherSlot.h"

#include <atomic>

// The nine smoothed parameters and the 32-sample grid they advance on. The bank decides how a piece
// of a host block is cut for the block core; the core itself is handed in as a callable, so the
// bank knows nothing of the processor. Everything except the three atomics belongs to the audio
// thread (and to prepareToPlay, which runs under the same callback lock).
class SmootherBank
{
public:
    static constexpr int numSlots = 9;
    static constexpr int subBlockSize = SmootherSlot::maxSubBlock;

    enum SlotIndex : int
    {
        gainSlot = 0,
        trimSlot,
        composureSlot,
        gripSlot,
        energySlot,
        foresightSlot,
        ceilingSlot,
        driveSlot,
        klevTrimSlot
    };

    // Binding: bank[i].bind (parameter, mirror) in slot order.
    SmootherSlot& operator[] (int slot) noexcept             { return slots[slot]; }
    const SmootherSlot& operator[] (int slot) const noexcept { return slots[slot]; }

    // Snaps every slot to its mirror with no ramp and makes the bank ready. The engine reset's
    // variant also tells the chunk driver that the grid restarted inside the core call.
    void resetSmoothers (double sampleRate) noexcept;
    void resetForEngineReset (double sampleRate) noexcept;

    // Once per host block: reads the nine mirrors, so a value changed and changed back within
    // one host block is never seen.
    void updateSmootherTargets() noexcept;

    // Runs one piece of a host block: core (offsetInPiece, length) is called once per sub-block,
    // or once for the whole piece while every slot rests. Sub-block ends fall on multiples of 32
    // samples counted continuously across pieces and host blocks.
    template <typename CoreCall>
    void processChunk (int numSamples, CoreCall&& core)
    {
        if (ready == 0 || allAtRest())
        {
            if (ready != 0)
            {
                clearHasSamples();
                gridPhase = (gridPhase + numSamples) % subBlockSize;
            }

            core (0, numSamples);
            afterCoreCall (numSamples);
            return;
        }

        for (int done = 0; done < numSamples;)
        {
            const int length = advanceSubBlock (numSamples - done);
            core (done, length);
            afterCoreCall (length);
            done += length;
        }
    }

    // Parameter units for the sub-block being processed; the mirror itself before the first reset.
    float smoothedValue (int slot) const noexcept;

    bool isAtRest (int slot) const noexcept { return slots[slot].isAtRest (rampLength); }
    bool allAtRest() const noexcept;

    // What the block core reads of the gain slots (Gain, Trim, Drive, Klev Trim).
    double output (int slot) const noexcept             { return slots[slot].output; }
    double previousOutput (int slot) const noexcept     { return slots[slot].previousOutput; }
    bool hasSamples (int slot) const noexcept           { return slots[slot].hasSamples; }
    const double* samples (int slot) const noexcept     { return slots[slot].samples; }

    bool smoothersReady() const noexcept { return ready != 0; }

    // Every slot follows a parameter through its mirror: only then can the bank be reset.
    bool isBound() const noexcept
    {
        for (const auto& s : slots)
            if (s.parameter == nullptr || s.mirror == nullptr)
                return false;
        return true;
    }
    int getGridPhase() const noexcept    { return gridPhase; }
    int getRampLength() const noexcept   { return rampLength; }
    int getLeaderSlot() const noexcept   { return leaderSlot; }

    static constexpr bool isGainSlot (int slot) noexcept
    {
        return slot == gainSlot || slot == trimSlot || slot == driveSlot || slot == klevTrimSlot;
    }

    // Output rules, in single precision like every dB-to-gain conversion of the product.
    static double decibelGain (float db) noexcept;       // Gain, Trim: 0 at or below -100 dB
    static double klevTrimGain (float cutDb) noexcept;   // a cut: 0 at or above 100 dB
    static double driveGain (float driveDb) noexcept;    // 0..18 dB, the clipper's own conversion
    static double gainFor (int slot, float value) noexcept;

    std::atomic<int> snapRequest { 0 };         // raised by state loads and preset applies; exchanged on the audio thread
    std::atomic<int> driveGesture { 0 };        // 1 while the editor's Drive dial is dragged; written on the message thread
    std::atomic<bool> resetHappened { false };  // set by the engine reset inside a core call; consumed right after it

private:
    void snapAll (double sampleRate) noexcept;
    void snapToTargets() noexcept;
    void updateCoupling (bool driveChanged, bool klevTrimChanged) noexcept;
    int advanceSubBlock (int remaining) noexcept;
    void afterCoreCall (int length) noexcept;
    void clearHasSamples() noexcept;

    template <typename Rule, typename FollowerRule>
    void advanceGainSlot (SmootherSlot& slot, SmootherSlot* follower, int length, Rule rule, FollowerRule followerRule) noexcept;

    SmootherSlot slots[numSlots];
    int leaderSlot = -1;        // coupling leader, driveSlot or klevTrimSlot
    float leaderStart = 0.0f;   // leader's value, parameter units, where its move started
    float leaderEnd = 0.0f;
    int ready = 0;
    int rampLength = 1;         // post-snap ramp, samples
    int gridPhase = 0;          // position on the 32-sample grid, carried across calls
};
