#pragma once

#include <juce_core/juce_core.h>

#include <limits>

// What the editor's providers hand to the meters on each of their ticks, as plain values: a
// reading that is not live already holds its floor here (-140 dB, 0, correlation 1).
namespace LiveFeeds
{
constexpr float floorDb = -140.0f;

struct InputMeter
{
    float levelLeft = floorDb, levelRight = floorDb;   // live input levels
    float peakHoldLeft = floorDb, peakHoldRight = floorDb;
};

struct LoudnessPanel
{
    juce::String channelFormat;
    bool stereo = false, lfe = false;
    float lfePeak = floorDb;

    float lufsIntegrated = floorDb, lufsShortTerm = floorDb, lufsMomentary = floorDb, lra = 0.0f;

    bool groupShown = false, groupDimmed = false;
    float groupLufsIntegrated = floorDb, groupTruePeakMax = floorDb, groupLra = 0.0f;

    bool referenceAvailable = false, reference51Wanted = false;
    float truePeakOut = floorDb;

    float peakOut = floorDb, truePeakMax = floorDb, plr = 0.0f, correlation = 1.0f, trimPeak = floorDb;
    float grSlow = 0.0f, grFast = 0.0f, grMax = 0.0f;   // 0 or negative
    bool truePeakBelowZero = true;

    bool matchDrift = false;                           // the match row shows DRIFT, not the offset
    float matchValue = std::numeric_limits<float>::quiet_NaN();
    bool matchPulse = false;                           // a Match press just captured
    bool trimCommitAvailable = false;                  // "→ TRIM" offered

    bool keyLinkOn = false, keyLinkRateMismatch = false, keyLinkPooling = false;
    int keyLinkCount = 0;                              // used and linked slots, this one included

    bool foresightMarkerShown = false;
    float foresightMarker = 0.0f;
    bool gainActive = false;
};

// The stage-2 readout panel's record, pushed every second 16 ms tick.
struct Readouts
{
    float peakIn = floorDb, clipDepth = 0.0f, clipPercent = 0.0f, trim = 0.0f;
    float truePeak = floorDb, truePeakMax = floorDb, lufsIntegrated = -100.0f, lra = 0.0f, lfePeak = floorDb;
    float clipBalanceFront = 0.0f, clipBalanceSurround = 0.0f, clipBalanceHeight = 0.0f;
    bool active = false;
    bool matchValid = false, matchDrift = false;
    float matchValue = 0.0f;
    bool matchPulse = false;
};
} // namespace LiveFeeds
