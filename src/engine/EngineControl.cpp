#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double outputCeiling = 0.9988493699365052;   // -0.01 dBFS
} // namespace

//==================================================================================================
// Resets

void PluginProcessor::resetStageOne() noexcept
{
    stabiliser.reset();
    mainFollower.reset();
    lookahead.reset();
    ceilingLimiter.reset();
}

void PluginProcessor::resetControlState() noexcept
{
    tickCounter = 0;
    tickMaxGr = prevRide = curRide = appliedRide = 0.0f;
}

void PluginProcessor::resetStageTwo() noexcept
{
    clipper.reset();
}

// Q73 In turned on: stage 1 starts afresh, and under a link delay its crossfade waits until the
// delay line holds the audio the stage now works on.
void PluginProcessor::switchStageOneIn() noexcept
{
    resetStageOne();
    delayGrowB = linkDelay;
}

// Everything an engine reset clears, without the window it arms.
void PluginProcessor::resetEngineState (bool clearAllChannelDelay) noexcept
{
    mainOversampler.reset();
    resetStageOne();
    sky.reset();
    wander.reset();
    resetStageTwo();
    lfeDelay.clear();
    readoutMeter.clearChannels();
    resetControlState();
    if (clearAllChannelDelay)
        allChannelDelay.clear();

    rampSnapRequest = true;

    if (smoothers.isBound())
        smoothers.resetForEngineReset (currentSampleRate);
}

void PluginProcessor::resetEngines (bool clearAllChannelDelay) noexcept
{
    resetEngineState (clearAllChannelDelay);
    armPostResetWindow (0);
}

// A jump of the host's position restarts, beyond the engines, everything that follows the host's
// timeline: Key Link pooling and its link delay, the control loop's position and the meter bank's
// block numbering. The caller arms the window for a jump.
void PluginProcessor::resetOnTransportJump() noexcept
{
    resetEngineState (true);
    resetKeyLinkState();   // pooling, the control ring, the link delay's transition, group loudness
    nextBlockStart = std::numeric_limits<juce::int64>::min();
    loudnessMeter.restartTimeline();
}

void PluginProcessor::armPostResetWindow (int mode) noexcept
{
    windowActive = true;
    windowMode = mode;
    windowElapsed = 0;
    windowLatency = std::max (0, reportedLatency.load());   // the host's latency, as an atomic copy
    const auto fs = currentSampleRate;
    windowLength = fs > 0.0 ? std::max (1, juce::roundToInt (0.002 * fs)) : 96;
}

void PluginProcessor::advancePostResetWindow (int numSamples) noexcept
{
    if (! windowActive)
        return;

    windowElapsed += numSamples;
    if (windowElapsed >= windowLength + windowLatency)
        windowActive = false;
}

//==================================================================================================
// Transport: only offline rendering is tracked, where a jump of the host's position must restart
// the engines as a fresh render would.
void PluginProcessor::updateTransportState (int numSamples) noexcept
{
    auto& t = transport;

    if (! isNonRealtime())
    {
        t = {};
        return;
    }

    const auto hadState = t.transportValid;
    bool resetDue = false;

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* head = getPlayHead())
        position = head->getPosition();

    const auto timeInSamples = position.hasValue() ? position->getTimeInSamples() : decltype (position->getTimeInSamples()) {};
    const auto playing = position.hasValue() && position->getIsPlaying();

    if (! position.hasValue())
    {
        if (! hadState)
        {
            t.transportValid = true;
            t.havePosition = t.lastContinuous = t.wasPlaying = false;
            resetDue = true;
        }
        else
        {
            t.havePosition = t.lastContinuous = t.wasPlaying = false;
        }
    }
    else if (! timeInSamples.hasValue())
    {
        resetDue = playing ? ! (hadState && t.wasPlaying) : ! hadState;
        t.wasPlaying = playing;
        t.havePosition = t.lastContinuous = false;
        t.transportValid = true;
    }
    else
    {
        const auto start = *timeInSamples + chunkStart;
        resetDue = ! hadState || (playing && ! t.wasPlaying);
        bool repeated = false;

        if (t.havePosition)
        {
            if (start == t.lastStart)
            {
                t.expectedNext += numSamples;   // the host repeated the position
                repeated = true;
            }
            else if (std::abs (start - t.expectedNext) <= 1)
            {
                t.lastContinuous = true;
            }
            else
            {
                resetDue = resetDue || t.lastContinuous;   // a run of jumps resets once
                t.lastContinuous = false;
            }
        }
        else
        {
            t.lastContinuous = false;
        }

        t.lastStart = start;
        if (! repeated)
            t.expectedNext = start + numSamples;
        t.wasPlaying = playing;
        t.transportValid = t.havePosition = true;
    }

    if (resetDue)
    {
        resetOnTransportJump();
        armPostResetWindow (1);
    }
}

//==================================================================================================
// Layout

