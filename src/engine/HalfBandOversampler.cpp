#include "engine/HalfBandOversampler.h"
#include "engine/DoubleVector.h"

#include <algorithm>
#include <cstring>
#include <limits>

// On x86-64 with GCC the branch kernel is built twice, with two doubles per vector for the baseline
// and with four and fused multiply-adds for processors with AVX2 and FMA; the loader picks one
// once. Both give the same samples to within a unit or two in the last place.

namespace
{
#if VELLORAN_VECTOR_KERNELS
// GCC's vector types: lane subscripts are unsigned. Vectors never cross a call: the kernels are
// inlined into the function of their target and reach memory through vectorAt only, so a build that
// inlines nothing computes what Release does.
#pragma GCC diagnostic ignored "-Wsign-conversion"

// Outputs are computed a run of 16 at a time with the run's sums held in registers across all
// taps of a branch. Every output still adds its taps in order, so nothing is reassociated.
// Returns how many of the n outputs it computed: whole runs only.
template <int lanes>
__attribute__ ((always_inline)) inline int branchRuns (const double* taps, int count, const double* newest,
                                                       double* out, int n, bool accumulate) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    constexpr int run = 16, vectors = run / lanes;

    auto i = 0;
    for (; i + run <= n; i += run)
    {
        Vector sums[vectors];
        for (int q = 0; q < vectors; ++q)
        {
            sums[q] = Vector {};
            if (accumulate)
                sums[q] = vectorAt<lanes> (out + i + lanes * q);
        }

        for (int t = 0; t < count; ++t)
        {
            const auto c = taps[t];
            const auto* x = newest + i - t;
            for (int q = 0; q < vectors; ++q)
                sums[q] += c * vectorAt<lanes> (x + lanes * q);
        }

        for (int q = 0; q < vectors; ++q)
            vectorAt<lanes> (out + i + lanes * q) = sums[q];
    }
    return i;
}

// The same for a branch whose taps are symmetric (taps[t] == taps[count - 1 - t], count even), as
// the long branches of the designed half-band sets are: the two samples a tap pair meets are added
// first, which halves the multiplies. Each pair reads its two vectors straight from the stream, so
// the sums stay in registers across the whole branch and a short branch costs no more per tap than
// a long one. Adding the pair first reorders the additions against the plain form, which changes
// the last bit or so of an output.
//
// A half-band's other branch is a single tap on a stream of its own (centre, with its tap), and
// it is taken in the same run: on the way down its product is where the sums start, as if it had
// been written to out first; on the way up (interleave) its products are the even outputs and the
// sums the odd ones, written pairwise to out, which then holds 2 x n samples.
template <int lanes, bool interleave>
__attribute__ ((always_inline)) inline int symmetricBranchRuns (const double* taps, int count, const double* newest,
                                                                double* out, int n, bool accumulate,
                                                                const double* centre, double centreTap) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    constexpr int vectors = 4, run = vectors * lanes;
    const auto pairs = count / 2;

    auto i = 0;
    for (; i + run <= n; i += run)
    {
        // The sums start from the centre's products on the way down, from nothing on the way up.
        // Every vector is read straight into a register: a vector assembled in memory from two
        // halves and read back whole stalls the load until the halves have left the store queue.
        Vector sums[vectors];
        for (int q = 0; q < vectors; ++q)
        {
            if (interleave || centre == nullptr)
                sums[q] = Vector {};
            else
                sums[q] = centreTap * vectorAt<lanes> (centre + i + lanes * q);
            if (accumulate && ! interleave)
                sums[q] = vectorAt<lanes> (out + i + lanes * q);
        }

        // Tap t meets x[i - t], its mirror count - 1 - t meets x[i - (count - 1) + t].
        const auto* near = newest + i;
        const auto* far = newest + i - (count - 1);
        #pragma GCC unroll 2
        for (int t = 0; t < pairs; ++t)
        {
            const auto c = taps[t];
            for (int q = 0; q < vectors; ++q)
                sums[q] += c * (vectorAt<lanes> (near - t + lanes * q) + vectorAt<lanes> (far + t + lanes * q));
        }

        for (int q = 0; q < vectors; ++q)
        {
            if constexpr (interleave)
            {
                // centre 0, sum 0, centre 1, sum 1, ...: the first half of the lanes, then the second.
                using Mask = typename DoubleVector<lanes>::mask;
                const Vector centreProducts = centre != nullptr ? centreTap * vectorAt<lanes> (centre + i + lanes * q) : Vector {};
                Vector first, second;
                if constexpr (lanes == 4)
                {
                    first = __builtin_shuffle (centreProducts, sums[q], Mask { 0, 4, 1, 5 });
                    second = __builtin_shuffle (centreProducts, sums[q], Mask { 2, 6, 3, 7 });
                }
                else
                {
                    static_assert (lanes == 2);
                    first = __builtin_shuffle (centreProducts, sums[q], Mask { 0, 2 });
                    second = __builtin_shuffle (centreProducts, sums[q], Mask { 1, 3 });
                }
                vectorAt<lanes> (out + 2 * (i + lanes * q)) = first;
                vectorAt<lanes> (out + 2 * (i + lanes * q) + lanes) = second;
            }
            else
            {
                vectorAt<lanes> (out + i + lanes * q) = sums[q];
            }
        }
    }
    return i;
}

