/*
 * Exercises the flavour selector, the trim knob and the top strip by calling their mouse handlers
 * with synthetic events. A common fixture supplies a processor, a theme, a gesture recorder and a
 * list of hover texts; a derived fixture per control adds the control and records its callbacks.
 * Parameter-bound controls are judged on the value reached and on how many gestures they opened
 * and closed. The wheel switch in SharedFlags is shared between tests, so a test that turns it off
 * turns it on again.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/HelpText.h"
#include "shared/Identifiers.h"
#include "ui/controls/FlavorSelector.h"
#include "ui/controls/KlevTopStrip.h"
#include "ui/controls/TrimKnob.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

namespace
{
// The controls are members of derived fixtures and are destroyed before these members, so the
// processor, theme and recorder they refer to outlive them. The theme type is chosen in this
// constructor, before a derived control is built.
struct StageTwoFixture : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    PhosphorTheme theme;
    uitest::GestureRecorder gestures { *processor };
    juce::StringArray heard;

    StageTwoFixture() { theme.setTheme (PhosphorThemeType::amberStepped); }

    std::function<void (const juce::String&)> hoverSink()
    {
        return [this] (const juce::String& text) { heard.add (text); };
    }
};

//==================================================================================================
struct FlavorFixture : StageTwoFixture
{
    // Selector and callback lists for clicks and hovers. A flavour change is stored as text such
    // as "0>1", so one comparison covers both the old index and the new one.
    FlavorSelector selector { theme, parameterOf (*processor, ParamIDs::flavor) };
    juce::Array<int> indexChanges;
    juce::StringArray flavorChanges;

    FlavorFixture()
    {
        selector.setBounds (0, 0, 300, 55);
        selector.originShiftX = 72.0f;
        selector.onHoverText = hoverSink();
        selector.onIndexChanged = [this] (int index) { indexChanges.add (index); };
        selector.onFlavorChanged = [this] (int from, int to) { flavorChanges.add (juce::String (from) + ">" + juce::String (to)); };
    }

    static juce::Point<float> local (float designX, float designY = 410.0f)
    {
        // Converts design coordinates to the selector's own: (191, 410) becomes (103, 30). The
        // edge cases below depend on this offset agreeing with the originShiftX of 72 set above,
        // so change the two together.
        return { designX - 88.0f, designY - 380.0f };
    }
};
} // namespace

// The table pins the hit areas down to a tenth of a pixel. The first segment covers x from 81 up
// to but not including 171, the second from 191 up to 281, and the third contains 301 but not 391.
// Vertically, 396 is inside and 435 is outside. Points in the 20 pixel gaps give -1.
TEST (FlavorSelectorSegments, TheThreeSegmentsAreHalfOpenWithSilentGaps)
{
    const struct { float x, y; int segment; } cases[] {
        { 80.0f, 410.0f, -1 },  { 81.0f, 410.0f, 0 },  { 170.9f, 410.0f, 0 }, { 171.0f, 410.0f, -1 },
        { 185.0f, 410.0f, -1 }, { 191.0f, 410.0f, 1 }, { 280.9f, 410.0f, 1 }, { 281.0f, 410.0f, -1 },
        { 301.0f, 410.0f, 2 },  { 391.0f, 410.0f, -1 }, { 236.0f, 395.9f, -1 }, { 236.0f, 396.0f, 1 },
        { 236.0f, 434.9f, 1 },  { 236.0f, 435.0f, -1 } };

    for (const auto& c : cases)
        EXPECT_EQ (FlavorSelector::segmentAt ({ c.x, c.y }), c.segment) << c.x << ", " << c.y;
}

// The value 0.5 is the telling case: it must give 1, where rounding halves to even would give 0.
// Values beyond the row are held at its ends, so 7 gives 2 and -3 gives 0.
TEST (FlavorSelectorSegments, TheCurrentIndexRoundsHalvesAwayFromZeroAndStaysInTheRow)
{
    const struct { float value; int index; } cases[] {
        { 0.0f, 0 }, { 0.49f, 0 }, { 0.5f, 1 }, { 1.49f, 1 }, { 1.5f, 2 }, { 2.0f, 2 }, { 7.0f, 2 }, { -3.0f, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (FlavorSelector::indexForValue (c.value), c.index) << c.value;
}

TEST_F (FlavorFixture, AClickOnAnotherFlavourSetsItAsOneGestureAndAClickOnTheCurrentOneOrAGapDoesNothing)
{
    // Setting the start value may itself be recorded, so the lists are cleared after it and not
    // before.
    setPlainValue (*processor, ParamIDs::flavor, 0.0f);
    indexChanges.clear();
    gestures.clear();

    for (const auto designX : { 171.0f, 185.0f, 126.0f })   // the gap's edges and VINTAGE itself
        selector.mouseDown (uitest::mouseEvent (selector, local (designX)));
    EXPECT_EQ (gestures.totalBegins(), 0);
    EXPECT_TRUE (flavorChanges.isEmpty());

    // 191 is the first x inside the second segment. The press alone must change the parameter and
    // also close the gesture, since no mouseUp follows.
    selector.mouseDown (uitest::mouseEvent (selector, local (191.0f)));
    EXPECT_EQ (uitest::plainValue (*processor, ParamIDs::flavor), 1.0f);
    EXPECT_EQ (flavorChanges, uitest::texts ({ "0>1" }));
    EXPECT_EQ (indexChanges, juce::Array<int> ({ 1 }));
    EXPECT_EQ (selector.currentIndex(), 1);

    // 346 is the middle of the third segment.
    selector.mouseDown (uitest::mouseEvent (selector, local (346.0f)));
    EXPECT_EQ (uitest::plainValue (*processor, ParamIDs::flavor), 2.0f);

    const auto record = gestures.of (*processor, ParamIDs::flavor);
    // One gesture for each of the two effective clicks; the three presses before them added none.
    EXPECT_EQ (record.begins, 2);
    EXPECT_EQ (record.ends, 2);
    EXPECT_FALSE (record.changedOutsideGesture);
}

TEST_F (FlavorFixture, HoverNamesTheFlavourUnderThePointerAndNothingOutsideTheRow)
{
    const auto hover = [&] (float x, float y)
    {
        selector.mouseMove (uitest::mouseEvent (selector, local (x, y), {}));
        // Each call returns the latest text, so an expectation concerns the move just made and not
        // the ones before it.
        return heard[heard.size() - 1];
    };

    EXPECT_EQ (hover (100.0f, 410.0f), HelpText::klevFlavorVintage);
    EXPECT_EQ (hover (236.0f, 400.0f), HelpText::klevFlavorModern);
    // (390, 434) lies one pixel inside the right and lower edges, while the next two points sit
    // just above the top edge and exactly on the bottom edge.
    EXPECT_EQ (hover (390.0f, 434.0f), HelpText::klevFlavorSharp);
    EXPECT_EQ (hover (236.0f, 395.0f), juce::String());
    EXPECT_EQ (hover (236.0f, 435.0f), juce::String());
    EXPECT_EQ (hover (180.0f, 410.0f), juce::String());

    selector.mouseExit (uitest::mouseEvent (selector, {}, {}));
    EXPECT_EQ (heard[heard.size() - 1], juce::String());
}

//==================================================================================================
namespace
{
struct TrimFixture : StageTwoFixture
{
    // Held by pointer so that a test can destroy the knob while a drag is still open.
    std::unique_ptr<TrimKnob> knob = std::make_unique<TrimKnob> (theme, parameterOf (*processor, ParamIDs::klevTrim));
    juce::Array<float> reported;

    TrimFixture()
    {
        knob->setBounds (0, 0, 56, 56);
        knob->onValueChange = [this] (float v) { reported.add (v); };
    }

    float trim() { return uitest::plainValue (*processor, ParamIDs::klevTrim); }

    // Plays a whole drag from the knob's centre. The start value is set before the press, so a
    // case does not depend on where the previous one ended. With release set to false the drag
    // stays open, gesture included.
    void drag (float fromDb, juce::Point<float> move, juce::ModifierKeys mods, bool release = true)
    {
        setPlainValue (*processor, ParamIDs::klevTrim, fromDb);
        const juce::Point<float> at (28.0f, 28.0f);
        knob->mouseDown (uitest::mouseEvent (*knob, at, mods));
        knob->mouseDrag (uitest::mouseEvent (*knob, at + move, mods));
        if (release)
            knob->mouseUp (uitest::mouseEvent (*knob, at + move, mods));
    }
};
} // namespace

// Movement right and movement up are added together and multiplied by 0.3 dB. From 12 dB, 10 right
// and 10 up make 20 pixels, so 6 dB come off and 6 remain. With ctrl or the right button a tenth
// of that applies, giving 11.4. Right and down cancel out. From 28 dB, 40 pixels down would reach
// 40 dB and stop at 30; from 2 dB, 40 pixels up stop at 0.
TEST_F (TrimFixture, DragsRightOrUpLowerTheAttenuationThreeTenthsOfADecibelPerPixelAndStopAtTheEnds)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    const struct { float from; juce::Point<float> move; juce::ModifierKeys mods; float to; } cases[] {
        { 12.0f, { 10.0f, -10.0f }, left, 6.0f },   { 12.0f, { 10.0f, -10.0f }, ctrl, 11.4f },
        { 12.0f, { 10.0f, -10.0f }, right, 11.4f }, { 12.0f, { -10.0f, 10.0f }, left, 18.0f },
        { 12.0f, { 10.0f, 10.0f }, left, 12.0f },   { 28.0f, { 0.0f, 40.0f }, left, 30.0f },
        { 2.0f, { 0.0f, -40.0f }, left, 0.0f } };

    for (const auto& c : cases)
    {
        drag (c.from, c.move, c.mods);
        EXPECT_NEAR (trim(), c.to, 1e-4f) << c.from << " by " << c.move.toString();
        // This holds for the cancelling drag too: the last report must be its 12 dB, not the 18 dB
        // of the case before.
        EXPECT_NEAR (reported.getLast(), trim(), 1e-6f);
    }

    const auto record = gestures.of (*processor, ParamIDs::klevTrim);
    // The drag whose movement cancels out counts as well, so seven cases give seven gestures.
    EXPECT_EQ (record.begins, (int) std::size (cases));
    EXPECT_EQ (record.ends, record.begins);
}

// A turn of 1 takes 4.5 dB off, from 10 to 5.5. A turn of 0.001 would be worth 0.0045 dB, less
// than one step, yet it must still move the value by a full 0.1 in its direction. Otherwise very
// fine wheel events would have no effect.
TEST_F (TrimFixture, TheWheelMovesFourAndAHalfDecibelsPerUnitAndATinyTurnOneInterval)
{
    const auto wheel = [&] (float from, float delta, bool inertial = false, juce::ModifierKeys mods = {})
    {
        setPlainValue (*processor, ParamIDs::klevTrim, from);
        knob->mouseWheelMove (uitest::mouseEvent (*knob, { 28.0f, 28.0f }, mods), uitest::wheelTurn (delta, inertial));
        return trim();
    };

    EXPECT_NEAR (wheel (10.0f, 1.0f), 5.5f, 1e-4f);
    EXPECT_NEAR (wheel (10.0f, -1.0f), 14.5f, 1e-4f);
    EXPECT_NEAR (wheel (10.0f, 0.001f), 9.9f, 1e-4f);
    EXPECT_NEAR (wheel (10.0f, -0.001f), 10.1f, 1e-4f);
    EXPECT_EQ (wheel (0.0f, 1.0f), 0.0f);
    EXPECT_EQ (wheel (30.0f, -1.0f), 30.0f);

    // Three kinds of turn are ignored: inertial ones, turns made while a mouse button is held, and
    // turns made while the shared wheel switch is off.
    EXPECT_EQ (wheel (10.0f, 1.0f, true), 10.0f);
    EXPECT_EQ (wheel (10.0f, 1.0f, false, juce::ModifierKeys::leftButtonModifier), 10.0f);
    SharedFlags::wheelOn = 0;
    EXPECT_EQ (wheel (10.0f, 1.0f), 10.0f);
    // The flag outlives this test, so leaving it at 0 would disable the wheel in tests that run
    // later.
    SharedFlags::wheelOn = 1;

    const auto record = gestures.of (*processor, ParamIDs::klevTrim);
    EXPECT_EQ (record.begins, 4);   // the turns at the ends changed nothing and sent nothing
    EXPECT_EQ (record.ends, 4);
}

TEST_F (TrimFixture, ADoubleClickClearsTheTrimAndTypedTextWithoutANumberIsRefused)
{
    setPlainValue (*processor, ParamIDs::klevTrim, 9.0f);
    knob->mouseDoubleClick (uitest::mouseEvent (*knob, { 28.0f, 28.0f }));
    EXPECT_EQ (trim(), 0.0f);

    // The rows build on each other. The sign is dropped, surrounding spaces are allowed, and 45 is
    // held at 30. The refused texts after it must leave that 30 in place, which is why they expect
    // 30 and not 0. "inf" is refused although common number parsers accept it, and "dB 3" is
    // refused because its number does not come first.
    const struct { const char* text; bool taken; float value; } cases[] {
        { "12", true, 12.0f }, { "-12", true, 12.0f }, { " 6.5 ", true, 6.5f }, { "45", true, 30.0f },
        { "abc", false, 30.0f }, { "", false, 30.0f }, { "-", false, 30.0f }, { "inf", false, 30.0f }, { "dB 3", false, 30.0f } };

    // Drops the gesture of the double click, so the count below belongs to the typed texts alone.
    gestures.clear();
    for (const auto& c : cases)
    {
        EXPECT_EQ (knob->setFromTypedText (c.text), c.taken) << c.text;
        EXPECT_NEAR (trim(), c.value, 1e-4f) << c.text;
    }

    // "-12" after "12" changes nothing and so sends nothing.
    const auto record = gestures.of (*processor, ParamIDs::klevTrim);
    // The three are the changes to 12, to 6.5 and to 30.
    EXPECT_EQ (record.begins, 3);
    EXPECT_EQ (record.ends, 3);
    EXPECT_FALSE (record.changedOutsideGesture);
}

// A begun gesture needs its matching end, or the host would go on treating the parameter as held.
// The count of ends is 0 while the drag is open and must reach 1 through the destructor, since
// mouseUp never comes.
TEST_F (TrimFixture, AKnobDestroyedInTheMiddleOfADragClosesItsGesture)
{
    drag (12.0f, { 0.0f, -10.0f }, juce::ModifierKeys::leftButtonModifier, false);
    EXPECT_EQ (gestures.of (*processor, ParamIDs::klevTrim).ends, 0);

    knob.reset();

    const auto record = gestures.of (*processor, ParamIDs::klevTrim);
    EXPECT_EQ (record.begins, 1);
    EXPECT_EQ (record.ends, 1);
}

TEST_F (TrimFixture, TheValueArcGrowsWithTheAttenuationAndTheFullAttenuationDotLightsAtThirty)
{
    // The scale runs backwards: 0 dB sits at 150 degrees and 30 dB at -150, a sweep of 300
    // degrees.
    EXPECT_FLOAT_EQ (TrimKnob::angleForValue (0.0f), 150.0f);
    EXPECT_FLOAT_EQ (TrimKnob::angleForValue (30.0f), -150.0f);

    const auto background = theme.getBackgroundColour();
    // Sets the parameter before drawing, so the picture also shows that the knob follows its
    // parameter. paintEntireComponent includes child components, unlike a direct call to paint.
    const auto paintAt = [&] (float value)
    {
        setPlainValue (*processor, ParamIDs::klevTrim, value);
        return uitest::render (56, 56, background, [&] (juce::Graphics& g) { knob->paintEntireComponent (g, false); });
    };

    // On the track at 90 degrees (3 o'clock), radius 22 around (28, 28), which the arc covers from
    // 15 dB on (it grows from the 0 dB end at 150 degrees); the alarm dot's place.
    const juce::Point<int> rightOfTrack (50, 28), alarmDot (17, 47);
    const auto none = paintAt (0.0f), half = paintAt (15.0f), full = paintAt (30.0f);

    EXPECT_GT (half.getPixelAt (rightOfTrack.x, rightOfTrack.y).getPerceivedBrightness(),
               none.getPixelAt (rightOfTrack.x, rightOfTrack.y).getPerceivedBrightness() + 0.1f);
    // The comparison is with 15 dB and not with 0: at half attenuation the arc is already lit but
    // the dot must still be dark.
    EXPECT_GT (full.getPixelAt (alarmDot.x, alarmDot.y).getPerceivedBrightness(),
               half.getPixelAt (alarmDot.x, alarmDot.y).getPerceivedBrightness() + 0.2f);
}

TEST_F (TrimFixture, EnteringExplainsTheCouplingAndLeavingClearsTheLine)
{
    knob->onHoverText = hoverSink();
    knob->mouseEnter (uitest::mouseEvent (*knob, { 28.0f, 28.0f }, {}));
    knob->mouseExit (uitest::mouseEvent (*knob, { 70.0f, 28.0f }, {}));
    // Comparing the whole list also rules out extra messages between the text and the empty string
    // that clears it.
    EXPECT_EQ (heard, uitest::texts ({ HelpText::klevTrim, {} }));
}

//==================================================================================================
namespace
{
struct StripFixture : StageTwoFixture
{
    // The strip has no processor parameter here; its slider reports through onIntensityChange, and
    // the list receives what arrives after the constructor has hooked it up.
    KlevTopStrip strip { theme };
    juce::Array<float> intensities;

    StripFixture()
    {
        strip.setBounds (0, 0, 533, 80);
        strip.onHoverText = hoverSink();
        strip.onIntensityChange = [this] (float v) { intensities.add (v); };
    }

    juce::String hoverAt (float x, float y)
    {
        strip.mouseMove (uitest::mouseEvent (strip, { x, y }, {}));
        return heard[heard.size() - 1];
    }
};
} // namespace

TEST_F (StripFixture, TheIntensitySliderRunsInTenthsFromZeroToAHundredAndADoubleClickReturnsToFiftyFive)
{
    auto& slider = strip.intensity;
    EXPECT_EQ (slider.getValue(), 55.0);
    EXPECT_TRUE (intensities.isEmpty());
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.1);
    EXPECT_FALSE (slider.getWantsKeyboardFocus());

    slider.setValue (12.34, juce::sendNotificationSync);
    // 12.34 is snapped to the nearest tenth before it is reported, so 12.3 arrives.
    EXPECT_NEAR (intensities.getLast(), 12.3f, 1e-4f);

    slider.mouseDoubleClick (uitest::mouseEvent (slider, { 30.0f, 10.0f }));
    EXPECT_EQ (intensities.getLast(), 55.0f);

    // With the switch off, a full wheel turn must leave the slider at the 55 restored by the
    // double click. The switch is put back before the check.
    SharedFlags::wheelOn = 0;
    slider.mouseWheelMove (uitest::mouseEvent (slider, { 30.0f, 10.0f }, {}), uitest::wheelTurn (1.0f));
    SharedFlags::wheelOn = 1;
    EXPECT_EQ (slider.getValue(), 55.0);
}

TEST_F (StripFixture, HoverZonesIncludeTheirInclusiveEdgesAndTheSlidersOwnEvents)
{
    strip.layoutShiftX = 167;
    // layoutShiftX is a plain field and moves nothing when assigned; resized has to be called for
    // the new positions to apply.
    strip.resized();
    EXPECT_EQ (strip.intensity.getBounds(), juce::Rectangle<int> (390, 14, 91, 20));
    EXPECT_EQ (strip.menuButton.getBounds(), juce::Rectangle<int> (488, 12, 24, 24));

    // The channel-format zone includes its last pixels: x 275 and y 53 still belong to it, while
    // 276 and 54 do not.
    EXPECT_EQ (hoverAt (186.0f, 38.0f), HelpText::klevChannelFormat);
    EXPECT_EQ (hoverAt (275.0f, 53.0f), HelpText::klevChannelFormat);
    EXPECT_EQ (hoverAt (276.0f, 53.0f), juce::String());
    EXPECT_EQ (hoverAt (186.0f, 54.0f), juce::String());
    EXPECT_EQ (hoverAt (400.0f, 20.0f), HelpText::klevIntensity);

    // The editor moves the slider into its header row; its events still reach the strip, in the
    // slider's own coordinates (which here would lie in the channel-format zone).
    juce::Component editor;
    editor.addAndMakeVisible (strip);
    // This takes the slider out of the strip. Adding it does not transfer ownership; it remains a
    // member of the strip.
    editor.addAndMakeVisible (strip.intensity);
    strip.intensity.setBounds (0, 0, 91, 20);
    // (200, 45) would fall in the zone of x 186 to 275 and y 38 to 53 if it were read as a strip
    // position. The strip therefore has to look at which component the event came from before it
    // uses the coordinates.
    const juce::Point<float> inSlider (200.0f - 0.0f, 45.0f);
    const juce::MouseEvent fromSlider (juce::Desktop::getInstance().getMainMouseSource(), inSlider, {},
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &strip.intensity, &strip.intensity, juce::Time::getCurrentTime(), inSlider,
                                       juce::Time::getCurrentTime(), 1, false);
    strip.mouseMove (fromSlider);
    EXPECT_EQ (heard[heard.size() - 1], HelpText::klevIntensity);

    strip.mouseExit (fromSlider);
    EXPECT_EQ (heard[heard.size() - 1], juce::String());
    // Detaches the strip and the slider, which belong to the fixture, before the local editor is
    // destroyed.
    editor.removeAllChildren();
}

TEST_F (StripFixture, TheMenuButtonOpensTheMenuAndExplainsItselfThroughTheStrip)
{
    int menus = 0;
    strip.onMenu = [&menus] { ++menus; };
    strip.resized();
    strip.menuButton.triggerClick();
    // triggerClick posts a message instead of calling the handler, so the count stays at 0 until
    // the queue has been run.
    uitest::runMessages();
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (strip.menuButton.getButtonText(), "Menu");

    strip.menuButton.mouseEnter (uitest::mouseEvent (strip.menuButton, { 5.0f, 5.0f }, {}));
    strip.menuButton.mouseExit (uitest::mouseEvent (strip.menuButton, { 50.0f, 5.0f }, {}));
    // Exactly two texts are expected, so the click before them must not have sent a hover text of
    // its own.
    EXPECT_EQ (heard, uitest::texts ({ HelpText::klevHelpMenu, {} }));
}

TEST_F (StripFixture, TheStripDrawsTheGlyphWhileItHoldsTheSliderAndNothingOnceTheEditorHasIt)
{
    strip.layoutShiftX = 167;
    strip.resized();
    const auto background = theme.getBackgroundColour();
    const auto paintStrip = [&]
    {
        // Calls paint alone, which leaves out child components: what is counted is the strip's own
        // drawing, whoever holds the slider.
        return uitest::render (533, 80, background, [&] (juce::Graphics& g) { strip.paint (g); });
    };

    // The glyph and the frame left of the slider.
    EXPECT_GT (uitest::countInk (paintStrip(), { 360, 10, 30, 28 }, background, 10), 10);

    juce::Component editor;
    // Both children move to the editor before resized runs, so the strip lays itself out again
    // without them. Not a single pixel may then differ, hence the count of 0.
    editor.addAndMakeVisible (strip.intensity);
    editor.addAndMakeVisible (strip.menuButton);
    strip.resized();
    EXPECT_EQ (uitest::countInk (paintStrip(), background, 1), 0);
    editor.removeAllChildren();
}

TEST_F (StripFixture, WithTheThumbOnTheDefaultMarkOnlyTrackTickAndThumbAreDrawn)
{
    // The look is called directly with a chosen thumb position, so the slider itself stays at 55
    // and need not be moved. On a width of 100 pixels, a thumb at 55 falls on the default mark.
    KlevTopStrip::IntensityLaf look (theme);
    const auto background = theme.getBackgroundColour();
    const auto drawAt = [&] (float thumb)
    {
        return uitest::render (100, 20, background, [&] (juce::Graphics& g)
        {
            look.drawLinearSlider (g, 0, 0, 100, 20, thumb, 0.0f, 100.0f, juce::Slider::LinearHorizontal, strip.intensity);
        });
    };

    // Between the thumb and the mark the bright value line lies over the quiet track.
    const auto atMark = drawAt (55.0f), below = drawAt (20.0f);
    // Adds up six rows around the middle of the 20 pixel height at x 35. With the thumb at 20 the
    // value line runs from 20 to 55 and crosses that column; with the thumb at 55 it has no
    // length, so the track is left. Summing several rows avoids depending on the exact row or
    // thickness of the line.
    const auto lineBrightness = [] (const juce::Image& image)
    {
        float sum = 0.0f;
        for (int y = 7; y < 13; ++y)
            sum += image.getPixelAt (35, y).getPerceivedBrightness();
        return sum;
    };
    EXPECT_GT (lineBrightness (below), lineBrightness (atMark) + 0.2f);
    EXPECT_GT (lineBrightness (atMark), 0.05f);   // the track is there
}
