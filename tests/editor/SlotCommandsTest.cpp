// The A/B commands as the utility rows send them, their help-line messages, and the modified mark
// against each slot's own baseline.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
struct EditorWithSlots : ::testing::Test
{
    EditorWithSlots()
    {
        editor = std::make_unique<PluginEditor> (*processor);
        editor->bankBar->setPresetName ("Warm Bus");
    }
    ~EditorWithSlots() override { editor.reset(); }

    juce::String helpLine() const { return editor->tooltipStrip.getText(); }
    float plain (const juce::String& id) { return parameterOf (*processor, id).convertFrom0to1 (parameterOf (*processor, id).getValue()); }

    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    std::unique_ptr<PluginEditor> editor;
};
} // namespace

TEST_F (EditorWithSlots, SwitchingAndCopyingSayWhatHappenedWithTheirLetters)
{
    auto& e = *editor;
    ASSERT_EQ (processor->slots.currentSlot, 0);
    processor->slots.valid[0] = processor->slots.valid[1] = false;   // as before any slot was filled
    const auto gainOnA = plain (ParamIDs::gain);

    // The row's A/B button asks for the other slot: B is empty and starts from A.
    e.tavrinUtilityRow.abButton.triggerClick();
    uitest::runMessages();
    EXPECT_EQ (processor->slots.currentSlot, 1);
    EXPECT_EQ (helpLine(), "A/B - B started from A; change something, then compare.");
    EXPECT_FLOAT_EQ (plain (ParamIDs::gain), gainOnA);
    EXPECT_FALSE (processor->slots.slotsDiffer());

    // B gets its own sound and name; going back brings A's name and A's own baseline.
    setPlainValue (*processor, ParamIDs::gain, gainOnA + 2.0f);
    e.bankBar->setPresetName ("Loud Bus");
    e.refreshModifiedState();
    EXPECT_TRUE (e.modifiedMark);
    e.switchABSlot (0);
    EXPECT_EQ (helpLine(), "A/B - now on A: Warm Bus.");
    EXPECT_EQ (e.bankBar->presetName, "Warm Bus");
    EXPECT_FLOAT_EQ (plain (ParamIDs::gain), gainOnA);
    EXPECT_FALSE (e.modifiedMark);

    e.switchABSlot (1);
    EXPECT_EQ (helpLine(), "A/B - now on B: Loud Bus.");
    EXPECT_FLOAT_EQ (plain (ParamIDs::gain), gainOnA + 2.0f);
    EXPECT_TRUE (e.modifiedMark);

    // The stage-2 row copies through the same command; on B it copies B over A.
    e.klevUtilityRow.copyButton.triggerClick();
    uitest::runMessages();
    EXPECT_EQ (helpLine(), "A/B - copied B over A; both slots now match.");
    EXPECT_EQ (processor->slots.currentSlot, 1);
    e.switchABSlot (0);
    EXPECT_EQ (helpLine(), "A/B - now on A: Loud Bus.");
    EXPECT_FLOAT_EQ (plain (ParamIDs::gain), gainOnA + 2.0f);

    // Asking for the slot already current changes nothing and says nothing new.
    e.showTimedMessage ({}, 1);
    e.switchABSlot (0);
    EXPECT_EQ (processor->slots.currentSlot, 0);
    EXPECT_TRUE (helpLine().isEmpty());
}

TEST_F (EditorWithSlots, BypassNeverMarksAChangeAndAKnobMovedBackClearsTheMark)
{
    auto& e = *editor;
    e.tickStateFollowUp();
    EXPECT_FALSE (e.modifiedMark);

    for (const float bypass : { 1.0f, 0.0f, 1.0f })
    {
        setPlainValue (*processor, ParamIDs::bypass, bypass);
        e.tickStateFollowUp();
        EXPECT_FALSE (e.modifiedMark) << bypass;
    }

    // Bypass switched on in one slot and off in the other still counts as no change after a switch.
    e.switchABSlot (1);
    setPlainValue (*processor, ParamIDs::bypass, 0.0f);
    e.switchABSlot (0);
    EXPECT_FALSE (e.modifiedMark);

    const auto ceiling = plain (ParamIDs::ceiling);
    setPlainValue (*processor, ParamIDs::ceiling, ceiling - 1.5f);
    e.tickStateFollowUp();
    EXPECT_TRUE (e.modifiedMark);
    setPlainValue (*processor, ParamIDs::ceiling, ceiling);
    e.tickStateFollowUp();
    EXPECT_FALSE (e.modifiedMark);

    // A NaN in the baseline can never equal a value.
    e.baseline[ParamIDs::ceiling] = std::numeric_limits<float>::quiet_NaN();
    e.tickStateFollowUp();
    EXPECT_TRUE (e.modifiedMark);
}

