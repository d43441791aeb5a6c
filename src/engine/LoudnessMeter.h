#pragma once

#include "engine/CorrelationMeter.h"
#include "engine/GatedBlockHistory.h"
#include "engine/HalfBandOversampler.h"
#include "engine/KWeightingFilter.h"
#include "engine/LoudnessRangeHistory.h"
#include "processor/ChannelSplit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The stage-1 meter bank: everything the stage-1 meters of the editor show is measured here on the
// audio thread and left in atomic fields that the editor polls: input peaks, PEAK OUT, LFE PEAK,
// TRIM PEAK, TP MAX, TP OUT, CORR, the three gain-reduction values, and the loudness of the input
// and of the stage-1 output (momentary, short-term, gated integrated, loudness range) in 100 ms
// blocks of K-weighted power, every full-range channel weighing 1. It also keeps the stage-1 level
// match and hands the 100 ms blocks of the output, aligned to the host timeline, to Key Link.
//
// Threads: prepare and resetFilters run with the audio stopped (under the callback lock); the
// measurements, resetAll and resetIfLayoutChanged on the audio thread; the editor's resets and
// getters on the message thread. Holds and displays are atomics (holds rise by compare-and-swap,
// so a reset to 0 is never overwritten by a stale smaller value). The histories belong to the
// audio thread alone: a reset of them from the message thread shows at once in the displays and is
// handed to the audio thread by a flag, which empties the histories before its next measurement.
// Nothing here allocates or locks after prepare.
class LoudnessMeter
{
public:
    static constexpr int historyCapacity = 36000;   // 1 h of 400 ms blocks, 10 h of short-term values
    static constexpr int ringLength = 30;           // 30 x 100 ms: the short-term window
    static constexpr int momentaryBlocks = 4;       // 4 x 100 ms: the momentary window
    static constexpr int blocksPerShortTermValue = 10;
    static constexpr int numFoldChannels = 5;       // L, R, C, Ls, Rs of the 5.1 fold-down
    static constexpr int truePeakChannels = 6;
    static constexpr float floorDb = -140.0f;

    // One completed 100 ms block of the output on the host timeline: its number (timeline sample
    // position / block length) and its mean K-weighted power.
    struct AlignedBlock
    {
        std::int64_t blockIndex = -1;
        float meanPower = 0.0f;
    };

    // The loudness of a mean power: 10 log10 (P) - 0.691 (the offset as a single-precision
    // constant), -140 for P at or below 1e-20.
    static double loudnessOf (double meanPower) noexcept;

    //==============================================================================================
    // Preparation and lifecycle (audio stopped).
    void prepare (const ChannelSplit& split, int maxBlockSize, double sampleRate);
    void setOversamplerCoefficients (const double* coefficients) noexcept;
    void resetFilters() noexcept;

    //==============================================================================================
    // Measurements (audio thread). Each does nothing while active is false or when the buffer has
    // no channels or no samples.
    void setFoldDownActive (bool foldDown) noexcept;
    void measureInputPeaks (const juce::AudioBuffer<double>& input, int numSamples) noexcept;
    void measureOutputPeaks (const juce::AudioBuffer<double>& tap, int numSamples) noexcept;
    void measureTrimPeak (const juce::AudioBuffer<double>& tap, int numSamples) noexcept;
    void measureTruePeakMax (const juce::AudioBuffer<double>& oversampled, int numOversampledSamples) noexcept;
    void measureTruePeak (const juce::AudioBuffer<double>& folded, int numSamples) noexcept;
    void measureCorrelation (const juce::AudioBuffer<double>& tap, int numSamples) noexcept;
    void measureGainReduction (int numSamples, float slowDb, float fastDb) noexcept;
    void measureInputLoudness (const juce::AudioBuffer<double>& input, int numSamples) noexcept;
    // timelinePosition: the host timeline sample of the block's first sample, -1 when unknown.
    void measureOutputLoudness (const juce::AudioBuffer<double>& tap, int numSamples, std::int64_t timelinePosition) noexcept;
    void resetIfLayoutChanged() noexcept;

    // Audio thread: a full reset of the measurements (not the filters, the correlation, the
    // sustained and fast gain reduction, the timeline blocks or the match).
    void resetAll() noexcept;

    // Audio thread, after a transport jump: the 100 ms timeline numbering starts again and blocks
    // not yet handed on are dropped.
    void restartTimeline() noexcept;

    //==============================================================================================
    // Editor operations (message thread; lock-free).
    void resetTruePeakMax() noexcept;
    void clearTruePeakMaxOver() noexcept;
    void resetOutputPeak() noexcept;
    void resetLfePeak() noexcept;
    void resetTrimPeak() noexcept;
    void resetTruePeakOut() noexcept;
    void resetInputPeakLeft() noexcept;
    void resetInputPeakRight() noexcept;
    // Output and input integrated loudness and the input short-term value; with alsoMatch the
    // match too. The displays clear at once, the histories at the next measurement.
    void resetIntegrated (bool alsoMatch = false) noexcept;
    // The loudness-range history: the display clears at once, the history at the next measurement.
    void resetLoudnessRange() noexcept;

    float getPeakToLoudness() const noexcept;   // TP MAX - LUFS-I, 0 while either is at the floor
    bool isTruePeakMaxClean() const noexcept;
    bool canCaptureMatch() const noexcept;
    float getMatchOffset() const noexcept;      // input minus output LUFS-I; NaN while unavailable
    float getMatchDrift() const noexcept;       // short-term difference now minus at the capture

