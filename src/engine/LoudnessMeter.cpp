/*
 * Measures peaks, true peaks, loudness, correlation and gain reduction of audio blocks and
 * publishes them as atomics for a display to read. Peak calls raise a hold and show it in dB.
 * Loudness calls filter the channels into one power per sample, sum those into 100 ms blocks, and
 * pass each finished block through a ring to the momentary, short-term, gated integrated and range
 * values. The output call can also cut the same powers along the timeline's own grid. prepare must
 * come first, since it sizes the buffers and lengths the measuring calls loop over. Integrated and
 * range resets only leave a request, which the next loudness call serves before it measures.
 */
#include "engine/LoudnessMeter.h"
#include "engine/DoubleVector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// The loudness offset as the single-precision constant the product's reference values use.
constexpr double loudnessOffset = (double) 0.691f;
constexpr double silentPower = 1e-20;        // at or below: silence, never in a gate
constexpr double absoluteGateLufs = -70.0;
constexpr double relativeGateLu = 10.0;

// A hold of 0.5 shows as about -6.02 dB. Zero never reaches the logarithm, and levels under
// floorDb show as floorDb, which other methods here read as no value.
float holdToDb (float hold) noexcept
{
    return hold <= 1e-20f ? LoudnessMeter::floorDb : std::max (LoudnessMeter::floorDb, 20.0f * std::log10 (hold));
}

// Limits from below only. The floor matters beyond display: the match and peak-to-loudness getters
// test for values at or under it to tell that nothing was measured.
float displayLoudness (double lufs) noexcept
{
    return (float) std::max ((double) LoudnessMeter::floorDb, lufs);
}

// Raises a hold by compare-and-swap, so that a concurrent reset to 0 is never overwritten by a
// stale smaller value, and shows the hold as it now stands.
void raiseHold (std::atomic<float>& hold, std::atomic<float>& display, float value) noexcept
{
    // A failed exchange reloads seen, so the loop ends as soon as the hold is at least value,
    // whoever raised it. A NaN fails the comparison and changes nothing.
    auto seen = hold.load();
    while (value > seen && ! hold.compare_exchange_weak (seen, value))
        ;
    // Reads the hold again instead of showing value, because value may be smaller than what is
    // already held. This also rewrites the display on each call, even when the hold did not rise.
    display.store (holdToDb (hold.load()));
}

// The same loop as raiseHold for a figure already in dB, which needs no separate display.
void raiseMaximum (std::atomic<float>& held, float value) noexcept
{
    auto seen = held.load();
    while (value > seen && ! held.compare_exchange_weak (seen, value))
        ;
}

void resetHold (std::atomic<float>& hold, std::atomic<float>& display) noexcept
{
    // If a measurement falls between these two stores, the display may briefly show the floor over
    // a raised hold; the next raiseHold writes it from the hold again.
    hold.store (0.0f);
    display.store (LoudnessMeter::floorDb);
}

#if VELLORAN_VECTOR_KERNELS
#pragma GCC diagnostic ignored "-Wsign-conversion"   // GCC's vector types: lane subscripts are unsigned

// Four vectors of maxima side by side, so that no comparison waits for the one before; the
// largest magnitude is the same whatever the order the samples are compared in. A magnitude is
// its sample with the sign bit cleared: one operation, where a comparison and a choice take three,
// and the same values (a NaN stays a NaN and never raises the maximum; -0 becomes 0, which no
// maximum tells from -0).
template <int lanes>
__attribute__ ((always_inline)) inline double largestMagnitudeIn (const double* x, int n) noexcept
{
    using Vector = typename DoubleVector<lanes>::type;
    using Bits = typename DoubleVector<lanes>::mask;
    // One turn of the main loop takes 8 samples with two lanes and 16 with four.
    constexpr int vectors = 4, run = vectors * lanes;
    // The largest signed 64-bit value has every bit set but the top one, which is where a double
    // keeps its sign.
    constexpr auto allButSign = std::numeric_limits<std::int64_t>::max();
    Vector peaks[vectors] {};
    auto i = 0;
    for (; i + run <= n; i += run)
        #pragma GCC unroll 4
        for (int q = 0; q < vectors; ++q)
        {
            const Vector v = vectorAt<lanes> (x + i + lanes * q);
            const Vector magnitude = (Vector) ((Bits) v & allButSign);
            peaks[q] = peaks[q] < magnitude ? magnitude : peaks[q];   // a NaN never raises it
        }

    // Only now are the partial maxima, one per lane of each vector, reduced to one. They start at
    // 0, so a run too short for the vector loop leaves them harmless.
    auto peak = 0.0;
    for (int q = 0; q < vectors; ++q)
        for (int l = 0; l < lanes; ++l)
            peak = peak < peaks[q][l] ? peaks[q][l] : peak;
    // The samples left over from the last full run: with four lanes and n = 100, the vector loop
    // takes 96 and this one 4.
    for (; i < n; ++i)
    {
        const auto a = std::abs (x[i]);
        peak = peak < a ? a : peak;
    }
    return peak;
}

