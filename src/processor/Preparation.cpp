#include "PluginProcessor.h"

#include "engine/HalfBandCoefficients.h"

#include <numeric>

namespace
{
void sizeBuffer (juce::AudioBuffer<double>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
        buffer.setSize (channels, samples, false, false, false);
    buffer.clear();
}
} // namespace

// Sizes every buffer of the road for the longest piece of the announced block, so that no
// processing call allocates.
void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock processingLock (getCallbackLock());

    const auto fs = sampleRate > 0.0 ? sampleRate : 44100.0;
    // A host that announces no block size still sends blocks: the road is sized for a working
    // size, and the block entry cuts anything longer into pieces of it. m is the host's block, for
    // what the host sees (the Key Link lag and latency, the link delay's room); n the longest piece
    // the road is handed, for everything a call works in.
    const auto m = samplesPerBlock > 0 ? samplesPerBlock : workingBlockSize;
    const auto n = std::min (m, longestPiece);
    const auto numInputs = getTotalNumInputChannels();
    const auto channels = std::max (1, numInputs);

    currentSampleRate = fs;
    transport = {};

    hostGrParameter = wrapperName == "VST3" ? parameterFor (ParamIDs::gainReduction) : nullptr;
    hostGrSampleCounter = 0;
    hostGrInterval = std::max (1, juce::roundToInt (0.05 * fs));

    setOversamplerCoefficients (halfBandCoefficients().data());

    // Every mirror is refreshed from its parameter; a Match that is on is captured again.
    for (const auto& id : parameterIds)
        if (auto* value = parameters.getRawParameterValue (id))
            parameterChanged (id, value->load());

    const auto layout = getChannelLayoutOfBus (true, 0);
    channelSplit = layout.size() > 0 ? ChannelSplit::fromChannelSet (layout) : ChannelSplit::fromCount (numInputs, -1);
    if (channelSplit.numFullRange == 0)
        channelSplit = ChannelSplit::fromCount (channelSplit.numChannels, -1);
    splitLfeCount = (int) channelSplit.lfe.size();
    roleMap = ChannelRoleMap::fromChannelSet (layout);
    meterReference51Available = ChannelRoleMap::hasPairedRoles (layout);
    analyseChannelLayout (layout);

    mainOversampler.prepare (n, numInputs, fs);
    stabiliser.prepare (channelSplit, 8.0 * fs);
    mainFollower.prepare (fs, 1000.0);

    ceilingLimiter.prepare (8 * n, 8.0 * fs);
    lookahead.prepare (8.0 * fs);
    sky.prepare (channelSplit, fs);
    sky.setBlockTime ((double) mainFollower.getInterval() / fs);
    wander.reset();
    loudnessMeter.prepare (channelSplit, n, fs);
    wander.setDepth (juce::jlimit (0.0f, 1.0f, mirrors.energy.get() / 100.0f));
    stabiliserCurve.assign ((size_t) (8 * n), 0.0f);
    tickInterval = 8 * mainFollower.getInterval();
    resetControlState();

    // Key Link: the prepared size for the lag rules, the latency cap, the control ring, the lag
    // state and the group loudness histories.
    prepareKeyLink (fs, m);

    // The link delay's rings, sized for the longest delay at this block size.
    const auto delayCapacity = m + 16384;
    sizeBuffer (inputDelayRing, std::max (1, numInputs), 8 * delayCapacity);
    sizeBuffer (outputDelayRing, std::max (1, numInputs), 8 * delayCapacity);
    rideDelayRing.assign ((size_t) (8 * delayCapacity), 0.0f);
    grDelayRing.assign ((size_t) delayCapacity, 0.0f);
    delayWritePosition = grDelayWritePosition = 0;
    linkDelay = std::min (linkDelay, delayCapacity);
    restartLinkDelay();

    sizeBuffer (inputFoldBuffer, 6, n);
    sizeBuffer (tapFoldBuffer, 6, n);
    linkedPeak.assign ((size_t) (8 * n), 0.0);
    gainAt8x.assign ((size_t) (8 * std::min (n, SmootherSlot::maxSubBlock)), 1.0);
    inputAverageEnvelopes.assign ((size_t) channels, 0.0);
    inputAverageCoefficient = 1.0 - std::exp (-1.0 / (0.3 * fs));
    inputAverageDb[0] = -140.0f;
    inputAverageDb[1] = -140.0f;
    grDisplayValue = 0.0f;
    grDisplayPeak = 0.0f;

    // The lag covers the new block size and the linked peers; the latency follows it.
    if (linkEnabled.load())
        linkLagBlocks = maxLinkedBlockCount (std::max (linkLagBlocks.load(), lookaheadBlocksForBlockSize()));
    updateLatency();

    preparedBlockSize = m;
    doubleBuffer.setSize (channels, n, false, false, true);

    // Channels beside the 8x road are delayed like it: the oversampler, plus the link delay that
    // runs now (the first call moves it to the reported one), within room for the longest.
    const auto latency = mainOversampler.getLatencySamples() + linkDelay;
    const auto latencyCapacity = mainOversampler.getLatencySamples() + delayCapacity;
    lfeDelay.prepare (latency, latencyCapacity, (int) channelSplit.lfe.size(), n);
    sizeBuffer (lfeSaved, std::max (1, (int) channelSplit.lfe.size()), n);
    allChannelDelay.prepare (latency, latencyCapacity, channels, n);
    allChannelList.reserve ((size_t) std::max (channels, getTotalNumOutputChannels()));
    allChannelList.resize ((size_t) numInputs);
    std::iota (allChannelList.begin(), allChannelList.end(), 0);

    // Ramps and switches settle on the current values at the first call (rampSnapRequest).
    gainRamp.prepare (fs);
    gainRampValues.assign ((size_t) n, 1.0f);
    trimRamp.prepare (0.02 * 8.0 * fs);
    matchRamp.prepare (0.02 * 8.0 * fs);
    klevTrimRamp.prepare (0.02 * fs);
    klevMatchRamp.prepare (0.02 * fs);
    lfeDriveRamp.prepare (0.02 * fs);
    engineStep = 1.0 / (0.03 * fs);
    stage1Switch.prepare (fs);
    stage2Switch.prepare (fs);
    stage1Switch.settle (mirrors.q73In.get() > 0.5f);
    stage2Switch.settle (mirrors.q84In.get() > 0.5f);
    rampSnapRequest = true;

    sizeBuffer (delayedDry, channels, n);
    sizeBuffer (stage2BaseDry, channels, n);
    sizeBuffer (stage1Dry, channels, 8 * n);
    sizeBuffer (stage2Dry, channels, 8 * n);

    clipper.prepare (channelSplit.numFullRange, 8.0 * fs);
    clipper.setLfeChannels (channelSplit.lfe);
    clipper.setFlavourAndDrive (juce::jlimit (0, 2, juce::roundToInt (mirrors.flavor.get())), mirrors.drive.get());
    readoutMeter.prepare (channelSplit, clipGroup, clipWeight, fs);
    if (readoutMeter.klevMatchOffRequested.exchange (false) && mirrors.klevMatch.get() > 0.5f)
        klevMatchOffRequested = true;   // a fresh meter has nothing to match against

    tapOversampler.prepare (n, channels, fs);
    tapOversampler.reset();
    sizeBuffer (tapBuffer, channels, n);

    stabiliserHoldLength = juce::roundToInt (0.08 * fs);
    stabiliserHold = 0;
    stabiliserActive = false;

    startTimer (processorTimerId, 50);

    smoothers.resetSmoothers (fs);
    resetEngines (true);

    engineResetRequest.exchange (0);
    hasTimeBase = false;
}

