// The A/B slots as the utility rows ask for them, the baseline that counts as as-loaded, and the
// preset bar's modified mark.

#include "PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"
#include "ui/browser/KRBankBrowser.h"

// The slot being left keeps what the preset bar shows and what counts as its as-loaded state, so
// coming back restores both.
void PluginEditor::keepCurrentSlot()
{
    const juce::ScopedLock lock (processor.stateLock);
    const auto current = juce::jlimit (0, 1, processor.slots.currentSlot);
    processor.slots.slotNames[current] = bankBar->presetName;
    processor.slots.baselines[current] = baseline;
}

void PluginEditor::switchABSlot (int target)
{
    if (bankBar == nullptr)
        return;
    if (target == processor.slots.currentSlot)
    {
        tavrinUtilityRow.refreshSlotState();
        return;
    }

    const auto from = juce::jlimit (0, 1, processor.slots.currentSlot);
    keepCurrentSlot();
    const auto result = processor.slots.switchTo (target);

    juce::String message;
    if (result == 2)
    {
        juce::String name;
        {
            const juce::ScopedLock lock (processor.stateLock);
            name = processor.slots.slotNames[juce::jlimit (0, 1, target)];
            baseline = processor.slots.baselines[juce::jlimit (0, 1, target)];
        }
        bankBar->setPresetName (name);
        if (bankBrowser != nullptr)
            bankBrowser->closeSavePanel();

        // Bypass is no part of a sound: whatever the slot remembers, it never counts as a change.
        if (auto* bypass = processor.parameters.getParameter (ParamIDs::bypass))
            baseline[ParamIDs::bypass] = bypass->convertFrom0to1 (bypass->getValue());

        message = "A/B - now on " + slotLetter (target) + ": " + name + ".";
    }
    else
    {
        message = "A/B - " + slotLetter (target) + " started from " + slotLetter (from) + "; change something, then compare.";
    }

    showTimedMessage (message, 4000);
    tavrinUtilityRow.refreshSlotState();
    refreshModifiedState();
}

void PluginEditor::copyABSlot()
{
    if (bankBar == nullptr)
        return;

    const auto current = juce::jlimit (0, 1, processor.slots.currentSlot);
    keepCurrentSlot();
    processor.slots.copyToOther();
    showTimedMessage ("A/B - copied " + slotLetter (current) + " over " + slotLetter (1 - current) + "; both slots now match.", 4000);
    tavrinUtilityRow.refreshSlotState();
}

// The processor keeps the baseline with the host state; it follows the editor's only while no host
// state was loaded since the editor took it, so a newer project state is never overwritten.
void PluginEditor::writeBaselineBack()
{
    const juce::ScopedLock lock (processor.stateLock);
    if (processor.stateLoadCounter.load() == stateLoadCount && processor.presetBaseline != baseline)
        processor.presetBaseline = baseline;
}

void PluginEditor::captureBaseline()
{
    baseline = processor.snapshotParameterValues();
    if (! baseline.empty())
        writeBaselineBack();
}

void PluginEditor::refreshModifiedState()
{
    if (baseline.empty())
        return;

    writeBaselineBack();
    if (bankBar == nullptr)
        return;

    bool modified = false;
    for (const auto& [id, value] : baseline)
    {
        if (id == ParamIDs::bypass || PluginProcessor::isNonPresetParameter (id))
            continue;
        if (auto* parameter = processor.parameters.getParameter (id))
            if (! (parameter->convertFrom0to1 (parameter->getValue()) == value))   // a NaN on either side differs
            {
                modified = true;
                break;
            }
    }

    modifiedMark = modified;
    bankBar->setModified (modified);
}

void PluginEditor::presetLoaded (const juce::String& name)
{
    if (bankBar != nullptr)
        bankBar->setPresetName (name);
    captureBaseline();
    {
        const juce::ScopedLock lock (processor.stateLock);
        processor.slots.baselines[juce::jlimit (0, 1, processor.slots.currentSlot)] = baseline;
    }
    modifiedMark = false;
    if (bankBar != nullptr)
        bankBar->setModified (false);
    applyGRRange();
    tavrinUtilityRow.refreshSlotState();
}

void PluginEditor::presetNameChanged (const juce::String& name)
{
    if (bankBar != nullptr)
        bankBar->setPresetName (name);
}

void PluginEditor::applyGRRange()
{
    const auto rangeDb = processor.getExtraString (StateKeys::grStripMaxRange).getIntValue();
    if (rangeDb < 0 && rangeDb != meteringRegion.grStrip.getRangeDb())
        meteringRegion.grStrip.setMaxRangeDb (rangeDb);   // the strip snaps it to a range it offers
    grRangeDb = meteringRegion.grStrip.getRangeDb();
}
