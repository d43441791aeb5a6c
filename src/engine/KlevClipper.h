#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// The stage-2 clipper. It runs in place on the 8x block after stage 1 and, per sample: applies the
// Drive gain; attenuates the driven signal a little while it is hot (a slow ride that follows the
// level and its rises and a fast transient dip on steep edges, engaged over 2 ms once the held
// peak of the driven level reaches -3 dBFS, by a share that grows with how far that peak stands
// above it and is full from +9 dBFS, and released when the held peak falls below -3.5 dBFS);
// shapes it with the flavour's curve and fixed equaliser; and holds it under the flavour's
// ceiling. Each block it also reports what entered the curve (BlockStats), from which the readout
// meter makes PK IN, CLIP DEPTH, CLIP % and CLIP BAL.
//
// Channel states are handed to the channels of the buffer in order, passing over the LFE
// channels, so state i belongs to the i-th full-range channel. Everything is sized in prepare;
// setFlavourAndDrive, reset and process never allocate. Audio thread only, no locks.
class KlevClipper
{
public:
    enum Flavour : int { vintage = 0, modern = 1, sharp = 2 };
    static constexpr int numFlavours = 3;

    struct ChannelState
    {
        double rideDb = 0.0;          // slow ride attenuation, >= 0
        double rideVelocity = 0.0;    // dB per second
        double transientDb = 0.0;     // fast transient attenuation, 0..3
        double envelope = 0.0;        // peak follower of the driven level
        bool hot = false;             // engage detector (hysteresis on heldLevel)
        double heldLevel = 0.0;       // held peak of the driven level while hot: instant attack, the envelope's release
        double engage = 0.0;          // 0..1, how far the attenuation is engaged
        double previousLevel = 0.0;   // |driven sample| one sample back
        double riseDb = 0.0;          // rise over the look-back ring as the last ride tick saw it, 0..6
        std::int64_t ringCount = 0;   // levels written to the ring since the last reset
        int ringIndex = 0;            // next write position
        std::vector<double> ring;     // driven levels of the analysed samples
        std::int64_t sampleCounter = 0;
        double rideGain = 1.0;        // 10^(-rideDb / 20), which only moves on a ride tick
        double transientGain = 1.0;   // 10^(-transientDb / 20)
        double postX1 = 0.0, postX2 = 0.0, postY1 = 0.0, postY2 = 0.0;   // VINTAGE equaliser
        double preX1 = 0.0, preX2 = 0.0, preY1 = 0.0, preY2 = 0.0;       // SHARP equaliser
    };

    struct BlockStats
    {
        double peakIn = 0.0;                  // largest |value entering the curve|, all channels
        double ceiling = 0.0;                 // the flavour's ceiling, linear
        std::uint64_t clippedSamples = 0;     // samples entering the curve above the ceiling
        std::uint64_t totalSamples = 0;       // samples processed, all channels
        std::int64_t blockSamples = 0;        // samples per channel (8x)
        std::vector<std::uint64_t> clippedPerChannel;   // one per channel state
    };

    KlevClipper();

    // Drive in dB to a linear gain: 10^(v/20) with v clamped to 0..18 dB, formed in single
    // precision exactly as the Drive smoother forms its per-sample gains, so the two agree bit for
    // bit and a ramp handed over from the smoother lands where the clipper's own one would.
    static double driveGain (float driveDb) noexcept;

    // The flavour's ceiling (linear) and its static transfer curve, without the equalisers and
    // without the final clamp to the ceiling.
    static double ceilingOf (int flavour) noexcept;
    static double transferCurve (int flavour, double y) noexcept;

    // numChannels: the number of full-range channels (negative counts as 0); oversampledRate:
    // 8 x the host rate. Resizes the states and statistics, reserves every ring for the longest
    // flavour, recomputes the coefficients, resets the states and puts the drive at rest on its
    // target.
    void prepare (int numChannels, double oversampledRate);

    // The buffer channels that carry LFE: passed over by process, like its skipChannel. Call it
    // from the preparation with the layout's LFE list; it keeps what it is given until the next
    // call (empty at construction).
    void setLfeChannels (const std::vector<int>& lfeChannels);

