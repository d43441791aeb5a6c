#include "ReadoutMeter.h"
#include "engine/DoubleVector.h"
#include "engine/RunPeak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

// On x86-64 with GCC the interpolator is built twice, with two doubles per vector for the baseline
// and with four and fused multiply-adds for processors with AVX2 and FMA; the loader picks one
// once. Both fold the table about its middle tap, and give the peaks of the plain sums to within a
// few units in the last place.

namespace
{
constexpr double pi = 3.14159265358979323846;

// The modified Bessel function of order 0 by its power series; 63 terms reach double precision
// for every argument the window uses (at most 6).
double besselI0 (double z) noexcept
{
    const auto half = 0.5 * z;
    auto term = 1.0, sum = 1.0;
    for (int j = 1; j < 63; ++j)
    {
        const auto factor = half / (double) j;
        term *= factor * factor;
        sum += term;
        if (term < 1.0e-17 * sum)
            break;
    }
    return sum;
}

// The rule shared by PK IN, CLIP DEPTH and TP: a new maximum holds for a while, then decays but
// never below what the block brought.
void holdAndDecay (double value, double& held, int& hold, int holdSamples, double decay, int samples) noexcept
{
    if (value >= held)
    {
        held = value;
        hold = holdSamples;
    }
    else if (hold > 0)
    {
        hold -= samples;
    }
    else
    {
        held = std::max (value, held * std::pow (decay, (double) samples));
    }
}

// The smoothed readings: a rise is followed with an attack instead of jumping.
void attackHoldAndDecay (double value, double& smoothed, int& hold, double attack, int holdSamples,
                         double decay, int samples) noexcept
{
    if (value >= smoothed)
    {
        smoothed = value + (smoothed - value) * std::pow (attack, (double) samples);
        hold = holdSamples;
    }
    else if (hold > 0)
    {
        hold -= samples;
    }
    else
    {
        smoothed = std::max (value, smoothed * std::pow (decay, (double) samples));
    }
}

#if VELLORAN_VECTOR_KERNELS
// GCC's vector types: lane subscripts are unsigned. Vectors never cross a call: the kernel is
// inlined into the function of its target.
#pragma GCC diagnostic ignored "-Wsign-conversion"

// The table folded about its middle tap. Phase p/8 is the mirror image of (8 - p)/8 (the filters
// are the same sinc and window shifted the other way, reversed), so with the sum and the difference
// of the two samples k taps from either end, u = x[i-k] + x[i-31+k] and v = x[i-k] - x[i-31+k],
// the pair's outputs are E + O and E - O, where E sums the half-sums of the outer coefficients
// times u and O their half-differences times v over 16 taps; the middle phase is its own mirror
// image and needs E alone. That is 112 multiply-adds per sample instead of 224. The mirrored
// coefficients, normalised each by its own sum, agree to a unit in the last place, and the
// results differ from the plain sums by the rounding of a few more operations, far below what a
// true-peak reading resolves.
struct FoldedTable
{
    static constexpr int half = ReadoutMeter::numTaps / 2;
    static constexpr int pairs = ReadoutMeter::numPhases / 2;   // the middle phase is the last even one
    double even[pairs + 1][half];
    double odd[pairs][half];
};

__attribute__ ((always_inline)) inline void foldTable (const ReadoutMeter::TruePeakTable& table, FoldedTable& folded) noexcept
{
    for (int p = 0; p <= FoldedTable::pairs; ++p)
        for (int k = 0; k < FoldedTable::half; ++k)
        {
            const auto nearTap = table[(size_t) p][(size_t) k];
            const auto farTap = table[(size_t) p][(size_t) (ReadoutMeter::numTaps - 1 - k)];
            folded.even[p][k] = 0.5 * (nearTap + farTap);
            if (p < FoldedTable::pairs)
                folded.odd[p][k] = 0.5 * (nearTap - farTap);
        }
}

// The count folded sums of one run of vectors x lanes samples starting at newest: with u (sums of
// the samples at either end) or, when differences is true, v. Each tap's samples are loaded once
// for all the phases, and the sums are as many independent chains as the multiply-add's latency
// needs to be hidden.
template <int lanes, int vectors, int count, bool differences>
__attribute__ ((always_inline)) inline void foldedSums (const double (&coefficients)[count][FoldedTable::half], const double* newest,
                                                        typename DoubleVector<lanes>::type (&sums)[count][vectors]) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    #pragma GCC unroll 8
    for (int p = 0; p < count; ++p)
        #pragma GCC unroll 8
        for (int q = 0; q < vectors; ++q)
            sums[p][q] = Vector {};

