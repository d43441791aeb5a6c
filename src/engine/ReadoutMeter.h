#pragma once

#include "engine/KWeightingFilter.h"
#include "engine/KlevClipper.h"
#include "processor/ChannelSplit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The stage-2 readout meter: PK IN, CLIP DEPTH, CLIP % and CLIP BAL from the clipper's block
// statistics; TP, TP MAX, LUFS-I, LRA and LFE PEAK of the output; the short-term loudness of the
// stage-2 input and output that the Klev Match is captured from.
//
// Loudness is K-weighted per full-range channel and weighted per channel (surrounds 1.41); the
// gated values come from histograms of 0.1 dB bins, so LUFS-I and LRA cost at most 750 bins per
// evaluation however long the measurement runs, and they are evaluated once, as each 100 ms block
// ends. Everything is sized in prepare; accumulate, measureClip, measureOutput, resetAll and
// clearChannels run on the audio thread and never allocate or lock. The values that other threads
// touch are atomics (see each member).
class ReadoutMeter
{
public:
    static constexpr int numBins = 750;         // -70 .. +5 LUFS in 0.1 dB
    static constexpr int ringLength = 30;       // 30 x 100 ms: the short-term window
    static constexpr int numTaps = 32;
    static constexpr int numPhases = 7;         // 1/8 .. 7/8 between two samples

    // The last 31 samples of one channel, oldest first: what the interpolator reaches back to
    // from the first sample of the next block.
    struct TruePeakHistory
    {
        std::array<double, numTaps - 1> samples {};
        std::int32_t warmUp = numTaps - 1;   // samples still read as sample peaks after a reset

        void clear() noexcept;
    };

    // Per full-range channel: the clip-balance group (0 front, 1 surround, 2 height, -1 other)
    // and the loudness weight (1.41 for surrounds, 1.0 otherwise). The processor's clip groups
    // are these, and it prepares the meter with them.
    struct ChannelWeighting
    {
        std::vector<int> groups;
        std::vector<double> weights;
    };

    static ChannelWeighting weightingFor (const juce::AudioChannelSet& layout, const ChannelSplit& split);

    // Sizes everything for the layout and rate, then resetAll (true). Not on the audio thread.
    void prepare (const ChannelSplit& split, const std::vector<int>& groups,
                  const std::vector<double>& weights, double sampleRate);

    // The stage-2 input (stage-1 output after its Trim) at the host rate: input loudness.
    void accumulate (const juce::AudioBuffer<double>& stage2Input, int numSamples) noexcept;

    // After the clipper has processed the block.
    void measureClip (const KlevClipper::BlockStats& stats) noexcept;

    // The plug-in's output at the host rate: LFE peak, output loudness, true peak.
    void measureOutput (const juce::AudioBuffer<double>& output, int numSamples) noexcept;

    // Restarts of the engine and transport jumps: the interpolator must not join across the gap.
    void clearChannels() noexcept;

    // Clears every held, smoothed and accumulated value; the filters keep their state. With
    // alsoMatch the captured match goes too and the editor is asked to switch Klev Match off.
    void resetAll (bool alsoMatch) noexcept;

    // LUFS-I of the output, -100 when no block passed the gate.
    float integratedLoudness() const noexcept;
    // LUFS-I of the stage-2 input, -100 when no block passed the gate.
    float inputIntegratedLoudness() const noexcept;
    // LRA of the output in LU, 0 when there is no short-term value yet.
    float loudnessRange() const noexcept;
    // CLIP BAL in percent for group 0..2; 0 for any other group.
    float clipBalance (int group) const noexcept;

    // Message thread: MATCH (input minus output short-term) and DRIFT since the capture; NaN when
    // a side has nothing measured.
    float getMatchOffset() const noexcept;
    float getMatchDrift() const noexcept;

    bool captureMatch() noexcept;
    void clearMatch() noexcept;

    // Results the publishing step copies, audio thread.
    double getPeakInHeld() const noexcept           { return peakInHeld; }
    double getClipDepthHeld() const noexcept        { return clipDepthHeld; }
    double getPeakInSmoothed() const noexcept       { return peakInSmoothed; }
    double getClipDepthSmoothed() const noexcept    { return clipDepthSmoothed; }
    double getClipPercent() const noexcept          { return 100.0 * clipFraction; }
    double getTruePeakHeld() const noexcept         { return truePeakHeld; }
    double getTruePeakMax() const noexcept          { return truePeakMax; }
    double getLfePeakMax() const noexcept           { return lfePeakMax; }
    bool hasGatedOutput() const noexcept            { return outputTrack.gatedCount > 0; }
    float getOutputLufsIntegrated() const noexcept  { return outputLufsIntegrated; }
    float getInputLufsIntegrated() const noexcept   { return inputLufsIntegrated; }
    int getBlockLength() const noexcept             { return blockLength; }

    // Interpolation filters for the phases 1/8 .. 7/8, Kaiser-windowed sinc, unit gain at DC.
    using TruePeakTable = std::array<std::array<double, numTaps>, numPhases>;
    static TruePeakTable buildTruePeakTable() noexcept;