// Two functions of the same signature that differ only in target: the program picks the one the
// processor supports when it runs, so callers just call largestMagnitudeIn.
__attribute__ ((target ("default")))
double largestMagnitudeIn (const double* x, int n) noexcept
{
    return largestMagnitudeIn<2> (x, n);
}

__attribute__ ((target ("arch=x86-64-v3")))
double largestMagnitudeIn (const double* x, int n) noexcept
{
    return largestMagnitudeIn<4> (x, n);
}
#else
// The plain form for builds without the vector kernels; it gives the same maximum, NaN handling
// included.
double largestMagnitudeIn (const double* x, int n) noexcept
{
    auto peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto a = std::abs (x[i]);
        peak = peak < a ? a : peak;   // a NaN never raises it
    }
    return peak;
}
#endif

double largestMagnitude (const juce::AudioBuffer<double>& buffer, int channel, int numSamples) noexcept
{
    // A buffer marked clear reads as silence, whatever its memory holds, as JUCE's own peak does.
    return buffer.hasBeenCleared() ? 0.0 : largestMagnitudeIn (buffer.getReadPointer (channel), numSamples);
}

// The largest magnitude over the first numChannels channels of the buffer.
double largestMagnitudeOf (const juce::AudioBuffer<double>& buffer, int numChannels, int numSamples) noexcept
{
    // A numChannels above what the buffer holds is cut to its channels, and with no channels the
    // result is 0.
    auto peak = 0.0;
    for (int ch = 0; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
        peak = std::max (peak, largestMagnitude (buffer, ch, numSamples));
    return peak;
}

// How many samples of the buffer a measurement call reads: 0 while the meter is off or the
// buffer holds no channel or no sample.
int samplesToMeasure (const std::atomic<bool>& meterActive, const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    // The count is limited to the buffer's own length, so callers may read n samples without
    // checking again. Relaxed order is enough because the flag guards no other data.
    const auto n = std::min (numSamples, buffer.getNumSamples());
    return meterActive.load (std::memory_order_relaxed) && buffer.getNumChannels() > 0 && n > 0 ? n : 0;
}

// Clears the state of every filter in each bank.
template <typename... Banks>
void resetFilterBanks (Banks&... banks) noexcept
{
    const auto resetBank = [] (auto& bank) noexcept
    {
        for (auto& f : bank)
            f.reset();
    };
    (resetBank (banks), ...);
}

// sum + p[0] + p[1] + ... in that order.
double sumOf (double sum, const double* p, int n) noexcept
{
    // Rounding makes a floating-point sum depend on its order. Keeping the order means a block's
    // power does not change with the way it is cut into runs.
    for (int i = 0; i < n; ++i)
        sum += p[i];
    return sum;
}

// sumOf into two sums at once: each is a chain of additions that waits for the one before, and the
// two chains run side by side.
void addToBoth (double& first, double& second, const double* p, int n) noexcept
{
    // Locals, because first and second could overlap p as far as the compiler knows, which would
    // force a store and a reload at each sample.
    auto a = first, b = second;
    for (int i = 0; i < n; ++i)
    {
        a += p[i];
        b += p[i];
    }
    first = a;
    second = b;
}

// The plain load keeps the usual case, no request, free of an atomic write. The exchange reads and
// clears in one step, so a request made after it stays set for the next call.
bool takeRequest (std::atomic<bool>& request) noexcept
{
    return request.load (std::memory_order_relaxed) && request.exchange (false);
}
} // namespace

// A mean power of 0.01 gives -20 - 0.691 = -20.691. Silence returns the floor before the
// logarithm, which would be minus infinity at 0.
double LoudnessMeter::loudnessOf (double meanPower) noexcept
{
    return meanPower <= silentPower ? (double) floorDb : 10.0 * std::log10 (meanPower) - loudnessOffset;
}

