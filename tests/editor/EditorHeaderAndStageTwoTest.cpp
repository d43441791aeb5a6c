// The header bar and the stage-2 controls mounted in the editor: what their clicks, drags and
// sliders reach, and what the editor's providers hand them.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
// Drives a mounted editor by calling its child components' mouse and slider callbacks directly,
// then reads what arrived in the processor, the themes, the stored preferences or the help strip.
// Each test gets its own processor and a visible editor, while a gesture recorder on the processor
// counts parameter gestures. The help-line flag and the UI preferences outlive a test, so whatever
// a test changes there has to be put back.
struct EditorWithStageTwo : ::testing::Test
{
    EditorWithStageTwo()
    {
        editor = std::make_unique<PluginEditor> (*processor);
        // At this size design units equal editor pixels, so the positions and bounds in the tests
        // below can be written as plain design numbers.
        editor->setSize (1442, 643);
        editor->setVisible (true);
    }

    ~EditorWithStageTwo() override
    {
        // Closes the editor while the recorder and the processor are still alive; by member order
        // alone the recorder would go first. A test that has already closed the editor leaves a
        // null pointer here, and reset() then does nothing.
        editor.reset();
        // The flag is static and the constructor does not set it, so a 1 left behind would switch
        // hover help on in the next test.
        SharedFlags::tooltipsOn = 0;
    }

    float plain (const juce::String& id) { return uitest::plainValue (*processor, id); }

    // Declared ahead of the recorder, whose initializer dereferences it, and ahead of the editor,
    // so it is destroyed after both.
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    std::unique_ptr<PluginEditor> editor;
    uitest::GestureRecorder gestures { *processor };
};

// Goes with the down, drag and up events alike, so the whole drag counts as a shift drag with the
// left button.
const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
} // namespace

TEST_F (EditorWithStageTwo, TheControlsSitWhereTheEditorPlacesThemWithTheStripsChildrenInTheHeaderRow)
{
    auto& e = *editor;
    EXPECT_EQ (e.klevIntensity.getParentComponent(), &e);
    EXPECT_EQ (e.klevMenuButton.getParentComponent(), &e);
    EXPECT_EQ (e.klevTrimKnob.getParentComponent(), &e.readoutPanel);
    // The bounds are relative to the readout panel, so x = -4 means the knob starts 4 pixels left
    // of the panel's own edge.
    EXPECT_EQ (e.klevTrimKnob.getBounds(), juce::Rectangle<int> (-4, 113, 56, 56));
    EXPECT_FALSE (e.headerBar.menuZoneEnabled);
    EXPECT_EQ (e.driveDial.originShiftX, 72.0f);
    EXPECT_EQ (e.flavorSelector.originShiftX, 72.0f);
    EXPECT_EQ (e.klevTopStrip.layoutShiftX, 167);
    EXPECT_FALSE (e.klevMenuButton.getWantsKeyboardFocus());

    // The header row is laid out from the bar's own switch and Key Link box.
    EXPECT_EQ (e.getLocalArea (&e.headerBar, e.headerBar.themeSwitchBounds()), juce::Rectangle<int> (446, 14, 98, 25));
    // getLocalArea turns the bar's coordinates into the editor's, so the expected numbers are
    // positions in the window and also catch a bar that has moved.
    EXPECT_EQ (e.getLocalArea (&e.headerBar, e.headerBar.keyLinkBounds()), juce::Rectangle<int> (563, 14, 64, 25));
}

// The switch has two halves: a click 20 pixels left of its centre picks green, which the
// preferences call the second theme, and one 20 pixels right picks amber.
TEST_F (EditorWithStageTwo, TheHeaderSwitchesAndDimsTheThemeAndKeepsThePreference)
{
    auto& e = *editor;
    // Starts from amber so that the first click has something to change, whatever theme was stored
    // before.
    e.mainTheme.setTheme (PhosphorThemeType::amber);
    const auto sw = e.headerBar.themeSwitchBounds();
    e.headerBar.mouseDown (uitest::mouseEvent (e.headerBar, sw.toFloat().getCentre().translated (-20.0f, 0.0f)));
    EXPECT_EQ (e.mainTheme.getType(), PhosphorThemeType::green);
    EXPECT_TRUE (e.uiPreferences.isSecondTheme());

    e.headerBar.mouseDown (uitest::mouseEvent (e.headerBar, sw.toFloat().getCentre().translated (20.0f, 0.0f)));
    EXPECT_EQ (e.mainTheme.getType(), PhosphorThemeType::amber);
    EXPECT_FALSE (e.uiPreferences.isSecondTheme());

    // The synchronous notification runs the slider's callback inside this call, so the theme and
    // the preference can be checked on the next lines.
    e.headerBar.getBrightnessSlider().setValue (-0.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.mainTheme.getIntensityOffset(), -0.4f);
    EXPECT_FLOAT_EQ (e.uiPreferences.getIntensityOffset(), -0.4f);
    // Brightness is a stored preference that later editors open with, so it goes back to 0; the
    // theme is already back at amber.
    e.headerBar.getBrightnessSlider().setValue (0.0, juce::sendNotificationSync);
}

