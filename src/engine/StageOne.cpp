#include "processor/PluginProcessor.h"
#include "engine/VectorMath.h"
#include "engine/DoubleVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The ride's kernels are built twice on x86-64 and picked by the loader (see DoubleVector.h).
// Nothing is fused into multiply-adds, so both give the values of the portable build bit for bit.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize ("fp-contract=off")
#endif

// Stage 1 on the 8x block: the stabiliser catches peaks under the target set by Ceiling and Grip,
// the control loop rides the level with the follower's slow reduction, and the ceiling limiter
// keeps every channel under the ceiling.

void PluginProcessor::setSkyTau (float seconds) noexcept
{
    sky.setTau (juce::jlimit (0.3f, 3.0f, seconds));
}

void PluginProcessor::restartLinkDelay() noexcept
{
    delayFadePosition = 0;
    delayFadeActive = true;
}

// One 8x ring of the link delay: every sample of input is written at the shared write position,
// and, when output is given, the sample written D = 8 x linkDelay samples earlier comes out,
// silent until the restarted delay has filled and faded in over 512 samples after that.
void PluginProcessor::passThroughDelayRing (juce::AudioBuffer<double>& ring, const juce::AudioBuffer<double>& input,
                                            juce::AudioBuffer<double>* output, int up) const noexcept
{
    const auto capacity = ring.getNumSamples();
    const auto delay = std::min (8 * linkDelay, capacity);
    if (capacity <= 0 || delay <= 0)
        return;

    const auto silent = juce::jlimit (0, up, delay - delayFadePosition);
    const auto fadeEnd = delayFadeActive ? juce::jlimit (0, up, delay + 512 - delayFadePosition) : 0;
    auto channels = std::min (ring.getNumChannels(), input.getNumChannels());
    if (output != nullptr)
        channels = std::min (channels, output->getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* stored = ring.getWritePointer (ch);
        const auto* x = input.getReadPointer (ch);
        auto* out = output != nullptr ? output->getWritePointer (ch) : nullptr;
        auto w = delayWritePosition;
        auto r = w - delay;
        if (r < 0)
            r += capacity;

        for (int j = 0; j < up; ++j)
        {
            const auto in = x[j];   // read first: input and output may be the same buffer
            if (out != nullptr)
            {
                auto delayed = j < silent ? 0.0 : stored[r];
                if (j >= silent && j < fadeEnd)
                    delayed *= (double) (delayFadePosition + j - delay + 1) / 512.0;
                out[j] = delayed;
            }
            stored[w] = in;
            if (++w == capacity) w = 0;
            if (++r == capacity) r = 0;
        }
    }
}