TEST_F (EditorWithSlots, AHostStateLoadIsNeverOverwrittenByTheOldBaseline)
{
    juce::MemoryBlock saved;
    std::map<juce::String, float> savedBaseline;
    {
        auto source = makeVst3Processor();
        setPlainValue (*source, ParamIDs::gain, 4.0f);
        source->presetBaseline = source->snapshotParameterValues();
        savedBaseline = source->presetBaseline;
        source->getStateInformation (saved);
    }

    auto& e = *editor;
    const auto oldBaseline = e.baseline;
    ASSERT_NE (oldBaseline, savedBaseline);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());

    // Before the follow-up takes the new baseline, neither a refresh nor a capture writes back.
    e.refreshModifiedState();
    e.captureBaseline();
    {
        const juce::ScopedLock lock (processor->stateLock);
        EXPECT_EQ (processor->presetBaseline, savedBaseline);
    }

    e.tickStateFollowUp();
    EXPECT_EQ (e.baseline, savedBaseline);
    EXPECT_FALSE (e.modifiedMark);

    // From then on the editor's baseline is the one the processor keeps.
    setPlainValue (*processor, ParamIDs::gain, 1.0f);
    e.captureBaseline();
    const juce::ScopedLock lock (processor->stateLock);
    EXPECT_EQ (processor->presetBaseline, e.baseline);
}

TEST_F (EditorWithSlots, ARefreshHandsItsBaselineBackAndTheMatchSwitchesNeverMarkAChange)
{
    auto& e = *editor;
    e.tickStateFollowUp();
    ASSERT_FALSE (e.baseline.empty());
    const auto processorBaseline = [this]
    {
        const juce::ScopedLock lock (processor->stateLock);
        return processor->presetBaseline;
    };

    // The processor's copy lost an entry, or holds another value: the editor's copy goes back.
    for (const auto& drift : { std::function<void (std::map<juce::String, float>&)> ([] (auto& b) { b.erase (ParamIDs::gain); }),
                               std::function<void (std::map<juce::String, float>&)> ([] (auto& b) { b[ParamIDs::ceiling] -= 3.0f; }) })
    {
        {
            const juce::ScopedLock lock (processor->stateLock);
            drift (processor->presetBaseline);
        }
        ASSERT_NE (processorBaseline(), e.baseline);
        e.refreshModifiedState();
        EXPECT_EQ (processorBaseline(), e.baseline);
    }

    // An empty copy hands nothing back.
    const auto kept = processorBaseline();
    const auto own = e.baseline;
    e.baseline.clear();
    {
        const juce::ScopedLock lock (processor->stateLock);
        processor->presetBaseline.erase (ParamIDs::gain);
    }
    e.refreshModifiedState();
    EXPECT_NE (processorBaseline(), kept);
    e.baseline = own;

    // Values a preset does not hold never count as a change.
    for (const auto* id : { &ParamIDs::match, &ParamIDs::klevMatch })
    {
        setPlainValue (*processor, *id, 1.0f);
        e.refreshModifiedState();
        EXPECT_FALSE (e.modifiedMark) << *id;
        setPlainValue (*processor, *id, 0.0f);
    }
}

TEST_F (EditorWithSlots, APresetLoadedInTheBrowserBecomesTheSlotsBaselineAndName)
{
    auto& e = *editor;
    setPlainValue (*processor, ParamIDs::gain, 5.0f);
    e.tickStateFollowUp();
    EXPECT_TRUE (e.modifiedMark);

    e.bankBrowser->onPresetLoaded ("Glue");
    EXPECT_EQ (e.bankBar->presetName, "Glue");
    EXPECT_FALSE (e.modifiedMark);
    {
        const juce::ScopedLock lock (processor->stateLock);
        EXPECT_EQ (processor->slots.baselines[0], e.baseline);
        EXPECT_FLOAT_EQ (e.baseline.at (ParamIDs::gain), 5.0f);
    }
    e.tickStateFollowUp();
    EXPECT_FALSE (e.modifiedMark);

    e.bankBrowser->onPresetNameChanged ("Glue 2");
    EXPECT_EQ (e.bankBar->presetName, "Glue 2");
}