    for (int k = 0; k < FoldedTable::half; ++k)
    {
        Vector w[vectors];
        #pragma GCC unroll 8
        for (int q = 0; q < vectors; ++q)
        {
            const Vector nearSamples = vectorAt<lanes> (newest - k + lanes * q);
            const Vector farSamples = vectorAt<lanes> (newest - (ReadoutMeter::numTaps - 1 - k) + lanes * q);
            w[q] = differences ? nearSamples - farSamples : nearSamples + farSamples;
        }
        #pragma GCC unroll 8
        for (int p = 0; p < count; ++p)
        {
            const auto c = coefficients[p][k];
            #pragma GCC unroll 8
            for (int q = 0; q < vectors; ++q)
                sums[p][q] += c * w[q];
        }
    }
}

// The magnitude is y with its sign bit cleared, one operation where a comparison and a choice take
// three; a NaN stays a NaN and never raises the peak.
template <int lanes>
__attribute__ ((always_inline)) inline void raisePeak (typename DoubleVector<lanes>::type& peak, const typename DoubleVector<lanes>::type& y) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    using Bits = typename DoubleVector<lanes>::mask;
    const Vector magnitude = (Vector) ((Bits) y & std::numeric_limits<std::int64_t>::max());
    peak = peak < magnitude ? magnitude : peak;
}

// The interpolated peak over whole runs of vectors x lanes samples; returns how many samples it
// covered: all of them, or none when n is shorter than a run.
template <int lanes, int vectors>
__attribute__ ((always_inline)) inline int peakOfRuns (const ReadoutMeter::TruePeakTable& table, const double* newest,
                                                       int n, double& peak) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    constexpr int run = vectors * lanes;
    constexpr int pairs = FoldedTable::pairs;

    if (n < run)
        return 0;

    FoldedTable folded;
    foldTable (table, folded);

    Vector peaks[vectors];
    for (auto& p : peaks)
        p = Vector {};

    // A last run that does not fit whole is moved back to end at n: the samples it computes again
    // give the same sums, and a maximum taken twice is the same maximum.
    for (auto i = 0; i < n; i += run)
    {
        const auto* at = newest + std::min (i, n - run);
        Vector even[pairs + 1][vectors], odd[pairs][vectors];
        foldedSums<lanes, vectors, pairs + 1, false> (folded.even, at, even);
        foldedSums<lanes, vectors, pairs, true> (folded.odd, at, odd);

        #pragma GCC unroll 8
        for (int q = 0; q < vectors; ++q)
        {
            raisePeak<lanes> (peaks[q], even[pairs][q]);
            #pragma GCC unroll 8
            for (int p = 0; p < pairs; ++p)
            {
                raisePeak<lanes> (peaks[q], even[p][q] + odd[p][q]);
                raisePeak<lanes> (peaks[q], even[p][q] - odd[p][q]);
            }
        }
    }

    for (const auto& p : peaks)
        for (int j = 0; j < lanes; ++j)
            peak = std::max (peak, p[j]);
    return n;
}

// Runs of three vectors: twelve sums in flight, and with the three vectors of samples and a
// coefficient that fills the sixteen registers of either target.
constexpr int runVectors = 3;

__attribute__ ((target ("default")))
int interpolatedRuns (const ReadoutMeter::TruePeakTable& table, const double* newest, int n, double& peak) noexcept
{
    return peakOfRuns<2, runVectors> (table, newest, n, peak);
}