// Splits 2 x n interleaved samples into their even and odd streams, a vector of each at a time;
// returns how many of the n pairs it split.
template <int lanes>
__attribute__ ((always_inline)) inline int splitPairs (const double* input, double* even, double* odd, int n) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    using Mask = typename DoubleVector<lanes>::mask;

    auto i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const Vector a = vectorAt<lanes> (input + 2 * i), b = vectorAt<lanes> (input + 2 * i + lanes);
        Vector evens, odds;
        if constexpr (lanes == 4)
        {
            evens = __builtin_shuffle (a, b, Mask { 0, 2, 4, 6 });
            odds = __builtin_shuffle (a, b, Mask { 1, 3, 5, 7 });
        }
        else
        {
            static_assert (lanes == 2);
            evens = __builtin_shuffle (a, b, Mask { 0, 2 });
            odds = __builtin_shuffle (a, b, Mask { 1, 3 });
        }
        vectorAt<lanes> (even + i) = evens;
        vectorAt<lanes> (odd + i) = odds;
    }
    return i;
}

__attribute__ ((target ("default")))
int splitRuns (const double* input, double* even, double* odd, int n) noexcept
{
    return splitPairs<2> (input, even, odd, n);
}

__attribute__ ((target ("arch=x86-64-v3")))
int splitRuns (const double* input, double* even, double* odd, int n) noexcept
{
    return splitPairs<4> (input, even, odd, n);
}

__attribute__ ((target ("default")))
int symmetricRuns (const double* taps, int count, const double* newest, double* out, int n, bool accumulate,
                   const double* centre, double centreTap) noexcept
{
    return symmetricBranchRuns<2, false> (taps, count, newest, out, n, accumulate, centre, centreTap);
}

__attribute__ ((target ("arch=x86-64-v3")))
int symmetricRuns (const double* taps, int count, const double* newest, double* out, int n, bool accumulate,
                   const double* centre, double centreTap) noexcept
{
    return symmetricBranchRuns<4, false> (taps, count, newest, out, n, accumulate, centre, centreTap);
}

__attribute__ ((target ("default")))
int interleavedRuns (const double* taps, int count, const double* newest, double* out, int n,
                     const double* centre, double centreTap) noexcept
{
    return symmetricBranchRuns<2, true> (taps, count, newest, out, n, false, centre, centreTap);
}

__attribute__ ((target ("arch=x86-64-v3")))
int interleavedRuns (const double* taps, int count, const double* newest, double* out, int n,
                     const double* centre, double centreTap) noexcept
{
    return symmetricBranchRuns<4, true> (taps, count, newest, out, n, false, centre, centreTap);
}

__attribute__ ((target ("default")))
int wholeRuns (const double* taps, int count, const double* newest, double* out, int n, bool accumulate) noexcept
{
    return branchRuns<2> (taps, count, newest, out, n, accumulate);
}

