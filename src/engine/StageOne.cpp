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

void PluginProcessor::processStageOne (juce::AudioBuffer<double>& block, int up, const juce::AudioBuffer<double>& hostInput,
                                       bool havePosition, juce::int64 blockStart) noexcept
{
    const auto ceilingDb = smoothers.smoothedValue (SmootherBank::ceilingSlot);

    const bool curvePassed = (int) stabiliserCurve.size() >= up;
    stabiliser.setGripCeiling (smoothers.smoothedValue (SmootherBank::gripSlot) / 100.0f, ceilingDb);
    stabiliser.process (block, up, curvePassed ? stabiliserCurve.data() : nullptr);

    mainFollower.setResponse (juce::jlimit (0.0f, 1.0f, smoothers.smoothedValue (SmootherBank::composureSlot) / 100.0f));
    wander.setDepth (juce::jlimit (0.0f, 1.0f, smoothers.smoothedValue (SmootherBank::energySlot) / 100.0f));
    const auto blockMaxGr = stabiliser.maxGainReduction;

    runControlLoop (block, up, hostInput, havePosition, blockStart, blockMaxGr, curvePassed);

    // The gain-reduction values for the editor: the ride as applied and the stabiliser's peak.
    appliedRide = curRide;
    grDisplayValue = -appliedRide;
    const auto peak = blockMaxGr;
    for (auto seen = grDisplayPeak.load(); peak > seen && ! grDisplayPeak.compare_exchange_weak (seen, peak);)
        ;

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

        // The follower's output lags one tick and is spread linearly across it.
        const auto ride = prevRide + ((float) tickCounter / (float) tickInterval) * (curRide - prevRide);
        if (ride > 0.001f)
        {
            const auto g = ride < 100.0f ? (double) std::pow (10.0f, -ride / 20.0f) : 0.0;
            for (const auto ch : fullRange)
                if (ch < channels)
                    block.getWritePointer (ch)[j] *= g;
        }

        ++tickCounter;
    }

    sky.measure (hostInput, from, n - from);
}