// Not heard, the stage still measures and rides, so the follower, the sky reference, the Key Link
// records and the gain-reduction values go on as when it is in; only the gains never reach the
// block, and the limiter, which holds no state, rests.
void PluginProcessor::processStageOne (juce::AudioBuffer<double>& block, int up, const juce::AudioBuffer<double>& hostInput,
                                       bool havePosition, juce::int64 blockStart, bool heard) noexcept
{
    const auto ceilingDb = smoothers.smoothedValue (SmootherBank::ceilingSlot);

    const bool curvePassed = (int) stabiliserCurve.size() >= up;
    stabiliser.setGripCeiling (smoothers.smoothedValue (SmootherBank::gripSlot) / 100.0f, ceilingDb);

    // The look-ahead detector's envelope of the linked peaks follows them inside the stabiliser's
    // smoothing loop, where its chain runs beside the stabiliser's own instead of after it. The
    // envelopes take the peaks' place, which nothing reads after the stabiliser, and the control
    // loop hands them to the detector in runs up to each reading.
    const bool peaksKnown = (int) linkedPeak.size() >= up;
    auto follower = lookahead.follower();
    stabiliser.process (block, up, peaksKnown ? linkedPeak.data() : nullptr, curvePassed ? stabiliserCurve.data() : nullptr,
                        heard, peaksKnown ? &follower : nullptr, peaksKnown ? linkedPeak.data() : nullptr);

    if (linkDelay > 0)
        passThroughDelayRing (outputDelayRing, block, &block, up);

    mainFollower.setResponse (juce::jlimit (0.0f, 1.0f, smoothers.smoothedValue (SmootherBank::composureSlot) / 100.0f));
    wander.setDepth (juce::jlimit (0.0f, 1.0f, smoothers.smoothedValue (SmootherBank::energySlot) / 100.0f));
    const auto blockMaxGr = stabiliser.maxGainReduction;

    // Key Link: pool the linked instances' records for this call; the control loop reads the
    // pooled ride from the outcome, and this call's own record is published after it.
    linkPool.blockStart = blockStart;
    linkPool.havePosition = havePosition;
    linkPool.result = poolLinkedDetectors (up / HalfBandOversampler::factor);

    runControlLoop (block, up, hostInput, havePosition, blockStart, blockMaxGr, curvePassed, heard);

    if (linkPool.result.possible)
        publishLinkDetector (up / HalfBandOversampler::factor, sky.powerDb() >= -60.0f, linkPool.result, sky.loudnessDb(),
                             blockMaxGr, juce::jlimit (0.0f, 1.0f, smoothers.smoothedValue (SmootherBank::composureSlot) / 100.0f),
                             ceilingDb);

    // The gain-reduction values for the editor: the ride as applied and the stabiliser's peak,
    // which a link delay delays at the host rate like the audio.
    const auto n = up / HalfBandOversampler::factor;
    if (linkDelay == 0 && ! linkPool.result.pooled)
        appliedRide = curRide;
    grDisplayValue = -appliedRide;

    auto peak = blockMaxGr;
    if (linkDelay > 0 && ! grDelayRing.empty())
    {
        const auto capacity = (int) grDelayRing.size();
        const auto delay = std::min (linkDelay, capacity);
        const auto silent = juce::jlimit (0, n, delay - delayFadePosition / 8);
        auto w = grDelayWritePosition;
        auto r = w - delay;
        if (r < 0)
            r += capacity;

        peak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            auto v = blockMaxGr;
            if (curvePassed)
            {
                v = 0.0f;
                for (int k = 0; k < 8; ++k)
                    v = std::max (v, stabiliserCurve[(size_t) (8 * i + k)]);
            }
            if (i >= silent)
                peak = std::max (peak, grDelayRing[(size_t) r]);   // read before the slot is written again
            grDelayRing[(size_t) w] = v;
            if (++w == capacity) w = 0;
            if (++r == capacity) r = 0;
        }
        grDelayWritePosition = w;
    }
    for (auto seen = grDisplayPeak.load(); peak > seen && ! grDisplayPeak.compare_exchange_weak (seen, peak);)
        ;
    loudnessMeter.measureGainReduction (n, appliedRide, peak);

    if (linkDelay > 0 && inputDelayRing.getNumSamples() > 0)
    {
        const auto capacity = inputDelayRing.getNumSamples();
        delayWritePosition = (delayWritePosition + up) % capacity;
        delayFadePosition = std::min (delayFadePosition + up, capacity + 512);
        if (delayFadePosition >= 8 * linkDelay + 512)
            delayFadeActive = false;
    }

    stageOneLargestReductionDb = blockMaxGr;
    stabiliser.maxGainReduction = 0.0f;

    ceilingLimiter.setCeiling (ceilingDb);
    if (heard)
        ceilingLimiter.process (block, up);
}