//==================================================================================================
void LoudnessMeter::prepare (const ChannelSplit& split, int maxBlockSize, double newSampleRate)
{
    // A rate of zero, below zero or NaN fails the comparison and falls back to 44100, so the
    // lengths derived below stay usable.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    fullRangeChannels = split.fullRange;
    lfeChannels = split.lfe;
    hasLfe = ! lfeChannels.empty();

    // Input and output need banks of their own, since a filter carries state from sample to sample
    // and the two signals must not mix in it. Entry k belongs to fullRangeChannels[k].
    outputFilters.assign (fullRangeChannels.size(), KWeightingFilter {});
    inputFilters.assign (fullRangeChannels.size(), KWeightingFilter {});
    for (auto* filters : { &outputFilters, &inputFilters })
        for (auto& f : *filters)
            f.prepare (sampleRate);
    for (auto* filters : { &foldOutputFilters, &foldInputFilters })
        for (auto& f : *filters)
            f.prepare (sampleRate);

    // At least 1, because the loudness loops step by the size of samplePower and would never
    // advance with a step of 0.
    const auto maxSamples = std::max (1, maxBlockSize);
    truePeakOversampler.prepare (maxSamples, truePeakChannels, sampleRate);
    samplePower.assign ((size_t) maxSamples, 0.0);

    // 4800 samples at 48000 Hz. It is used as a divisor for the timeline grid, hence the minimum
    // of 1.
    blockLength = std::max (1, (int) std::lround (sampleRate * 100.0 / 1000.0));
    outputGatedHistory.prepare (historyCapacity);
    inputGatedHistory.prepare (historyCapacity);
    lraHistory.prepare (historyCapacity);

    // A call reports every timeline block that ends inside it, and the one it continues when a
    // jump starts it in a new block: (samples - 1) / block length + 2 at most.
    alignedBlocks.assign ((size_t) std::max (4, (maxSamples - 1) / blockLength + 2), AlignedBlock {});

    // At 48000 Hz the hold is 24000 samples and the fall about 0.00042 dB per sample. Both are
    // counted in samples so that the ballistics do not depend on the block size.
    grHoldLength = (int) std::lround (0.5 * sampleRate);
    grDecayPerSample = (float) (20.0 / sampleRate);
    // The window covers one second.
    correlationWindow.prepare (std::max (1, (int) std::lround (sampleRate)));

    // Comes last so that the freshly sized histories, filters and timeline all start empty, and so
    // that no request or match from before survives.
    resetFilters();
}

void LoudnessMeter::setOversamplerCoefficients (const double* coefficients) noexcept
{
    truePeakOversampler.setCoefficients (coefficients);
}

// The widest reset: besides what resetAll clears, it empties the filters, the oversampler, the
// correlation window, the timeline grid, the gain reduction ballistics and the captured match.
void LoudnessMeter::resetFilters() noexcept
{
    resetFilterBanks (outputFilters, inputFilters, foldOutputFilters, foldInputFilters);
    truePeakOversampler.reset();

    clearPeakHolds();
    truePeakTrimmed = 0.0f;
    grSlow = 0.0f;
    grFast = 0.0f;
    grMax = 0.0f;
    grFastHeld = 0.0f;
    grHoldCounter = 0;

    clearLoudnessState();
    integratedResetRequest = false;
    loudnessRangeResetRequest = false;
    restartTimeline();

    correlationWindow.reset();
    // Until something is measured the reading is that of two identical channels.
    correlation = 1.0f;
    clearMatch();
}

//==================================================================================================
void LoudnessMeter::clearPeakHolds() noexcept
{
    resetHold (inputPeakHold[0], inputPeakDb[0]);
    resetHold (inputPeakHold[1], inputPeakDb[1]);
    resetHold (peakOutHold, peakOutDb);
    resetHold (lfePeakHold, lfePeakDb);
    resetHold (trimPeakHold, trimPeakDb);
    resetHold (truePeakMaxHold, truePeakMaxDb);
    resetHold (truePeakOutHold, truePeakOutDb);
    overZero = false;
}

// Leaves the rings alone. A request served in mid-programme therefore empties only the gated
// histories, and the input short-term value returns from its ring when the next input block
// finishes.
void LoudnessMeter::clearIntegratedState() noexcept
{
    outputGatedHistory.clear();
    inputGatedHistory.clear();
    outputGatedCount = 0;
    inputGatedCount = 0;
    lufsIntegrated = floorDb;
    inputLufsIntegrated = floorDb;
    inputShortTerm = floorDb;
}

// Drops the unfinished 100 ms blocks too. With outputBlocks and inputBlocks at 0, the averages
// cover only new blocks and the gates wait for a full momentary window again.
void LoudnessMeter::clearLoudnessState() noexcept
{
    outputBlockCount = inputBlockCount = 0;
    outputBlockPower = inputBlockPower = 0.0;
    outputRing.fill (0.0);
    inputRing.fill (0.0);
    outputRingIndex = inputRingIndex = 0;
    outputBlocks = inputBlocks = 0;

    clearIntegratedState();

    lraHistory.clear();
    lraTick = 0;
    loudnessRange = 0.0f;

    lufsMomentary = floorDb;
    lufsShortTerm = floorDb;
}

