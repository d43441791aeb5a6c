#include "ABSlotManager.h"
#include "processor/PluginProcessor.h"

ABSlotManager::ABSlotManager (PluginProcessor& processorToServe)
    : owner (processorToServe)
{
}

std::map<juce::String, float> ABSlotManager::captureParameterMap() const
{
    return owner.snapshotParameterValues();
}

void ABSlotManager::storeCurrentSlot (const juce::String& slotName)
{
    const auto slot = juce::jlimit (0, 1, currentSlot);
    snapshots[slot] = owner.captureSlotSnapshot();
    valid[slot] = true;
    slotNames[slot] = slotName;
    baselines[slot] = captureParameterMap();
}

void ABSlotManager::setBothSlots (const juce::String& slotName)
{
    const auto snapshot = owner.captureSlotSnapshot();
    const auto baseline = captureParameterMap();

    for (int slot = 0; slot < 2; ++slot)
    {
        snapshots[slot] = snapshot;
        valid[slot] = true;
        slotNames[slot] = slotName;
        baselines[slot] = baseline;
    }
}
