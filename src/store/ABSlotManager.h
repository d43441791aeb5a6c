#pragma once

#include "Preset.h"

#include <map>

class PluginProcessor;

// The two comparison slots, A and B, kept in memory only: never in presets, never in the host
// state. The live parameters are always the content of the current slot; a slot's stored snapshot
// is only as new as its last save (a switch away, storeCurrentSlot or setBothSlots).
// Message thread only. The manager has no lock of its own; it touches the processor's loaded-preset
// record under the processor's stateLock, because a host-state load on another thread writes it too.
class ABSlotManager
{
public:
    // Which preset file a slot came from: the path, name and time of the processor's loaded-preset
    // record, without the "missing" fields, which describe the host state rather than a slot.
    struct LoadedRef
    {
        juce::String path;                  // full path; empty when the slot came from no file
        juce::String name;
        juce::int64 modificationTime = 0;   // milliseconds since 1970; 0 when unknown
    };

    explicit ABSlotManager (PluginProcessor& processorToServe);

    // Saves the live state into the current slot, then makes target current. Returns 0 when nothing
    // happened (target is the current slot or not a slot), 1 when the target was empty and became a
    // copy of the slot left behind, 2 when the target's stored values were applied.
    int switchTo (int target);

    // Puts the live settings, the current label, baseline and loaded-preset reference onto the other
    // slot; the current slot's own stored snapshot is left as it was.
    void copyToOther();

    // Both slots hold a state and their stored values are not exactly the same.
    bool slotsDiffer() const;

    // Whether the other slot holds a value that the given map, read with a small relative tolerance,
    // does not match. Ids the map lacks are skipped; an empty map or an empty other slot is no
    // difference.
    bool otherSlotDiffers (const std::map<juce::String, float>& values) const;

    void storeCurrentSlot (const juce::String& slotName);
    void setBothSlots (const juce::String& slotName);
    std::map<juce::String, float> captureParameterMap() const;

    // Keep the slots' preset references right when the bank renames or moves a preset file
    // (followPresetMove; oldTime 0 means the time is not to be followed) or a folder.
    void followPresetMove (const juce::String& oldFile, const juce::String& newFile, const juce::String& newName,
                           juce::int64 oldTime, juce::int64 newTime);
    void followFolderMove (const juce::String& oldFolder, const juce::String& newFolder);

    // Read directly by the editor, which also writes the current slot's label and baseline before
    // it asks for a switch.
    int currentSlot = 0;
    juce::String slotNames[2] { "INIT", "INIT" };
    q7384p::Preset snapshots[2];
    bool valid[2] { false, false };
    std::map<juce::String, float> baselines[2];   // every parameter with an id, Bypass included
    LoadedRef loaded[2];

private:
    int current() const noexcept;
    LoadedRef readLoadedPreset() const;
    void writeLoadedPreset (const LoadedRef& reference);

    PluginProcessor& owner;
};