__attribute__ ((target ("arch=x86-64-v3")))
int interpolatedRuns (const ReadoutMeter::TruePeakTable& table, const double* newest, int n, double& peak) noexcept
{
    return peakOfRuns<4, runVectors> (table, newest, n, peak);
}
#else
int interpolatedRuns (const ReadoutMeter::TruePeakTable&, const double*, int, double&) noexcept
{
    return 0;
}
#endif

int roundedSamples (double seconds, double rate) noexcept
{
    return (int) std::lround (seconds * rate);
}

double decayPerSample (double seconds, double rate) noexcept
{
    return rate > 0.0 ? std::exp (-1.0 / (seconds * rate)) : 0.0;
}

// The clip-balance group of a channel type by JUCE's type numbers: 0 front, 1 surround (the wide
// pair among them), 2 height, -1 anything else (bottom, proximity, ambisonic and discrete channels).
int groupOf (int type) noexcept
{
    if ((type >= 12 && type <= 18) || type == 28 || type == 29)
        return 2;
    if (type == 5 || type == 6 || (type >= 9 && type <= 11) || (type >= 20 && type <= 23))
        return 1;
    if ((type >= 1 && type <= 3) || type == 7 || type == 8)
        return 0;
    return -1;
}
} // namespace

//==================================================================================================
void ReadoutMeter::TruePeakHistory::clear() noexcept
{
    samples.fill (0.0);
    warmUp = numTaps - 1;
}

ReadoutMeter::ChannelWeighting ReadoutMeter::weightingFor (const juce::AudioChannelSet& layout,
                                                           const ChannelSplit& split)
{
    ChannelWeighting w;
    w.groups.reserve ((size_t) std::max (layout.size(), split.numFullRange));
    w.weights.reserve (w.groups.capacity());

    for (const auto type : layout.getChannelTypes())
    {
        if (type == juce::AudioChannelSet::LFE || type == juce::AudioChannelSet::LFE2)
            continue;

        const auto group = groupOf ((int) type);
        w.groups.push_back (group);
        w.weights.push_back (group == 1 ? 1.41 : 1.0);   // surrounds weigh more, as in BS.1770
    }

    // A split counted without a layout (or rebuilt from its count) has channels the layout does
    // not name: they are fronts.
    while ((int) w.groups.size() < split.numFullRange)
    {
        w.groups.push_back (0);
        w.weights.push_back (1.0);
    }
    return w;
}

ReadoutMeter::TruePeakTable ReadoutMeter::buildTruePeakTable() noexcept
{
    // I0 (6) to full precision; the window is normalised by it.
    constexpr double i0OfBeta = 67.23440697647796;

    TruePeakTable table {};
    for (int p = 1; p <= numPhases; ++p)
    {
        auto& phase = table[(size_t) (p - 1)];
        auto sum = 0.0;
        for (int k = 0; k < numTaps; ++k)
        {
            const auto x = (double) p / 8.0 + 15.0 - (double) k;
            const auto w = std::max (0.0, 1.0 - (x / 16.0) * (x / 16.0));
            const auto sinc = std::sin (pi * x) / (pi * x);   // x never 0: the phases lie between samples
            phase[(size_t) k] = sinc * besselI0 (6.0 * std::sqrt (w)) / i0OfBeta;
            sum += phase[(size_t) k];
        }
        for (auto& c : phase)
            c /= sum;
    }
    return table;
}

