// The stage-1 controls mounted in the editor: where they sit, what they are bound to, and what the
// editor's providers and ticks hand them.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
// Builds a complete editor on a real processor and checks that its controls and the processor's
// parameters and state follow each other in both directions. User input is imitated by typing into
// value fields, posting clicks and sending mouse events, and the gesture recorder counts the
// parameter gestures that result. Nothing plays audio, so the tests set the processor's state
// themselves. They then call the editor's ticks and the loudness panel's provider by hand to carry
// it to the controls. Clicks and Tab moves take effect only after messages have run.
struct EditorWithControls : ::testing::Test
{
    EditorWithControls()
    {
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (1442, 643);
        editor->setVisible (true);   // as a host shows it
    }

    // The editor refers to the processor and is destroyed first. The tooltip flag is shared by the
    // whole program, so it is put back here for the tests that follow, one of the tests below
    // having switched it on.
    ~EditorWithControls() override
    {
        editor.reset();
        SharedFlags::tooltipsOn = 0;
    }

    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    std::unique_ptr<PluginEditor> editor;
    uitest::GestureRecorder gestures { *processor };
};
} // namespace

TEST_F (EditorWithControls, TheKnobsAndTrimTakeTypedValuesAndTabWalksThemRoundInDisplayOrder)
{
    auto& e = *editor;
    // Six knob labels and the TRIM label make seven. The size is asserted first because the lines
    // below index the chain up to 6.
    ASSERT_EQ (e.valueTabChain.labels.size(), 7u);
    EXPECT_TRUE (e.valueTabChain.wrap);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (e.valueTabChain.labels[i], &e.controlsRow.knobs[i]->valueLabel);
    auto& trim = e.meteringRegion.loudnessPanel.trimLabel;
    EXPECT_EQ (e.valueTabChain.labels[6], &trim);

    auto& ceiling = e.controlsRow.ceilingKnob.valueLabel;
    ceiling.showEditor();
    ceiling.getCurrentTextEditor()->setText ("-3.5", false);
    // Tab both commits the typed value and opens the next field in the chain. Messages are run
    // before the next field is looked up.
    ceiling.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    uitest::runMessages();

    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::ceiling), -3.5f);
    EXPECT_EQ (gestures.of (*processor, ParamIDs::ceiling).begins, 1);

    // After the last knob the loudness panel's TRIM, then round to the first knob.
    auto* trimField = trim.getCurrentTextEditor();
    ASSERT_NE (trimField, nullptr);
    EXPECT_EQ (trimField->getText(), "0.0");
    // Typed with two decimals on purpose: -2.46 is stored as -2.5, so the parameter itself is
    // rounded to a tenth and not just the text shown.
    trimField->setText ("-2.46", false);
    trimField->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    uitest::runMessages();
    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::trim), -2.5f);
    EXPECT_EQ (gestures.of (*processor, ParamIDs::trim).begins, 1);
    EXPECT_EQ (trim.getText(), "-2.5");

    auto* gainField = e.controlsRow.gainKnob.valueLabel.getCurrentTextEditor();
    ASSERT_NE (gainField, nullptr);
    EXPECT_EQ (gainField->getText(), "0.0");
    // Closes the field that the last Tab opened and discards its contents, so no further value is
    // written.
    e.controlsRow.gainKnob.valueLabel.hideEditor (true);
}

TEST_F (EditorWithControls, EngineAndMatchButtonsSwitchTheirParametersAndExplainThemselves)
{
    auto& e = *editor;
    EXPECT_EQ (e.tavrinMatchButton.getParentComponent(), &e);
    EXPECT_EQ (e.klevMatchButton.getParentComponent(), &e);
    EXPECT_EQ (e.klevUtilityRow.getParentComponent(), nullptr);
    EXPECT_EQ (e.tavrinUtilityRow.skyTauSlider.getParentComponent(), nullptr);
    // The product is compared because the theme's font scale multiplies the button's own ratio.
    // The expected height then holds whatever the scale is.
    EXPECT_FLOAT_EQ (e.q84InButton.fontHeightRatio * e.klevTheme.fontScale, 0.5f);
    EXPECT_FLOAT_EQ (e.klevMatchButton.fontHeightRatio * e.klevTheme.fontScale, 0.4545f);

    const std::pair<juce::Button*, const juce::String*> buttons[] {
        { &e.q73InButton, &ParamIDs::q73In }, { &e.q84InButton, &ParamIDs::q84In }, { &e.bypassButton, &ParamIDs::bypass },
        { &e.tavrinMatchButton, &ParamIDs::match }, { &e.klevMatchButton, &ParamIDs::klevMatch } };

    for (const auto& [button, id] : buttons)
    {
        const auto before = uitest::plainValue (*processor, *id) > 0.5f;
        EXPECT_EQ (button->getToggleState(), before) << *id;
        EXPECT_FALSE (button->getWantsKeyboardFocus()) << *id;

        gestures.clear();
        button->triggerClick();
        uitest::runMessages();
        EXPECT_EQ (gestures.of (*processor, *id).begins, 1) << *id;
        EXPECT_EQ (gestures.of (*processor, *id).ends, 1) << *id;

        // Without audio the processor refuses a Match press, and the editor's ticks switch it off
        // again (no user gesture); the engine buttons keep what they were switched to.
        e.tickStageLamps();
        e.meteringRegion.loudnessPanel.provider (e.meteringRegion.loudnessPanel);
        const auto isMatch = *id == ParamIDs::match || *id == ParamIDs::klevMatch;
        EXPECT_EQ (uitest::plainValue (*processor, *id) > 0.5f, isMatch ? before : ! before) << *id;
        EXPECT_EQ (button->getToggleState(), uitest::plainValue (*processor, *id) > 0.5f) << *id;
        // Puts the parameter back, so that each button is tried with the others in their starting
        // state.
        setPlainValue (*processor, *id, before ? 1.0f : 0.0f);
    }

    SharedFlags::tooltipsOn = 1;
    // Who hears the mouse entering each control: the control itself, or the knob or row that
    // listens to it (the Tavrin row keeps listening to its MATCH button in the header row).
    const struct { juce::MouseListener* listener; juce::Component* component; const juce::String* text; } helps[] {
        { &e.q73InButton, &e.q73InButton, &HelpText::q73In },
        { &e.bypassButton, &e.bypassButton, &HelpText::powerToggle },
        { &e.controlsRow.composureKnob, &e.controlsRow.composureKnob.slider, &HelpText::composure },
        { &e.tavrinUtilityRow, &e.tavrinMatchButton, &HelpText::matchBypass },
        { &e.klevMatchButton, &e.klevMatchButton, &HelpText::klevMatch },
        { &e.tavrinUtilityRow, &e.tavrinUtilityRow.abButton, &HelpText::abSlots } };
    for (const auto& h : helps)
    {
        h.listener->mouseEnter (uitest::mouseEvent (*h.component, {}));
        EXPECT_EQ (e.tooltipStrip.getText(), *h.text) << h.component->getName();
    }
}