namespace
{
constexpr double nepersPerDb = -0.11512925464970228420;   // -ln 10 / 20

// The ride spread across a tick, from sample `counter` of it on, and whether any of it is worth
// applying.
VELLORAN_WIDE_VECTORS bool spreadRide (float* rides, int length, float before, float step, int counter, float interval) noexcept
{
    for (int k = 0; k < length; ++k)
        rides[k] = before + ((float) (counter + k) / interval) * step;
    int active = 0;
    for (int k = 0; k < length; ++k)
        active |= rides[k] > 0.001f ? 1 : 0;
    return active != 0;
}

// The rides, widened and limited to 0 .. 100 dB (NaN too: in range), as the exponents of their
// gains. The rides are widened first, in a loop of their own: a float compares with float bounds
// exactly as its double with theirs, and the loops, all in doubles and each doing one thing, run
// whole vectors (together, or with the widening inside, the compiler leaves them branching sample
// by sample).
VELLORAN_WIDE_VECTORS void rideExponents (const float* rides, double* widened, double* exponents, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        widened[k] = (double) rides[k];
    for (int k = 0; k < count; ++k)
    {
        const auto r = widened[k];
        exponents[k] = r > 0.0 ? (r < 100.0 ? r : 100.0) : 0.0;
    }
    for (int k = 0; k < count; ++k)
        exponents[k] *= nepersPerDb;
}

// From the powers to the gains: exactly 1 where the ride is too small to apply, 0 from 100 dB.
VELLORAN_WIDE_VECTORS void rideGains (const double* widened, double* gains, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto r = widened[k];
        gains[k] = r > (double) 0.001f ? (r < 100.0 ? gains[k] : 0.0) : 1.0;
    }
}

VELLORAN_WIDE_VECTORS void applyGains (double* x, const double* gains, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        x[k] *= gains[k];
}

// std::max (running, x[k]) over the samples in order, four lanes at a time. The maximum's value is
// the same in any order; only its bits can differ, between +0 and -0 (a NaN never enters, from a
// start that is not one, and a NaN start stays): where the maximum is a zero, the start is the
// answer when it is one, and otherwise the samples are taken in order again.
float runningMaximum (float running, const float* x, int n) noexcept
{
    using Lanes = float __attribute__ ((vector_size (4 * sizeof (float))));
    Lanes lanes { running, running, running, running };
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        Lanes v;
        std::memcpy (&v, x + k, sizeof v);
        lanes = lanes < v ? v : lanes;   // std::max (lane, v) in each lane
    }
    auto maximum = running;
    for (int lane = 0; lane < 4; ++lane)
        maximum = std::max (maximum, lanes[lane]);
    for (; k < n; ++k)
        maximum = std::max (maximum, x[k]);

    if (maximum == 0.0f)
    {
        maximum = running;
        if (running != 0.0f)
            for (k = 0; k < n; ++k)
                maximum = std::max (maximum, x[k]);
    }
    return maximum;
}
} // namespace