// Keeps the filter states, the timeline grid and the captured match, so measuring continues
// without a filter transient.
void LoudnessMeter::resetAll() noexcept
{
    clearPeakHolds();
    grMax = 0.0f;
    clearLoudnessState();
    integratedResetRequest = false;     // served by this reset
    loudnessRangeResetRequest = false;
}

void LoudnessMeter::restartTimeline() noexcept
{
    // No timeline position gives a negative grid index, so -1 matches no block: the next aligned
    // run opens a new one and reports nothing for the time before.
    alignedIndex = -1;
    alignedPower = 0.0;
    alignedCount = 0;
    alignedReady = 0;
}

// Both loudness calls run this before they check whether the meter is on, so a reset is served
// even while it is off.
void LoudnessMeter::serveResetRequests() noexcept
{
    if (takeRequest (integratedResetRequest))
        clearIntegratedState();

    if (takeRequest (loudnessRangeResetRequest))
    {
        // The tick restarts with the history, so the next range value waits for a full interval.
        // The output ring stays, and its short-term window runs on.
        lraHistory.clear();
        lraTick = 0;
        loudnessRange = 0.0f;
    }
}

// Only notes the wish. The switch happens in resetIfLayoutChanged, at the start of the next
// loudness call that has samples to measure, so it never falls in the middle of a block.
void LoudnessMeter::setFoldDownActive (bool foldDown) noexcept
{
    foldDownRequested = foldDown ? 1 : 0;
}

void LoudnessMeter::resetIfLayoutChanged() noexcept
{
    if (foldDownRequested == foldDownApplied)
        return;

    // Values of the other reference mean nothing in this one: everything loudness starts again.
    foldDownApplied = foldDownRequested;
    // Both layouts' banks are emptied: the ones about to be used may still hold the tail of the
    // signal from when their layout was last active.
    resetFilterBanks (outputFilters, inputFilters, foldOutputFilters, foldInputFilters);

    clearLoudnessState();
    integratedResetRequest = false;
    loudnessRangeResetRequest = false;

    clearMatch();
    matchOffRequested = true;

    // The true peak follows the reference as well, so the oversampler's past samples and the hold
    // go together. The other peak holds are kept.
    truePeakOversampler.reset();
    resetHold (truePeakOutHold, truePeakOutDb);
}

//==================================================================================================
void LoudnessMeter::measureInputPeaks (const juce::AudioBuffer<double>& input, int numSamples) noexcept
{
    const auto n = samplesToMeasure (active, input, numSamples);
    if (n == 0)
        return;

    raiseHold (inputPeakHold[0], inputPeakDb[0], (float) largestMagnitude (input, 0, n));
    // A mono input shows its one channel on both sides. Channels past the second are not read.
    raiseHold (inputPeakHold[1], inputPeakDb[1], (float) largestMagnitude (input, input.getNumChannels() > 1 ? 1 : 0, n));
}

void LoudnessMeter::measureOutputPeaks (const juce::AudioBuffer<double>& tap, int numSamples) noexcept
{
    const auto n = samplesToMeasure (active, tap, numSamples);
    if (n == 0)
        return;

    const auto channels = tap.getNumChannels();
    // The maximum spans all channels of the tap, LFE included; the LFE then gets a hold of its own
    // as well.
    raiseHold (peakOutHold, peakOutDb, (float) largestMagnitudeOf (tap, channels, n));

    if (! lfeChannels.empty())
    {
        auto lfePeak = 0.0;
        // A channel index the tap does not reach is skipped, so a narrower buffer than the
        // prepared layout is allowed.
        for (const auto ch : lfeChannels)
            if (ch < channels)
                lfePeak = std::max (lfePeak, largestMagnitude (tap, ch, n));
        raiseHold (lfePeakHold, lfePeakDb, (float) lfePeak);
    }
}

void LoudnessMeter::measureTrimPeak (const juce::AudioBuffer<double>& tap, int numSamples) noexcept
{
    const auto n = samplesToMeasure (active, tap, numSamples);
    if (n == 0)
        return;

    raiseHold (trimPeakHold, trimPeakDb, (float) largestMagnitudeOf (tap, tap.getNumChannels(), n));
}

void LoudnessMeter::measureTruePeakMax (const juce::AudioBuffer<double>& oversampled, int numOversampledSamples) noexcept
{
    const auto n = samplesToMeasure (active, oversampled, numOversampledSamples);
    if (n == 0)
        return;

    const auto peak = largestMagnitudeOf (oversampled, oversampled.getNumChannels(), n);
    // The trim is applied to the measured peak, not to the samples: 1.2 at -3 dB becomes about
    // 0.85 and is no over. A trim of -100 dB or less counts as fully off.
    truePeakTrimmed = trimDb > -100.0f ? (float) (peak * std::pow (10.0, 0.05 * (double) trimDb)) : 0.0f;
    // The flag latches: a later quieter block does not lower it, and neither does
    // resetTruePeakMax.
    if (truePeakTrimmed > 1.0f)
        overZero = true;
    raiseHold (truePeakMaxHold, truePeakMaxDb, truePeakTrimmed);
}

