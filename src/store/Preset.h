#pragma once

#include <juce_core/juce_core.h>
#include <map>

namespace q7384p
{
// One sound of the plug-in as a value: what a preset file holds and what the A/B slots keep.
struct Preset
{
    juce::String name;
    juce::String note;
    juce::StringArray tags;
    int fmt = 1;
    int channelMode = 0;                       // 0 none, 1 MID, 2 SIDE, 3 L, 4 R
    std::map<juce::String, float> values;      // parameter id -> plain value
    std::map<juce::String, juce::String> extras;
};
} // namespace q7384p
