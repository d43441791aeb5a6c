// Hover help routed through the editor: the help-line switch, timed messages that hold the line,
// the editor's own clicks and moves over the help line, and the preset bar's help.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "shared/HelpText.h"
#include "store/GlobalSettingsFile.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
// Checks which text the help line shows and for how long, on a clock that moves only when a test
// moves it. SteppedClock takes the place of the processor's static clock, so a message lasting
// seconds is stepped over to the millisecond without waiting. The fixture then feeds hover
// callbacks and mouse events to the editor, calls its follow-up tick by hand and reads the help
// strip. The clock has to be in place before the editor is built and until it is gone.
struct SteppedClock
{
    // The old clock is saved before the body replaces it. Time restarts at 1.0e6 for each test, so
    // none inherits the steps of the one before.
    SteppedClock() : saved (PluginProcessor::clock) { now() = 1.0e6; PluginProcessor::clock = [] { return now(); }; }
    ~SteppedClock() { PluginProcessor::clock = saved; }
    // Returns a reference, so a test advances time with +=. The value is static because the lambda
    // used as the clock captures nothing.
    static double& now() { static double t = 0.0; return t; }
    PluginProcessor::ClockFunction saved;
};

struct EditorWithHelp : ::testing::Test
{
    EditorWithHelp()
    {
        // Set before the editor is built, as the flag is static and may hold another test's value.
        SharedFlags::tooltipsOn = 0;
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (1442, 643);
    }
    ~EditorWithHelp() override
    {
        editor.reset();
        SharedFlags::tooltipsOn = 0;
    }

    juce::String helpLine() const { return editor->tooltipStrip.getText(); }
    juce::Point<float> onHelpLine() const { return editor->helpLineBounds().getCentre().toFloat(); }

    // The click count is passed on as the event reports it. The event itself carries real time, so
    // gaps between clicks have to be made by stepping the clock.
    void clickHelpLine (int clicks = 1)
    {
        editor->mouseDown (uitest::mouseEvent (*editor, onHelpLine(), juce::ModifierKeys::leftButtonModifier,
                                               juce::Time::getCurrentTime(), clicks));
    }

    // First member, so it is installed before the processor and the editor exist and removed after
    // both are destroyed.
    SteppedClock clock;
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    std::unique_ptr<PluginEditor> editor;
};
} // namespace

TEST_F (EditorWithHelp, WithHelpOffHoversShowNothingButAnABMessageStillHoldsTheLine)
{
    auto& e = *editor;
    e.controlsRow.ceilingKnob.onHoverText (HelpText::ceiling);
    EXPECT_TRUE (helpLine().isEmpty());

    e.switchABSlot (1);
    const auto message = helpLine();
    EXPECT_TRUE (message.startsWith ("A/B - ")) << message;
    // The A/B message lasts 4000 ms: a tick at 3999 leaves it standing, and one more millisecond
    // lets the next tick clear it.
    SteppedClock::now() += 3999.0;
    e.tickStateFollowUp();
    EXPECT_EQ (helpLine(), message);
    SteppedClock::now() += 1.0;
    e.tickStateFollowUp();
    EXPECT_TRUE (helpLine().isEmpty());
}

TEST_F (EditorWithHelp, TheStartupMessageBlocksHoversUntilItEnds)
{
    // The problem text is picked up when an editor opens, so the fixture's editor is closed and a
    // new one built after the text is set.
    editor.reset();
    SharedFlags::tooltipsOn = 1;
    processor->defaultPresetProblem = "PRESETS - the Default preset could not be read.";
    editor = std::make_unique<PluginEditor> (*processor);
    auto& e = *editor;
    EXPECT_EQ (helpLine(), "PRESETS - the Default preset could not be read.");

    // This message lasts 8000 ms. At 7999 a hover is still turned away; at 8000 the hover gets
    // through by itself, with no tick in between.
    SteppedClock::now() += 7999.0;
    e.controlsRow.ceilingKnob.onHoverText (HelpText::ceiling);
    EXPECT_EQ (helpLine(), "PRESETS - the Default preset could not be read.");

    SteppedClock::now() += 1.0;
    e.controlsRow.ceilingKnob.onHoverText (HelpText::ceiling);
    EXPECT_EQ (helpLine(), HelpText::ceiling);
}