void LoudnessMeter::measureTruePeak (const juce::AudioBuffer<double>& folded, int numSamples) noexcept
{
    const auto n = samplesToMeasure (active, folded, numSamples);
    if (n == 0)
        return;

    // The whole run goes up in one call, not in chunks as for loudness. The returned count is the
    // length of the oversampled run to scan.
    const auto up = truePeakOversampler.processUp (folded, n);
    const auto peak = largestMagnitudeOf (truePeakOversampler.getOversampledBuffer(), truePeakChannels, up);
    raiseHold (truePeakOutHold, truePeakOutDb, (float) peak);
}

void LoudnessMeter::measureCorrelation (const juce::AudioBuffer<double>& tap, int numSamples) noexcept
{
    const auto n = samplesToMeasure (active, tap, numSamples);
    if (n == 0)
        return;

    const auto* left = tap.getReadPointer (0);
    // With a single channel, the left is compared with itself.
    const auto* right = tap.getNumChannels() > 1 ? tap.getReadPointer (1) : left;
    correlationWindow.push (left, right, n);
    correlation = (float) correlationWindow.correlation();
}

void LoudnessMeter::measureGainReduction (int numSamples, float slowDb, float fastDb) noexcept
{
    if (! active.load (std::memory_order_relaxed) || numSamples <= 0)
        return;

    // The maximum takes the raw sum, before either part is limited to 0 or more.
    raiseMaximum (grMax, slowDb + fastDb);
    grSlow = std::max (0.0f, slowDb);

    // GR FAST holds a peak for half a second, then falls at 20 dB per second.
    const auto f = std::max (0.0f, fastDb);
    // Reaching the held value, even just equalling it, restarts the hold. The comparison is with
    // the value as decayed so far, not with the original peak.
    if (f >= grFastHeld)
    {
        grFastHeld = f;
        grHoldCounter = grHoldLength;
        grFast = f;
    }
    else if (grHoldCounter >= numSamples)
    {
        grHoldCounter -= numSamples;
        grFast = grFastHeld;
    }
    else
    {
        // Only the samples after the end of the hold count towards the fall: with 200 left and a
        // block of 512 at 48000 Hz, 312 samples lower it by 0.13 dB. It never falls below the
        // present reduction.
        const auto v = std::max (f, grFastHeld - (float) (numSamples - grHoldCounter) * grDecayPerSample);
        grHoldCounter = 0;
        grFastHeld = std::max (0.0f, v);
        grFast = grFastHeld;
    }
}

//==================================================================================================
void LoudnessMeter::accumulatePower (const juce::AudioBuffer<double>& buffer, int from, int numSamples,
                                     std::vector<KWeightingFilter>& filters,
                                     std::array<KWeightingFilter, numFoldChannels>& foldFilters) noexcept
{
    auto* power = samplePower.data();
    // Cleared first because each channel's power is added on top of the others. numSamples must
    // not exceed the size of samplePower, which is why the callers work in chunks.
    std::fill_n (power, numSamples, 0.0);
    const auto channels = buffer.getNumChannels();
    KWeightingFilter::PowerPass pass (power, numSamples);

    const auto addChannel = [&] (int channel, KWeightingFilter& filter) noexcept
    {
        // A channel missing from the buffer adds nothing and its filter state stands still.
        if (channel < channels)
            pass.add (filter, buffer.getReadPointer (channel) + from, 1.0);
    };

    if (foldDownApplied != 0)
    {
        // L, R, C, Ls, Rs of the fold-down; its LFE (channel 3) never counts.
        static constexpr int foldSources[numFoldChannels] { 0, 1, 2, 4, 5 };
        for (int k = 0; k < numFoldChannels; ++k)
            addChannel (foldSources[k], foldFilters[(size_t) k]);
    }
    else
    {
        // Channels and filters are paired by index, so the shorter list sets the limit.
        const auto measured = std::min (fullRangeChannels.size(), filters.size());
        for (size_t k = 0; k < measured; ++k)
            addChannel (fullRangeChannels[k], filters[k]);
    }
    pass.finish();
}

double LoudnessMeter::meanOfLast (const Ring& ring, int nextIndex, int count) noexcept
{
    // Oldest first.
    auto sum = 0.0;
    // ringLength is added before the remainder to keep the index from going negative. In a ring of
    // 30 with nextIndex 1 and count 3, the entries read are 28, 29 and 0. count must not exceed
    // ringLength.
    for (int i = count; i >= 1; --i)
        sum += ring[(size_t) ((nextIndex - i + ringLength) % ringLength)];
    return count > 0 ? sum / (double) count : 0.0;
}