    // Once per processed chunk. A flavour change (clamped to 0..2) recomputes the coefficients and
    // resets every channel state; a new drive starts a ramp that covers the change in 20 ms.
    void setFlavourAndDrive (int flavour, float driveDb) noexcept;

    // Puts the drive at rest on its target, for when per-sample gains are supplied or stage 2 is
    // switched back in.
    void snapDrive() noexcept;

    // Clears every channel state; the drive ramp and the statistics are kept.
    void reset() noexcept;

    // Clips numSamples (negative: the whole buffer; clamped to its length) of every channel in
    // place except skipChannel, the LFE channels and channels beyond the prepared states, and
    // fills the block statistics. gains, when given, holds one linear drive gain per sample and
    // replaces the internal ramp for this block.
    void process (juce::AudioBuffer<double>& buffer, int skipChannel, int numSamples, const double* gains) noexcept;

    // One channel of process: runs state over numSamples samples starting from startGain (or from
    // gains when given) and adds to the statistics, counting clips against stateIndex.
    void processChannel (double* samples, int numSamples, ChannelState& state, int stateIndex,
                         const double* gains, double startGain) noexcept;

    const BlockStats& getBlockStats() const noexcept   { return stats; }

    int getFlavour() const noexcept            { return flavour; }
    int getNumChannels() const noexcept        { return numChannels; }
    double getSampleRate() const noexcept      { return sampleRate; }
    double getTargetGain() const noexcept      { return targetGain; }
    double getCurrentGain() const noexcept     { return currentGain; }   // followed by the LFE drive ramp
    const ChannelState& getChannelState (int index) const noexcept   { return states[(size_t) index]; }

private:
    void setFilterCoefficients() noexcept;
    void resetState (ChannelState& state) noexcept;
    bool isLfeChannel (int channel) const noexcept;

    template <int curve>
    void runChannel (double* samples, int numSamples, ChannelState& state, std::uint64_t& clipped,
                     const double* gains, double gain) noexcept;
    template <int curve, int lanes>
    void runLanes (double* const* samples, const int* stateIndices, int count, int numSamples,
                   const double* gains, double gain) noexcept;
    void runHot (double* const* samples, const int* stateIndices, int count, int numSamples,
                 const double* gains, double startGain) noexcept;
    void runCold (double* samples, int numSamples, ChannelState& state, int stateIndex,
                  const double* gains, double startGain) noexcept;
    void countClips (int stateIndex, std::uint64_t clipped, int numSamples) noexcept;
    template <int curve>
    void runColdChannel (double* samples, int numSamples, ChannelState& state, std::uint64_t& clipped,
                         const double* gains, double gain) noexcept;
    bool staysCold (const double* samples, int numSamples, const ChannelState& state,
                    const double* gains, double startGain) const noexcept;

    double sampleRate = 384000.0;
    int numChannels = 0;
    int flavour = modern;

    double targetGain = 1.0;
    double currentGain = 1.0;
    double lastTarget = 1.0;
    double rampStep = 0.0;
    double rampRate = 1.0;

    // Coefficients of the current flavour at the current rate.
    double springW2 = 0.0;
    double springDamping = 0.0;
    double overshootPull = 0.0;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    int ringLength = 1;
    double transientScale = 0.0;
    double transientRelease = 0.0;
    int rideInterval = 1;
    double rideDt = 0.0;
    double engageStep = 1.0;
    double hotHoldFactor = 0.0;   // see setFilterCoefficients
    double ceiling = 1.0;
    double clampLevel = 0.0;   // from here on the curve is at or above the ceiling (none for VINTAGE,
                               // whose equaliser follows the curve)

    // Where the per-sample slope term is 0 and where it saturates at 3 dB, as ratios of the level
    // to the previous one: only between the two does it need a logarithm.
    double slopeRatioLow = 1.0;
    double slopeRatioHigh = 1.0;

    struct Biquad { double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; };
    Biquad postEq;   // VINTAGE, after the curve
    Biquad preEq;    // SHARP, before the curve

    std::vector<ChannelState> states;
    std::vector<int> lfeChannels;
    BlockStats stats;
};