TEST_F (EditorWithControls, TheProvidersAndTicksKeepTheKnobsAndTheSlotRowCurrent)
{
    auto& e = *editor;

    processor->foresightMarker = 88.8;
    e.meteringRegion.loudnessPanel.provider (e.meteringRegion.loudnessPanel);
    EXPECT_TRUE (e.controlsRow.foresightKnob.isMarkerShown());
    EXPECT_FALSE (e.controlsRow.gainKnob.isActive());   // no audio: never active
    processor->foresightMarker = 0.0;
    e.meteringRegion.loudnessPanel.provider (e.meteringRegion.loudnessPanel);
    EXPECT_FALSE (e.controlsRow.foresightKnob.isMarkerShown());

    // Slot 1 is the second slot, so both rows must stop showing A as active. The Klev row is
    // checked too, although it is not mounted in the editor.
    processor->slots.currentSlot = 1;
    e.tickStateFollowUp();
    EXPECT_FALSE (e.tavrinUtilityRow.abButton.getToggleState());
    EXPECT_FALSE (e.klevUtilityRow.abButton.slotAActive);
    processor->slots.currentSlot = 0;

    // The sky fader opens at the stored preference and stores what it is moved to.
    EXPECT_NEAR (e.tavrinUtilityRow.skyTauSlider.slider.getValue(), e.uiPreferences.getSkyTau(), 0.005);
    // Sent synchronously, so the preference has already been stored when the next line reads it.
    e.tavrinUtilityRow.skyTauSlider.slider.setValue (2.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.uiPreferences.getSkyTau(), 2.2f);
}

TEST_F (EditorWithControls, TheGainKnobShowsTheStabiliserOnlyWhileStageOneRunsAndNeverClearsItsLamp)
{
    auto& e = *editor;
    // Sets up the three conditions for the lamp, runs the provider once and returns what the knob
    // shows. The block's age is turned into an end time by subtracting it from the processor's own
    // clock, so 1000 means that the last audio ended a second ago.
    const auto lit = [&] (bool working, double blockAgeMs, float bypass)
    {
        setPlainValue (*processor, ParamIDs::bypass, bypass);
        processor->stabiliserActive = working;
        processor->lastBlockEndMs = PluginProcessor::clock() - blockAgeMs;
        e.meteringRegion.loudnessPanel.provider (e.meteringRegion.loudnessPanel);
        EXPECT_EQ (processor->stabiliserActive.load(), working);   // read, never consumed
        return e.controlsRow.gainKnob.isActive();
    };
    // Starts with all conditions met, then breaks one at a time: the stabiliser idle, the audio
    // stale, the stage bypassed. The last call shows that the lamp comes back.
    EXPECT_TRUE (lit (true, 0.0, 0.0f));
    EXPECT_FALSE (lit (false, 0.0, 0.0f));
    EXPECT_FALSE (lit (true, 1000.0, 0.0f));   // no audio for a second
    EXPECT_FALSE (lit (true, 0.0, 1.0f));
    EXPECT_TRUE (lit (true, 0.0, 0.0f));
}

TEST_F (EditorWithControls, TheHeaderRowHoldsTheCompactTogglePairAtEverySize)
{
    auto& e = *editor;
    // The second size is twice the first, yet the A/B button goes from 59 to 117 and not 118. Each
    // size is rounded from the design on its own and not doubled from whole pixels.
    const struct { int width; juce::Rectangle<int> ab, copy; } sizes[] {
        { 1442, { 1, 1, 59, 23 }, { 64, 1, 50, 23 } },
        { 2884, { 2, 2, 117, 46 }, { 127, 2, 101, 46 } } };

    for (const auto& size : sizes)
    {
        // Multiplying before dividing keeps the integer result right: 2884 * 643 / 1442 is 1286,
        // whereas 643 / 1442 alone would be 0.
        e.setSize (size.width, size.width * 643 / 1442);
        EXPECT_EQ (e.tavrinUtilityRow.abButton.getBounds(), size.ab) << size.width;
        EXPECT_EQ (e.tavrinUtilityRow.copyButton.getBounds(), size.copy) << size.width;
    }

    e.setSize (1442, 643);
    // A named object, so that it lives until the picture below has been taken.
    uitest::ProductFontsInstalled fonts;
    uitest::savePicture (uitest::snapshot (e), "editor-with-stage1-controls.png");
}
