#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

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

void PluginProcessor::processStageOne (juce::AudioBuffer<double>& block, int up, const juce::AudioBuffer<double>& hostInput,
                                       bool havePosition, juce::int64 blockStart) noexcept
{
    const auto ceilingDb = smoothers.smoothedValue (SmootherBank::ceilingSlot);

    const bool curvePassed = (int) stabiliserCurve.size() >= up;
    stabiliser.setGripCeiling (smoothers.smoothedValue (SmootherBank::gripSlot) / 100.0f, ceilingDb);
    stabiliser.process (block, up, curvePassed ? stabiliserCurve.data() : nullptr);

    if (linkDelay > 0)
        passThroughDelayRing (outputDelayRing, block, &block, up);

    mainFollower.setResponse (juce::jlimit (0.0f, 1.0f, smoothers.smoothedValue (SmootherBank::composureSlot) / 100.0f));
    wander.setDepth (juce::jlimit (0.0f, 1.0f, smoothers.smoothedValue (SmootherBank::energySlot) / 100.0f));
    const auto blockMaxGr = stabiliser.maxGainReduction;

    runControlLoop (block, up, hostInput, havePosition, blockStart, blockMaxGr, curvePassed);

    // The gain-reduction values for the editor: the ride as applied and the stabiliser's peak,
    // which a link delay delays at the host rate like the audio.
    const auto n = up / HalfBandOversampler::factor;
    if (linkDelay == 0)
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
    ceilingLimiter.process (block, up);
}

void PluginProcessor::runControlLoop (juce::AudioBuffer<double>& block, int up, const juce::AudioBuffer<double>& hostInput,
                                      bool havePosition, juce::int64 blockStart, float blockMaxGr, bool curvePassed) noexcept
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
    const auto& fullRange = channelSplit.fullRange;
    const auto channels = block.getNumChannels();
    int from = 0;

    for (int j = 0; j < up; ++j)
    {
        if (j == nextBoundary)
        {
            const auto index = (int) (((block512 % 256) + 256) % 256);
            lookaheadLevels[index] = std::min (lookahead.slowLevel (foresight), 2.0f);
            ++block512;
            nextBoundary += 4096;
        }

        lookahead.push (linkedPeak.size() > (size_t) j ? linkedPeak[(size_t) j] : 0.0);
        tickMaxGr = std::max (tickMaxGr, curvePassed ? stabiliserCurve[(size_t) j] : blockMaxGr);

        if (tickCounter >= tickInterval)
        {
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
        appliedRide = ride;
        if (ride > 0.001f)
        {
            if (ride != lastRideForGain)   // a ride at rest costs no power of ten per sample
            {
                lastRideForGain = ride;
                lastRideGain = ride < 100.0f ? (double) std::pow (10.0f, -ride / 20.0f) : 0.0;
            }
            const auto g = lastRideGain;
            for (const auto ch : fullRange)
                if (ch < channels)
                    block.getWritePointer (ch)[j] *= g;
        }

        ++tickCounter;
    }

    sky.measure (hostInput, from, n - from);
}
