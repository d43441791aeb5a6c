/*
 * Checks how presets, slots and extra state values move in and out of the processor. Applying a
 * preset writes the parameters it holds, then leaves its name on the current slot and its values
 * in the baseline. Capturing goes the other way and leaves out values that belong to the session.
 * The extras live as child nodes of the parameter state tree and are found by id and type.
 */
#include "ProcessorFixture.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"

#include <gtest/gtest.h>

namespace
{
// Reads the parameter the host sees, not its mirror. The two can differ: a refused Match shows on
// here while its mirror stays at 0.
float plainValue (PluginProcessor& processor, const juce::String& id)
{
    auto& parameter = parameterOf (processor, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

// Match is the special case: the preset's value for it is not written, and switching it off is
// requested through a flag instead.
TEST (PresetServices, ApplyingSetsWhatThePresetHoldsAndKeepsTheRest)
{
    auto processor = makeVst3Processor();
    // Not in the preset below, so it has to survive.
    setPlainValue (*processor, ParamIDs::grip, 20.0f);
    setPlainValue (*processor, ParamIDs::match, 1.0f);   // refused (no loudness yet) but the switch shows on
    // The refused press above has already raised this flag; it is cleared so that only the preset
    // can raise it again.
    processor->matchOffRequested = false;

    q7384p::Preset preset;
    preset.values[ParamIDs::gain] = 4.0f;
    preset.values[ParamIDs::bypass] = 1.0f;
    preset.values[ParamIDs::match] = 0.0f;          // never applied
    preset.values["kr_unknown_s"] = 3.0f;           // ignored
    preset.extras[StateKeys::grStripMaxRange] = "-7.6";
    processor->applyPreset (preset, "Punch");

    EXPECT_FLOAT_EQ (plainValue (*processor, ParamIDs::gain), 4.0f);
    EXPECT_FLOAT_EQ (plainValue (*processor, ParamIDs::grip), 20.0f);
    EXPECT_FLOAT_EQ (plainValue (*processor, ParamIDs::bypass), 1.0f);
    // Still on although the preset says 0, because nothing has served the request yet.
    EXPECT_GT (plainValue (*processor, ParamIDs::match), 0.5f);
    EXPECT_TRUE (processor->matchOffRequested.load());
    // The text is rounded to the nearest whole number: "-7.6" gives -8, where cutting it off would
    // give -7.
    EXPECT_EQ ((int) processor->getExtraValue (StateKeys::grStripMaxRange, StateKeys::extra), -8);
    EXPECT_EQ (processor->slots.slotNames[processor->slots.currentSlot], "Punch");
    EXPECT_FLOAT_EQ (processor->presetBaseline.at (ParamIDs::gain), 4.0f);
    EXPECT_EQ (processor->smoothers.snapRequest.load(), 1);
}

// Only a negative number is taken as a strip range; zero, positive values and text without a
// number all end at -4.
TEST (PresetServices, StripRangeExtraFallsBackToMinusFour)
{
    auto processor = makeVst3Processor();
    for (const auto* text : { "3", "abc", "", "0" })
    {
        q7384p::Preset preset;
        preset.extras[StateKeys::grStripMaxRange] = text;
        processor->applyPresetExtras (preset);
        EXPECT_EQ ((int) processor->getExtraValue (StateKeys::grStripMaxRange, StateKeys::extra), -4) << text;
    }
    // A preset with no such extra at all ends at -4 as well.
    processor->applyPresetExtras ({});
    EXPECT_EQ ((int) processor->getExtraValue (StateKeys::grStripMaxRange, StateKeys::extra), -4);
}

TEST (PresetServices, CapturesAndSnapshotsLeaveOutWhatTheyMustNotCarry)
{
    auto processor = makeVst3Processor();
    processor->setExtraValue (-6, StateKeys::grStripMaxRange, StateKeys::extra);

    const auto preset = processor->capturePreset ("Name", "Note", 0);
    EXPECT_EQ (preset.values.count (ParamIDs::bypass), 1u);
    // Held by address, and each is looked up singly so a failure names the id that slipped in.
    for (const auto* id : { &ParamIDs::match, &ParamIDs::klevMatch, &ParamIDs::gainReduction, &ParamIDs::dumpInfo })
        EXPECT_EQ (preset.values.count (*id), 0u) << *id;
    // The seventeen VST3 parameters less the four checked above.
    EXPECT_EQ (preset.values.size(), 13u);
    // Stored as a number, carried in the preset as text.
    EXPECT_EQ (preset.extras.at (StateKeys::grStripMaxRange), "-6");
    EXPECT_EQ (preset.fmt, 1);

    // Slots are narrower than presets: without Bypass and extras in the snapshot, it holds nothing
    // that could change either.
    const auto snapshot = processor->captureSlotSnapshot();
    EXPECT_EQ (snapshot.values.count (ParamIDs::bypass), 0u);
    EXPECT_TRUE (snapshot.extras.empty());
}

TEST (PresetServices, ExtraValuesCompareIdsAndTypesIgnoringCase)
{
    auto processor = makeVst3Processor();
    // A missing value reads as -1 and not as an empty value, so callers that need to tell "absent"
    // use the string form.
    EXPECT_EQ (processor->getExtraValue ("kr_missing", StateKeys::extra).toString(), "-1");
    EXPECT_TRUE (processor->getExtraString ("kr_missing").isEmpty());

    auto& tree = processor->parameters.state;
    // Two nodes whose ids differ only in case, both of which the write below has to reach.
    for (const auto* id : { "kr_q84_intensity_s", "KR_Q84_INTENSITY_S" })
    {
        juce::ValueTree child ("EXTRA");
        child.setProperty ("id", id, nullptr);
        tree.appendChild (child, nullptr);
    }
    // The type is given in lower case while the nodes were made with "EXTRA".
    processor->setExtraValue (0.7, StateKeys::klevIntensity, "extra");
    int updated = 0;
    for (const auto& child : tree)
        if (child.hasType ("EXTRA") && (double) child.getProperty ("value") == 0.7)
            ++updated;
    // Two, not one: a write updates every matching node and does not stop at the first.
    EXPECT_EQ (updated, 2);
}

TEST (PresetServices, MeterReferenceNeedsALayoutBeyondFivePointOne)
{
    auto processor = makeVst3Processor();
    processor->prepareToPlay (48000.0, 256);   // stereo
    // Refused on stereo, and the refusal is also what gets stored, so the saved state does not
    // claim a mode that is not running.
    EXPECT_FALSE (processor->setMeterReference51 (true));
    EXPECT_FALSE (processor->meterReference51Active.load());
    EXPECT_EQ (processor->getExtraString (StateKeys::meterRef51), "0");
    // Switching off succeeds on the same layout.
    EXPECT_TRUE (processor->setMeterReference51 (false));
    EXPECT_FALSE (processor->isFreshState());
}

TEST (PresetServices, TheDefaultIsAppliedOnceAndNeverChangesBypass)
{
    auto processor = makeVst3Processor();
    ASSERT_TRUE (q7384p::KRBankStore::defaultPresetFile().existsAsFile());   // written by the first instance
    EXPECT_EQ (processor->loadedPreset.name, "Default");
    EXPECT_EQ (processor->slots.slotNames[0], "Default");
    EXPECT_EQ (processor->slots.slotNames[1], "Default");

    // Both are moved away first, so the checks below can tell whether the second call wrote
    // anything.
    setPlainValue (*processor, ParamIDs::bypass, 1.0f);
    setPlainValue (*processor, ParamIDs::gain, 5.0f);
    processor->applyDefaultPreset();   // once only
    EXPECT_FLOAT_EQ (plainValue (*processor, ParamIDs::gain), 5.0f);
    EXPECT_FLOAT_EQ (plainValue (*processor, ParamIDs::bypass), 1.0f);
}

TEST (PresetServices, RefreshingFromAnEmptySlotBaselineKeepsTheBaseline)
{
    auto processor = makeVst3Processor();
    // A copy, since a reference would follow the very change being tested.
    const auto before = processor->presetBaseline;
    // An empty baseline means the slot has nothing to offer; taking it over would wipe the
    // reference values.
    processor->slots.baselines[processor->slots.currentSlot].clear();
    processor->refreshPresetBaseline();
    EXPECT_EQ (processor->presetBaseline, before);
}
