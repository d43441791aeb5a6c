/*
 * Checks a two-slot A/B store against a real processor: what switching, copying and moving presets
 * do to the values, labels, baselines and preset references held for each slot. Leaving a slot
 * saves the live values and the loaded-preset record into it; entering a stored slot puts that
 * slot's own back into the processor. The fixture's helpers set and read the processor's side,
 * taking stateLock for the loaded-preset record, while the tests read and write the manager's
 * fields directly. The tests of preset and folder moves work on the stored references and labels
 * alone.
 */
#include "ProcessorFixture.h"
#include "shared/Identifiers.h"
#include "store/ABSlotManager.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{
using LoadedRef = ABSlotManager::LoadedRef;

// Lets one EXPECT_EQ compare path, name and time together.
auto asTuple (const LoadedRef& reference)
{
    return std::make_tuple (reference.path, reference.name, reference.modificationTime);
}

// Each test gets its own manager, so whether the processor found a Default preset at construction
// does not matter here.
struct ABSlotManagerTest : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    // Built from the processor, so it has to be declared after it.
    ABSlotManager slots { *processor };

    // The parameter holds a value from 0 to 1, which is converted back to plain units here. That
    // round trip is why the tests compare plain values with a small tolerance.
    float plain (const juce::String& id) { auto& p = parameterOf (*processor, id); return p.convertFrom0to1 (p.getValue()); }
    void set (const juce::String& id, float value) { setPlainValue (*processor, id, value); }
    bool bypassed() { return parameterOf (*processor, ParamIDs::bypass).getValue() > 0.5f; }

    void recordLoaded (const LoadedRef& reference, const juce::String& missingPath = {}, const juce::String& missingName = {})
    {
        const juce::ScopedLock lock (processor->stateLock);
        // The order differs from LoadedRef: here the time comes before the name. The two missing
        // fields are empty unless a test passes them.
        processor->loadedPreset = { reference.path, reference.modificationTime, reference.name, missingPath, missingName };
    }

    PluginProcessor::LoadedPreset loadedRecord()
    {
        const juce::ScopedLock lock (processor->stateLock);
        // Returns a copy made under the lock, so the caller can read it after the lock is
        // released.
        return processor->loadedPreset;
    }
};
} // namespace

TEST_F (ABSlotManagerTest, StartsWithTwoEmptySlotsLabelledInitOnA)
{
    EXPECT_EQ (slots.currentSlot, 0);
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_FALSE (slots.valid[slot]);
        EXPECT_EQ (slots.slotNames[slot], "INIT");
        EXPECT_TRUE (slots.baselines[slot].empty());
        EXPECT_TRUE (slots.loaded[slot].path.isEmpty());
    }
    // Two empty slots count as equal.
    EXPECT_FALSE (slots.slotsDiffer());
}

TEST_F (ABSlotManagerTest, SwitchToTheCurrentSlotOrToNoSlotChangesNothing)
{
    struct Case { int current, target; };
    // The targets are either the slot already current or an index outside 0 and 1, on both sides.
    for (const auto [current, target] : { Case { 0, 0 }, Case { 1, 1 }, Case { 0, 2 }, Case { 0, -1 }, Case { 1, -1 }, Case { 1, 2 } })
    {
        SCOPED_TRACE (juce::String (current) + " -> " + juce::String (target));
        // A new manager for each case, so that a slot filled by one case could not hide behind the
        // next.
        ABSlotManager manager { *processor };
        manager.currentSlot = current;
        set (ParamIDs::gain, 4.0f);
        recordLoaded ({ "/bank/Warm.preset", "Warm", 10 });
        const auto valuesBefore = processor->snapshotParameterValues();

        // switchTo tells what it did: 0 for nothing, 1 when an empty slot took a copy of the one
        // left, 2 when a stored slot was applied.
        EXPECT_EQ (manager.switchTo (target), 0);

        EXPECT_EQ (manager.currentSlot, current);
        // A refused switch must not save the current slot either, so both slots are still empty.
        EXPECT_FALSE (manager.valid[0] || manager.valid[1]);
        EXPECT_TRUE (manager.snapshots[0].values.empty() && manager.snapshots[1].values.empty());
        EXPECT_TRUE (manager.loaded[0].path.isEmpty() && manager.loaded[1].path.isEmpty());
        EXPECT_EQ (processor->snapshotParameterValues(), valuesBefore);
        EXPECT_EQ (loadedRecord().path, "/bank/Warm.preset");
    }
}

