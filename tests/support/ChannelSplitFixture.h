#pragma once

#include "processor/ChannelSplit.h"

#include <vector>

// A channel split with exactly the listed full-range channels, for engine objects tested without
// a layout (an LFE is then simply a channel that is not listed).
inline ChannelSplit splitOf (std::vector<int> fullRange, int numChannels)
{
    ChannelSplit split;
    split.numChannels = numChannels;
    split.fullRange = std::move (fullRange);
    split.numFullRange = (int) split.fullRange.size();
    return split;
}
