/*
 * Moves settings between the live parameters, the extra values kept as children of the state tree,
 * and presets. Capturing copies plain parameter values and non-empty extras into a preset.
 * Applying runs the other way in a fixed order: parameters, then extras, then the current slot is
 * stored and its baseline copied to presetBaseline. Parameters named by isNonPresetParameter are
 * skipped in both directions; a Match that is on only gets a request to switch off. The state tree
 * and presetBaseline are accessed under stateLock.
 */
#include "PluginProcessor.h"

#include "shared/Identifiers.h"
#include "store/KRBankStore.h"

#include <cmath>
#include <limits>

namespace
{
juce::RangedAudioParameter* rangedWithId (juce::AudioProcessorParameter* parameter)
{
    return dynamic_cast<juce::RangedAudioParameter*> (parameter);
}

// Presets hold values in the parameter's own units, while getValue returns the normalised 0 to 1
// form.
float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

bool PluginProcessor::isNonPresetParameter (const juce::String& id)
{
    return id == ParamIDs::match || id == ParamIDs::klevMatch
        || id == ParamIDs::gainReduction || id == ParamIDs::dumpInfo;
}

// Nothing is filtered here beyond empty ids; capturePreset drops the non-preset parameters itself.
std::map<juce::String, float> PluginProcessor::snapshotParameterValues() const
{
    std::map<juce::String, float> values;
    for (auto* p : getParameters())
        if (auto* parameter = rangedWithId (p); parameter != nullptr && parameter->getParameterID().isNotEmpty())
            values[parameter->getParameterID()] = plainValueOf (*parameter);
    return values;
}

//==================================================================================================
// EXTRA values. Types and ids compare ignoring case, as older states may have written either.
juce::var PluginProcessor::getExtraValue (const juce::String& id, const juce::String& childType)
{
    const juce::ScopedLock lock (stateLock);
    const auto tree = parameters.state;

    if (! tree.getChildWithName (childType).isValid())
        return juce::var ("-1");

    for (const auto& child : tree)
        if (child.getType().toString().equalsIgnoreCase (childType)
            && child.getProperty ("id").toString().equalsIgnoreCase (id))
            return child.getProperty ("value");

    // The fallback is the text "-1", so a stored -1 and a missing entry read alike once converted
    // to a number.
    return juce::var ("-1");
}

void PluginProcessor::setExtraValue (const juce::var& value, const juce::String& id, const juce::String& childType)
{
    const juce::ScopedLock lock (stateLock);
    // A ValueTree is a handle to shared data, so edits through this copy change the live state.
    auto tree = parameters.state;

    bool found = false;
    // The loop runs on after a match, so duplicate entries all take the new value and it doesn't
    // matter which one a reader finds first.
    for (auto child : tree)
    {
        if (child.getType().toString().equalsIgnoreCase (childType)
            && child.getProperty ("id").toString().equalsIgnoreCase (id))
        {
            child.setProperty ("value", value, nullptr);
            found = true;
        }
    }

    if (! found)
    {
        juce::ValueTree child (childType);
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    }
}

// Empty text means either no entry or an entry stored empty; callers treat both as unset.
juce::String PluginProcessor::getExtraString (const juce::String& id)
{
    const juce::ScopedLock lock (stateLock);

    for (const auto& child : parameters.state)
        if (child.getType().toString() == StateKeys::extra && child.getProperty ("id").toString().equalsIgnoreCase (id))
            return child.getProperty ("value").toString();

    return {};
}

// Returns false only when the 5.1 reference is requested but the layout found in prepareToPlay
// lacks it; switching off always succeeds.
bool PluginProcessor::setMeterReference51 (bool requested)
{
    const auto applied = requested && meterReference51Available.load();
    meterReference51Active = applied;
    // The applied value is stored, not the requested one. Even false leaves non-empty text, so
    // isFreshState reports false from here on.
    setExtraValue (applied, StateKeys::meterRef51, StateKeys::extra);
    return applied == requested;
}

bool PluginProcessor::isFreshState()
{
    // getExtraString takes the same lock again, which works because a juce::CriticalSection is
    // re-entrant.
    const juce::ScopedLock lock (stateLock);
    return ! parameters.state.hasProperty (StateKeys::windowWidth)
        && getExtraString (StateKeys::meterRef51).isEmpty()
        && getExtraString (StateKeys::windowWidth).isEmpty();
}

//==================================================================================================
q7384p::Preset PluginProcessor::capturePreset (const juce::String& name, const juce::String& note, int)
{
    q7384p::Preset preset;

    for (const auto& [id, value] : snapshotParameterValues())
        if (! isNonPresetParameter (id))
            preset.values[id] = value;

    for (const auto& row : q7384p::KRBankStore::extraStateKeys())
        if (auto text = getExtraString (row.key); text.isNotEmpty())
            preset.extras[row.key] = text;

    preset.name = q7384p::KRBankStore::applyModeSuffix (name, false, 0);
    preset.note = q7384p::KRBankStore::applyModeNote (note, false, 0);
    return preset;
}

q7384p::Preset PluginProcessor::captureSlotSnapshot()
{
    // Without Bypass and extras, passing a snapshot to applyParameterValues leaves both as they
    // are.
    auto snapshot = capturePreset ({}, {}, 0);
    snapshot.values.erase (ParamIDs::bypass);
    snapshot.extras.clear();
    return snapshot;
}

void PluginProcessor::applyParameterValues (const q7384p::Preset& preset)
{
    // The loop below skips both Match parameters, so one that is on is switched off by request,
    // raised before the first value changes.
    if (auto* p = parameterFor (ParamIDs::match); p != nullptr && p->getValue() > 0.5f)
        matchOffRequested = true;
    if (auto* p = parameterFor (ParamIDs::klevMatch); p != nullptr && p->getValue() > 0.5f)
        klevMatchOffRequested = true;

    smoothers.snapRequest.store (1);   // a preset jumps to its values instead of gliding

    for (const auto& [id, value] : preset.values)
    {
        if (isNonPresetParameter (id))
            continue;

        auto* parameter = parameterFor (id);
        // Unknown ids are ignored, and a value already in place causes no host notification or
        // gesture.
        if (parameter == nullptr || plainValueOf (*parameter) == value)
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }

    // Raised again because a request consumed during the loop would miss the values set after it.
    smoothers.snapRequest.store (1);
}

// Takes only a finite negative number: "-7.6" gives -8, while a missing entry, "abc" or "3" gives
// -4.
void PluginProcessor::applyPresetExtras (const q7384p::Preset& preset)
{
    int range = -4;

    if (const auto entry = preset.extras.find (StateKeys::grStripMaxRange); entry != preset.extras.end())
    {
        const auto text = entry->second.trim();
        const auto number = text.getDoubleValue();
        if (text.isNotEmpty() && std::isfinite (number) && number < 0.0)
            range = (int) std::nearbyint (std::max (number, (double) std::numeric_limits<int>::min()));   // no overflow
    }

    // Written even without an entry in the preset, so the previous preset's range doesn't linger.
    setExtraValue (range, StateKeys::grStripMaxRange, StateKeys::extra);
}

void PluginProcessor::applyPreset (const q7384p::Preset& preset, const juce::String& slotName)
{
    auto complete = preset;
    // Fills gaps with current values, read before anything changes; try_emplace keeps what the
    // preset already sets. Bypass isn't filled in, so it changes only if the preset carries it.
    for (auto* p : getParameters())
        if (auto* parameter = rangedWithId (p))
            if (const auto id = parameter->getParameterID();
                id.isNotEmpty() && ! isNonPresetParameter (id) && id != ParamIDs::bypass)
                complete.values.try_emplace (id, plainValueOf (*parameter));

    applyParameterValues (complete);
    applyPresetExtras (preset);
    slots.storeCurrentSlot (slotName);
    // Reads the current slot's baseline, so it follows the slot's storing.
    refreshPresetBaseline();
}

void PluginProcessor::applyDefaultPreset()
{
    if (defaultPresetApplied)
        return;
    // Set before the file is read, so a missing or empty Default isn't tried again on later calls.
    defaultPresetApplied = true;

    q7384p::Preset preset;
    if (! q7384p::KRBankStore::readPreset (q7384p::KRBankStore::defaultPresetFile(), preset) || preset.values.empty())
        return;

    // The Default never changes Bypass.
    if (auto* bypass = parameterFor (ParamIDs::bypass))
        preset.values[ParamIDs::bypass] = plainValueOf (*bypass);
    else
        preset.values.erase (ParamIDs::bypass);

    applyPreset (preset, "Default");

    {
        const juce::ScopedLock lock (stateLock);
        loadedPreset.name = "Default";
    }

    slots.setBothSlots ("Default");
    refreshPresetBaseline();
}

void PluginProcessor::refreshPresetBaseline()
{
    // A copy, so the move below leaves the slot's own baseline intact. An empty one keeps the
    // previous presetBaseline.
    auto baseline = slots.baselines[juce::jlimit (0, 1, slots.currentSlot)];
    if (baseline.empty())
        return;

    const juce::ScopedLock lock (stateLock);
    presetBaseline = std::move (baseline);
}