TEST_F (ABSlotManagerTest, SwitchingToAnEmptySlotCopiesTheSlotLeftAndChangesNoParameter)
{
    set (ParamIDs::gain, 3.0f);
    recordLoaded ({ "/bank/Warm.preset", "Warm", 1234 });
    slots.slotNames[0] = "Warm";            // what the editor writes before it asks for a switch
    slots.baselines[0] = { { ParamIDs::gain, 3.0f } };
    const auto valuesBefore = processor->snapshotParameterValues();

    EXPECT_EQ (slots.switchTo (1), 1);

    EXPECT_EQ (slots.currentSlot, 1);
    EXPECT_EQ (processor->snapshotParameterValues(), valuesBefore);
    // Slot 0 had never been stored; leaving it is what made it valid.
    EXPECT_TRUE (slots.valid[0] && slots.valid[1]);
    EXPECT_EQ (slots.snapshots[1].values, slots.snapshots[0].values);
    EXPECT_EQ (slots.slotNames[1], "Warm");
    EXPECT_EQ (slots.baselines[1], slots.baselines[0]);
    EXPECT_EQ (asTuple (slots.loaded[1]), asTuple (LoadedRef { "/bank/Warm.preset", "Warm", 1234 }));
    EXPECT_FALSE (slots.slotsDiffer());

    // Editing B changes only the live state; the stored slots show a difference once B is saved by
    // switching back, and A's values return.
    set (ParamIDs::gain, -2.0f);
    // slotsDiffer compares the two stored snapshots, and both still hold a gain of 3, whatever the
    // live value is.
    EXPECT_FALSE (slots.slotsDiffer());
    // Leaving B stores its gain of -2 before A's gain of 3 is applied, so the slots now differ.
    EXPECT_EQ (slots.switchTo (0), 2);
    EXPECT_TRUE (slots.slotsDiffer());
    EXPECT_NEAR (plain (ParamIDs::gain), 3.0f, 1.0e-4f);
}

TEST_F (ABSlotManagerTest, SwitchingToAStoredSlotAppliesItsValuesAndPresetButNotBypass)
{
    set (ParamIDs::gain, 3.0f);
    set (ParamIDs::composure, 20.0f);
    recordLoaded ({ "/bank/Alpha.preset", "Alpha", 11 });
    // Stores gain 3 and composure 20 in A and gives B a copy. The edits below then belong to B,
    // which is current.
    ASSERT_EQ (slots.switchTo (1), 1);

    set (ParamIDs::gain, -6.0f);
    set (ParamIDs::composure, 80.0f);
    set (ParamIDs::bypass, 1.0f);
    // The record also carries a missing preset, which a slot's reference has no field for.
    recordLoaded ({ "/bank/Beta.preset", "Beta", 22 }, "/gone/Lost.preset", "Lost");
    // The marker is no parameter id, so a baseline rebuilt from the processor's values could not
    // equal it.
    const std::map<juce::String, float> baselineMarker { { "marker", 1.0f } };
    {
        const juce::ScopedLock lock (processor->stateLock);
        processor->presetBaseline = baselineMarker;
    }

    EXPECT_EQ (slots.switchTo (0), 2);

    EXPECT_EQ (slots.currentSlot, 0);
    EXPECT_NEAR (plain (ParamIDs::gain), 3.0f, 1.0e-4f);
    EXPECT_NEAR (plain (ParamIDs::composure), 20.0f, 1.0e-4f);
    // Bypass was turned on after A was stored and stays on, because slot snapshots leave it out.
    EXPECT_TRUE (bypassed());
    EXPECT_EQ (slots.snapshots[1].values.count (ParamIDs::bypass), 0u);

    const auto record = loadedRecord();
    EXPECT_EQ (record.path, "/bank/Alpha.preset");
    EXPECT_EQ (record.name, "Alpha");
    EXPECT_EQ (record.modificationTime, 11);
    // The switch replaces path, name and time but keeps the missing preset's path and name.
    EXPECT_EQ (record.missingPath, "/gone/Lost.preset");
    EXPECT_EQ (record.missingName, "Lost");
    // B's reference was taken from the live record as B was left, before Alpha was put in its
    // place.
    EXPECT_EQ (asTuple (slots.loaded[1]), asTuple (LoadedRef { "/bank/Beta.preset", "Beta", 22 }));
    {
        const juce::ScopedLock lock (processor->stateLock);
        EXPECT_EQ (processor->presetBaseline, baselineMarker);   // the editor hands the baseline over
    }

    // Going back shows that B's edits were saved by the switch away from it.
    EXPECT_EQ (slots.switchTo (1), 2);
    EXPECT_NEAR (plain (ParamIDs::gain), -6.0f, 1.0e-4f);
    EXPECT_EQ (loadedRecord().name, "Beta");
}