//==================================================================================================
void ReadoutMeter::prepare (const ChannelSplit& split, const std::vector<int>& groups,
                            const std::vector<double>& weights, double newSampleRate)
{
    sampleRate = newSampleRate;
    numChannels = split.numChannels;
    numFullRange = split.numFullRange;
    fullRangeChannels = split.fullRange;
    lfeChannels = split.lfe;

    const auto n = (size_t) std::max (0, numFullRange);
    channelGroups.assign (n, -1);
    channelWeights.assign (n, 1.0);
    for (size_t k = 0; k < n; ++k)
    {
        if (k < groups.size())   channelGroups[k] = groups[k];
        if (k < weights.size())  channelWeights[k] = weights[k];
    }

    holdLong = roundedSamples (0.35, sampleRate);
    decayLong = decayPerSample (0.3, sampleRate);
    attackPeak = decayPerSample (0.06, sampleRate);
    attackDepth = decayPerSample (0.01, sampleRate);
    holdShort = roundedSamples (0.1, sampleRate);
    decayShort = decayPerSample (0.45, sampleRate);

    outputFilters.assign (n, KWeightingFilter {});
    inputFilters.assign (n, KWeightingFilter {});
    for (auto& f : outputFilters)  f.prepare (sampleRate);
    for (auto& f : inputFilters)   f.prepare (sampleRate);

    blockLength = std::max (1, roundedSamples (0.1, sampleRate));
    truePeakTable = buildTruePeakTable();
    truePeakHistories.assign (n, TruePeakHistory {});

    resetAll (true);
}

void ReadoutMeter::clearChannels() noexcept
{
    for (auto& h : truePeakHistories)
        h.clear();
}

void ReadoutMeter::resetAll (bool alsoMatch) noexcept
{
    peakInHeld = 0.0;          peakInHold = 0;
    truePeakHeld = 0.0;        truePeakHold = 0;
    clipDepthHeld = 0.0;       clipDepthHold = 0;
    truePeakMax = 0.0;
    clipFraction = 0.0;
    peakInSmoothed = 0.0;      peakInSmoothedHold = 0;
    clipDepthSmoothed = 0.0;   clipDepthSmoothedHold = 0;
    clipBalances.fill (0.0);
    clearChannels();

    outputTrack.clear();
    rangeHistogramCount.fill (0);
    shortTermTotal = 0.0;      shortTermCount = 0;
    inputTrack.clear();

    lfePeakMax = 0.0;
    outputLufsIntegrated = -100.0f;
    inputLufsIntegrated = -100.0f;
    outputLoudnessRange = 0.0f;
    outputShortTerm = -100.0f;
    inputShortTerm = -100.0f;

    if (alsoMatch)
    {
        clearMatch();
        klevMatchOffRequested = true;
    }
}

//==================================================================================================
double ReadoutMeter::loudnessOf (double meanPower) noexcept
{
    return 10.0 * std::log10 (std::max (1.0e-12, meanPower)) - 0.691;
}

int ReadoutMeter::binOf (double loudness) noexcept
{
    const auto b = std::floor ((loudness + 70.0) / 0.1);
    if (! (b >= 0.0))
        return 0;
    return (int) std::min ((double) (numBins - 1), b);
}

double ReadoutMeter::binCentre (int bin) noexcept
{
    return ((double) bin + 0.5) * 0.1 - 70.0;
}

double ReadoutMeter::meanOfLast (const Ring& ring, int nextIndex, int count) noexcept
{
    auto sum = 0.0;
    for (int i = 1; i <= count; ++i)
        sum += ring[(size_t) ((nextIndex - i + ringLength) % ringLength)];
    return count > 0 ? sum / (double) count : 0.0;
}

float ReadoutMeter::gatedLoudness (const HistogramPower& power, const HistogramCount& count,
                                   double total, std::int64_t numGated) noexcept
{
    if (numGated <= 0)
        return -100.0f;

    // The relative gate on whole bins: the bin holding the gate counts entirely.
    const auto j = binOf (loudnessOf (total / (double) numGated) - 10.0);
    auto powerSum = 0.0;
    std::uint64_t n = 0;
    for (int i = j; i < numBins; ++i)
    {
        powerSum += power[(size_t) i];
        n += count[(size_t) i];
    }
    return n > 0 ? (float) loudnessOf (powerSum / (double) n) : -100.0f;
}

float ReadoutMeter::integratedLoudness() const noexcept
{
    return outputLufsIntegrated;
}

float ReadoutMeter::inputIntegratedLoudness() const noexcept
{
    return inputLufsIntegrated;
}