// Writes the preferences through one editor and expects a second one to open with them.
TEST_F (EditorWithStageTwo, ANewEditorOpensInTheStoredThemeBrightnessAndSkyTime)
{
    auto& stored = editor->uiPreferences;
    stored.setTheme (1);
    stored.setIntensityOffset (-0.3f);
    stored.setSkyTau (2.5f);

    // The second editor has a processor of its own, so the values it shows cannot have come
    // through the first processor's state.
    const auto nextProcessor = makeVst3Processor();
    auto next = std::make_unique<PluginEditor> (*nextProcessor);
    EXPECT_EQ (next->mainTheme.getType(), PhosphorThemeType::green);
    EXPECT_FLOAT_EQ (next->mainTheme.getIntensityOffset(), -0.3f);
    // The preference is a float and the slider holds a double: -0.3f is about 1.2e-8 away from
    // -0.3, so an exact comparison would fail.
    EXPECT_NEAR (next->headerBar.getBrightnessSlider().getValue(), -0.3, 1e-6);
    EXPECT_NEAR (next->tavrinUtilityRow.skyTauSlider.slider.getValue(), 2.5, 0.005);
    next.reset();

    // Later editors of the suite open as before.
    stored.setTheme (0);
    stored.setIntensityOffset (0.0f);
    stored.setSkyTau (1.0f);
}

TEST_F (EditorWithStageTwo, KeyLinkClicksSwitchTheProcessorAndTheProviderFeedsTheStateBack)
{
    auto& e = *editor;
    // The test compares with the state found here instead of a fixed one, so it holds whether the
    // link starts on or off.
    const auto before = processor->linkEnabled.load();
    processor->stateChangedFlag = false;

    e.headerBar.mouseDown (uitest::mouseEvent (e.headerBar, e.headerBar.keyLinkBounds().toFloat().getCentre()));
    EXPECT_NE (processor->linkEnabled.load(), before);
    EXPECT_TRUE (processor->stateChangedFlag.load());

    // Calls the loudness panel's provider by hand. That call also hands the header bar its link
    // state and channel format, which is why the help text is checked after it and not straight
    // after the click.
    e.meteringRegion.loudnessPanel.provider (e.meteringRegion.loudnessPanel);
    EXPECT_EQ (e.headerBar.keyLinkHelpText(), processor->linkEnabled.load() ? HelpText::keyLinkAlone : HelpText::keyLinkOff);
    EXPECT_EQ (e.headerBar.getChannelFormat(), processor->getChannelFormatName());

    // A second click brings back the first state; the provider has to run again before the header
    // shows it.
    e.headerBar.mouseDown (uitest::mouseEvent (e.headerBar, e.headerBar.keyLinkBounds().toFloat().getCentre()));
    e.meteringRegion.loudnessPanel.provider (e.meteringRegion.loudnessPanel);
    EXPECT_EQ (processor->linkEnabled.load(), before);
    EXPECT_EQ (e.headerBar.keyLinkHelpText(), before ? HelpText::keyLinkAlone : HelpText::keyLinkOff);
}

TEST_F (EditorWithStageTwo, TheIntensitySliderDimsTheStageTwoPanelAndStoresItsValue)
{
    auto& e = *editor;
    EXPECT_EQ (e.klevIntensity.getValue(), 55.0);
    processor->stateChangedFlag = false;

    e.klevIntensity.setValue (20.0, juce::sendNotificationSync);
    // A slider value of 20 is taken as 0.2 of the range and gives an offset of 0.2 x 0.2475 =
    // 0.0495.
    EXPECT_FLOAT_EQ (e.klevTheme.getIntensityOffset(), 0.2f * 0.2475f);
    // The value is kept as text in the processor's extra state, so it is parsed back before
    // comparing.
    EXPECT_FLOAT_EQ (processor->getExtraString (StateKeys::klevIntensity).getFloatValue(), 20.0f);
    EXPECT_TRUE (processor->stateChangedFlag.load());

    // A double click returns the slider to 55, the value it opened with, and stores that too.
    e.klevIntensity.mouseDoubleClick (uitest::mouseEvent (e.klevIntensity, { 10.0f, 10.0f }));
    EXPECT_FLOAT_EQ (processor->getExtraString (StateKeys::klevIntensity).getFloatValue(), 55.0f);

    SharedFlags::tooltipsOn = 1;
    // The event is made for the slider but handed to the top strip, which works out the help text
    // from the component the event names. The empty modifiers make it a hover with no button down.
    e.klevTopStrip.mouseMove (uitest::mouseEvent (e.klevIntensity, { 10.0f, 10.0f }, {}));
    EXPECT_EQ (e.tooltipStrip.getText(), HelpText::klevIntensity);
}

