/*
 * Answers the host's layout questions by passing the relevant channel sets on to ChannelLayouts.
 */
#include "PluginProcessor.h"

#include "processor/ChannelLayouts.h"

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A missing bus counts as an empty set, which is refused.
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainInputChannelSet();
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.getMainOutputChannelSet();
    return ChannelLayouts::isAcceptedLayout (input, output);
}

juce::String PluginProcessor::getChannelFormatName() const
{
    // Reads the first input bus only; accepted layouts have equal main input and output, so it
    // speaks for both.
    return ChannelLayouts::formatNameOf (getChannelLayoutOfBus (true, 0), splitLfeCount.load());
}