float ReadoutMeter::loudnessRange() const noexcept
{
    return outputLoudnessRange;
}

float ReadoutMeter::rangeOfHistogram() const noexcept
{
    if (shortTermCount <= 0)
        return 0.0f;

    const auto j = binOf (loudnessOf (shortTermTotal / (double) shortTermCount) - 20.0);
    std::uint64_t c = 0;
    for (int i = j; i < numBins; ++i)
        c += rangeHistogramCount[(size_t) i];
    if (c == 0)
        return 0.0f;

    const auto percentile = [&] (double share)
    {
        const auto needed = (std::uint64_t) std::ceil (share * (double) c);
        std::uint64_t running = 0;
        for (int i = j; i < numBins; ++i)
        {
            running += rangeHistogramCount[(size_t) i];
            if (running >= needed)
                return binCentre (i);
        }
        return binCentre (numBins - 1);
    };

    return (float) std::max (0.0, percentile (0.95) - percentile (0.1));
}

float ReadoutMeter::clipBalance (int group) const noexcept
{
    return group >= 0 && group < 3 ? (float) (100.0 * clipBalances[(size_t) group]) : 0.0f;
}

float ReadoutMeter::getMatchOffset() const noexcept
{
    const auto in = inputShortTerm.load();
    const auto out = outputShortTerm.load();
    if (in <= -100.0f || out <= -100.0f)
        return std::numeric_limits<float>::quiet_NaN();
    return in - out;
}

float ReadoutMeter::getMatchDrift() const noexcept
{
    const auto in = inputShortTerm.load();
    const auto out = outputShortTerm.load();
    const auto difference = in - out;
    if (in <= -100.0f || out <= -100.0f || ! std::isfinite (difference))
        return std::numeric_limits<float>::quiet_NaN();
    return difference - driftReference.load();
}

//==================================================================================================
void ReadoutMeter::measureClip (const KlevClipper::BlockStats& stats) noexcept
{
    const auto oversampled = stats.blockSamples;
    if (oversampled <= 0)
        return;

    const auto m = (int) (oversampled / 8);
    const auto b = stats.peakIn;
    const auto depth = b > stats.ceiling ? 20.0 * std::log10 (b / stats.ceiling) : 0.0;

    holdAndDecay (b, peakInHeld, peakInHold, holdLong, decayLong, m);
    holdAndDecay (depth, clipDepthHeld, clipDepthHold, holdLong, decayLong, m);
    attackHoldAndDecay (b, peakInSmoothed, peakInSmoothedHold, attackPeak, holdShort, decayShort, m);
    attackHoldAndDecay (depth, clipDepthSmoothed, clipDepthSmoothedHold, attackDepth, holdShort, decayShort, m);

    // 0.5 s smoothing of the shares, whatever the block size.
    const auto alpha = sampleRate > 0.0 ? 1.0 - std::exp (-(double) m / (0.5 * sampleRate)) : 1.0;

    const auto share = stats.totalSamples > 0 ? (double) stats.clippedSamples / (double) stats.totalSamples : 0.0;
    clipFraction += (share - clipFraction) * alpha;

    std::array<double, 3> sums {};
    std::array<int, 3> counts {};
    const auto numStates = std::min (stats.clippedPerChannel.size(), channelGroups.size());
    for (size_t i = 0; i < numStates; ++i)
    {
        const auto g = channelGroups[i];
        if (g < 0 || g > 2)
            continue;
        sums[(size_t) g] += (double) stats.clippedPerChannel[i] / (double) oversampled;
        counts[(size_t) g] += 1;
    }
    for (size_t g = 0; g < 3; ++g)
    {
        const auto mean = counts[g] > 0 ? sums[g] / (double) counts[g] : 0.0;
        clipBalances[g] += (mean - clipBalances[g]) * alpha;
    }
}