__attribute__ ((target ("arch=x86-64-v3")))
int wholeRuns (const double* taps, int count, const double* newest, double* out, int n, bool accumulate) noexcept
{
    return branchRuns<4> (taps, count, newest, out, n, accumulate);
}
#else
int wholeRuns (const double*, int, const double*, double*, int, bool) noexcept
{
    return 0;
}

int symmetricRuns (const double*, int, const double*, double*, int, bool, const double*, double) noexcept
{
    return 0;
}

int interleavedRuns (const double*, int, const double*, double*, int, const double*, double) noexcept
{
    return 0;
}

int splitRuns (const double*, double*, double*, int) noexcept
{
    return 0;
}
#endif

void resizeAndClear (juce::AudioBuffer<double>& buffer, int numChannels, int numSamples)
{
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
        buffer.setSize (numChannels, numSamples);
    buffer.clear();
}
} // namespace

//==================================================================================================
HalfBandOversampler::Stage::Stage (int numTaps)
    : taps (numTaps),
      history ((numTaps - 1) / 2),
      coefficients ((size_t) numTaps)
{
    for (auto* branch : { &upEven, &upOdd, &downEven, &downOdd })
        branch->taps.resize ((size_t) (numTaps + 1) / 2);
}

void HalfBandOversampler::Stage::makeBranch (Branch& branch, const double* h, int start, int numTaps,
                                             double gain, int extraDelay) noexcept
{
    // Tap k of the branch is h[start + 2k] and reaches k samples back into its stream.
    const auto length = (numTaps - start + 1) / 2;
    auto first = 0;
    while (first < length && h[start + 2 * first] == 0.0)
        ++first;
    auto last = length - 1;
    while (last >= first && h[start + 2 * last] == 0.0)
        --last;

    branch.first = first + extraDelay;
    branch.count = last - first + 1;
    for (int t = 0; t < branch.count; ++t)
        branch.taps[(size_t) t] = gain * h[start + 2 * (first + t)];

    branch.symmetric = branch.count > 0 && branch.count % 2 == 0;
    for (int t = 0; t < branch.count && branch.symmetric; ++t)
        branch.symmetric = branch.taps[(size_t) t] == branch.taps[(size_t) (branch.count - 1 - t)];
}

void HalfBandOversampler::Stage::runBranch (const Branch& branch, const double* x, double* out, int n,
                                            bool accumulate) noexcept
{
    const auto* taps = branch.taps.data();
    const auto* newest = x - branch.first;   // the sample the branch's first tap meets

    const auto done = branch.symmetric ? symmetricRuns (taps, branch.count, newest, out, n, accumulate, nullptr, 0.0)
                                       : wholeRuns (taps, branch.count, newest, out, n, accumulate);

    for (auto i = done; i < n; ++i)
    {
        auto acc = accumulate ? out[i] : 0.0;
        for (int t = 0; t < branch.count; ++t)
            acc += taps[t] * newest[i - t];
        out[i] = acc;
    }
}

void HalfBandOversampler::Stage::setTaps (const double* h) noexcept
{
    std::copy (h, h + taps, coefficients.begin());
    makeBranches();
}

void HalfBandOversampler::Stage::clearTaps() noexcept
{
    std::fill (coefficients.begin(), coefficients.end(), std::numeric_limits<double>::quiet_NaN());
    makeBranches();
}

void HalfBandOversampler::Stage::makeBranches() noexcept
{
    // Doubling the up taps is exact in binary floating point and stands for the zeros that the
    // way up stuffs between its inputs.
    makeBranch (upEven, coefficients.data(), 0, taps, 2.0, 0);
    makeBranch (upOdd, coefficients.data(), 1, taps, 2.0, 0);

    // The down stage filters at the high rate and keeps the sample of each pair that arrived
    // first: its odd taps meet the second sample of the pair before, one low-rate sample back.
    makeBranch (downEven, coefficients.data(), 0, taps, 1.0, 0);
    makeBranch (downOdd, coefficients.data(), 1, taps, 1.0, 1);
}