TEST_F (ABSlotManagerTest, SlotsDifferOnlyWhenBothHoldAStateAndTheirValuesDiffer)
{
    const std::map<juce::String, float> a { { ParamIDs::gain, 1.0f }, { ParamIDs::grip, 50.0f } };
    struct Case { bool validA, validB; std::map<juce::String, float> b; bool differ; };
    // The first three rows hold different values but lack one or both valid flags. The last three
    // differ in a value, in an id with the same number of entries, and in the number of entries.
    // Floats near 50 are about 0.000004 apart, so 50.00001f really is another value than 50.
    const std::vector<Case> cases {
        { false, false, { { ParamIDs::gain, 2.0f } }, false },
        { true, false, { { ParamIDs::gain, 2.0f } }, false },
        { false, true, { { ParamIDs::gain, 2.0f } }, false },
        { true, true, a, false },
        { true, true, { { ParamIDs::gain, 1.0f }, { ParamIDs::grip, 50.00001f } }, true },   // exact, no tolerance
        { true, true, { { ParamIDs::gain, 1.0f }, { ParamIDs::energy, 50.0f } }, true },
        { true, true, { { ParamIDs::gain, 1.0f } }, true },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        // The slots are shared by the rows, so both flags and both snapshots are written anew for
        // each one.
        slots.valid[0] = cases[i].validA;
        slots.valid[1] = cases[i].validB;
        slots.snapshots[0].values = a;
        slots.snapshots[1].values = cases[i].b;
        EXPECT_EQ (slots.slotsDiffer(), cases[i].differ);
    }
}

TEST_F (ABSlotManagerTest, OtherSlotDiffersBeyondARelativeTolerance)
{
    struct Case { float stored; std::map<juce::String, float> live; bool differ; };
    // At 1000 a gap of 0.009 passes and 0.02 does not; at 0.5 the limit lies between 0.000005 and
    // 0.000011. The live value 1000.02 is above the stored one and -1000.02 is below it, so a gap
    // counts in both directions.
    const std::vector<Case> cases {
        { 1000.0f, { { ParamIDs::composure, 1000.009f } }, false },   // tolerance 0.01 above 1
        { 1000.0f, { { ParamIDs::composure, 1000.02f } }, true },
        { 0.5f, { { ParamIDs::composure, 0.500011f } }, true },       // tolerance 0.00001 below 1
        { 0.5f, { { ParamIDs::composure, 0.500005f } }, false },
        { -1000.0f, { { ParamIDs::composure, -1000.02f } }, true },
        { 0.5f, { { ParamIDs::grip, 7.0f } }, false },                // ids the live map lacks are skipped
        { 0.5f, {}, false },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        // With B current, the slot compared with the live values is A.
        slots.currentSlot = 1;
        slots.valid[0] = true;
        slots.snapshots[0].values = { { ParamIDs::composure, cases[i].stored } };
        slots.valid[1] = true;
        slots.snapshots[1].values = { { ParamIDs::composure, -50.0f } };   // the current slot is not compared
        EXPECT_EQ (slots.otherSlotDiffers (cases[i].live), cases[i].differ);

        // An empty other slot never counts as different, even for the rows that differed just
        // above.
        slots.valid[0] = false;
        EXPECT_FALSE (slots.otherSlotDiffers (cases[i].live));
    }
}

