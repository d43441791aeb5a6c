#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The layouts the plug-in runs on and the short names the editor shows for them.
namespace ChannelLayouts
{
    // Input and output must be the same, non-empty, accepted layout. Channel sets compare by
    // their channel types, so the host's channel order plays no part.
    bool isAcceptedLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

    // "-" for no channels, the layout's own name when it is an accepted one, otherwise
    // "F.L (Nch)" counted with the LFE channels of the current split.
    juce::String formatNameOf (const juce::AudioChannelSet& layout, int numLfeChannelsOfSplit);
} // namespace ChannelLayouts