    // The processor timer, while no audio arrives: the displays go back to rest, holds and
    // histories stay.
    void resetDisplays() noexcept;

    // The stage-1 gain reduction now, in dB (positive = reduction): sustained plus fast.
    float currentGainReductionDb() const noexcept   { return grSlow.load() + grFast.load(); }

    // Match (parameter handling, any thread).
    bool captureMatch() noexcept;
    void clearMatch() noexcept;

    int getBlockLength() const noexcept   { return blockLength; }

    // Audio thread: the last block's true peak after the Trim, linear (Key Link publishes it).
    float getTruePeakTrimmed() const noexcept   { return truePeakTrimmed; }

    //==============================================================================================
    // Set by the block core on the audio thread; read by the processor timer.
    std::atomic<bool> active { true };
    float trimDb = 0.0f;                     // audio thread: the stage-1 Trim of this block

    std::atomic<bool> hasLfe { false };      // written at preparation, read by the editor

    // Peak holds, linear magnitude, 0 after a reset; and their displays in dB.
    std::atomic<float> inputPeakHold[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> peakOutHold { 0.0f }, lfePeakHold { 0.0f }, trimPeakHold { 0.0f };
    std::atomic<float> truePeakMaxHold { 0.0f }, truePeakOutHold { 0.0f };

    std::atomic<float> inputPeakDb[2] { { floorDb }, { floorDb } };
    std::atomic<float> peakOutDb { floorDb }, lfePeakDb { floorDb }, trimPeakDb { floorDb };
    std::atomic<float> truePeakMaxDb { floorDb }, truePeakOutDb { floorDb };
    std::atomic<bool> overZero { false };    // TP MAX went above 0 dBFS since its last reset

    // Gain reduction in dB, positive = reduction; the editor writes grMax = 0 to reset it.
    std::atomic<float> grSlow { 0.0f }, grFast { 0.0f }, grMax { 0.0f };

    std::atomic<float> correlation { 1.0f };

    // Loudness displays: LUFS with the floor -140, the range in LU.
    std::atomic<float> lufsMomentary { floorDb }, lufsShortTerm { floorDb }, lufsIntegrated { floorDb };
    std::atomic<float> loudnessRange { 0.0f };
    std::atomic<float> inputShortTerm { floorDb }, inputLufsIntegrated { floorDb };

    // The number of 400 ms blocks in each integrated measurement; the match needs both above 0.
    std::atomic<int> inputGatedCount { 0 };
    std::atomic<int> outputGatedCount { 0 };

    // Results of a capture: the cut the engine applies and the reference DRIFT is measured from.
    std::atomic<float> matchCutDb { 0.0f };
    std::atomic<float> driftReference { 0.0f };
    // Raised when a change of the meter reference dropped the match; the block core passes it on
    // to the processor, whose editor switches Match off.
    std::atomic<bool> matchOffRequested { false };

    // Audio thread: the timeline blocks completed during the last output measurement, the first
    // alignedReady of them valid. Read by Key Link right after that measurement.
    std::vector<AlignedBlock> alignedBlocks;
    int alignedReady = 0;

private:
    using Ring = std::array<double, ringLength>;

    void serveResetRequests() noexcept;
    void clearIntegratedState() noexcept;
    void clearLoudnessState() noexcept;
    void clearPeakHolds() noexcept;
    void accumulatePower (const juce::AudioBuffer<double>& buffer, int from, int numSamples,
                          std::vector<KWeightingFilter>& filters,
                          std::array<KWeightingFilter, numFoldChannels>& foldFilters) noexcept;
    void finishOutputBlock (double meanPower) noexcept;
    void finishInputBlock (double meanPower) noexcept;
    void updateIntegrated() noexcept;
    void updateInputIntegrated() noexcept;
    void updateLoudnessRange() noexcept;

    static double meanOfLast (const Ring& ring, int nextIndex, int count) noexcept;
    static double integratedOf (const GatedBlockHistory& history) noexcept;

    double sampleRate = 44100.0;
    std::vector<int> fullRangeChannels, lfeChannels;
    HalfBandOversampler truePeakOversampler;
    float truePeakTrimmed = 0.0f;

    float grFastHeld = 0.0f;
    int grHoldCounter = 0, grHoldLength = 0;
    float grDecayPerSample = 0.0f;

    CorrelationMeter correlationWindow;

    std::vector<KWeightingFilter> outputFilters, inputFilters;
    std::array<KWeightingFilter, numFoldChannels> foldOutputFilters, foldInputFilters;
    int foldDownRequested = 0, foldDownApplied = 0;
    std::vector<double> samplePower;         // per-sample power of the chunk being measured

    int blockLength = 1;
    int outputBlockCount = 0, inputBlockCount = 0;
    double outputBlockPower = 0.0, inputBlockPower = 0.0;
    Ring outputRing {}, inputRing {};
    int outputRingIndex = 0, inputRingIndex = 0;
    int outputBlocks = 0, inputBlocks = 0;
    GatedBlockHistory outputGatedHistory, inputGatedHistory;
    int lraTick = 0;
    LoudnessRangeHistory lraHistory;

    std::int64_t alignedIndex = -1;
    double alignedPower = 0.0;
    int alignedCount = 0;

    // Resets asked for on the message thread, served by the audio thread.
    std::atomic<bool> integratedResetRequest { false }, loudnessRangeResetRequest { false };
};