TEST_F (ABSlotManagerTest, CopyToOtherPutsTheLiveStateOnTheOtherSlotOnly)
{
    set (ParamIDs::gain, 3.0f);
    slots.storeCurrentSlot ("Warm");
    // Recorded after the store, so the reference expected on slot 1 has to come from the
    // processor's live record.
    recordLoaded ({ "/bank/Warm.preset", "Warm", 5 });
    // Changes the live state only. A's snapshot stays at 3, which lets the test tell a copy of the
    // live values from a copy of the stored slot.
    set (ParamIDs::gain, -4.0f);
    set (ParamIDs::bypass, 1.0f);

    slots.copyToOther();

    EXPECT_EQ (slots.currentSlot, 0);
    EXPECT_TRUE (slots.valid[1]);
    EXPECT_NEAR (slots.snapshots[1].values.at (ParamIDs::gain), -4.0f, 1.0e-4f);
    EXPECT_EQ (slots.snapshots[1].values.count (ParamIDs::bypass), 0u);
    EXPECT_NEAR (slots.snapshots[0].values.at (ParamIDs::gain), 3.0f, 1.0e-4f);   // A keeps its last save
    // The label comes from the current slot, as the processor's record is not asked for it.
    EXPECT_EQ (slots.slotNames[1], "Warm");
    EXPECT_EQ (slots.baselines[1], slots.baselines[0]);
    EXPECT_EQ (asTuple (slots.loaded[1]), asTuple (LoadedRef { "/bank/Warm.preset", "Warm", 5 }));
    EXPECT_TRUE (slots.slotsDiffer());

    // From B the copy goes to A.
    slots.currentSlot = 1;
    slots.slotNames[1] = "Edited";
    slots.copyToOther();
    EXPECT_EQ (slots.slotNames[0], "Edited");
    EXPECT_FALSE (slots.slotsDiffer());
}

TEST_F (ABSlotManagerTest, SettingBothSlotsSharesOneStateAndTheLoadedPreset)
{
    set (ParamIDs::ceiling, -6.0f);
    recordLoaded ({ "/bank/Default.preset", "Default", 9 });
    // B is made current to show that filling both slots does not move the selection back to A.
    slots.currentSlot = 1;

    slots.setBothSlots ("Default");

    EXPECT_EQ (slots.currentSlot, 1);
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_TRUE (slots.valid[slot]);
        EXPECT_EQ (slots.slotNames[slot], "Default");
        EXPECT_EQ (slots.baselines[slot], processor->snapshotParameterValues());   // Bypass included
        // The snapshot is the slot form of the live state, without Bypass, unlike the baseline
        // above.
        EXPECT_EQ (slots.snapshots[slot].values, processor->captureSlotSnapshot().values);
        EXPECT_EQ (asTuple (slots.loaded[slot]), asTuple (LoadedRef { "/bank/Default.preset", "Default", 9 }));
    }
    EXPECT_FALSE (slots.slotsDiffer());
}

