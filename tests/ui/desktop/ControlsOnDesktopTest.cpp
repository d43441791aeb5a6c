// The controls in a real window on an X server, with events routed through the window's peer as
// a desktop delivers them: velocity (fine) drags and keyboard focus moving along the Tab chain.

#include "ControlsTestSupport.h"
#include "DesktopWindow.h"
#include "UiTestSupport.h"

#include "shared/Identifiers.h"
#include "ui/controls/ControlsRow.h"
#include "ui/controls/PhosphorKnob.h"
#include "ui/controls/ValueTabChain.h"

#include <gtest/gtest.h>

// X errors are kept from ending the programme by QuietXErrors.cpp.

namespace
{
struct OnDesktop : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    PhosphorTheme theme;
    uitest::GestureRecorder gestures { *processor };
};
} // namespace

TEST_F (OnDesktop, CtrlAndRightButtonDragsMoveInFineStepsAndAPlainDragCoversTheRange)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";

    // A tall knob, so that every drag stays over its face.
    PhosphorKnob knob (theme, processor->parameters, ParamIDs::gain, "GAIN", " dB", HelpText::gain, nullptr);
    uitest::DesktopWindow window (knob, 320, 600);
    knob.slider.setMouseDragSensitivity (250);
    const auto start = knob.slider.getBounds().getCentre().toFloat() + juce::Point<float> (-100.0f, 100.0f);
    const juce::Point<float> upRight { 8.0f, -8.0f };

    const struct { const char* name; juce::ModifierKeys held; float least, most; } drags[] {
        { "left", juce::ModifierKeys::leftButtonModifier, 6.0f, 24.0f },
        { "ctrl+left", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), 0.05f, 1.0f },
        { "right", juce::ModifierKeys::rightButtonModifier, 0.05f, 1.0f } };

    for (const auto& d : drags)
    {
        setPlainValue (*processor, ParamIDs::gain, -12.0f);
        gestures.clear();
        window.drag (start, upRight, 24, d.held);

        const auto moved = uitest::plainValue (*processor, ParamIDs::gain) + 12.0f;
        EXPECT_GE (moved, d.least) << d.name;
        EXPECT_LE (moved, d.most) << d.name;
        EXPECT_EQ (gestures.of (*processor, ParamIDs::gain).begins, 1) << d.name;
        EXPECT_EQ (gestures.of (*processor, ParamIDs::gain).ends, 1) << d.name;
        EXPECT_FALSE (gestures.of (*processor, ParamIDs::gain).changedOutsideGesture) << d.name;
    }

    // A middle-button drag keeps what the last left or right press chose: after a right press
    // Ctrl swaps nothing, after a left press it makes the middle drag fine too.
    const juce::ModifierKeys ctrlMiddle (juce::ModifierKeys::middleButtonModifier | juce::ModifierKeys::ctrlModifier);
    setPlainValue (*processor, ParamIDs::gain, -12.0f);
    window.drag (start, upRight, 24, ctrlMiddle);
    EXPECT_GE (uitest::plainValue (*processor, ParamIDs::gain) + 12.0f, 6.0f);

    window.drag (start, {}, 0, juce::ModifierKeys::leftButtonModifier);   // a left click, no move
    setPlainValue (*processor, ParamIDs::gain, -12.0f);
    window.drag (start, upRight, 24, ctrlMiddle);
    EXPECT_LE (uitest::plainValue (*processor, ParamIDs::gain) + 12.0f, 1.0f);
}

TEST_F (OnDesktop, AClickOpensTheFieldWithFocusAndTabCarriesTheFocusAlongTheRingCommittingEachValue)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";

    ControlsRow row (theme, processor->parameters);
    ValueTabChain chain;
    chain.wrap = true;
    row.addValueStops (chain);
    uitest::DesktopWindow window (row, 760, 84);

    const auto labelCentre = [&] (PhosphorKnob& knob)
    {
        return row.getLocalPoint (&knob.valueLabel, knob.valueLabel.getLocalBounds().getCentre()).toFloat()
               + juce::Point<float> (0.0f, -12.0f);   // the label reaches below the row: aim at its text
    };
    const auto focusedField = [] (PhosphorKnob& knob) -> juce::TextEditor*
    {
        auto* field = knob.valueLabel.getCurrentTextEditor();
        return field != nullptr && field->hasKeyboardFocus (false) ? field : nullptr;
    };

    window.click (labelCentre (row.gainKnob));
    auto* field = focusedField (row.gainKnob);
    ASSERT_NE (field, nullptr) << "a single click opens the GAIN field with the keyboard";
    EXPECT_EQ (field->getText(), "0.0");

    // Typing replaces nothing but appends at the caret; Backspace and digits as a user types them.
    for (int i = 0; i < 3; ++i)
        window.key (juce::KeyPress (juce::KeyPress::backspaceKey));
    for (const auto c : juce::String ("-4.5"))
        window.key (juce::KeyPress (c, {}, c));
    gestures.clear();
    window.key (juce::KeyPress (juce::KeyPress::tabKey));

    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::gain), -4.5f);
    EXPECT_EQ (gestures.of (*processor, ParamIDs::gain).begins, 1);
    EXPECT_EQ (row.gainKnob.valueLabel.getText(), "-4.5 dB");
    EXPECT_EQ (row.gainKnob.valueLabel.getCurrentTextEditor(), nullptr);
    ASSERT_NE (focusedField (row.composureKnob), nullptr) << "Tab hands the keyboard to COMPOSURE";

    // Shift+Tab twice: back to GAIN, then round the ring to CEILING; Escape leaves it untouched.
    window.key (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_NE (focusedField (row.gainKnob), nullptr);
    EXPECT_EQ (focusedField (row.gainKnob)->getText(), "-4.5");
    window.key (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_NE (focusedField (row.ceilingKnob), nullptr);

    window.key (juce::KeyPress ('9', {}, '9'));
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (row.ceilingKnob.valueLabel.getCurrentTextEditor(), nullptr);
    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::ceiling), -1.0f);
    for (auto* knob : row.knobs)
        EXPECT_EQ (knob->valueLabel.getCurrentTextEditor(), nullptr);
}