// Moves drive by a shift drag and expects the trim to follow by the same amount: if drive went
// from 2 to 5, the trim would go from 5 to 8.
TEST_F (EditorWithStageTwo, AShiftDragOnTheDialMovesTheStageTwoTrimByTheDriveChange)
{
    auto& e = *editor;
    setPlainValue (*processor, ParamIDs::drive, 2.0f);
    setPlainValue (*processor, ParamIDs::klevTrim, 5.0f);
    // Setting the start values may itself be recorded, so the counts are cleared to cover the drag
    // alone.
    gestures.clear();

    e.driveDial.mouseDown (uitest::mouseEvent (e.driveDial, { 150.0f, 150.0f }, shiftLeft));
    // The gesture is marked as running from the mouse press on, before drive has moved.
    EXPECT_EQ (processor->smoothers.driveGesture.load(), 1);
    e.driveDial.mouseDrag (uitest::mouseEvent (e.driveDial, { 150.0f, 120.0f }, shiftLeft));
    // The distance is measured and not assumed, so the check on the trim does not depend on how
    // far 30 pixels upwards turn the dial.
    const auto driveChange = plain (ParamIDs::drive) - 2.0f;
    EXPECT_GT (driveChange, 0.5f);
    EXPECT_NEAR (plain (ParamIDs::klevTrim), 5.0f + driveChange, 0.051f);
    e.driveDial.mouseUp (uitest::mouseEvent (e.driveDial, { 150.0f, 120.0f }, shiftLeft));
    EXPECT_EQ (processor->smoothers.driveGesture.load(), 0);

    for (const auto* id : { &ParamIDs::drive, &ParamIDs::klevTrim })
    {
        // Both parameters need exactly one begin and one end for the whole drag, or a host would
        // record broken automation for one of them.
        EXPECT_EQ (gestures.of (*processor, *id).begins, 1) << *id;
        EXPECT_EQ (gestures.of (*processor, *id).ends, 1) << *id;
    }

    // The trim knob shows the coupled value and takes its own drags.
    EXPECT_NEAR (e.klevTrimKnob.currentValue(), plain (ParamIDs::klevTrim), 1e-6f);
}

TEST_F (EditorWithStageTwo, AnEditorClosedInTheMiddleOfAShiftDragLeavesNoCouplingAndNoOpenGesture)
{
    auto& e = *editor;
    e.driveDial.mouseDown (uitest::mouseEvent (e.driveDial, { 150.0f, 150.0f }, shiftLeft));
    e.driveDial.mouseDrag (uitest::mouseEvent (e.driveDial, { 150.0f, 130.0f }, shiftLeft));
    // Makes sure a drag is really under way; without this the checks after closing could pass
    // because nothing had started.
    ASSERT_EQ (processor->smoothers.driveGesture.load(), 1);

    // No mouse-up is sent, so closing the editor has to end the drive and trim gestures itself.
    editor.reset();

    EXPECT_EQ (processor->smoothers.driveGesture.load(), 0);
    for (const auto* id : { &ParamIDs::drive, &ParamIDs::klevTrim })
        EXPECT_EQ (gestures.of (*processor, *id).begins, gestures.of (*processor, *id).ends) << *id;
}

TEST_F (EditorWithStageTwo, StageTwoHoverHelpReachesTheHelpLine)
{
    auto& e = *editor;
    SharedFlags::tooltipsOn = 1;

    e.flavorSelector.mouseMove (uitest::mouseEvent (e.flavorSelector, { 148.0f, 30.0f }, {}));   // design (236, 410)
    EXPECT_EQ (e.tooltipStrip.getText(), HelpText::klevFlavorModern);

    e.klevTrimKnob.mouseEnter (uitest::mouseEvent (e.klevTrimKnob, { 28.0f, 28.0f }, {}));
    EXPECT_EQ (e.tooltipStrip.getText(), HelpText::klevTrim);

    // The zone does not act as a menu button here, yet it still has to explain itself when
    // hovered.
    e.headerBar.mouseMove (uitest::mouseEvent (e.headerBar, { 740.0f, 18.0f }, {}));   // the switched-off menu zone
    EXPECT_EQ (e.tooltipStrip.getText(), HelpText::helpMenu);
}