void PluginProcessor::runControlLoop (juce::AudioBuffer<double>& block, int up, const juce::AudioBuffer<double>& hostInput,
                                      bool havePosition, juce::int64 blockStart, float blockMaxGr, bool curvePassed,
                                      bool heard) noexcept
{
    const auto n = up / HalfBandOversampler::factor;
    const auto foresight = juce::jlimit (0.0f, 1.0f, smoothers.smoothedValue (SmootherBank::foresightSlot) / 100.0f);
    const auto ceilingDb = smoothers.smoothedValue (SmootherBank::ceilingSlot);

    // The look-ahead levels follow the host's 512-sample grid only while positions run on.
    if (! havePosition || blockStart != nextBlockStart)
        lookahead.slowLevel (0.0f);

    // First 512-sample boundary of the host timeline inside the call, as an 8x offset; pre-roll
    // positions are negative, so the block number is taken by a floor that stays exact there.
    juce::int64 block512 = 0;
    int nextBoundary = std::numeric_limits<int>::max();
    if (havePosition)
    {
        block512 = blockStart >= 0 ? (blockStart + 511) / 512 : -((-blockStart) / 512);
        nextBoundary = (int) (8 * (512 * block512 - blockStart));
    }
    nextBlockStart = havePosition ? blockStart + n : std::numeric_limits<juce::int64>::min();

    const auto tickSeconds = (double) tickInterval / (8.0 * currentSampleRate);

    const auto rideCapacity = (int) rideDelayRing.size();
    const auto rideRingDelay = rideCapacity > 0 ? std::min (8 * linkDelay, rideCapacity) : 0;
    const auto rideSilent = juce::jlimit (0, up, rideRingDelay - delayFadePosition);
    auto rideWrite = delayWritePosition;
    auto rideRead = rideWrite - rideRingDelay;
    if (rideRead < 0)
        rideRead += rideCapacity;

    // The pooled ride: read from the control ring behind the audio while a link delay runs (a host
    // that repeats a position continues the read where it was), spread from the call's start to
    // its end value without one. A change of ride source fades over 200 ms.
    const auto& pooling = linkPool.result;
    const bool pooledDelayed = pooling.pooled && linkDelay > 0;
    juce::int64 rideTick = 0;
    int rideRemainder = 0;
    float pooledBefore = 0.0f, pooledAfter = 0.0f;
    if (pooledDelayed)
    {
        const auto p0 = pooling.positionRepeated && linkPool.ridePosition != KeyLinkPooling::none
                            ? linkPool.ridePosition
                            : 8 * (blockStart - pooling.delay);
        linkPool.ridePosition = p0 + up;
        rideTick = KeyLinkPooling::floorDiv (p0, tickInterval);
        rideRemainder = (int) (p0 - rideTick * tickInterval);
        pooledBefore = readControlTick (rideTick - 1);
        pooledAfter = readControlTick (rideTick);
    }
    else
    {
        linkPool.ridePosition = KeyLinkPooling::none;
    }
    const auto sourceFadeStep = (float) (1.0 / (0.2 * 8.0 * currentSampleRate));
    const bool plainRide = rideRingDelay == 0 && ! pooledDelayed && ! pooling.pooled;
    auto sourceFade = linkPool.fadePosition;
    const auto& fullRange = channelSplit.fullRange;
    const auto channels = block.getNumChannels();
    int from = 0;

    // The detector is only read at boundaries and ticks, so the peaks reach it in runs up to each
    // reading, exactly as if pushed one by one: as the envelopes the stabiliser followed in their
    // place when the call's peaks were all known, as peaks otherwise.
    int pushed = 0;
    const bool followed = (int) linkedPeak.size() >= up;
    const auto pushPeaksUpTo = [&] (int end) noexcept
    {
        const auto known = std::min (end, (int) linkedPeak.size());
        if (known > pushed && followed)
            lookahead.pushFollowed (linkedPeak.data() + pushed, known - pushed);
        else if (known > pushed)
            lookahead.push (linkedPeak.data() + pushed, known - pushed);
        for (int k = std::max (pushed, known); k < end; ++k)
            lookahead.push (0.0);
        pushed = std::max (pushed, end);
    };

    // The ride's gains are gathered over short runs and then applied channel by channel, so the
    // multiplications run over contiguous samples. The ride is spread across a tick sample by
    // sample, so nearly every sample wants its own power of ten: the run's rides are turned into
    // gains at once, 10^(-r/20) as e^(r x -ln 10 / 20) through the vector exponential, which stays
    // within 1e-15 relative (1e-14 dB) of the formula. A gain of exactly 1 leaves a sample bit for bit.
    constexpr int gainRun = 64;
    float rideRun[gainRun];
    int gainRunStart = 0;
    bool gainRunActive = false;
    const auto applyRideGains = [&] (int end) noexcept
    {
        const auto count = end - gainRunStart;
        if (heard && gainRunActive && count > 0)
        {
            double widened[gainRun], gains[gainRun];
            rideExponents (rideRun, widened, gains, count);
            VectorMath::exponential (gains, gains, count);
            rideGains (widened, gains, count);
            for (const auto ch : fullRange)
                if (ch < channels)
                    applyGains (block.getWritePointer (ch) + gainRunStart, gains, count);
        }
        gainRunStart = end;
        gainRunActive = false;
    };

    for (int j = 0; j < up; ++j)
    {
        if (j == nextBoundary)
        {
            pushPeaksUpTo (j);
            const auto index = (int) (((block512 % 256) + 256) % 256);
            lookaheadLevels[index] = std::min (lookahead.slowLevel (foresight), 2.0f);
            ++block512;
            nextBoundary += 4096;
        }

        tickMaxGr = std::max (tickMaxGr, curvePassed ? stabiliserCurve[(size_t) j] : blockMaxGr);

        if (tickCounter >= tickInterval)
        {
            pushPeaksUpTo (j + 1);
            tickCounter = 0;
            const auto upTo = j / 8 + 1;
            sky.measure (hostInput, from, upTo - from);
            from = upTo;
            sky.updateAutoTau ((float) lookahead.getLongRiseRate(), foresight);

            const auto loudness = sky.loudnessDb();
            const auto power = sky.powerDb();
            const auto reduction = tickMaxGr;
            tickMaxGr = 0.0f;
            const auto fast = lookahead.fastLevel (foresight);

            auto target = 0.0f;
            if (power >= -60.0f)
                target = std::max (0.0f, wander.step (std::max (0.0f, loudness + 16.0f - ceilingDb), tickSeconds) + std::min (fast, 2.0f));

            prevRide = curRide;
            curRide = mainFollower.step (reduction, target);
        }

        // The follower's output lags one tick and is spread linearly across it; a link delay
        // delays it with the audio.
        auto ride = prevRide + ((float) tickCounter / (float) tickInterval) * (curRide - prevRide);
        if (rideRingDelay > 0)
        {
            const auto delayed = j < rideSilent ? 0.0f : rideDelayRing[(size_t) rideRead];
            rideDelayRing[(size_t) rideWrite] = ride;
            if (++rideWrite == rideCapacity) rideWrite = 0;
            if (++rideRead == rideCapacity) rideRead = 0;
            ride = delayed;
        }
        if (pooledDelayed)
        {
            ride = pooledBefore + ((float) rideRemainder / (float) tickInterval) * (pooledAfter - pooledBefore);
            if (++rideRemainder >= tickInterval)
            {
                ++rideTick;
                pooledBefore = pooledAfter;
                pooledAfter = readControlTick (rideTick);
                rideRemainder = 0;
            }
        }
        else if (pooling.pooled)
        {
            ride = pooling.startValue + (pooling.endValue - pooling.startValue) * (up > 1 ? (float) j / (float) (up - 1) : 1.0f);
        }
        if (sourceFade < 1.0f)
        {
            sourceFade = std::min (sourceFade + sourceFadeStep, 1.0f);
            ride = linkPool.fadeFrom + (ride - linkPool.fadeFrom) * sourceFade;
        }
        appliedRide = ride;
        gainRunActive = gainRunActive || ride > 0.001f;
        rideRun[j - gainRunStart] = ride;
        if (j + 1 - gainRunStart == gainRun)
            applyRideGains (j + 1);

        ++tickCounter;

        // Up to the next boundary, tick or end of a gain run, a ride of its own source (no link
        // delay, no pooling, no source fade) only spreads the tick and follows the reduction: those
        // samples run in a loop of their own, with the state in registers and no test on the way.
        if (plainRide && sourceFade >= 1.0f)
        {
            auto end = std::min (up, gainRunStart + gainRun);
            end = std::min (end, j + 1 + std::max (0, tickInterval - tickCounter));
            if (nextBoundary > j)
                end = std::min (end, nextBoundary);
            if (end > j + 1)
            {
                // The rides and the test for an active one are elementwise and run four samples to a
                // vector, and so does the running maximum of the reduction, in a loop of its own.
                const auto first = j + 1, length = end - first;
                const auto counter = tickCounter;
                const auto before = prevRide, step = curRide - prevRide;
                const auto interval = (float) tickInterval;
                auto* quiet = rideRun + (first - gainRunStart);
                const bool active = spreadRide (quiet, length, before, step, counter, interval);

                auto reduction = tickMaxGr;
                if (curvePassed)
                    reduction = runningMaximum (reduction, stabiliserCurve.data() + first, length);
                else
                    reduction = std::max (reduction, blockMaxGr);   // the same maximum however often taken

                appliedRide = quiet[length - 1];
                gainRunActive = gainRunActive || active;
                tickCounter = counter + length;
                tickMaxGr = reduction;
                j = end - 1;
                if (end - gainRunStart == gainRun)
                    applyRideGains (end);
            }
        }
    }
    applyRideGains (up);
    pushPeaksUpTo (up);
    linkPool.fadePosition = sourceFade;
    linkPool.lastAppliedRide = appliedRide;

    sky.measure (hostInput, from, n - from);
}