void LoudnessMeter::measureInputLoudness (const juce::AudioBuffer<double>& input, int numSamples) noexcept
{
    serveResetRequests();

    const auto n = samplesToMeasure (active, input, numSamples);
    if (n == 0)
        return;

    resetIfLayoutChanged();

    const auto chunk = (int) samplePower.size();
    // A call longer than the prepared block size is taken in several chunks, with filter states
    // and block counts carried across them.
    for (int from = 0; from < n; from += chunk)
    {
        const auto count = std::min (chunk, n - from);
        accumulatePower (input, from, count, inputFilters, foldInputFilters);

        for (int i = 0; i < count;)
        {
            // With blocks of 4800, 4608 samples counted and 512 at hand, the first run takes 192
            // and finishes the block; the other 320 open the next. The minimum of 1 guarantees
            // progress.
            const auto end = std::min (count, i + std::max (1, blockLength - inputBlockCount));
            inputBlockPower = sumOf (inputBlockPower, samplePower.data() + i, end - i);
            inputBlockCount += end - i;
            i = end;
            if (inputBlockCount >= blockLength)
            {
                const auto mean = inputBlockPower / (double) inputBlockCount;
                inputBlockPower = 0.0;
                inputBlockCount = 0;
                finishInputBlock (mean);
            }
        }
    }
}

void LoudnessMeter::measureOutputLoudness (const juce::AudioBuffer<double>& tap, int numSamples,
                                           std::int64_t timelinePosition) noexcept
{
    // Comes before every early return, so that the timeline blocks reported by the previous call
    // are not taken for new ones.
    alignedReady = 0;
    serveResetRequests();

    const auto n = samplesToMeasure (active, tap, numSamples);
    if (n == 0)
        return;

    resetIfLayoutChanged();

    // A negative position means there is no timeline: only the free-running blocks are filled, and
    // an open timeline block stays as it is.
    const auto aligned = timelinePosition >= 0;
    const auto alignedCapacity = (int) alignedBlocks.size();
    const auto chunk = (int) samplePower.size();

    for (int from = 0; from < n; from += chunk)
    {
        const auto count = std::min (chunk, n - from);
        accumulatePower (tap, from, count, outputFilters, foldOutputFilters);

        const auto* power = samplePower.data();
        for (int i = 0; i < count;)
        {
            // Runs end where a 100 ms block or a block of the timeline's grid ends; within one the
            // powers are summed in a local, in the order a sample-by-sample loop adds them.
            auto end = std::min (count, i + std::max (1, blockLength - outputBlockCount));
            if (aligned)
            {
                // The timeline's own 100 ms grid: a block is handed on in the call in which the
                // next one starts.
                const auto position = timelinePosition + from + i;
                // With blocks of 4800, position 9500 lies in block 1, which ends at 9600, so the
                // run is cut to at most 100 samples. The sums stay in 64 bits because a position
                // can exceed an int.
                const auto g = position / blockLength;
                end = (int) std::min<std::int64_t> (end, i + (g + 1) * blockLength - position);
                auto first = i;
                if (g == alignedIndex)
                {
                    alignedCount += end - i;
                }
                else
                {
                    // The mean divides by the samples actually seen, so a block left early by a
                    // jump, or entered in its middle, is still reported with a proper average.
                    if (alignedIndex >= 0 && alignedCount > 0 && alignedReady < alignedCapacity)
                        alignedBlocks[(size_t) alignedReady++] = { alignedIndex, (float) (alignedPower / (double) alignedCount) };
                    alignedIndex = g;
                    alignedCount = end - i;
                    alignedPower = power[i];   // a new timeline block starts from its first power
                    outputBlockPower += power[i];
                    ++first;
                }
                // The two grids share powers but not boundaries: one counts from when measuring
                // began, the other from timeline zero. Each run therefore ends at the nearer
                // boundary of the two.
                addToBoth (alignedPower, outputBlockPower, power + first, end - first);
            }
            else
            {
                outputBlockPower = sumOf (outputBlockPower, power + i, end - i);
            }
            outputBlockCount += end - i;
            i = end;
            if (outputBlockCount >= blockLength)
            {
                const auto mean = outputBlockPower / (double) outputBlockCount;
                outputBlockPower = 0.0;
                outputBlockCount = 0;
                finishOutputBlock (mean);
            }
        }
    }
}

