/*
 * Drives the parameter knobs without a window: each fixture test builds a processor and a theme,
 * constructs a knob on one parameter, and feeds it text, mouse events or parameter changes by
 * direct calls. Results are read back at three ends, which are the plain parameter value, the
 * label text and the gestures recorded on the processor. Gesture counts add up until they are
 * cleared, so a test clears the recorder before a step it wants to count alone. The wheel switch
 * is a flag shared beyond one test, so its earlier value has to be put back.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/Identifiers.h"
#include "ui/controls/ForesightKnob.h"
#include "ui/controls/GainKnob.h"
#include "ui/controls/PhosphorKnob.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Member order matters here: the recorder is built from the processor, so the processor must be
// declared first, and it is then destroyed last. Knobs are locals of the tests and therefore go
// before the theme and the parameters they were built on.
struct KnobFixture : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    PhosphorTheme theme;
    uitest::GestureRecorder gestures { *processor };

    template <typename Knob = PhosphorKnob>
    std::unique_ptr<Knob> makeKnob (const juce::String& id, const juce::String& unit, int width = 126, int height = 84)
    {
        // The plain knob takes a seventh constructor argument that the derived knobs do not. With
        // an ordinary if, both calls would have to compile for each knob type; the discarded
        // branch of if constexpr is never instantiated.
        std::unique_ptr<Knob> knob;
        if constexpr (std::is_same_v<Knob, PhosphorKnob>)
            knob = std::make_unique<Knob> (theme, processor->parameters, id, "TITLE", unit, "help", nullptr);
        else
            knob = std::make_unique<Knob> (theme, processor->parameters, id, "TITLE", unit, "help");
        // A component starts with an empty size, so the bounds are set here to have the slider and
        // label laid out before a test reads their positions.
        knob->setBounds (0, 0, width, height);
        return knob;
    }

    // Must stay void, because ASSERT_NE leaves by a plain return. That return ends only this
    // helper; the calling test carries on with its own checks.
    void type (PhosphorKnob& knob, const juce::String& text)
    {
        knob.valueLabel.showEditor();
        auto* field = knob.valueLabel.getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->setText (text, false);
        knob.valueLabel.hideEditor (false);   // Return or a lost focus: the typed text is kept
    }
};
} // namespace

TEST (KnobValueText, DecibelsCarryASignAndOneDecimalAndPositionsAreWholeNumbersHalvesToEven)
{
    // The sign comes from the value before rounding: 0.04 rounds to 0.0 yet keeps its plus, and
    // only an exact zero has none. With an empty unit, halves go to the even neighbour, so 48.5
    // falls to 48 while 49.5 rises to 50.
    const struct { double value; const char* unit; const char* text; } cases[] {
        { 0.0, " dB", "0.0 dB" },   { 0.04, " dB", "+0.0 dB" }, { 1.5, " dB", "+1.5 dB" },
        { -3.0, " dB", "-3.0 dB" }, { -0.04, " dB", "-0.0 dB" }, { 12.0, " dB", "+12.0 dB" },
        { 48.5, "", "48" },         { 49.5, "", "50" },         { 45.2, "", "45" },
        { 0.0, "", "0" },           { 100.0, "", "100" } };

    for (const auto& c : cases)
        EXPECT_EQ (PhosphorKnob::formatValue (c.value, c.unit), c.text) << c.value << "'" << c.unit << "'";
}

TEST_F (KnobFixture, TheLabelFollowsTheParameterAndOpensForTypingWithoutTheUnit)
{
    auto gain = makeKnob (ParamIDs::gain, " dB");
    auto composure = makeKnob (ParamIDs::composure, {});

    setPlainValue (*processor, ParamIDs::gain, 1.5f);
    setPlainValue (*processor, ParamIDs::composure, 48.5f);
    EXPECT_EQ (gain->valueLabel.getText(), "+1.5 dB");
    EXPECT_EQ (composure->valueLabel.getText(), "48");

    gain->valueLabel.showEditor();
    auto* field = gain->valueLabel.getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "+1.5");
    // Position 4 is behind the last of the four characters in "+1.5". With nothing selected, the
    // next key adds to the number instead of replacing it.
    EXPECT_EQ (field->getCaretPosition(), 4);
    EXPECT_TRUE (field->getHighlightedRegion().isEmpty());
    // Passing true discards the editor's contents, the opposite of what the type helper does.
    gain->valueLabel.hideEditor (true);
}

TEST_F (KnobFixture, ATypedValueIsClampedSnappedAndReachesTheHostAsOneGesture)
{
    auto ceiling = makeKnob (ParamIDs::ceiling, " dB");
    auto gain = makeKnob (ParamIDs::gain, " dB");

    // Two rows in a row for the same knob must end on different values, since an unchanged value
    // opens no gesture and the count of one would fail. -7.26 snaps to the nearest tenth, -7.3,
    // while 40 and -30 stop at the range ends 12 and -12.
    const struct { PhosphorKnob* knob; const juce::String* id; const char* typed; float expected; } cases[] {
        { ceiling.get(), &ParamIDs::ceiling, "-2.5 dB", -2.5f },
        { ceiling.get(), &ParamIDs::ceiling, " -7.26", -7.3f },
        { gain.get(), &ParamIDs::gain, "40", 12.0f },
        { gain.get(), &ParamIDs::gain, "+.5dB", 0.5f },
        { gain.get(), &ParamIDs::gain, "-30", -12.0f } };

    for (const auto& c : cases)
    {
        gestures.clear();
        type (*c.knob, c.typed);
        EXPECT_NEAR (uitest::plainValue (*processor, *c.id), c.expected, 1e-5f) << c.typed;

        const auto record = gestures.of (*processor, *c.id);
        EXPECT_EQ (record.begins, 1) << c.typed;
        EXPECT_EQ (record.ends, 1) << c.typed;
        EXPECT_FALSE (record.changedOutsideGesture) << c.typed;
        // The label has to drop the typed string for the knob's own formatting, so "40" must not
        // stay on screen after the value was clamped.
        EXPECT_EQ (c.knob->valueLabel.getText(), c.knob->valueText()) << c.typed;
    }
}

TEST_F (KnobFixture, TextWithoutAFiniteNumberLeavesTheValueAndShowsItAgain)
{
    auto ceiling = makeKnob (ParamIDs::ceiling, " dB");
    setPlainValue (*processor, ParamIDs::ceiling, -6.0f);

    // "dB -3" does contain a number, but not at the front, so it is refused. "inf" and "nan" are
    // there because a number parser may accept them and hand back something that is not finite.
    for (const auto* typed : { "abc", "   ", "dB -3", "inf", "-inf", "nan", "-", ".", "e5" })
    {
        gestures.clear();
        type (*ceiling, typed);
        EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::ceiling), -6.0f) << typed;
        EXPECT_EQ (gestures.totalBegins(), 0) << typed;
        EXPECT_EQ (ceiling->valueLabel.getText(), "-6.0 dB") << typed;
    }

    gestures.clear();
    type (*ceiling, "-6");   // the same value: nothing to tell the host
    EXPECT_EQ (gestures.totalBegins(), 0);
}

TEST_F (KnobFixture, TheWheelActsOnlyWhenSwitchedOnNeverInertiallyAndOncePerEventTime)
{
    // By default a JUCE component passes wheel events it does not use up to its parent. This
    // parent counts them, which shows whether the knob swallowed an event or let it through.
    struct WheelCatcher : juce::Component
    {
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++caught; }
        int caught = 0;
    } parent;

    auto knob = makeKnob (ParamIDs::gain, " dB");
    parent.addAndMakeVisible (*knob);
    auto& slider = knob->slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    auto time = juce::Time::getCurrentTime();
    // The event time is a parameter so that a test can send the very same moment twice.
    const auto wheelAt = [&] (juce::Time t, bool inertial)
    {
        slider.mouseWheelMove (uitest::mouseEvent (slider, centre, {}, t), uitest::wheelTurn (0.1f, inertial));
    };

    // exchange switches the wheel off and hands back the old setting in one step. The checks below
    // are EXPECTs, which do not leave the test, so the restoring line at the end is reached even
    // after a failure.
    const auto wheelWasOn = SharedFlags::wheelOn.exchange (0);
    wheelAt (time, false);
    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::gain), 0.0f);
    SharedFlags::wheelOn = 1;

    // The time moves on 5 ms before the event is sent, so it cannot be dropped as a repeat; only
    // the inertial flag is left to explain the unchanged value.
    wheelAt (time += juce::RelativeTime::milliseconds (5), true);
    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::gain), 0.0f);
    EXPECT_EQ (parent.caught, 0);   // dropped events scroll nothing behind the knob either
    EXPECT_EQ (gestures.totalBegins(), 0);

    wheelAt (time += juce::RelativeTime::milliseconds (5), false);
    const auto afterOne = uitest::plainValue (*processor, ParamIDs::gain);
    EXPECT_GT (afterOne, 0.0f);
    EXPECT_EQ (gestures.of (*processor, ParamIDs::gain).begins, 1);

    wheelAt (time, false);   // a repeat of the same event
    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::gain), afterOne);

    wheelAt (time += juce::RelativeTime::milliseconds (5), false);
    EXPECT_GT (uitest::plainValue (*processor, ParamIDs::gain), afterOne);
    // The count was not cleared in between: one gesture for the first turn, none for the repeat,
    // one for this turn.
    EXPECT_EQ (gestures.of (*processor, ParamIDs::gain).begins, 2);
    EXPECT_EQ (gestures.of (*processor, ParamIDs::gain).ends, 2);
    EXPECT_EQ (parent.caught, 0);

    SharedFlags::wheelOn = wheelWasOn;
}

TEST_F (KnobFixture, ADoubleClickReturnsToTheDefaultAfterARestoredStateAndAnAltClickDoesNot)
{
    // A session saved with GAIN at +5 dB and reopened: the knob starts at +5, its home is 0.
    juce::MemoryBlock saved;
    {
        // The saving processor dies with this block, so nothing but the saved bytes can carry the
        // +5 over.
        auto before = makeVst3Processor();
        setPlainValue (*before, ParamIDs::gain, 5.0f);
        before->getStateInformation (saved);
    }
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::gain), 5.0f);

    // Built only after the state is restored. A knob that took its home from the value it finds at
    // construction would return to +5 instead of 0.
    auto knob = makeKnob<GainKnob> (ParamIDs::gain, " dB");
    auto& slider = knob->slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    gestures.clear();

    // A JUCE slider with a double-click return value also resets on an alt click unless told
    // otherwise, so the value staying at 5 is a deliberate setting.
    const auto altClick = uitest::mouseEvent (slider, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                                  | juce::ModifierKeys::altModifier));
    slider.mouseDown (altClick);
    slider.mouseUp (altClick);
    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::gain), 5.0f);

    gestures.clear();
    slider.mouseDoubleClick (uitest::mouseEvent (slider, centre, juce::ModifierKeys::leftButtonModifier,
                                                 juce::Time::getCurrentTime(), 2));
    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::gain), 0.0f);
    EXPECT_EQ (gestures.of (*processor, ParamIDs::gain).begins, 1);
    EXPECT_EQ (gestures.of (*processor, ParamIDs::gain).ends, 1);
    EXPECT_EQ (knob->valueLabel.getText(), "0.0 dB");
}

TEST_F (KnobFixture, TheLayoutSplitsKnobLabelAndTitleRowByTheHeight)
{
    // The knob is a centred square of the remaining height: 60 - 21 = 39, and (126 - 39) / 2 =
    // 43.5 is cut to 43. The label box is larger than its row and overhangs the component, by 2 on
    // each side and down to 35 + 40 = 75.
    auto knob = makeKnob (ParamIDs::energy, {}, 126, 60);   // d = 21, knob area 39
    EXPECT_EQ (knob->slider.getBounds(), juce::Rectangle<int> (43, 0, 39, 39));
    EXPECT_EQ (knob->valueLabel.getBounds(), juce::Rectangle<int> (-2, 35, 130, 40));

    knob->setBounds (0, 0, 126, 84);   // d = 29, knob area 55
    EXPECT_EQ (knob->slider.getBounds(), juce::Rectangle<int> (35, 0, 55, 55));
    EXPECT_EQ (knob->valueLabel.getBounds(), juce::Rectangle<int> (-2, 57, 130, 40));
}

TEST_F (KnobFixture, TheGainValueBrightensWhileActiveAndFollowsTheTheme)
{
    auto gain = makeKnob<GainKnob> (ParamIDs::gain, " dB");
    const auto labelColour = [&] { return gain->valueLabel.findColour (juce::Label::textColourId); };

    EXPECT_EQ (labelColour(), theme.phosphorColour (0.7f));
    gain->setActive (true);
    EXPECT_EQ (labelColour(), theme.phosphorColour (0.95f));

    // The theme changes while the knob is active, so the label must take the new colours and still
    // keep the active level 0.95.
    theme.setTheme (PhosphorThemeType::green);
    EXPECT_EQ (labelColour(), theme.phosphorColour (0.95f));
    EXPECT_EQ (gain->valueLabel.findColour (juce::Label::textWhenEditingColourId), theme.phosphorColour (0.85f));

    gain->setActive (false);
    EXPECT_EQ (labelColour(), theme.phosphorColour (0.7f));
}

TEST_F (KnobFixture, HoverHelpIsSentOnEntryToAnyPartAndClearedOnExit)
{
    auto knob = makeKnob (ParamIDs::grip, {});
    // Calling an empty std::function throws, so this line fails the test if the callback is used
    // unchecked.
    knob->mouseEnter (uitest::mouseEvent (knob->slider, {}));   // no callback yet: silent

    juce::StringArray heard;
    knob->onHoverText = [&] (const juce::String& text) { heard.add (text); };

    // The knob listens to its children, so their events reach its handlers.
    for (juce::Component* part : { (juce::Component*) &knob->slider, (juce::Component*) &knob->valueLabel })
    {
        auto* listener = static_cast<juce::MouseListener*> (knob.get());
        listener->mouseEnter (uitest::mouseEvent (*part, {}));
        listener->mouseExit (uitest::mouseEvent (*part, {}));
    }

    EXPECT_EQ (heard, uitest::texts ({ "help", "", "help", "" }));
}

TEST (ForesightMarker, SitsAtTheTimingItStandsForAndStaysWithinTheArc)
{
    // The expected values fit 65 x 88.8 / value: doubling 88.8 to 177.6 halves 65 to 32.5, and 40
    // would give 144.3, which is held at 100.
    EXPECT_NEAR (ForesightKnob::markerPosition (88.8), 65.0, 1e-9);
    EXPECT_DOUBLE_EQ (ForesightKnob::markerPosition (40.0), 100.0);
    EXPECT_NEAR (ForesightKnob::markerPosition (177.6), 32.5, 1e-9);
}

TEST_F (KnobFixture, TheForesightMarkerDrawsItsBandAndTickOnlyForAPositiveFiniteValue)
{
    uitest::ProductFontsInstalled fonts;
    auto knob = makeKnob<ForesightKnob> (ParamIDs::foresight, {});
    const auto background = theme.getBackgroundColour();
    const auto area = knob->slider.getBounds().toFloat();
    const auto centre = area.getCentre();
    const auto r = std::min (area.getWidth(), area.getHeight()) * 0.5f - 10.0f;

    const auto inkAt = [&] (double percent, float radius)
    {
        // Angles run clockwise from twelve o'clock, hence plus sine for x and minus cosine for y.
        // 0 percent lies at 210 degrees and the arc spans 300, so 65 percent is 210 + 195 = 405,
        // the same as 45 degrees.
        const auto angle = 3.665191650390625 + 5.235987663269043 * percent / 100.0;
        const auto x = juce::roundToInt (centre.x + radius * std::sin (angle));
        const auto y = juce::roundToInt (centre.y - radius * std::cos (angle));
        // Calling paint directly leaves out the child components, so the slider's own drawing
        // cannot be mistaken for the marker.
        const auto image = uitest::render (knob->getWidth(), knob->getHeight(), background,
                                           [&] (juce::Graphics& g) { knob->paint (g); });
        return uitest::countInk (image, { x - 1, y - 1, 3, 3 }, background, 20) > 0;
    };

    EXPECT_FALSE (inkAt (65.0, r + 5.0f));   // hidden until the editor reports a value

    knob->setMarker (true, 88.8);
    EXPECT_TRUE (inkAt (65.0, r + 5.0f));    // the tick reaches out beyond the band
    EXPECT_TRUE (inkAt (57.0, r));           // inside the band 55..75
    EXPECT_FALSE (inkAt (45.0, r));
    EXPECT_FALSE (inkAt (85.0, r));

    // The flag stays true, so hiding must follow from the number itself. The first bad value also
    // has to take down the marker drawn for 88.8.
    for (const auto bad : { 0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan ("") })
    {
        knob->setMarker (true, bad);
        EXPECT_FALSE (inkAt (65.0, r + 5.0f)) << bad;
        EXPECT_FALSE (inkAt (57.0, r)) << bad;
    }
}