double ReadoutMeter::interpolatedPeak (const TruePeakTable& table, const double* newest, int n) noexcept
{
    auto peak = 0.0;
    for (auto i = interpolatedRuns (table, newest, n, peak); i < n; ++i)
    {
        for (const auto& phase : table)
        {
            auto sum = 0.0;
            for (int k = 0; k < numTaps; ++k)
                sum += phase[(size_t) k] * newest[i - k];
            peak = std::max (peak, std::abs (sum));
        }
    }
    return peak;
}

double ReadoutMeter::truePeakOf (TruePeakHistory& h, const double* x, int count) noexcept
{
    constexpr int past = numTaps - 1;
    auto* line = truePeakLine.data();
    std::copy (h.samples.begin(), h.samples.end(), line);
    std::copy (x, x + count, line + past);

    // Every sample is a candidate itself; a NaN never raises the maximum.
    auto peak = RunPeak::of (x, count);

    // While the history still holds the zeros of a reset, interpolating would underread.
    const auto warm = std::min (count, (int) h.warmUp);
    h.warmUp -= warm;
    peak = std::max (peak, interpolatedPeak (truePeakTable, line + past + warm, count - warm));

    std::copy (line + count, line + count + past, h.samples.begin());
    return peak;
}

void ReadoutMeter::weightedPowerOf (const juce::AudioBuffer<double>& buffer, int from, int count,
                                    std::vector<KWeightingFilter>& filters, size_t numMeasured) noexcept
{
    auto* power = chunkPower.data();
    std::fill_n (power, count, 0.0);
    const auto bufferChannels = buffer.getNumChannels();
    KWeightingFilter::PowerPass pass (power, count);
    for (size_t k = 0; k < numMeasured; ++k)
    {
        const auto channel = fullRangeChannels[k];
        if (channel < bufferChannels)
            pass.add (filters[k], buffer.getReadPointer (channel) + from, channelWeights[k]);
    }
    pass.finish();
}

void ReadoutMeter::measureOutput (const juce::AudioBuffer<double>& output, int numSamples) noexcept
{
    const auto bufferChannels = output.getNumChannels();
    const auto n = std::min (numSamples, output.getNumSamples());

    for (const auto channel : lfeChannels)
    {
        if (channel >= bufferChannels)
            continue;
        auto x = 0.0;
        if (! output.hasBeenCleared() && n > 0)
        {
            const auto range = output.findMinMax (channel, 0, n);
            x = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        }
        lfePeakMax = std::max (lfePeakMax, x);
    }

    if (n <= 0)
        return;

    const auto numMeasured = std::min ((size_t) std::max (0, numFullRange), outputFilters.size());
    // Histories follow the full-range list, never the buffer order, so an LFE between the fronts
    // and the surrounds neither gets one nor pushes the last surround out.
    const auto numHistories = std::min (numMeasured, truePeakHistories.size());

    auto blockPeak = 0.0;
    for (int from = 0; from < n; from += chunkLength)
    {
        const auto count = std::min (chunkLength, n - from);
        weightedPowerOf (output, from, count, outputFilters, numMeasured);

        for (size_t k = 0; k < numHistories; ++k)
        {
            const auto channel = fullRangeChannels[k];
            if (channel < bufferChannels)
                blockPeak = std::max (blockPeak, truePeakOf (truePeakHistories[k], output.getReadPointer (channel) + from, count));
        }

        for (int i = 0; i < count;)
            if (outputTrack.addPowers (chunkPower.data() + i, count - i, blockLength, i))
                finishOutputBlock();
    }

    holdAndDecay (blockPeak, truePeakHeld, truePeakHold, holdLong, decayLong, n);
    truePeakMax = std::max (truePeakMax, blockPeak);
}

void ReadoutMeter::accumulate (const juce::AudioBuffer<double>& input, int numSamples) noexcept
{
    const auto n = std::min (numSamples, input.getNumSamples());
    const auto numMeasured = std::min ((size_t) std::max (0, numFullRange), inputFilters.size());

    for (int from = 0; from < n; from += chunkLength)
    {
        const auto count = std::min (chunkLength, n - from);
        weightedPowerOf (input, from, count, inputFilters, numMeasured);

        for (int i = 0; i < count;)
            if (inputTrack.addPowers (chunkPower.data() + i, count - i, blockLength, i))
                finishInputBlock();
    }
}

