// The editor's timers: the host window watch, stage lamps, the stage-2 readouts, the state
// follow-up and the display and size checks.

#include "PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"
#include "ui/browser/KRBankBrowser.h"

void PluginEditor::timerCallback (int timerId)
{
    switch (timerId)
    {
        case stageLampTimer:     tickStageLamps(); break;
        case liveReadoutTimer:   refreshLiveReadouts(); break;
        case stateFollowUpTimer: tickStateFollowUp(); break;
        case displayCheckTimer:
            // A display whose user area changed (another monitor, a new panel) gets new limits.
            checkDisplay();
            // The size fixes come before commitWidth(), so the width it compares and remembers is
            // the one they leave behind.
            if (! hostWindowGone)
            {
                fixHostSizeMismatch();
                checkHostSize();
            }
            commitWidth();
            break;
        case hostWindowTimer:    watchHostWindow(); break;
        default: break;
    }
}

// Repaints only when a stage's live state changes, which is when paintOverChildren() has to change
// its veils.
void PluginEditor::tickStageLamps()
{
    const auto bypassed = processor.mirrors.bypass.get() > 0.5f;
    const auto live1 = ! bypassed && processor.mirrors.q73In.get() > 0.5f;
    const auto live2 = ! bypassed && processor.mirrors.q84In.get() > 0.5f;
    if (live1 != stage1Live || live2 != stage2Live)
    {
        stage1Live = live1;
        stage2Live = live2;
        repaint();
    }

    // The exchange takes each request once, and the host is told only if the parameter is still
    // on.
    if (processor.klevMatchOffRequested.exchange (false))
        if (auto* klevMatch = processor.parameters.getParameter (ParamIDs::klevMatch); klevMatch != nullptr && klevMatch->getValue() > 0.5f)
            klevMatch->setValueNotifyingHost (0.0f);
}

void PluginEditor::tickStateFollowUp()
{
    // Clearing the flag before the call keeps a change made meanwhile for the next tick.
    if (processor.stateChangedFlag.exchange (false))
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    // Comparing counts folds several loads between two ticks into one follow-up.
    if (const auto loads = processor.stateLoadCounter.load(); loads != stateLoadCount)
    {
        stateLoadCount = loads;
        juce::String name;
        {
            // The lock covers only the copying; the interface is updated after its release. An
            // empty preset baseline falls back to the current slot's, with the index held to 0 or
            // 1.
            const juce::ScopedLock lock (processor.stateLock);
            baseline = processor.presetBaseline;
            if (baseline.empty())
                baseline = processor.slots.baselines[juce::jlimit (0, 1, processor.slots.currentSlot)];
            name = processor.loadedPreset.name;
        }
        if (bankBar != nullptr)
            bankBar->setPresetName (name.isNotEmpty() ? name : juce::String ("INIT"));
        applyGRRange();

        // Restoring comes first, so that the width stored next is the one the window really ended
        // up with.
        restoreWidthAfterStateLoad();
        storeWindowWidth();
    }

    refreshModifiedState();
    tavrinUtilityRow.refreshSlotState();
    klevUtilityRow.refreshSlotState();

    const auto now = nowMs();
    if (timedMessageShowing && (timedMessageUntil == 0 || now >= timedMessageUntil))
    {
        timedMessageShowing = false;
        timedMessageUntil = 0;
        tooltipStrip.setText ({});
    }

    // With tooltips off, leftover text is removed, but a timed message stays until its time is up.
    if (SharedFlags::tooltipsOn.load() == 0 && (timedMessageUntil == 0 || now >= timedMessageUntil)
        && tooltipStrip.getText().isNotEmpty())
        tooltipStrip.clear();
}