void PluginProcessor::analyseChannelLayout (const juce::AudioChannelSet& layout)
{
    hasLfe = ! channelSplit.lfe.empty();
    manyChannels = layout.size() > 4;
    hasHeight = false;
    for (const auto type : layout.getChannelTypes())
        if ((type >= 12 && type <= 18) || type == 28 || type == 29)
            hasHeight = true;
    firstLfe = hasLfe ? channelSplit.lfe.front() : -1;
    buildClipGroups (layout);
}

void PluginProcessor::buildClipGroups (const juce::AudioChannelSet& layout)
{
    auto weighting = ReadoutMeter::weightingFor (layout, channelSplit);
    clipGroup = std::move (weighting.groups);
    clipWeight = std::move (weighting.weights);
}

//==================================================================================================
// Gain stages and switches

float PluginProcessor::updateStageSwitch (StageSwitch& stage, bool enabled, int numSamples,
                                          void (PluginProcessor::*onReset)()) noexcept
{
    if (enabled != stage.on)
    {
        stage.on = enabled;
        if (enabled)
            (this->*onReset)();
        stage.target = enabled ? 1.0f : 0.0f;
    }

    const auto maxMove = (float) numSamples * stage.step;
    stage.mix += juce::jlimit (-maxMove, maxMove, stage.target - stage.mix);
    return stage.mix;
}

void PluginProcessor::crossfadeStage (juce::AudioBuffer<double>& processed, const juce::AudioBuffer<double>& dry,
                                      int numSamples, int numChannels, float mixStart, float mixEnd) noexcept
{
    if (mixStart >= 1.0f && mixEnd >= 1.0f)
        return;

    const auto channels = std::min ({ numChannels, processed.getNumChannels(), dry.getNumChannels() });
    const auto n = std::min ({ numSamples, processed.getNumSamples(), dry.getNumSamples() });
    if (n <= 0)
        return;

    if (mixStart <= 0.0f && mixEnd <= 0.0f)
    {
        // All dry: what the mix would give sample for sample, taken whole.
        for (int ch = 0; ch < channels; ++ch)
            std::copy (dry.getReadPointer (ch), dry.getReadPointer (ch) + n, processed.getWritePointer (ch));
        return;
    }

    const auto slope = ((double) mixEnd - (double) mixStart) / (double) numSamples;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* wet = processed.getWritePointer (ch);
        const auto* d = dry.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const auto m = (double) mixStart + (double) i * slope;
            wet[i] = m * wet[i] + (1.0 - m) * d[i];
        }
    }
}

void PluginProcessor::clampOutput (juce::AudioBuffer<double>& buffer, int numSamples, int numChannels) noexcept
{
    const auto channels = std::min (numChannels, buffer.getNumChannels());
    const auto n = std::min (numSamples, buffer.getNumSamples());

    for (int ch = 0; ch < channels; ++ch)
    {
        if (std::find (channelSplit.lfe.begin(), channelSplit.lfe.end(), ch) != channelSplit.lfe.end())
            continue;   // no LFE channel is clamped here; they are clamped when recombined

        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = std::clamp (x[i], -outputCeiling, outputCeiling);
    }
}

namespace
{
// Steps a ramp across the block, or applies its settled gain when it is at rest and not unity.
void applyRamp (GainRamp& ramp, juce::AudioBuffer<double>& buffer, int numSamples, int numChannels)
{
    const auto channels = std::min (numChannels, buffer.getNumChannels());
    const auto n = std::min (numSamples, buffer.getNumSamples());
    int i = 0;

    for (; i < n && ! ramp.atRest(); ++i)
    {
        const auto g = ramp.next();
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= g;
    }

    if (i < n && std::abs (ramp.current - 1.0) > 1e-6 && ! buffer.hasBeenCleared())
    {
        const auto g = ramp.current;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            for (int k = i; k < n; ++k)
                x[k] *= g;
        }
    }
}
} // namespace

// While a smoother moves within a short chunk its own per-sample gains are the ramp; the output
// ramp then rests where the smoother is heading, so that nothing moves twice.
bool PluginProcessor::applySmoothedGain (juce::AudioBuffer<double>& buffer, int numChannels, int numSamples,
                                         const SmootherSlot& slot, GainRamp& ramp, double endGain) noexcept
{
    const auto n = std::min (numSamples, buffer.getNumSamples());
    if (! smoothers.smoothersReady() || ! slot.hasSamples || n > SmootherSlot::maxSubBlock)
        return false;

    const auto channels = std::min (numChannels, buffer.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] *= slot.samples[i];
    }
    ramp.snapTo (endGain);
    return true;
}

