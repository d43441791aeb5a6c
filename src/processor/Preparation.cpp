#include "PluginProcessor.h"

#include <numeric>

void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock processingLock (getCallbackLock());

    const auto preparedSize = std::max (1, samplesPerBlock);
    const auto numChannels = getTotalNumInputChannels();

    hostGrParameter = wrapperName == "VST3" ? parameterFor (ParamIDs::gainReduction) : nullptr;
    hostGrSampleCounter = 0;
    hostGrInterval = std::max (1, juce::roundToInt (0.05 * sampleRate));

    // Every mirror is refreshed from its parameter; a Match that is on is captured again.
    for (const auto& id : parameterIds)
        if (auto* value = parameters.getRawParameterValue (id))
            parameterChanged (id, value->load());

    const auto layout = getChannelLayoutOfBus (true, 0);
    channelSplit = layout.size() > 0 ? ChannelSplit::fromChannelSet (layout) : ChannelSplit::fromCount (numChannels, -1);
    if (channelSplit.numFullRange == 0)
        channelSplit = ChannelSplit::fromCount (channelSplit.numChannels, -1);
    splitLfeCount = (int) channelSplit.lfe.size();

    roleMap = ChannelRoleMap::fromChannelSet (layout);
    meterReference51Available = ChannelRoleMap::hasPairedRoles (layout);

    preparedBlockSize = preparedSize;
    if (doubleBuffer.getNumChannels() != std::max (1, numChannels) || doubleBuffer.getNumSamples() != preparedSize)
        doubleBuffer.setSize (std::max (1, numChannels), preparedSize, false, false, false);

    // Until the 8x road arrives, every channel is delayed by the latency the host was told.
    allChannels.resize ((size_t) std::max (1, numChannels));
    std::iota (allChannels.begin(), allChannels.end(), 0);
    const auto latency = mainOversampler.getLatencySamples();
    roadDelay.prepare (latency, latency, (int) allChannels.size(), preparedSize);

    startTimer (processorTimerId, 50);

    engineResetRequest.exchange (0);
    hasTimeBase = false;
}

void PluginProcessor::releaseResources()
{
    const juce::ScopedLock processingLock (getCallbackLock());
    roadDelay.clear();
}
