#include "processor/PluginProcessor.h"
#include "engine/DoubleVector.h"

#include <algorithm>
#include <cmath>

// The signal road of one sub-block, in its fixed order: input, Gain, up to 8x, stage 1, metering
// tap, Trim and Match, stage 2, down to the host rate, the stage-2 output gains, the LFE channels,
// and the crossfade against the latency-aligned input.

namespace
{
constexpr double lfeCeiling = 0.9988493699365052;

float decibelsToGain (float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
}

bool contains (const std::vector<int>& list, int value) noexcept
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

// Copies the first channels of one buffer into another over n samples (the smaller counts rule),
// or clears the destination when the source is flagged clear.
void copyChannels (juce::AudioBuffer<double>& destination, const juce::AudioBuffer<double>& source, int numSamples) noexcept
{
    const auto channels = std::min (destination.getNumChannels(), source.getNumChannels());
    const auto n = std::min ({ numSamples, destination.getNumSamples(), source.getNumSamples() });
    if (source.hasBeenCleared())
    {
        destination.clear (0, n);
        return;
    }
    for (int ch = 0; ch < channels; ++ch)
        destination.copyFrom (ch, 0, source, ch, 0, n);
}

// peaks[j] = max (peaks[j], |x[j]|): the same comparison in every build, a vector at a time.
VELLORAN_WIDE_VECTORS void raiseToMagnitudes (double* peaks, const double* x, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        peaks[j] = std::max (peaks[j], std::abs (x[j]));
}

double mixAt (float start, float end, int index, int count) noexcept
{
    return (double) start + (double) index * ((double) end - (double) start) / (double) count;
}
} // namespace

// Stage 2: Drive into the clipper of the installed flavour. While Drive moves within a sub-block
// its per-sample gains, spread to 8x, drive the clipper directly.
void PluginProcessor::processStageTwo (juce::AudioBuffer<double>& block, int up) noexcept
{
    const auto n = up / HalfBandOversampler::factor;
    const auto& driveSlot = smoothers[SmootherBank::driveSlot];

    if (smoothers.smoothersReady() && driveSlot.hasSamples && n <= SmootherSlot::maxSubBlock && up <= (int) gainAt8x.size())
    {
        expandSmootherGains (driveSlot, n, up, gainAt8x.data());
        clipper.setFlavourAndDrive (installedFlavour, driveSlot.rawValue);
        clipper.snapDrive();
        clipper.process (block, firstLfe, up, gainAt8x.data());
    }
    else
    {
        clipper.setFlavourAndDrive (installedFlavour, smoothers.smoothedValue (SmootherBank::driveSlot));
        clipper.process (block, firstLfe, up, nullptr);
    }
}

