#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Takes a block to eight times the sample rate and back through three 2x polyphase FIR stages
// (65, 49 and 33 taps, base-rate side first). All three stages always run in both directions.
//
// Nothing passes until a coefficient set is installed: until then the way up leaves silence in the
// 8x buffer and the way down writes silence, so NaN taps never reach the audio. prepare sizes every
// buffer and history for the largest block; the processing calls never allocate. Not thread-safe:
// every call runs under the processor's callback lock.
class HalfBandOversampler
{
public:
    static constexpr int factor = 8;
    static constexpr int numStages = 3;
    static constexpr std::array<int, numStages> stageTaps { 65, 49, 33 };
    static constexpr int numCoefficients = stageTaps[0] + stageTaps[1] + stageTaps[2];

    HalfBandOversampler();

    // numSamples: the largest base-rate block that will be processed.
    void prepare (int numSamples, int numChannels, double sampleRate);
    void reset() noexcept;

    // Reads exactly numCoefficients values: stage 1 from c[0], stage 2 from c[65], stage 3 from c[114].
    void setCoefficients (const double* c) noexcept;
    void clearCoefficients() noexcept;

    // Brings numSamples of the first channels of input up into the 8x buffer; returns the number of
    // 8x samples it holds. A block longer than the prepared one is cut to the prepared length.
    int processUp (const juce::AudioBuffer<double>& input, int numSamples) noexcept;

    // Brings 8 x numSamples of the 8x buffer down into numSamples of the first channels of output.
    void processDown (juce::AudioBuffer<double>& output, int numSamples) noexcept;

    // The same for 8x samples that lie in another buffer (of at least 8 x numSamples samples), as if
    // they were copied into the 8x buffer first, without the copy: its first channels stand for
    // those of the 8x buffer, and the 8x buffer's own stand in beyond them.
    void processDown (const juce::AudioBuffer<double>& source8x, juce::AudioBuffer<double>& output, int numSamples) noexcept;

    // The delay of the way up and back down, in base-rate samples: exact for linear-phase sets, and
    // the same before and after prepare.
    int getLatencySamples() const noexcept   { return latencySamples; }

    juce::AudioBuffer<double>& getOversampledBuffer() noexcept   { return buffer8x; }
    bool isReady() const noexcept                                 { return ready; }
    double getOversampledRate() const noexcept                    { return oversampledRate; }

private:
    // One 2x stage for every channel. Each direction splits the filter into its even and odd
    // polyphase branches with the exact-zero taps at either end trimmed off, which leaves a
    // half-band with one tap in its even branch. Every input stream keeps its history in front of
    // the new block in one contiguous line, so a branch is a run of multiply-adds over whole blocks
    // in vector registers, and nothing is shifted per sample. A branch whose taps are symmetric,
    // as the long branches of a linear-phase design are, adds each tap pair's two samples first.
    class Stage
    {
    public:
        explicit Stage (int numTaps);

        void setTaps (const double* h) noexcept;
        void clearTaps() noexcept;

        // maxInputs: the largest block on the stage's low-rate side.
        void prepare (int maxInputs, int numChannels);
        void reset() noexcept;

        // numInputs low-rate samples in, 2 x numInputs out. An input already written to
        // upInput (channel), as the stage before writes its output, is not copied again.
        void up (int channel, const double* input, double* output, int numInputs) noexcept;
        double* upInput (int channel) noexcept   { return line (upLines, channel) + history; }
        // 2 x numOutputs high-rate samples in, numOutputs out.
        void down (int channel, const double* input, double* output, int numOutputs) noexcept;

    private:
        // Taps applied to x[i - first], x[i - first - 1], ... of one low-rate stream.
        struct Branch
        {
            std::vector<double> taps;
            int first = 0;
            int count = 0;
            bool symmetric = false;   // taps[t] == taps[count - 1 - t], count even
        };

        static void makeBranch (Branch& branch, const double* h, int start, int numTaps, double gain, int extraDelay) noexcept;
        static void runBranch (const Branch& branch, const double* x, double* out, int n, bool accumulate) noexcept;

        // A designed half-band: one branch a single tap, the other symmetric. Such a pair runs as
        // one kernel, the single tap's product taken with the symmetric branch's sums.
        static bool isHalfBandPair (const Branch& single, const Branch& symmetric) noexcept;
        static double halfBandOutput (const Branch& single, const double* x, const Branch& symmetric,
                                      const double* y, int i) noexcept;

        void makeBranches() noexcept;
        double* line (std::vector<double>& lines, int channel) noexcept;

        int taps;
        int history;   // past samples a branch reaches back to: (taps - 1) / 2
        int capacity = 0;

        std::vector<double> coefficients;
        Branch upEven, upOdd, downEven, downOdd;

        // Per channel: history samples, then room for one block.
        std::vector<double> upLines, downEvenLines, downOddLines;
        std::vector<double> evenScratch, oddScratch;
    };

    // Each stage is linear phase and delays by (taps - 1) / 2 samples of its fast rate, once on the
    // way up and once on the way down: 2 x (32 x 4 + 24 x 2 + 16) = 384 samples at 8x, exactly 48 at
    // the base rate. Exact because every down stage keeps the even phase of its filtered output, the
    // sample that lines up with a low-rate instant; keeping the odd phase would take one fast-rate
    // sample off at each stage and leave 47.125 base-rate samples, which a host cannot compensate.
    static constexpr int roundTripDelay8x =
        2 * ((stageTaps[0] - 1) / 2 * 4 + (stageTaps[1] - 1) / 2 * 2 + (stageTaps[2] - 1) / 2);
    static_assert (roundTripDelay8x % factor == 0, "the round trip must be a whole number of base-rate samples");
    static constexpr int latencySamples = roundTripDelay8x / factor;

    Stage stage1 { stageTaps[0] }, stage2 { stageTaps[1] }, stage3 { stageTaps[2] };
    bool ready = false;
    juce::AudioBuffer<double> buffer2x, buffer4x, buffer8x;
    double oversampledRate = 0.0;
    int channels = 0;
    int maxSamples = 0;
};