    // The largest magnitude of the interpolated points between the samples newest[0 .. n-1] and
    // the 31 before them (newest[-31 .. -1], which must be readable): for every sample and phase
    // p the sum over k of table[p][k] x newest[i - k]. Samples whose interpolation would reach
    // across a NaN contribute nothing, as a comparison with NaN never raises a maximum.
    static double interpolatedPeak (const TruePeakTable& table, const double* newest, int n) noexcept;

    // Written by the measurement on the audio thread (-100: nothing measured yet); read by the
    // match capture on whatever thread changes the Klev Match parameter and by the editor.
    std::atomic<float> inputShortTerm { -100.0f };
    std::atomic<float> outputShortTerm { -100.0f };

    // Written by the capture (parameter handling), read by the block core.
    std::atomic<float> matchCutOutput { 0.0f };   // brings a louder output down to the input
    std::atomic<float> matchCutInput { 0.0f };    // brings a louder input down to the output
    std::atomic<float> driftReference { 0.0f };

    // Raised by a reset that cleared the match (audio thread or preparation); the editor's timer
    // consumes it and switches Klev Match off.
    std::atomic<bool> klevMatchOffRequested { false };

private:
    using Ring = std::array<double, ringLength>;
    using HistogramPower = std::array<double, numBins>;
    using HistogramCount = std::array<std::uint64_t, numBins>;

    static double loudnessOf (double meanPower) noexcept;
    static int binOf (double loudness) noexcept;
    static double binCentre (int bin) noexcept;
    static float gatedLoudness (const HistogramPower& power, const HistogramCount& count,
                                double total, std::int64_t numGated) noexcept;
    static double meanOfLast (const Ring& ring, int nextIndex, int count) noexcept;
    float rangeOfHistogram() const noexcept;   // the LRA of the short-term values so far

    // One side's loudness (the clipper's input or the plug-in's output): 100 ms blocks of
    // weighted power in a ring, and the gated 400 ms blocks in 0.1 dB histograms.
    struct LoudnessTrack
    {
        int blockCount = 0;
        double blockPower = 0.0;
        Ring ring {};
        int ringIndex = 0;
        std::int64_t blocks = 0;
        HistogramPower histogramPower {};
        HistogramCount histogramCount {};
        double gatedTotal = 0.0;
        std::int64_t gatedCount = 0;

        void clear() noexcept;
        // Adds the powers up to the end of the current 100 ms block, at most available of them,
        // and advances taken by their number; true when the block is full.
        bool addPowers (const double* power, int available, int blockLength, int& taken) noexcept;
        void finishBlock (int blockLength) noexcept;   // closes a 100 ms block and gates its 400 ms one
        float integrated() const noexcept;
        float shortTerm() const noexcept;            // -100 when at or below the gate
    };

    // Samples are measured in chunks of this many, through the scratch buffers below.
    static constexpr int chunkLength = 256;

    void finishOutputBlock() noexcept;
    void finishInputBlock() noexcept;
    // Fills chunkPower with the weighted K-weighted power of each sample of the chunk.
    void weightedPowerOf (const juce::AudioBuffer<double>& buffer, int from, int count,
                          std::vector<KWeightingFilter>& filters, size_t numMeasured) noexcept;
    // The true peak of one channel over a chunk; advances its history.
    double truePeakOf (TruePeakHistory& history, const double* x, int count) noexcept;

    double sampleRate = 0.0;
    int numChannels = 0, numFullRange = 0;
    std::vector<int> fullRangeChannels, lfeChannels;
    std::vector<int> channelGroups;
    std::vector<double> channelWeights;

    int holdLong = 0;
    double decayLong = 0.0, attackPeak = 0.0, attackDepth = 0.0;
    int holdShort = 0;
    double decayShort = 0.0;

    TruePeakTable truePeakTable {};
    std::vector<TruePeakHistory> truePeakHistories;
    std::array<double, numTaps - 1 + chunkLength> truePeakLine {};   // a history, then a chunk
    std::array<double, chunkLength> chunkPower {};

    double peakInHeld = 0.0;          int peakInHold = 0;
    double truePeakHeld = 0.0;        int truePeakHold = 0;
    double clipDepthHeld = 0.0;       int clipDepthHold = 0;
    double truePeakMax = 0.0;
    double clipFraction = 0.0;
    double peakInSmoothed = 0.0;      int peakInSmoothedHold = 0;
    double clipDepthSmoothed = 0.0;   int clipDepthSmoothedHold = 0;
    std::array<double, 3> clipBalances {};

    std::vector<KWeightingFilter> outputFilters;
    int blockLength = 1;
    LoudnessTrack outputTrack;
    HistogramCount rangeHistogramCount {};
    double shortTermTotal = 0.0;
    std::int64_t shortTermCount = 0;

    std::vector<KWeightingFilter> inputFilters;
    LoudnessTrack inputTrack;

    float outputLufsIntegrated = -100.0f, inputLufsIntegrated = -100.0f;
    float outputLoudnessRange = 0.0f;
    double lfePeakMax = 0.0;
};
