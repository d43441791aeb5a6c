/*
 * Sorts channel indices into LFE and full-range lists, either by channel type or from a bare count
 * with one LFE position. Walking the channels upwards is what keeps both lists ascending.
 */
#include "ChannelSplit.h"

#include <algorithm>

ChannelSplit ChannelSplit::fromChannelSet (const juce::AudioChannelSet& layout)
{
    ChannelSplit split;
    split.numChannels = layout.size();
    split.fullRange.reserve ((size_t) split.numChannels);

    for (int channel = 0; channel < split.numChannels; ++channel)
    {
        const auto type = layout.getTypeOfChannel (channel);
        const bool isLfe = type == juce::AudioChannelSet::LFE || type == juce::AudioChannelSet::LFE2;
        (isLfe ? split.lfe : split.fullRange).push_back (channel);
    }

    split.numFullRange = (int) split.fullRange.size();
    return split;
}

ChannelSplit ChannelSplit::fromCount (int numChannels, int lfeIndex)
{
    ChannelSplit split;
    // Also keeps a negative count from turning into a huge size_t in the reserve below.
    split.numChannels = std::max (0, numChannels);
    split.fullRange.reserve ((size_t) split.numChannels);

    // A count of 6 with lfeIndex 3 gives fullRange 0, 1, 2, 4, 5 and lfe 3.
    for (int channel = 0; channel < split.numChannels; ++channel)
        (channel == lfeIndex ? split.lfe : split.fullRange).push_back (channel);

    split.numFullRange = (int) split.fullRange.size();
    return split;
}