void PluginProcessor::releaseResources()
{
    const juce::ScopedLock processingLock (getCallbackLock());
    mainOversampler.reset();
    resetStageOne();
    sky.reset();
    wander.reset();
    loudnessMeter.resetFilters();
    resetKeyLinkState();
    resetStageTwo();
    tapOversampler.reset();
}

void PluginProcessor::setOversamplerCoefficients (const double* coefficients) noexcept
{
    mainOversampler.setCoefficients (coefficients);
    tapOversampler.setCoefficients (coefficients);
    loudnessMeter.setOversamplerCoefficients (coefficients);
}

// The latency a host must compensate: the 8x round trip, and while Key Link is active the link
// latency, one prepared block plus the lag in 512-sample blocks (at most 32 of them). Runs on the
// message thread (the processor's timer, the Key Link switch) or the preparing thread; the audio
// thread reads linkLatency without the lock.
void PluginProcessor::updateLatency()
{
    const auto base = mainOversampler.getLatencySamples();
    int latency = 0;
    {
        const juce::ScopedLock lock (latencyLock);
        const auto prepared = linkPreparedBlockSize.load();
        int extra = 0;
        if (InstanceLinkBus::isValidSlot (linkSlot) && prepared >= 1 && linkEnabled.load())
        {
            const auto blocks = std::min (std::max (linkLagBlocks.load(), lookaheadBlocksForBlockSize()), 32);
            extra = prepared + 512 * blocks;
        }
        latency = std::min (extra, linkLatencyCap.load());
        linkLatency = latency;
    }

    reportedLatency = base + latency;
    if (base + latency != getLatencySamples())
        setLatencySamples (base + latency);
}