void ReadoutMeter::LoudnessTrack::clear() noexcept
{
    blockCount = 0;
    blockPower = 0.0;
    ring.fill (0.0);
    ringIndex = 0;
    blocks = 0;
    histogramPower.fill (0.0);
    histogramCount.fill (0);
    gatedTotal = 0.0;
    gatedCount = 0;
}

bool ReadoutMeter::LoudnessTrack::addPowers (const double* power, int available, int blockLength, int& taken) noexcept
{
    // Summed in a local up to the block's end, in the order a sample-by-sample loop adds them.
    const auto n = std::min (available, std::max (1, blockLength - blockCount));
    auto sum = blockPower;
    for (int i = 0; i < n; ++i)
        sum += power[i];
    blockPower = sum;
    blockCount += n;
    taken += n;
    return blockCount >= blockLength;
}

void ReadoutMeter::LoudnessTrack::finishBlock (int blockLength) noexcept
{
    ring[(size_t) ringIndex] = blockPower / (double) blockLength;
    blockPower = 0.0;
    blockCount = 0;
    ringIndex = (ringIndex + 1) % ringLength;
    ++blocks;

    if (blocks >= 4)
    {
        const auto momentary = meanOfLast (ring, ringIndex, 4);
        const auto lm = loudnessOf (momentary);
        if (lm > -70.0)
        {
            const auto bin = (size_t) binOf (lm);
            histogramPower[bin] += momentary;
            histogramCount[bin] += 1;
            gatedTotal += momentary;
            ++gatedCount;
        }
    }
}

float ReadoutMeter::LoudnessTrack::integrated() const noexcept
{
    return gatedLoudness (histogramPower, histogramCount, gatedTotal, gatedCount);
}

float ReadoutMeter::LoudnessTrack::shortTerm() const noexcept
{
    const auto ls = loudnessOf (meanOfLast (ring, ringIndex, (int) std::min<std::int64_t> (blocks, ringLength)));
    return ls <= -70.0 ? -100.0f : (float) ls;
}

void ReadoutMeter::finishOutputBlock() noexcept
{
    outputTrack.finishBlock (blockLength);

    // The loudness range takes the 3 s short-term values once the ring holds a full window.
    if (outputTrack.blocks >= ringLength)
    {
        const auto shortTerm = meanOfLast (outputTrack.ring, outputTrack.ringIndex, ringLength);
        const auto ls = loudnessOf (shortTerm);
        if (ls > -70.0)
        {
            rangeHistogramCount[(size_t) binOf (ls)] += 1;
            shortTermTotal += shortTerm;
            ++shortTermCount;
            outputLoudnessRange = rangeOfHistogram();
        }
    }

    outputLufsIntegrated = outputTrack.integrated();
    outputShortTerm = outputTrack.shortTerm();
}

void ReadoutMeter::finishInputBlock() noexcept
{
    inputTrack.finishBlock (blockLength);
    inputLufsIntegrated = inputTrack.integrated();
    inputShortTerm = inputTrack.shortTerm();
}

//==================================================================================================
bool ReadoutMeter::captureMatch() noexcept
{
    const auto in = inputShortTerm.load();
    const auto out = outputShortTerm.load();
    const auto difference = in - out;

    if (in > -100.0f && out > -100.0f && std::isfinite (difference))
    {
        const auto d = 18.0f * std::tanh (difference / 18.0f);
        matchCutOutput = std::fmin (0.0f, d);
        matchCutInput = std::fmin (0.0f, -d);
        driftReference = difference;
        return true;
    }

    clearMatch();
    return false;
}

void ReadoutMeter::clearMatch() noexcept
{
    matchCutOutput = 0.0f;
    matchCutInput = 0.0f;
    driftReference = 0.0f;
}
