#pragma once

#include "Preset.h"

class PluginProcessor;

// The two comparison slots, A and B, kept in memory only. This first version stores the labels
// and snapshots that the processor's preset services hand it; switching and copying come later.
class ABSlotManager
{
public:
    explicit ABSlotManager (PluginProcessor& processorToServe);

    void storeCurrentSlot (const juce::String& slotName);
    void setBothSlots (const juce::String& slotName);
    std::map<juce::String, float> captureParameterMap() const;

    int currentSlot = 0;
    juce::String slotNames[2] { "INIT", "INIT" };
    q7384p::Preset snapshots[2];
    bool valid[2] { false, false };
    std::map<juce::String, float> baselines[2];

private:
    PluginProcessor& owner;
};
