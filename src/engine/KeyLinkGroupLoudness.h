#pragma once

#include "engine/GatedBlockHistory.h"
#include "engine/LoudnessRangeHistory.h"
#include "processor/InstanceLinkBus.h"

#include <cstdint>

// The loudness of a whole Key Link group, as if all members' channels were one programme: every
// member publishes the K-weighted power of each 100 ms block of the host timeline, and every
// pooling member sums those powers block by block and gates them itself, so all members read the
// same integrated loudness, loudness range and highest true peak.
//
// The histories are sized by prepare and never grow on the audio thread. The loudness range is
// kept sorted as values arrive (LoudnessRangeHistory), and the relative-gate rescan of the gated
// blocks runs at most once per core call however many blocks the call brought, so a call never
// pays more than one pass over the history. Audio thread only; the owner publishes the values.
class KeyLinkGroupLoudness
{
public:
    static constexpr int historyCapacity = 288000;   // 8 hours of 100 ms blocks, and of 1 s values
    static constexpr int ringLength = 30;             // 3 s of 100 ms blocks
    static constexpr int maxBlocksPerUpdate = 32;

    // Makes room for the full histories and clears. Allocates: preparation only.
    void prepare();

    // Everything measured forgotten; the next update starts the block numbering afresh.
    void reset() noexcept;
    // The same, but the block numbering runs on: a reset that travels with the audio timeline.
    void clearMeasurement() noexcept;

    void notePeak (float truePeakDb) noexcept;

    // Takes in the group blocks up to newestComplete, the newest 100 ms block that every member
    // has certainly finished, at most 32 of them: each is the sum of the powers that the linked
    // members at this rate published for it (blocks nobody published are skipped).
    void advance (const InstanceLinkBus& bus, double sampleRate, std::int64_t newestComplete) noexcept;

    // Once per core call, after the updates: the integrated value follows the blocks gated so far.
    void finishCall() noexcept;

    float lufs() const noexcept   { return lufsValue; }
    float lra() const noexcept    { return lraValue; }
    float peak() const noexcept   { return peakValue; }
    int gatedBlocks() const noexcept     { return gated.size(); }
    int shortTermValues() const noexcept { return shortTerm.size(); }

    std::int64_t nextGroupBlock = -1;   // next 100 ms block to take in; -1 none

private:
    void takeBlock (double power) noexcept;

    double ring[ringLength] {};
    int ringWrite = 0, ringFilled = 0;
    GatedBlockHistory gated;
    LoudnessRangeHistory shortTerm;
    int lraTick = 0;
    bool integratedDue = false;
    float lufsValue = -140.0f, lraValue = 0.0f, peakValue = -140.0f;
};