void LoudnessMeter::finishOutputBlock (double meanPower) noexcept
{
    // The index moves on before any average is taken, since meanOfLast counts back from the next
    // free slot.
    outputRing[(size_t) outputRingIndex] = meanPower;
    outputRingIndex = (outputRingIndex + 1) % ringLength;
    if (outputBlocks < ringLength)
        ++outputBlocks;

    // Until enough blocks exist the average covers those there are, so the display responds from
    // the first 100 ms on.
    const auto momentary = meanOfLast (outputRing, outputRingIndex, std::min (outputBlocks, momentaryBlocks));
    lufsMomentary = displayLoudness (loudnessOf (momentary));
    lufsShortTerm = displayLoudness (loudnessOf (meanOfLast (outputRing, outputRingIndex, outputBlocks)));

    if (outputBlocks >= momentaryBlocks)
    {
        // The gate sees a momentary window at every 100 ms step, so neighbouring entries overlap.
        // Power is stored rather than loudness, because integratedOf must average powers. The
        // count changes only if the history accepted the entry.
        if (momentary > silentPower && loudnessOf (momentary) > absoluteGateLufs && outputGatedHistory.add (momentary))
            outputGatedCount = outputGatedHistory.size();
        updateIntegrated();
    }

    // The tick advances even before the ring is full, but a value enters the range only from a
    // complete short-term window. These entries are loudness values, not powers.
    if (++lraTick >= blocksPerShortTermValue)
    {
        lraTick = 0;
        if (outputBlocks >= ringLength)
        {
            lraHistory.add (loudnessOf (meanOfLast (outputRing, outputRingIndex, ringLength)));
            updateLoudnessRange();
        }
    }
}

// The input's counterpart of finishOutputBlock, kept apart so the match can compare both sides. It
// feeds no range and shows no momentary value.
void LoudnessMeter::finishInputBlock (double meanPower) noexcept
{
    inputRing[(size_t) inputRingIndex] = meanPower;
    inputRingIndex = (inputRingIndex + 1) % ringLength;
    if (inputBlocks < ringLength)
        ++inputBlocks;

    inputShortTerm = displayLoudness (loudnessOf (meanOfLast (inputRing, inputRingIndex, inputBlocks)));

    if (inputBlocks >= momentaryBlocks)
    {
        const auto momentary = meanOfLast (inputRing, inputRingIndex, momentaryBlocks);
        if (momentary > silentPower && loudnessOf (momentary) > absoluteGateLufs && inputGatedHistory.add (momentary))
            inputGatedCount = inputGatedHistory.size();
        updateInputIntegrated();
    }
}

// The gated integrated loudness of a history: the mean of the blocks within 10 LU of the mean of
// all gated blocks; the whole history is rescanned, so the relative gate follows the programme.
double LoudnessMeter::integratedOf (const GatedBlockHistory& history) noexcept
{
    const auto count = history.size();
    if (count < 1)
        return (double) floorDb;

    const auto a = history.total() / (double) count;
    auto threshold = 0.0;
    if (a > silentPower)
    {
        // The gate is set in loudness and turned back into power: a mean of 0.01 is -20.691, less
        // 10 is -30.691, which gives 0.001. A gate at or under the floor becomes 0, so it excludes
        // nothing.
        const auto j = loudnessOf (a) - relativeGateLu;
        threshold = j <= (double) floorDb ? 0.0 : std::pow (10.0, (j + loudnessOffset) * 0.1);
    }

    int passing = 0;
    const auto mean = history.meanAtOrAbove (threshold, passing);
    // If no block passes, the mean before the relative gate stands in, which avoids using a mean
    // over nothing.
    if (passing == 0)
        return a > silentPower ? loudnessOf (a) : (double) floorDb;
    return loudnessOf (mean);
}

void LoudnessMeter::updateIntegrated() noexcept
{
    lufsIntegrated = displayLoudness (integratedOf (outputGatedHistory));
}

void LoudnessMeter::updateInputIntegrated() noexcept
{
    inputLufsIntegrated = displayLoudness (integratedOf (inputGatedHistory));
}

void LoudnessMeter::updateLoudnessRange() noexcept
{
    loudnessRange = (float) lraHistory.range();
}

//==================================================================================================
void LoudnessMeter::resetTruePeakMax() noexcept      { resetHold (truePeakMaxHold, truePeakMaxDb); }
void LoudnessMeter::clearTruePeakMaxOver() noexcept  { overZero = false; }
// These resets may meet a raiseHold on the audio thread; its compare-and-swap then fails and tries
// again from the cleared hold.
void LoudnessMeter::resetOutputPeak() noexcept       { resetHold (peakOutHold, peakOutDb); }
void LoudnessMeter::resetLfePeak() noexcept          { resetHold (lfePeakHold, lfePeakDb); }
void LoudnessMeter::resetTrimPeak() noexcept         { resetHold (trimPeakHold, trimPeakDb); }
void LoudnessMeter::resetTruePeakOut() noexcept      { resetHold (truePeakOutHold, truePeakOutDb); }
void LoudnessMeter::resetInputPeakLeft() noexcept    { resetHold (inputPeakHold[0], inputPeakDb[0]); }
void LoudnessMeter::resetInputPeakRight() noexcept   { resetHold (inputPeakHold[1], inputPeakDb[1]); }