void HalfBandOversampler::Stage::prepare (int maxInputs, int numChannels)
{
    capacity = std::max (maxInputs, 0);

    const auto lineLength = (size_t) std::max (numChannels, 0) * (size_t) (history + capacity);
    upLines.assign (lineLength, 0.0);
    downEvenLines.assign (lineLength, 0.0);
    downOddLines.assign (lineLength, 0.0);
    evenScratch.assign ((size_t) capacity, 0.0);
    oddScratch.assign ((size_t) capacity, 0.0);
}

void HalfBandOversampler::Stage::reset() noexcept
{
    for (auto* lines : { &upLines, &downEvenLines, &downOddLines })
        std::fill (lines->begin(), lines->end(), 0.0);
}

double* HalfBandOversampler::Stage::line (std::vector<double>& lines, int channel) noexcept
{
    return lines.data() + (size_t) channel * (size_t) (history + capacity);
}

bool HalfBandOversampler::Stage::isHalfBandPair (const Branch& single, const Branch& symmetric) noexcept
{
    return single.count == 1 && symmetric.symmetric;
}

// The scalar form of one output of a symmetric branch with the single tap beside it, for what is
// left after the whole runs: the single tap's product first, then the branch's taps in order.
double HalfBandOversampler::Stage::halfBandOutput (const Branch& single, const double* x, const Branch& symmetric,
                                                   const double* y, int i) noexcept
{
    auto acc = 0.0 + single.taps[0] * x[i - single.first];
    for (int t = 0; t < symmetric.count; ++t)
        acc += symmetric.taps[(size_t) t] * y[i - symmetric.first - t];
    return acc;
}

void HalfBandOversampler::Stage::up (int channel, const double* input, double* output, int numInputs) noexcept
{
    auto* samples = line (upLines, channel);
    if (input != samples + history)
        std::memcpy (samples + history, input, sizeof (double) * (size_t) numInputs);
    const auto* x = samples + history;

    if (isHalfBandPair (upEven, upOdd))
    {
        // The even outputs are the single tap's products, the odd ones the symmetric branch.
        const auto done = interleavedRuns (upOdd.taps.data(), upOdd.count, x - upOdd.first, output, numInputs,
                                           x - upEven.first, upEven.taps[0]);
        for (auto i = done; i < numInputs; ++i)
        {
            output[2 * i] = 0.0 + upEven.taps[0] * x[i - upEven.first];
            auto acc = 0.0;
            for (int t = 0; t < upOdd.count; ++t)
                acc += upOdd.taps[(size_t) t] * x[i - upOdd.first - t];
            output[2 * i + 1] = acc;
        }
    }
    else
    {
        runBranch (upEven, x, evenScratch.data(), numInputs, false);
        runBranch (upOdd, x, oddScratch.data(), numInputs, false);

        const auto* even = evenScratch.data();
        const auto* odd = oddScratch.data();
        for (int i = 0; i < numInputs; ++i)
        {
            output[2 * i] = even[i];
            output[2 * i + 1] = odd[i];
        }
    }

    std::memmove (samples, samples + numInputs, sizeof (double) * (size_t) history);
}

void HalfBandOversampler::Stage::down (int channel, const double* input, double* output, int numOutputs) noexcept
{
    auto* evenSamples = line (downEvenLines, channel);
    auto* oddSamples = line (downOddLines, channel);

    for (auto i = splitRuns (input, evenSamples + history, oddSamples + history, numOutputs); i < numOutputs; ++i)
    {
        evenSamples[history + i] = input[2 * i];
        oddSamples[history + i] = input[2 * i + 1];
    }

    const auto* even = evenSamples + history;
    const auto* odd = oddSamples + history;
    if (isHalfBandPair (downEven, downOdd))
    {
        const auto done = symmetricRuns (downOdd.taps.data(), downOdd.count, odd - downOdd.first, output, numOutputs,
                                         false, even - downEven.first, downEven.taps[0]);
        for (auto i = done; i < numOutputs; ++i)
            output[i] = halfBandOutput (downEven, even, downOdd, odd, i);
    }
    else
    {
        runBranch (downEven, even, output, numOutputs, false);
        runBranch (downOdd, odd, output, numOutputs, true);
    }

    std::memmove (evenSamples, evenSamples + numOutputs, sizeof (double) * (size_t) history);
    std::memmove (oddSamples, oddSamples + numOutputs, sizeof (double) * (size_t) history);
}