TEST_F (ABSlotManagerTest, PresetMoveFollowsPathsNamesLabelsAndTimes)
{
    // The first line is the slot before the move, the second the arguments that vary, and the
    // third the slot afterwards. The new time is 200 for every row.
    struct Case
    {
        juce::String path, name, label; juce::int64 time;
        juce::String newName; juce::int64 oldTime;
        juce::String expectedPath, expectedName, expectedLabel; juce::int64 expectedTime;
    };
    const juce::String oldFile { "/bank/Warm.preset" }, newFile { "/bank/Hot.preset" };
    // In the first row the stored time 100 equals the old time 100, so it becomes 200. A stored
    // 150 does not match and stays, and so does 0, although both sides are equal there, since 0
    // stands for an unknown time. The sibling "/bank/Warm.presetX" begins with the old path, but
    // no slash follows it, so it is not taken as lying inside.
    const std::vector<Case> cases {
        // renamed: a label showing the loaded name follows, any other label stays
        { oldFile, "Warm", "Warm", 100, "Hot", 100, newFile, "Hot", "Hot", 200 },
        { oldFile, "Warm", "Mine", 100, "Hot", 100, newFile, "Hot", "Mine", 200 },
        // moved without a new name
        { oldFile, "Warm", "Warm", 100, "", 100, newFile, "Warm", "Warm", 200 },
        // times follow only from a known, equal old time
        { oldFile, "Warm", "Warm", 0, "", 0, newFile, "Warm", "Warm", 0 },
        { oldFile, "Warm", "Warm", 150, "", 100, newFile, "Warm", "Warm", 150 },
        // inside the old path taken as a folder: only the path and the time follow
        { oldFile + "/sub/X.preset", "X", "X", 100, "Hot", 100, newFile + "/sub/X.preset", "X", "X", 200 },
        // not this file: a longer sibling name, another case, another folder, no file at all
        { oldFile + "X", "Warm", "Warm", 100, "Hot", 100, oldFile + "X", "Warm", "Warm", 100 },
        { "/Bank/Warm.preset", "Warm", "Warm", 100, "Hot", 100, "/Bank/Warm.preset", "Warm", "Warm", 100 },
        { "/other/Warm.preset", "Warm", "Warm", 100, "Hot", 100, "/other/Warm.preset", "Warm", "Warm", 100 },
        { "", "", "", 100, "Hot", 100, "", "", "", 100 },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& c = cases[i];
        for (int slot = 0; slot < 2; ++slot)
        {
            // Both slots get the same start, so a move that followed only the current slot would
            // fail on the other.
            slots.loaded[slot] = { c.path, c.name, c.time };
            slots.slotNames[slot] = c.label;
        }

        slots.followPresetMove (oldFile, newFile, c.newName, c.oldTime, 200);

        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_EQ (asTuple (slots.loaded[slot]), std::make_tuple (c.expectedPath, c.expectedName, c.expectedTime));
            EXPECT_EQ (slots.slotNames[slot], c.expectedLabel);
        }
    }
}

TEST_F (ABSlotManagerTest, FolderMoveRewritesPathsInsideItAndLeavesOthers)
{
    struct Case { juce::String path, expected; };
    // Only the leading folder is replaced and the rest is kept, so "/bank/Soft/Pad.preset" keeps
    // "/Pad.preset" after the new folder. The folder's own path matches too. "/bank/Softer" shares
    // the leading text but is another folder, and letter case counts.
    const std::vector<Case> cases {
        { "/bank/Soft/Pad.preset", "/bank/Archive/Soft/Pad.preset" },
        { "/bank/Soft/deep/er/Pad.preset", "/bank/Archive/Soft/deep/er/Pad.preset" },
        { "/bank/Soft", "/bank/Archive/Soft" },
        { "/bank/Softer/Pad.preset", "/bank/Softer/Pad.preset" },
        { "/bank/soft/Pad.preset", "/bank/soft/Pad.preset" },
        { "/elsewhere/Soft/Pad.preset", "/elsewhere/Soft/Pad.preset" },
        { "", "" },
    };

    for (const auto& [path, expected] : cases)
    {
        SCOPED_TRACE (path);
        for (int slot = 0; slot < 2; ++slot)
        {
            slots.loaded[slot] = { path, "Pad", 7 };
            slots.slotNames[slot] = "Pad";
        }

        slots.followFolderMove ("/bank/Soft", "/bank/Archive/Soft");

        for (int slot = 0; slot < 2; ++slot)
        {
            // A folder move changes where the file lies, not what it is, so name, time and label
            // stay as they were.
            EXPECT_EQ (asTuple (slots.loaded[slot]), std::make_tuple (expected, juce::String ("Pad"), (juce::int64) 7));
            EXPECT_EQ (slots.slotNames[slot], "Pad");
        }
    }
}