void LoudnessMeter::resetIntegrated (bool alsoMatch) noexcept
{
    // The audio thread may be appending to the histories right now: it empties them itself.
    lufsIntegrated = floorDb;
    inputLufsIntegrated = floorDb;
    inputShortTerm = floorDb;
    outputGatedCount = 0;
    inputGatedCount = 0;
    // Set after the shown values, which change at once. Should the audio thread publish an old
    // result in between, serving the request sets them to the floor again.
    integratedResetRequest = true;

    if (alsoMatch)
        clearMatch();
}

void LoudnessMeter::resetLoudnessRange() noexcept
{
    loudnessRange = 0.0f;
    loudnessRangeResetRequest = true;
}

// Touches the shown values only. Holds and histories keep their contents, and later measurements
// write the displays from them.
void LoudnessMeter::resetDisplays() noexcept
{
    for (auto* display : { &lufsIntegrated, &inputLufsIntegrated, &inputShortTerm, &truePeakMaxDb,
                           &peakOutDb, &lfePeakDb, &trimPeakDb, &inputPeakDb[0], &inputPeakDb[1] })
        display->exchange (floorDb);
    loudnessRange.exchange (0.0f);
    grMax.exchange (0.0f);
    overZero.exchange (false);
}

float LoudnessMeter::getPeakToLoudness() const noexcept
{
    const auto peak = truePeakMaxDb.load();
    const auto integrated = lufsIntegrated.load();
    // A true peak of -1 dB over an integrated -14 gives 13. If either has no value yet the result
    // is 0, not a difference from the floor.
    return peak <= floorDb || integrated <= floorDb ? 0.0f : peak - integrated;
}

bool LoudnessMeter::isTruePeakMaxClean() const noexcept
{
    return ! overZero.load();
}

bool LoudnessMeter::canCaptureMatch() const noexcept
{
    return inputGatedCount.load() > 0 && outputGatedCount.load() > 0;
}

float LoudnessMeter::getMatchOffset() const noexcept
{
    const auto in = inputLufsIntegrated.load();
    const auto out = lufsIntegrated.load();
    // NaN means that there is no offset, which 0 could not say, as 0 is a valid match. Otherwise
    // an input at -20 and an output at -14 give -6, the change that brings the output to the
    // input.
    if (! canCaptureMatch() || in <= floorDb || out <= floorDb)
        return std::numeric_limits<float>::quiet_NaN();
    return in - out;
}

float LoudnessMeter::getMatchDrift() const noexcept
{
    const auto in = inputShortTerm.load();
    const auto out = lufsShortTerm.load();
    const auto difference = in - out;
    if (in <= floorDb || out <= floorDb || ! std::isfinite (difference))
        return std::numeric_limits<float>::quiet_NaN();
    // How far the short-term difference has moved since the capture: -6 then and -8 now give a
    // drift of -2.
    return difference - driftReference.load();
}

//==================================================================================================
bool LoudnessMeter::captureMatch() noexcept
{
    // Each value is loaded once, so the checks and the result use the same numbers even if the
    // audio thread publishes new ones meanwhile.
    const auto in = inputLufsIntegrated.load();
    const auto out = lufsIntegrated.load();
    const auto difference = in - out;

    if (inputGatedCount.load() > 0 && outputGatedCount.load() > 0
        && in > floorDb && out > floorDb && std::isfinite (difference))
    {
        // tanh keeps a wild difference (a near-silent output) from becoming a huge cut
        const auto d = 18.0f * std::tanh (difference / 18.0f);
        // A match only ever lowers the output: where the input is the louder one, the cut is 0 and
        // the capture still succeeds.
        matchCutDb = std::fmin (0.0f, d);

        const auto shortIn = inputShortTerm.load();
        const auto shortOut = lufsShortTerm.load();
        const auto shortDifference = shortIn - shortOut;
        // Without a usable short-term pair the reference is 0, and getMatchDrift then returns the
        // plain difference once both values exist.
        driftReference = (shortIn > floorDb && shortOut > floorDb && std::isfinite (shortDifference))
                             ? shortDifference : 0.0f;
        return true;
    }

    // A failed capture also removes the earlier cut, but leaves the drift reference as it was.
    matchCutDb = 0.0f;
    return false;
}

void LoudnessMeter::clearMatch() noexcept
{
    matchCutDb = 0.0f;
    driftReference = 0.0f;
}