//==================================================================================================
HalfBandOversampler::HalfBandOversampler()
{
    clearCoefficients();
}

void HalfBandOversampler::prepare (int numSamples, int numChannels, double sampleRate)
{
    channels = std::max (numChannels, 0);
    maxSamples = std::max (numSamples, 0);
    oversampledRate = factor * sampleRate;

    stage1.prepare (maxSamples, channels);
    stage2.prepare (2 * maxSamples, channels);
    stage3.prepare (4 * maxSamples, channels);

    resizeAndClear (buffer2x, channels, 2 * maxSamples);
    resizeAndClear (buffer4x, channels, 4 * maxSamples);
    resizeAndClear (buffer8x, channels, 8 * maxSamples);
}

void HalfBandOversampler::reset() noexcept
{
    for (auto* stage : { &stage1, &stage2, &stage3 })
        stage->reset();

    buffer2x.clear();
    buffer4x.clear();
    buffer8x.clear();
}

void HalfBandOversampler::setCoefficients (const double* c) noexcept
{
    if (c == nullptr)
        return;

    stage1.setTaps (c);
    stage2.setTaps (c + stageTaps[0]);
    stage3.setTaps (c + stageTaps[0] + stageTaps[1]);
    ready = true;
}

void HalfBandOversampler::clearCoefficients() noexcept
{
    ready = false;
    for (auto* stage : { &stage1, &stage2, &stage3 })
        stage->clearTaps();
}

int HalfBandOversampler::processUp (const juce::AudioBuffer<double>& input, int numSamples) noexcept
{
    const auto n = std::min ({ numSamples, maxSamples, input.getNumSamples() });
    if (n <= 0)
        return 0;

    if (! ready)
    {
        buffer8x.clear (0, factor * n);
        return factor * n;
    }

    const auto numIn = std::min (channels, input.getNumChannels());

    // A channel goes all the way up before the next starts, while its samples are still in the
    // cache, and each stage writes straight to where the next one reads.
    for (int ch = 0; ch < numIn; ++ch)
    {
        stage1.up (ch, input.getReadPointer (ch), stage2.upInput (ch), n);
        stage2.up (ch, stage2.upInput (ch), stage3.upInput (ch), 2 * n);
        stage3.up (ch, stage3.upInput (ch), buffer8x.getWritePointer (ch), 4 * n);
    }

    // A channel the input does not have brings no audio, not what an earlier block left there.
    for (int ch = numIn; ch < channels; ++ch)
        buffer8x.clear (ch, 0, factor * n);

    return factor * n;
}

void HalfBandOversampler::processDown (juce::AudioBuffer<double>& output, int numSamples) noexcept
{
    processDown (buffer8x, output, numSamples);
}

void HalfBandOversampler::processDown (const juce::AudioBuffer<double>& source8x, juce::AudioBuffer<double>& output,
                                       int numSamples) noexcept
{
    const auto n = std::min ({ numSamples, maxSamples, output.getNumSamples() });
    if (n <= 0)
        return;

    const auto numOut = std::min (channels, output.getNumChannels());

    if (! ready)
    {
        for (int ch = 0; ch < numOut; ++ch)
            output.clear (ch, 0, n);
        return;
    }

    const auto fromSource = std::min (source8x.getNumChannels(), numOut);
    for (int ch = 0; ch < numOut; ++ch)
        stage3.down (ch, (ch < fromSource ? source8x : buffer8x).getReadPointer (ch), buffer4x.getWritePointer (ch), 4 * n);
    for (int ch = 0; ch < numOut; ++ch)
        stage2.down (ch, buffer4x.getReadPointer (ch), buffer2x.getWritePointer (ch), 2 * n);
    for (int ch = 0; ch < numOut; ++ch)
        stage1.down (ch, buffer2x.getReadPointer (ch), output.getWritePointer (ch), n);
}