void PluginProcessor::applyKlevTrim (juce::AudioBuffer<double>& buffer, int numSamples, int numChannels) noexcept
{
    constexpr int klevTrimSlot = SmootherBank::klevTrimSlot;
    const auto trimDb = smoothers.smoothersReady() ? smoothers.smoothedValue (klevTrimSlot) : mirrors.klevTrim.get();
    const auto gain = SmootherBank::klevTrimGain (trimDb);

    const auto& slot = smoothers[klevTrimSlot];
    if (applySmoothedGain (buffer, numChannels, numSamples, slot, klevTrimRamp, SmootherBank::klevTrimGain (slot.rawValue)))
        return;

    klevTrimRamp.setTarget (gain);
    applyRamp (klevTrimRamp, buffer, numSamples, numChannels);
}

void PluginProcessor::applyKlevMatch (juce::AudioBuffer<double>& buffer, int numSamples, int numChannels) noexcept
{
    const auto cut = readoutMeter.matchCutOutput.load();
    const auto gain = mirrors.klevMatch.get() <= 0.5f ? 1.0 : (cut <= -100.0f ? 0.0 : (double) std::pow (10.0f, cut / 20.0f));
    klevMatchRamp.setTarget (gain);
    applyRamp (klevMatchRamp, buffer, numSamples, numChannels);
}

void PluginProcessor::expandSmootherGains (const SmootherSlot& slot, int numPoints, int numValues, double* out) const noexcept
{
    if (numPoints <= 0 || numValues <= 0)
        return;

    const auto perPoint = numValues / numPoints;
    auto from = slot.previousOutput;
    int k = 0;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto to = slot.samples[i];
        for (int step = 1; step <= perPoint; ++step)
            out[k++] = from + (to - from) * (double) step / (double) perPoint;
        from = to;
    }
}

void PluginProcessor::measureInputAverage (const juce::AudioBuffer<double>& buffer, int numSamples, int numInputs) noexcept
{
    const auto channels = std::min ({ numInputs, buffer.getNumChannels(), (int) inputAverageEnvelopes.size() });
    const auto n = std::min (numSamples, buffer.getNumSamples());
    const auto c = inputAverageCoefficient;

    // Each envelope is a recursion that waits on its previous value; up to four channels run side
    // by side in one loop so that their waits overlap. Every channel's arithmetic is as on its own.
    constexpr int group = 4;
    for (int first = 0; first < channels; first += group)
    {
        const auto count = std::min (group, channels - first);
        double e[group] {};
        const double* x[group] {};
        for (int k = 0; k < count; ++k)
        {
            e[k] = inputAverageEnvelopes[(size_t) (first + k)];
            x[k] = buffer.getReadPointer (first + k);
        }

        if (count == group)
        {
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < group; ++k)
                    e[k] += (std::abs (x[k][i]) - e[k]) * c;
        }
        else
        {
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < count; ++k)
                    e[k] += (std::abs (x[k][i]) - e[k]) * c;
        }

        for (int k = 0; k < count; ++k)
            inputAverageEnvelopes[(size_t) (first + k)] = e[k];
    }

    const auto toDb = [] (double e) { return e > 1e-12 ? (float) std::max (-150.0, 20.0 * std::log10 (e)) : -140.0f; };
    if (! inputAverageEnvelopes.empty())
    {
        inputAverageDb[0] = toDb (inputAverageEnvelopes[0]);
        inputAverageDb[1] = toDb (inputAverageEnvelopes[inputAverageEnvelopes.size() > 1 ? 1 : 0]);
    }
}

//==================================================================================================
// Publication: the readout meter measures the clipper's block and the final output, and every
// readout is copied into the fields the editor polls.
void PluginProcessor::publishReadouts (const juce::AudioBuffer<double>& output, int numSamples) noexcept
{
    readoutMeter.measureClip (clipper.getBlockStats());
    readoutMeter.measureOutput (output, numSamples);

    const auto toDb = [] (double linear) { return linear > 1e-7 ? (float) (20.0 * std::log10 (linear)) : -140.0f; };
    const auto& meter = readoutMeter;
    readouts.peakInHeldDb = toDb (meter.getPeakInHeld());
    readouts.clipDepthHeldDb = (float) meter.getClipDepthHeld();
    readouts.peakInDb = toDb (meter.getPeakInSmoothed());
    readouts.clipDepthDb = (float) meter.getClipDepthSmoothed();
    readouts.clipPercent = (float) meter.getClipPercent();
    readouts.truePeakDb = toDb (meter.getTruePeakHeld());
    readouts.truePeakMaxDb = toDb (meter.getTruePeakMax());
    readouts.lufsIntegrated = meter.integratedLoudness();
    readouts.loudnessRange = meter.loudnessRange();
    readouts.lfePeakDb = toDb (meter.getLfePeakMax());
    readouts.clipBalanceFront = meter.clipBalance (0);
    readouts.clipBalanceSurround = meter.clipBalance (1);
    readouts.clipBalanceHeight = meter.clipBalance (2);
    readouts.hasIntegrated = meter.hasGatedOutput();
}
