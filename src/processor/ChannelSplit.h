#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// The full-range channels of a layout apart from its LFE channels: the stages that shape or
// measure programme material work on the first list, the LFE only gets delayed alongside.
struct ChannelSplit
{
    int numChannels = 0;
    int numFullRange = 0;       // fullRange.size(), kept as an int for the audio road
    std::vector<int> fullRange; // ascending
    std::vector<int> lfe;       // ascending; both LFE and LFE 2

    static ChannelSplit fromChannelSet (const juce::AudioChannelSet& layout);

    // For a bare channel count; an lfeIndex outside 0..numChannels-1 means there is no LFE.
    static ChannelSplit fromCount (int numChannels, int lfeIndex);
};