void PluginProcessor::processInDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    ++audioBlockCounter;   // the idle watch sees audio arriving

    const auto readoutsRanBefore = readoutsRanLastBlock;
    readoutsRanLastBlock = false;

    if (fullMeterResetRequest.exchange (false))
    {
        loudnessMeter.resetAll();
        resetGroupLoudness();
    }

    sanitiseNonFinite (buffer);

    const auto n = buffer.getNumSamples();
    const auto numIn = getTotalNumInputChannels();
    for (int ch = numIn; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);   // outputs beyond the inputs are silent
    if (n == 0)
        return;

    updateTransportState (n);
    if (engineResetRequest.exchange (0) != 0)
        resetEngines (true);

    // Key Link: this call's link delay follows the reported link latency.
    applyLinkDelay();


    // Host position and activity.
    bool playing = false, havePosition = false;
    juce::int64 blockStart = 0;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto time = position->getTimeInSamples())
            {
                havePosition = true;
                blockStart = *time + chunkStart;
                playing = position->getIsPlaying();
            }

    const bool active = ! havePosition || playing
                        || (! buffer.hasBeenCleared() && buffer.getMagnitude (0, n) > 0.00001);
    if (active && ! audioActive)
    {
        loudnessMeter.resetAll();
        readoutMeter.resetAll (false);
        resetGroupLoudness();
        linkPool.statusWasPooling = false;   // what pooled before the pause is no status of now
    }
    audioActive = active;
    loudnessMeter.active = active;

    // Input metering: loudness on the layout or on its 5.1 fold-down, then the input peaks.
    const bool meterOn51 = meterReference51Active.load() && meterReference51Available.load();
    loudnessMeter.setFoldDownActive (meterOn51);
    if (meterOn51)
    {
        ChannelRoleMap::foldDownTo51 (buffer, inputFoldBuffer, roleMap, std::min (n, inputFoldBuffer.getNumSamples()));
        loudnessMeter.measureInputLoudness (inputFoldBuffer, n);
    }
    else
    {
        loudnessMeter.measureInputLoudness (buffer, n);
    }
    loudnessMeter.measureInputPeaks (buffer, n);
    if (loudnessMeter.matchOffRequested.exchange (false))
        matchOffRequested = true;   // a new meter reference dropped the match

    if (readoutResetRequest.exchange (false))
        readoutMeter.resetAll (false);

    //----------------------------------------------------------------------------------------------
    // Engine target, snap and the dry side.
    const double engineTarget = mirrors.bypass.get() > 0.5f ? 0.0 : 1.0;

    if (rampSnapRequest)
    {
        engineMix = engineTarget;
        gainRamp.snapTo (decibelsToGain (mirrors.gain.get()));
        trimRamp.snapTo (decibelsToGain (mirrors.trim.get()));
        matchRamp.snapTo (mirrors.match.get() > 0.5f ? decibelsToGain (loudnessMeter.matchCutDb.load()) : 1.0f);
        klevTrimRamp.snapTo (SmootherBank::klevTrimGain (mirrors.klevTrim.get()));
        klevMatchRamp.snapTo (mirrors.klevMatch.get() > 0.5f ? decibelsToGain (readoutMeter.matchCutOutput.load()) : 1.0f);
        installedFlavour = juce::jlimit (0, 2, juce::roundToInt (mirrors.flavor.get()));
        clipper.setFlavourAndDrive (installedFlavour, mirrors.drive.get());
        clipper.snapDrive();
        lfeDriveRamp.snapTo ((double) (float) clipper.getCurrentGain());

        const bool q73 = mirrors.q73In.get() > 0.5f, q84 = mirrors.q84In.get() > 0.5f;
        if (q73 && ! stage1Switch.on) resetStageOne();
        if (q84 && ! stage2Switch.on) resetStageTwo();
        stage1Switch.settle (q73);
        stage2Switch.settle (q84);
        rampSnapRequest = false;
    }

    if (delayedDry.getNumSamples() < n)
        engineMix = engineTarget;
    // After leaving bypass under a link delay the output stays on the dry side until the delay
    // line has refilled: mute leading samples of the call keep the engine mix where it is.
    int mute = 0;
    bool engineFadeRuns;
    if (linkDelay > 0 && delayGrowA > 0 && engineTarget > 0.0)
    {
        engineMix = 0.0;
        mute = std::min (n, delayGrowA);
        delayGrowA -= mute;
        engineFadeRuns = true;
    }
    else
    {
        engineFadeRuns = engineTarget != engineMix || engineTarget < 1.0;
    }

    if ((int) allChannelList.size() != numIn)
        allChannelList.resize ((size_t) std::max (0, numIn));   // within the capacity reserved at preparation
    for (int ch = 0; ch < (int) allChannelList.size(); ++ch)
        allChannelList[(size_t) ch] = ch;
    allChannelDelay.capture (buffer, allChannelList, n);

    if (engineTarget == 0.0 && engineMix <= 0.0)
    {
        // Fully bypassed: the input, delayed by the reported latency, and nothing else.
        if (numIn > 0)
            measureInputAverage (buffer, n, numIn);
        allChannelDelay.process (buffer, allChannelList, n);
        if (hostGrParameter != nullptr && (hostGrSampleCounter += n) >= hostGrInterval)
            publishGainReductionToHost();
        if (linkDelay > 0)
        {
            // The link delay refills when the engine comes back; until then it must not be heard.
            restartDelayFade (true);
            delayGrowA = linkDelay;
            lfeDelay.restartFill();
        }
        leaveLinkPooling();
        return;
    }

    juce::AudioBuffer<double> dry (delayedDry.getArrayOfWritePointers(), std::min (delayedDry.getNumChannels(), numIn),
                                   std::min (n, delayedDry.getNumSamples()));
    dry.clear();
    allChannelDelay.process (dry, allChannelList, dry.getNumSamples());

    //----------------------------------------------------------------------------------------------
    // Stage 1.
    constexpr int gainSlot = 0, trimSlot = 1;

    const auto gainDb = smoothers.smoothersReady() ? smoothers.smoothedValue (gainSlot) : mirrors.gain.get();
    const auto gainTarget = decibelsToGain (gainDb);

    const auto m1Start = stage1Switch.mix;
    const bool q73In = mirrors.q73In.get() > 0.5f;
    updateStageSwitch (stage1Switch, q73In, n, &PluginProcessor::switchStageOneIn);
    if (delayGrowB > 0)
    {
        // Switched in under a link delay: the fade waits until the delay line carries the stage.
        if (! q73In)
        {
            delayGrowB = 0;
        }
        else
        {
            delayGrowB = std::max (0, delayGrowB - n);
            stage1Switch.mix = m1Start;
        }
    }
    const auto m1End = stage1Switch.mix;
    const bool stage1FullyIn = m1Start >= 1.0f && m1End >= 1.0f;
    const bool stage1FullyOut = m1Start <= 0.0f && m1End <= 0.0f;

    // Where the Gain's per-sample values come from this call.
    const auto& gainSmoother = smoothers[gainSlot];
    const double* gainFromSmoother = nullptr;
    const float* gainFromRamp = nullptr;
    double gainBefore = gainRamp.current;
    double gainConstant = gainRamp.current;

    if (smoothers.smoothersReady() && gainSmoother.hasSamples && n <= SmootherSlot::maxSubBlock)
    {
        gainFromSmoother = gainSmoother.samples;
        gainBefore = gainSmoother.previousOutput;
        gainRamp.snapTo (decibelsToGain (gainSmoother.rawValue));
    }
    else
    {
        gainRamp.setTarget (gainTarget);
        if (gainRamp.countdown > 0)
        {
            if ((int) gainRampValues.size() < n)
            {
                gainRamp.snapTo (gainTarget);
                gainConstant = gainTarget;
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    gainRampValues[(size_t) i] = gainRamp.next();
                gainFromRamp = gainRampValues.data();
            }
        }
        else
        {
            gainConstant = gainRamp.current;
        }
    }

    const auto gainAt = [&] (int i) noexcept -> double
    {
        return gainFromSmoother != nullptr ? gainFromSmoother[i]
             : gainFromRamp != nullptr     ? (double) gainFromRamp[i]
                                           : gainConstant;
    };
    const bool gainIsUnity = gainFromSmoother == nullptr && gainFromRamp == nullptr && std::abs (gainConstant - 1.0) <= 0.000001;

    if (stage1FullyOut)
        measureInputAverage (buffer, n, numIn);

    // LFE channels skip the 8x road: they take the Gain (faded with stage 1) and are delayed.
    const auto& lfe = channelSplit.lfe;
    if (! gainIsUnity && linkDelay == 0)
    {
        for (const auto ch : lfe)
        {
            if (ch >= numIn || ch >= buffer.getNumChannels())
                continue;
            auto* x = buffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                x[i] *= stage1FullyIn ? gainAt (i) : 1.0 + (gainAt (i) - 1.0) * mixAt (m1Start, m1End, i, n);
        }
    }
    lfeDelay.capture (buffer, lfe, n);

    const auto up = mainOversampler.processUp (buffer, n);
    auto& block = mainOversampler.getOversampledBuffer();
    const auto blockChannels = block.getNumChannels();

    // Fully out, stage 1 is not heard: its dry copy replaces the block. Under a link delay its audio
    // also fills the delay line, so it keeps working on the block there. Not heard and without a
    // Gain to undo, it leaves the block as it came, and the block is its own dry copy.
    const bool stage1Heard = ! stage1FullyOut || linkDelay > 0;
    const bool stage1TakesDry = ! stage1FullyIn && (stage1Heard || ! gainIsUnity);
    if (linkDelay > 0)
        passThroughDelayRing (inputDelayRing, block, stage1FullyIn ? nullptr : &stage1Dry, up);
    else if (stage1TakesDry)
        copyChannels (stage1Dry, block, up);

    if (! gainIsUnity)
    {
        const auto channels = std::max (blockChannels, numIn);
        for (int ch = 0; ch < channels; ++ch)
        {
            if (linkDelay == 0 && contains (lfe, ch))
                continue;   // with a link delay the LFE channels take the Gain on the 8x road

            if (ch < blockChannels)
            {
                auto* x = block.getWritePointer (ch);
                auto previous = gainBefore;
                for (int i = 0; i < n; ++i)
                {
                    const auto g = gainAt (i);
                    const auto slope = (g - previous) / 8.0;
                    for (int k = 0; k < 8; ++k)
                        x[8 * i + k] *= previous + (double) (k + 1) * slope;
                    previous = g;
                }
            }
            if (ch < buffer.getNumChannels())
            {
                auto* x = buffer.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                    x[i] *= gainAt (i);
            }
        }
    }
    if (! stage1FullyOut)
        measureInputAverage (buffer, n, numIn);

    if ((int) linkedPeak.size() >= up)
    {
        std::fill (linkedPeak.begin(), linkedPeak.begin() + up, 0.0);
        for (const auto ch : channelSplit.fullRange)
        {
            if (ch >= blockChannels)
                continue;
            raiseToMagnitudes (linkedPeak.data(), block.getReadPointer (ch), up);
        }
    }

    processStageOne (block, up, buffer, havePosition, blockStart, stage1Heard);

    // The stabiliser indicator holds for 80 ms after the last call that reduced by more than 1.5 dB.
    if (stageOneLargestReductionDb > 1.5f)
        stabiliserHold = stabiliserHoldLength;
    else
        stabiliserHold = std::max (0, stabiliserHold - n);
    stabiliserActive = stabiliserHold > 0;
    stageOneLargestReductionDb = 0.0f;

    if (stage1TakesDry)
    {
        // Only the full-range channels pass through stage 1; the 8x LFE channels are replaced later.
        crossfadeStage (block, stage1Dry, up, blockChannels, m1Start, m1End);
    }

    //----------------------------------------------------------------------------------------------
    // Metering tap and stage 2.
    const auto flavour = juce::jlimit (0, 2, juce::roundToInt (mirrors.flavor.get()));
    if (stage2Switch.mix <= 0.0f)
        installedFlavour = flavour;

    const auto m2Start = stage2Switch.mix;
    {
        const bool q84 = mirrors.q84In.get() > 0.5f;
        if (! q84)
        {
            if (stage2Switch.on)
            {
                stage2Switch.on = false;
                stage2Switch.target = 0.0f;
            }
        }
        else
        {
            const bool sameFlavour = installedFlavour == flavour;
            if (sameFlavour != stage2Switch.on)
            {
                if (! sameFlavour)
                {
                    stage2Switch.on = false;   // fade out with the old flavour first
                    stage2Switch.target = 0.0f;
                }
                else
                {
                    resetStageTwo();
                    stage2Switch.on = true;
                    stage2Switch.target = 1.0f;
                }
            }
        }
        const auto maxMove = (float) n * stage2Switch.step;
        stage2Switch.mix += juce::jlimit (-maxMove, maxMove, stage2Switch.target - stage2Switch.mix);
    }
    const auto m2End = stage2Switch.mix;
    const bool stage2FullyIn = m2Start >= 1.0f && m2End >= 1.0f;
    const bool stage2PartlyIn = m2Start > 0.0f || m2End > 0.0f;
    const bool stage1PartlyIn = m1Start > 0.0f || m1End > 0.0f;

    const auto trimDb = smoothers.smoothersReady() ? smoothers.smoothedValue (trimSlot) : mirrors.trim.get();
    const auto trimTarget = (double) decibelsToGain (trimDb);
    const auto matchTarget = mirrors.match.get() > 0.5f ? (double) decibelsToGain (loudnessMeter.matchCutDb.load()) : 1.0;
    loudnessMeter.trimDb = trimDb;
    if (stage1PartlyIn && mute == 0)
        loudnessMeter.measureTruePeakMax (block, up);

    // The tap is brought down even while the mute holds, so that its filters never hold a stale
    // history when measuring resumes; only the measurements wait for the mute.
    if (stage1PartlyIn || stage2PartlyIn)
    {
        // Straight from the block where it holds the whole call; a cleared block is copied in as
        // the silence it stands for.
        if (! block.hasBeenCleared() && block.getNumSamples() >= up)
        {
            tapOversampler.processDown (block, tapBuffer, n);
        }
        else
        {
            copyChannels (tapOversampler.getOversampledBuffer(), block, up);
            tapOversampler.processDown (tapBuffer, n);
        }
        const auto tapChannels = tapBuffer.getNumChannels();
        if (stage1PartlyIn && mute == 0)
        {
            // The stage-1 output meters: peaks before and after the Trim, loudness on the layout or
            // its 5.1 fold-down on the timeline behind any link delay, and the correlation.
            loudnessMeter.measureOutputPeaks (tapBuffer, n);
            if (std::abs (trimTarget - 1.0) > 0.000001)
                for (int ch = 0; ch < tapChannels; ++ch)
                    if (ch != firstLfe)
                        juce::FloatVectorOperations::multiply (tapBuffer.getWritePointer (ch), trimTarget, n);
            loudnessMeter.measureTrimPeak (tapBuffer, n);

            const juce::int64 position = ! havePosition ? -1
                                       : linkDelay == 0 ? blockStart
                                       : blockStart - linkDelay >= 0 ? blockStart - linkDelay : -1;
            if (meterOn51)
            {
                ChannelRoleMap::foldDownTo51 (tapBuffer, tapFoldBuffer, roleMap, std::min (n, tapFoldBuffer.getNumSamples()));
                loudnessMeter.measureOutputLoudness (tapFoldBuffer, n, position);
                loudnessMeter.measureTruePeak (tapFoldBuffer, n);
            }
            else
            {
                loudnessMeter.measureOutputLoudness (tapBuffer, n, position);
            }
            loudnessMeter.measureCorrelation (tapBuffer, n);
        }

        if (stage1PartlyIn && stage2PartlyIn && mirrors.match.get() > 0.5f)
        {
            // Stage 2 must see the Match of the main road too; while stage 1 fades, the trim already
            // on the tap becomes the faded trim-and-match.
            const auto match = (double) decibelsToGain (loudnessMeter.matchCutDb.load());
            for (int ch = 0; ch < tapChannels; ++ch)
            {
                if (ch == firstLfe)
                    continue;
                auto* x = tapBuffer.getWritePointer (ch);
                if (stage1FullyIn)
                {
                    if (std::abs (match - 1.0) > 0.000001)
                        juce::FloatVectorOperations::multiply (x, match, n);
                }
                else if (trimTarget > 0.0)
                {
                    for (int i = 0; i < n; ++i)
                        x[i] *= (1.0 + (trimTarget * match - 1.0) * mixAt (m1Start, m1End, i, n)) / trimTarget;
                }
            }
        }

        // Stage 2 measures what enters it.
        if (stage2PartlyIn && mute == 0)
            readoutMeter.accumulate (tapBuffer, n);
    }

    // Trim and Match at 8x, faded with stage 1.
    {
        const auto& trimSmoother = smoothers[trimSlot];
        const bool trimPerSample = smoothers.smoothersReady() && n >= 1 && n <= SmootherSlot::maxSubBlock
                                   && trimSmoother.hasSamples && up <= (int) gainAt8x.size();
        if (trimPerSample)
        {
            expandSmootherGains (trimSmoother, n, up, gainAt8x.data());
            trimRamp.snapTo (decibelsToGain (trimSmoother.rawValue));
        }
        else
        {
            trimRamp.setTarget (trimTarget);
        }
        matchRamp.setTarget (matchTarget);

        if (! trimPerSample && trimRamp.atRest() && matchRamp.atRest())
        {
            const auto k = trimRamp.current * matchRamp.current - 1.0;
            if (std::abs (k) > 0.000001)
            {
                for (int ch = 0; ch < blockChannels; ++ch)
                {
                    auto* x = block.getWritePointer (ch);
                    if (stage1FullyIn)
                        for (int j = 0; j < up; ++j)
                            x[j] *= 1.0 + k;
                    else
                        for (int j = 0; j < up; ++j)
                            x[j] *= 1.0 + k * mixAt (m1Start, m1End, j, up);
                }
            }
        }
        else
        {
            for (int j = 0; j < up; ++j)
            {
                const auto t = trimPerSample ? gainAt8x[(size_t) j] : trimRamp.next();
                const auto factor = 1.0 + (t * matchRamp.next() - 1.0) * mixAt (m1Start, m1End, j, up);
                for (int ch = 0; ch < blockChannels; ++ch)
                    block.getWritePointer (ch)[j] *= factor;
            }
        }
    }

    if (m2Start <= 0.0f && m2End <= 0.0f)
    {
        // Out, stage 2 is not heard but keeps running for its state: it works on a copy of the
        // block's channels, and the block is its own dry signal, as the all-dry mix would leave it.
        copyChannels (stage2Dry, block, up);
        juce::AudioBuffer<double> copy (stage2Dry.getArrayOfWritePointers(), std::min (blockChannels, stage2Dry.getNumChannels()),
                                        std::min (up, stage2Dry.getNumSamples()));
        processStageTwo (copy, up);
    }
    else
    {
        if (! stage2FullyIn)
            copyChannels (stage2Dry, block, up);

        processStageTwo (block, up);

        if (! stage2FullyIn)
            crossfadeStage (block, stage2Dry, up, blockChannels, m2Start, m2End);
    }

    mainOversampler.processDown (buffer, n);

    //----------------------------------------------------------------------------------------------
    // Host-rate output.
    const bool lfeWasSaved = ! lfe.empty() && stage1PartlyIn;
    if (lfeWasSaved)
    {
        for (int k = 0; k < std::min ((int) lfe.size(), lfeSaved.getNumChannels()); ++k)
        {
            const auto ch = lfe[(size_t) k];
            if (ch >= buffer.getNumChannels())
                continue;
            if (buffer.hasBeenCleared())
                lfeSaved.clear (k, 0, std::min (n, lfeSaved.getNumSamples()));
            else
                lfeSaved.copyFrom (k, 0, buffer, ch, 0, std::min (n, lfeSaved.getNumSamples()));
        }
    }

    const auto klevTrimBefore = klevTrimRamp;
    if (stage2FullyIn)
    {
        clampOutput (buffer, n, numIn);
        applyKlevTrim (buffer, n, numIn);
    }
    else
    {
        copyChannels (stage2BaseDry, buffer, n);
        clampOutput (buffer, n, numIn);
        applyKlevTrim (buffer, n, numIn);
        crossfadeStage (buffer, stage2BaseDry, n, numIn, m2Start, m2End);
    }

    if (! lfe.empty())
    {
        // The LFE channels come back from their own delay, or from the 8x road while stage 1 runs.
        lfeDelay.process (buffer, lfe, n);
        if (lfeWasSaved)
        {
            for (int k = 0; k < std::min ((int) lfe.size(), lfeSaved.getNumChannels()); ++k)
            {
                const auto ch = lfe[(size_t) k];
                if (ch >= buffer.getNumChannels())
                    continue;
                auto* x = buffer.getWritePointer (ch);
                const auto* saved = lfeSaved.getReadPointer (k);
                for (int i = 0; i < std::min (n, lfeSaved.getNumSamples()); ++i)
                    x[i] = std::clamp (x[i] + (saved[i] - x[i]) * mixAt (m1Start, m1End, i, n), -lfeCeiling, lfeCeiling);
            }
        }
    }

    if (! lfe.empty() && stage2PartlyIn)
    {
        // The clipper skips the LFE channels; they follow the net attenuation of stage 2 but are
        // never raised.
        auto trimReplay = klevTrimBefore;
        trimReplay.setTarget (klevTrimRamp.target);

        const auto& driveSmoother = smoothers[SmootherBank::driveSlot];
        const auto& klevTrimSmoother = smoothers[SmootherBank::klevTrimSlot];
        const bool drivePerSample = smoothers.smoothersReady() && driveSmoother.hasSamples && n <= SmootherSlot::maxSubBlock;
        const bool trimPerSample = smoothers.smoothersReady() && klevTrimSmoother.hasSamples && n <= SmootherSlot::maxSubBlock;
        if (drivePerSample)
            lfeDriveRamp.snapTo ((double) (float) clipper.getCurrentGain());
        else
            lfeDriveRamp.setTarget ((double) (float) clipper.getCurrentGain());

        const bool settled = ! drivePerSample && ! trimPerSample && trimReplay.atRest() && lfeDriveRamp.atRest();
        const auto product = lfeDriveRamp.current * trimReplay.current;
        if (! (settled && product > 0.999999))
        {
            for (int i = 0; i < n; ++i)
            {
                const auto drive = drivePerSample ? driveSmoother.samples[i] : lfeDriveRamp.next();
                const auto trim = trimPerSample ? klevTrimSmoother.samples[i] : trimReplay.next();
                auto l = settled ? product : drive * trim;
                if (l > 0.999999)
                    l = 1.0;
                const auto m2 = mixAt (m2Start, m2End, i, n);
                const auto factor = m2 >= 1.0 ? l : 1.0 + (l - 1.0) * m2;
                for (const auto ch : lfe)
                    if (ch < buffer.getNumChannels())
                        buffer.getWritePointer (ch)[i] *= factor;
            }
        }
    }

    if (stage2PartlyIn && mute == 0)
    {
        if (! readoutsRanBefore)
            readoutMeter.clearChannels();
        publishReadouts (buffer, n);
        readoutsRanLastBlock = true;
    }

    if (stage2FullyIn)
    {
        applyKlevMatch (buffer, n, numIn);
    }
    else
    {
        klevMatchRamp.setTarget (mirrors.klevMatch.get() > 0.5f ? decibelsToGain (readoutMeter.matchCutOutput.load()) : 1.0);
        if (stage2PartlyIn)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto factor = 1.0 + (klevMatchRamp.next() - 1.0) * mixAt (m2Start, m2End, i, n);
                for (int ch = 0; ch < std::min (numIn, buffer.getNumChannels()); ++ch)
                    buffer.getWritePointer (ch)[i] *= factor;
            }
        }
    }

    if (InstanceLinkBus::isValidSlot (linkSlot))
        updateLinkPeers();

    //----------------------------------------------------------------------------------------------
    // Engine crossfade and the post-reset window.
    if (engineFadeRuns || windowActive)
    {
        const bool windowWasActive = windowActive;
        const auto channels = std::min (dry.getNumChannels(), numIn);
        const auto samples = std::min (n, dry.getNumSamples());

        for (int i = 0; i < samples; ++i)
        {
            if (i >= mute)
                engineMix += juce::jlimit (-engineStep, engineStep, engineTarget - engineMix);

            const auto p = windowElapsed + i - windowLatency;
            const auto w = p < 0 ? 0.0 : std::min (1.0, (double) p / (double) windowLength);

            for (int ch = 0; ch < channels; ++ch)
            {
                auto* wet = buffer.getWritePointer (ch);
                const auto d = dry.getReadPointer (ch)[i];
                if (windowMode == 0)
                {
                    const auto m = windowActive ? engineMix * w : engineMix;
                    wet[i] = m * wet[i] + (1.0 - m) * d;
                }
                else
                {
                    const auto out = engineMix * wet[i] + (1.0 - engineMix) * d;
                    wet[i] = windowActive ? out * w : out;
                }
            }
        }

        if (windowWasActive)
            advancePostResetWindow (n);
    }

    if (hostGrParameter != nullptr && (hostGrSampleCounter += n) >= hostGrInterval)
        publishGainReductionToHost();
}