TEST_F (EditorWithHelp, TheHelpLineExplainsItselfAndAClickSwitchesHelpLinesOnAndOff)
{
    auto& e = *editor;

    // Off: moving over the line shows nothing, yet a click switches help lines on.
    e.mouseMove (uitest::mouseEvent (e, onHelpLine()));
    EXPECT_TRUE (e.helpLineHovered);
    EXPECT_TRUE (helpLine().isEmpty());

    clickHelpLine();
    EXPECT_EQ (SharedFlags::tooltipsOn.load(), 1);
    EXPECT_EQ (helpLine(), HelpText::editorIntro);
    // The fallback is the opposite of the expected value, so a key that was never written fails
    // the check.
    EXPECT_TRUE (GlobalSettingsFile::open()->getBoolValue (GlobalSettingsFile::tooltipKey, false));

    // The intro holds the line for 2500 ms, then the line explains itself.
    SteppedClock::now() += 2500.0;
    e.tickStateFollowUp();
    e.mouseMove (uitest::mouseEvent (e, onHelpLine()));
    EXPECT_EQ (helpLine(), HelpText::helpLinesOff);
    e.mouseMove (uitest::mouseEvent (e, { 5.0f, 5.0f }));
    EXPECT_FALSE (e.helpLineHovered);
    EXPECT_TRUE (helpLine().isEmpty());

    clickHelpLine();
    EXPECT_EQ (SharedFlags::tooltipsOn.load(), 0);
    EXPECT_TRUE (helpLine().isEmpty());
    EXPECT_FALSE (GlobalSettingsFile::open()->getBoolValue (GlobalSettingsFile::tooltipKey, true));

    // Clicks beside the line, with the right button or while the browser is up do nothing.
    SteppedClock::now() += 1000.0;
    // The clock has moved on 1000 ms since the last click, so it is the position and the button
    // that stop these clicks, not the lock against quick repeats.
    e.mouseDown (uitest::mouseEvent (e, { 5.0f, 5.0f }));
    e.mouseDown (uitest::mouseEvent (e, onHelpLine(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (SharedFlags::tooltipsOn.load(), 0);
}

TEST_F (EditorWithHelp, ClicksFollowTheDoubleClickTiming)
{
    // gapMs is the stepped time between two clicks, secondClicks the count the second event
    // reports, and toggles how often help should switch in all.
    struct Case { const char* what; double gapMs; int secondClicks; int toggles; };
    const Case cases[] {
        { "a double click toggles once", 300.0, 2, 1 },
        { "two single clicks 300 ms apart toggle twice", 300.0, 1, 2 },
        { "two clicks within 250 ms toggle once", 200.0, 1, 1 },
        { "a second click counted double long after the first toggles again", 2.0 * juce::MouseEvent::getDoubleClickTimeout() + 10.0, 2, 2 },
    };

    for (const auto& c : cases)
    {
        // Ten seconds separate the cases, so the first click of a case is not taken for a repeat
        // of the last one.
        SteppedClock::now() += 10000.0;
        SharedFlags::tooltipsOn = 0;
        clickHelpLine();
        SteppedClock::now() += c.gapMs;
        clickHelpLine (c.secondClicks);
        // Help starts off, so one toggle ends at 1 and two toggles end at 0 again.
        const auto expectedOn = c.toggles % 2;
        EXPECT_EQ (SharedFlags::tooltipsOn.load(), expectedOn) << c.what;
    }
}

TEST_F (EditorWithHelp, ThePresetBarExplainsItselfAndLeavingItEmptiesTheLine)
{
    SharedFlags::tooltipsOn = 1;
    auto& e = *editor;
    ASSERT_NE (e.barHoverHelp, nullptr);
    const auto event = uitest::mouseEvent (*e.bankBar, { 2.0f, 2.0f });
    // The help hangs on a listener separate from the bar, so the test calls that listener with an
    // event made for the bar.
    e.barHoverHelp->mouseEnter (event);
    EXPECT_EQ (helpLine(), HelpText::presetBar);
    e.barHoverHelp->mouseExit (event);
    EXPECT_TRUE (helpLine().isEmpty());
}
