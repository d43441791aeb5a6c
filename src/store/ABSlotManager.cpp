#include "ABSlotManager.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// A path below oldRoot taken as a folder: exact prefix, so "/bank/Soft" never claims "/bank/Softer".
bool liesInside (const juce::String& path, const juce::String& oldRoot)
{
    return oldRoot.isNotEmpty() && path.startsWith (oldRoot + "/");
}

juce::String rebased (const juce::String& path, const juce::String& oldRoot, const juce::String& newRoot)
{
    return newRoot + "/" + path.substring (oldRoot.length() + 1);
}
} // namespace

ABSlotManager::ABSlotManager (PluginProcessor& processorToServe)
    : owner (processorToServe)
{
}

int ABSlotManager::current() const noexcept
{
    // The editor writes the public fields; never let a stray value index outside the two slots.
    return juce::jlimit (0, 1, currentSlot);
}

ABSlotManager::LoadedRef ABSlotManager::readLoadedPreset() const
{
    const juce::ScopedLock lock (owner.stateLock);
    return { owner.loadedPreset.path, owner.loadedPreset.name, owner.loadedPreset.modificationTime };
}

void ABSlotManager::writeLoadedPreset (const LoadedRef& reference)
{
    // The missing-preset fields stay: they describe what the host state asked for, not a slot.
    const juce::ScopedLock lock (owner.stateLock);
    owner.loadedPreset.path = reference.path;
    owner.loadedPreset.name = reference.name;
    owner.loadedPreset.modificationTime = reference.modificationTime;
}

std::map<juce::String, float> ABSlotManager::captureParameterMap() const
{
    return owner.snapshotParameterValues();
}

//==================================================================================================
int ABSlotManager::switchTo (int target)
{
    const auto leaving = current();
    if ((target != 0 && target != 1) || target == leaving)
        return 0;

    // The slot left behind keeps what the user heard; its label and baseline are the editor's.
    snapshots[leaving] = owner.captureSlotSnapshot();
    valid[leaving] = true;
    loaded[leaving] = readLoadedPreset();

    if (valid[target])
    {
        // Neither extra state nor the processor's baseline follow a switch: the editor takes the
        // target's baseline itself.
        owner.applyParameterValues (snapshots[target]);
        writeLoadedPreset (loaded[target]);
        currentSlot = target;
        return 2;
    }

    snapshots[target] = snapshots[leaving];
    valid[target] = true;
    slotNames[target] = slotNames[leaving];
    baselines[target] = baselines[leaving];
    loaded[target] = loaded[leaving];
    currentSlot = target;
    return 1;
}

void ABSlotManager::copyToOther()
{
    const auto from = current();
    const auto other = 1 - from;

    snapshots[other] = owner.captureSlotSnapshot();
    valid[other] = true;
    slotNames[other] = slotNames[from];
    baselines[other] = baselines[from];
    loaded[other] = readLoadedPreset();
}

bool ABSlotManager::slotsDiffer() const
{
    // Exact comparison on purpose: the mark shows any stored difference, however small.
    return valid[0] && valid[1] && snapshots[0].values != snapshots[1].values;
}

bool ABSlotManager::otherSlotDiffers (const std::map<juce::String, float>& values) const
{
    const auto other = 1 - current();
    if (! valid[other] || values.empty())
        return false;

    for (const auto& [id, stored] : snapshots[other].values)
    {
        const auto entry = values.find (id);
        if (entry == values.end())
            continue;

        // Relative above 1, absolute below: values that went through a state's text round trip
        // come back within a few parts in a million.
        const auto v = (double) stored;
        const auto tolerance = 0.00001 * std::max (std::abs (v), 1.0);
        if (std::abs ((double) entry->second - v) > tolerance)
            return true;
    }

    return false;
}

//==================================================================================================
void ABSlotManager::storeCurrentSlot (const juce::String& slotName)
{
    const auto slot = current();
    snapshots[slot] = owner.captureSlotSnapshot();
    valid[slot] = true;
    slotNames[slot] = slotName;
    baselines[slot] = captureParameterMap();
}

void ABSlotManager::setBothSlots (const juce::String& slotName)
{
    const auto snapshot = owner.captureSlotSnapshot();
    const auto baseline = captureParameterMap();
    const auto reference = readLoadedPreset();

    for (int slot = 0; slot < 2; ++slot)
    {
        snapshots[slot] = snapshot;
        valid[slot] = true;
        slotNames[slot] = slotName;
        baselines[slot] = baseline;
        loaded[slot] = reference;
    }
}

//==================================================================================================
void ABSlotManager::followPresetMove (const juce::String& oldFile, const juce::String& newFile,
                                      const juce::String& newName, juce::int64 oldTime, juce::int64 newTime)
{
    for (int slot = 0; slot < 2; ++slot)
    {
        auto& reference = loaded[slot];
        if (reference.path.isEmpty())
            continue;

        if (reference.path == oldFile)
        {
            reference.path = newFile;

            if (newName.isNotEmpty())
            {
                // A label the user sees as the preset's name follows the rename; any other stays.
                if (slotNames[slot] == reference.name)
                    slotNames[slot] = newName;
                reference.name = newName;
            }
        }
        else if (liesInside (reference.path, oldFile))
        {
            reference.path = rebased (reference.path, oldFile, newFile);
        }
        else
        {
            continue;
        }

        // A rewrite changes the file's time; only a slot that knew the old time can trust the new one.
        if (oldTime != 0 && reference.modificationTime == oldTime)
            reference.modificationTime = newTime;
    }
}

void ABSlotManager::followFolderMove (const juce::String& oldFolder, const juce::String& newFolder)
{
    for (auto& reference : loaded)
    {
        if (reference.path.isEmpty())
            continue;

        if (reference.path == oldFolder)
            reference.path = newFolder;
        else if (liesInside (reference.path, oldFolder))
            reference.path = rebased (reference.path, oldFolder, newFolder);
    }
}
