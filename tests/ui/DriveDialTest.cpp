/*
 * Drives a dial with synthetic mouse and wheel events and checks three results: the parameter
 * value, the gesture brackets the host hears and the order of the coupling callbacks. Further
 * tests hover over points given in polar form around the dial's centre, or paint the dial into an
 * image and compare pixels. The last ones count blurs and compare repaints, to show that reused
 * pictures and partly redone halos match a full drawing. Parameter, theme, recorder and dial are
 * shared through one fixture, which is built anew for each test.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/HelpText.h"
#include "shared/Identifiers.h"
#include "ui/controls/DriveDial.h"
#include "ui/theme/PhosphorGlow.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Goes into the dial's originShiftX and into local(), and the two must agree or hover and pixel
// tests sample the wrong spot.
constexpr float editorShift = 72.0f;

struct DialFixture : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    juce::RangedAudioParameter& drive = parameterOf (*processor, ParamIDs::drive);
    PhosphorTheme theme;
    // Declared ahead of the dial and so destroyed after it: a gesture that the dial ends in its
    // own destructor is still recorded.
    uitest::GestureRecorder gestures { *processor };
    std::unique_ptr<DriveDial> dial = std::make_unique<DriveDial> (theme, drive);

    juce::StringArray events;
    juce::Array<float> coupledChanges;

    DialFixture()
    {
        theme.setTheme (PhosphorThemeType::amberStepped);
        dial->setBounds (0, 0, 300, 300);
        dial->originShiftX = editorShift;
    }

    // Opt-in, so tests that don't call it run the dial with no coupling callbacks set. All three
    // write to one list, which makes their order checkable.
    void wireCoupling()
    {
        dial->onCoupleStart = [this] { events.add ("start"); };
        dial->onCoupleDrag = [this] (float change) { events.add ("drag"); coupledChanges.add (change); };
        dial->onCoupleEnd = [this] { events.add ("end"); };
    }

    // The recorder hears this as a change outside a gesture, so a test that checks
    // changedOutsideGesture clears the recorder after calling it.
    void setNormalised (float n) { drive.setValueNotifyingHost (n); }
    float normalised() const { return drive.getValue(); }

    // Sends a press, a single move and a release. With release false the drag stays open, as if
    // the button were still held.
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods, bool release = true)
    {
        dial->mouseDown (uitest::mouseEvent (*dial, from, mods));
        dial->mouseDrag (uitest::mouseEvent (*dial, to, mods));
        if (release)
            dial->mouseUp (uitest::mouseEvent (*dial, to, mods));
    }

    // A design point of the dial in the component's coordinates.
    static juce::Point<float> local (juce::Point<float> design)
    {
        // Subtracts (88, 80), so the centre at design point (236, 250) lands on (148, 170) in the
        // component.
        return design - juce::Point<float> (16.0f + editorShift, 80.0f);
    }

    // Angles run clockwise from the top, since y grows downwards. At radius 84, 0 degrees gives
    // (236, 166) and 90 degrees gives (320, 250).
    static juce::Point<float> designAt (float degrees, float radius)
    {
        const auto a = juce::degreesToRadians (degrees);
        return { 236.0f + radius * std::sin (a), 250.0f - radius * std::cos (a) };
    }

    juce::Image paintedDial()
    {
        juce::Image image (juce::Image::ARGB, 300, 300, true);
        juce::Graphics g (image);
        // The background goes in first, so that anything the dial draws with transparency blends
        // as it would over the theme's background.
        g.fillAll (theme.getBackgroundColour());
        dial->paintEntireComponent (g, false);
        return image;
    }
};
} // namespace

TEST_F (DialFixture, VerticalDragsCoverTheRangeInTwoHundredPixelsOrTwoThousandFine)
{
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // Changes are in the normalised range: 20 pixels up are 20 / 200 = 0.1 plain and 20 / 2000 =
    // 0.01 fine. Sideways movement counts for nothing. 400 pixels up would add 2.0, but from 0.3
    // just 0.7 is left before the end.
    const struct { juce::Point<float> move; juce::ModifierKeys mods; float change; } cases[] {
        { { 0.0f, -20.0f }, left, 0.1f },   { { 0.0f, -20.0f }, ctrl, 0.01f },
        { { 0.0f, -20.0f }, right, 0.01f }, { { 0.0f, 20.0f }, left, -0.1f },
        { { 80.0f, 0.0f }, left, 0.0f },    { { 0.0f, -400.0f }, left, 0.7f },   // clamped to 1
        { { 0.0f, 400.0f }, left, -0.3f } };                                        // clamped to 0

    for (const auto& c : cases)
    {
        setNormalised (0.3f);
        gestures.clear();
        // Starts from the value read back instead of 0.3, so any rounding done when it was stored
        // is counted in. convertFrom0to1 also snaps the result to a legal value, as the dial's own
        // result must be.
        const auto expected = drive.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, drive.getValue() + c.change));
        drag ({ 150.0f, 150.0f }, juce::Point<float> (150.0f, 150.0f) + c.move, c.mods);
        EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::drive), expected) << c.move.toString();

        const auto record = gestures.of (*processor, ParamIDs::drive);
        // One whole drag must reach the host as one bracket, even when the value runs into an end.
        EXPECT_EQ (record.begins, 1);
        EXPECT_EQ (record.ends, 1);
        EXPECT_FALSE (record.changedOutsideGesture);
    }
}

TEST_F (DialFixture, AShiftLeftDragReportsItsDriveChangeAndAShiftRightDragIsAPlainFineDrag)
{
    wireCoupling();
    setNormalised (0.3f);
    const auto start = uitest::plainValue (*processor, ParamIDs::drive);
    const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    // The two moves end 10 and 30 pixels above the press, which makes 0.05 and 0.15 of the range
    // in total.
    dial->mouseDown (uitest::mouseEvent (*dial, { 150.0f, 150.0f }, shiftLeft));
    dial->mouseDrag (uitest::mouseEvent (*dial, { 150.0f, 140.0f }, shiftLeft));
    dial->mouseDrag (uitest::mouseEvent (*dial, { 150.0f, 120.0f }, shiftLeft));
    dial->mouseUp (uitest::mouseEvent (*dial, { 150.0f, 120.0f }, shiftLeft));

    EXPECT_EQ (events, uitest::texts ({ "start", "drag", "drag", "end" }));
    ASSERT_EQ (coupledChanges.size(), 2);
    // Both reports are in the parameter's units and measured from the start of the drag, not from
    // the previous move. That is why the second is compared with the whole distance travelled.
    EXPECT_NEAR (coupledChanges[0], drive.convertFrom0to1 (drive.convertTo0to1 (start) + 0.05f) - start, 1e-5f);
    EXPECT_NEAR (coupledChanges[1], uitest::plainValue (*processor, ParamIDs::drive) - start, 1e-5f);
    EXPECT_GT (coupledChanges[1], coupledChanges[0]);

    // Emptied so that the second half can show that a right drag with Shift adds no coupling event
    // at all.
    events.clear();
    const auto shiftRight = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier);
    setNormalised (0.3f);
    drag ({ 150.0f, 150.0f }, { 150.0f, 130.0f }, shiftRight);
    EXPECT_TRUE (events.isEmpty());
    // 20 pixels at the fine rate of 2000 give 0.01, as for a right drag without Shift.
    EXPECT_FLOAT_EQ (uitest::plainValue (*processor, ParamIDs::drive), drive.convertFrom0to1 (drive.convertTo0to1 (start) + 0.01f));
}

TEST_F (DialFixture, ADialDestroyedInTheMiddleOfAShiftDragEndsTheCouplingAndTheGesture)
{
    wireCoupling();
    const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // False leaves out the mouse-up, so the gesture is still open when the dial goes.
    drag ({ 150.0f, 150.0f }, { 150.0f, 130.0f }, shiftLeft, false);
    EXPECT_EQ (gestures.of (*processor, ParamIDs::drive).ends, 0);

    // No mouse-up can follow now, so the destructor has to close what the press opened. Without
    // that the host would be left with an open gesture and the coupled side without its end.
    dial.reset();

    EXPECT_EQ (events, uitest::texts ({ "start", "drag", "end" }));
    const auto record = gestures.of (*processor, ParamIDs::drive);
    EXPECT_EQ (record.begins, 1);
    EXPECT_EQ (record.ends, 1);
}

TEST_F (DialFixture, TheWheelStepsOnlyWhenAllowedAndATinyTurnStillMovesOneInterval)
{
    setNormalised (0.5f);
    const auto start = uitest::plainValue (*processor, ParamIDs::drive);
    const auto at = juce::Point<float> (150.0f, 150.0f);
    const auto wheel = [&] (float delta, bool inertial = false, juce::ModifierKeys mods = {})
    {
        dial->mouseWheelMove (uitest::mouseEvent (*dial, at, mods), uitest::wheelTurn (delta, inertial));
        return uitest::plainValue (*processor, ParamIDs::drive);
    };

    // Four turns that must do nothing: an inertial one, one with a button held, one of zero length
    // and one with the wheel switched off.
    EXPECT_FLOAT_EQ (wheel (1.0f, true), start);
    EXPECT_FLOAT_EQ (wheel (1.0f, false, juce::ModifierKeys::leftButtonModifier), start);
    EXPECT_FLOAT_EQ (wheel (0.0f), start);
    SharedFlags::wheelOn = 0;
    EXPECT_FLOAT_EQ (wheel (1.0f), start);
    // The flag is shared, so it is set back here; the remaining turns need it on.
    SharedFlags::wheelOn = 1;
    // The value alone would not show an empty begin and end pair, so the bracket count is checked
    // as well.
    EXPECT_EQ (gestures.totalBegins(), 0);

    // A full turn of 1.0 moves 0.04 of the range.
    EXPECT_FLOAT_EQ (wheel (1.0f), drive.convertFrom0to1 (drive.convertTo0to1 (start) + 0.04f));

    setNormalised (0.5f);
    // At 0.04 per unit this turn is worth 0.000004 of the range, too little to reach the next
    // legal value. It must still move one step of 0.1 in the direction of its sign.
    EXPECT_NEAR (wheel (0.0001f), start + 0.1f, 1e-4f);
    setNormalised (0.5f);
    EXPECT_NEAR (wheel (-0.0001f), start - 0.1f, 1e-4f);

    // At either end a tiny outward turn has nowhere to go: the value stays at 18 or 0.
    setNormalised (1.0f);
    EXPECT_FLOAT_EQ (wheel (0.0001f), 18.0f);
    setNormalised (0.0f);
    EXPECT_FLOAT_EQ (wheel (-0.0001f), 0.0f);

    const auto record = gestures.of (*processor, ParamIDs::drive);
    // The three are the full turn and the two tiny ones from the middle; setNormalised opens no
    // gesture.
    EXPECT_EQ (record.begins, 3);   // the turns at the ends changed nothing and sent nothing
    EXPECT_EQ (record.ends, 3);
}

TEST_F (DialFixture, ADoubleClickReturnsToZeroAndTheValueReadsWithASign)
{
    setNormalised (0.6f);
    dial->mouseDoubleClick (uitest::mouseEvent (*dial, { 150.0f, 150.0f }));
    EXPECT_EQ (uitest::plainValue (*processor, ParamIDs::drive), 0.0f);
    // Zero takes the plus sign too.
    EXPECT_EQ (DriveDial::valueText (dial->currentValue()), "+0.0");
    EXPECT_EQ (DriveDial::valueText (2.5f), "+2.5");
    // The reset must be wrapped in a gesture of its own for the host to record it.
    EXPECT_EQ (gestures.of (*processor, ParamIDs::drive).ends, 1);
}

TEST_F (DialFixture, HoverHelpFollowsTheRingsWithTheirEdgesLeftSilent)
{
    juce::String heard;
    dial->onHoverText = [&heard] (const juce::String& text) { heard = text; };
    const auto hoverAt = [&] (juce::Point<float> design)
    {
        // The marker tells a callback that never came from one that came with empty text, since
        // silence is expected to arrive as an empty string.
        heard = "(nothing)";
        dial->mouseMove (uitest::mouseEvent (*dial, local (design), {}));
        return heard;
    };

    setNormalised (0.0f);
    // At zero drive the inner area has a help text of its own, so the value is raised before the
    // table is checked.
    EXPECT_EQ (hoverAt (designAt (0.0f, 70.0f)), HelpText::klevDriveZero);
    setNormalised (0.4f);

    // Radii sit close to both sides of the ring edges: 76 is silent and 77 is the clip ring, 91.5
    // still is and 92 is silent again, 107 is silent and 108 is the signal arc. On that arc the
    // angle decides as well: 125 degrees is plain arc, 127.5 belongs to the zero line.
    const struct { float degrees, radius; juce::String text; } cases[] {
        { 0.0f, 70.0f, HelpText::klevDrive },      { 0.0f, 73.0f, {} },
        { 0.0f, 76.0f, {} },                       { 90.0f, 77.0f, HelpText::klevClipRingIdle },
        { 90.0f, 91.5f, HelpText::klevClipRingIdle }, { 0.0f, 92.0f, {} },
        { 0.0f, 107.0f, {} },                     { -90.0f, 108.0f, HelpText::klevSignalArc },
        { 135.0f, 120.0f, HelpText::klevZeroLine }, { 127.5f, 120.0f, HelpText::klevZeroLine },
        { 125.0f, 120.0f, HelpText::klevSignalArc }, { 0.0f, 145.0f, {} } };

    for (const auto& c : cases)
        EXPECT_EQ (hoverAt (designAt (c.degrees, c.radius)), c.text) << c.degrees << " at " << c.radius;

    // The clip ring's text depends on whether there is clipping at the moment, so the same ring is
    // asked again.
    dial->setLiveClip (1.0f);
    EXPECT_EQ (hoverAt (designAt (90.0f, 80.0f)), HelpText::klevClipRing);

    // Leaving must send an empty text, or the last help would stay on show.
    dial->mouseExit (uitest::mouseEvent (*dial, { 0.0f, 0.0f }, {}));
    EXPECT_EQ (heard, juce::String());
}

TEST (DriveDialSignalArc, TheArcRunsFromMinusThirtyDecibelsToTheKlevInFortySegments)
{
    // 30 dB spread over 285 degrees, from -150 to 135. -15 dB is half way: 20 segments, ending at
    // -150 + 142.5 = -7.5. -10 dB is two thirds: 26.7 counts as 27 segments, while the end stays
    // at the exact 40 degrees. -29.99 dB yields no segment, so its end stays at the start, and
    // levels above 0 dB are held at the full arc.
    const struct { float level; int segments; float end; } cases[] {
        { -140.0f, 0, -150.0f }, { -30.0f, 0, -150.0f }, { -29.99f, 0, -150.0f },
        { -15.0f, 20, -7.5f },   { -10.0f, 27, 40.0f },   { 0.0f, 40, 135.0f },   { 6.0f, 40, 135.0f } };

    for (const auto& c : cases)
    {
        const auto arc = DriveDial::signalArcFor (c.level);
        EXPECT_EQ (arc.segments, c.segments) << c.level;
        EXPECT_NEAR (arc.endDegrees, c.end, 1e-3f) << c.level;
    }

    EXPECT_EQ (DriveDial::signalRampColour (0.2f), juce::Colour (0xff806600));
    EXPECT_EQ (DriveDial::signalRampColour (0.67f), juce::Colour (0xffffd700));
    EXPECT_EQ (DriveDial::signalRampColour (1.5f), juce::Colour (0xffffe99b));
}

TEST_F (DialFixture, TheClipRingFillsWithTheDepthAndSixDecibelsFillIt)
{
    const auto brightnessAt = [&] (const juce::Image& image, float degrees)
    {
        // Radius 84 lies inside the clip ring, which the hover test finds from 77 to 91.5.
        const auto p = local (designAt (degrees, 84.0f)).roundToInt();
        return image.getPixelAt (p.x, p.y).getPerceivedBrightness();
    };

    const auto idle = paintedDial();
    // 3 of 6 dB fill half the ring: the left side at -90 degrees must light up and the right side
    // at 90 must stay about as it was. 6.5 dB is past the full depth and must reach 120 degrees.
    dial->setLiveClip (3.0f);
    const auto half = paintedDial();
    dial->setLiveClip (6.5f);
    const auto full = paintedDial();

    EXPECT_GT (brightnessAt (half, -90.0f), brightnessAt (idle, -90.0f) + 0.3f);
    EXPECT_NEAR (brightnessAt (half, 90.0f), brightnessAt (idle, 90.0f), 0.1f);
    EXPECT_GT (brightnessAt (full, 120.0f), brightnessAt (idle, 120.0f) + 0.3f);
}

TEST_F (DialFixture, SteadyValuesRepaintWithoutRebuildingAnyGlowAndLiveValuesRebuildOnlyTheirOwn)
{
    dial->setLiveLevel (-6.0f);
    dial->setLiveClip (2.0f);
    // This first paint builds the glows for the values just set, so the count is read after it.
    paintedDial();

    const auto blursBefore = PhosphorGlow::blurCount();
    for (int i = 0; i < 5; ++i)
        paintedDial();
    EXPECT_EQ (PhosphorGlow::blurCount(), blursBefore);

    // Below the repaint thresholds nothing changes at all.
    dial->setLiveLevel (-6.01f);
    // The steps are 0.01 dB of level and 0.005 dB of clip, both too small to count as a new value.
    dial->setLiveClip (2.005f);
    paintedDial();
    EXPECT_EQ (PhosphorGlow::blurCount(), blursBefore);

    // A moving level rebuilds the signal arc's two blurs, and nothing else.
    dial->setLiveLevel (-5.0f);
    // The count is compared after a paint, so work put off until drawing is included.
    paintedDial();
    EXPECT_EQ (PhosphorGlow::blurCount(), blursBefore + 2);

    // No signal: no arc and no halo to build.
    dial->setLiveLevel (-140.0f);
    // Read again after the new level is set, so that the difference belongs to the paint alone.
    const auto blursSilent = PhosphorGlow::blurCount();
    paintedDial();
    EXPECT_EQ (PhosphorGlow::blurCount(), blursSilent);
}

TEST_F (DialFixture, AHeldDialIsCopiedFromItsPictureAndLooksAsItDidWhenDrawn)
{
    dial->setLiveLevel (-6.0f);
    dial->setLiveClip (2.0f);
    const auto drawn = paintedDial();
    // Enough unchanged repaints for the dial to go over from drawing itself to copying its stored
    // picture.
    for (int i = 0; i < 40; ++i)
        paintedDial();
    const auto copied = paintedDial();

    int visiblyDifferent = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (uitest::channelDistance (drawn.getPixelAt (x, y), copied.getPixelAt (x, y)) > 6)
                ++visiblyDifferent;
    // Slight rounding differences are let through: fewer than 450 of the 90,000 pixels may differ
    // by more than 6 in a channel.
    EXPECT_LT (visiblyDifferent, 300 * 300 / 200);

    // A new value is drawn at once.
    dial->setLiveClip (5.0f);
    // Guards against a stale picture: after a change the copy must not be shown again.
    EXPECT_GT (uitest::countDifferentPixels (copied, paintedDial()), 500);
}

TEST_F (DialFixture, LiveHalosRedoneWhereTheyMovedLookExactlyAsOnesBuiltAfresh)
{
    // At the editor's design width, where the halos are also spread to the device's pixels.
    const auto paintScaled = [this] (DriveDial& target)
    {
        // 300 * 1.2413127 is about 372.4, so 373 pixels hold the whole scaled dial.
        juce::Image image (juce::Image::ARGB, 373, 373, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (1.2413127f));
        g.fillAll (theme.getBackgroundColour());
        target.paintEntireComponent (g, false);
        return image;
    };

    // The arc: small steps, a segment boundary, jumps both ways, the first and last segments,
    // silence. The ring: small steps, a jump to a depth whose halo is built at half resolution
    // and back, no clipping.
    const struct { float level, clip; } frames[] {
        { -6.0f, 0.5f }, { -5.9f, 0.6f }, { -5.85f, 1.0f }, { -5.1f, 2.0f }, { -3.0f, 2.1f }, { -12.0f, 1.2f },
        { -11.9f, 3.5f }, { -29.9f, 1.0f }, { -140.0f, 0.0f }, { -4.0f, 0.8f }, { 0.0f, 0.9f }, { 3.0f, 0.9f },
        { -0.3f, 6.5f }, { -0.3f, 0.3f } };

    // The one dial lives through all frames, so its halos carry over from frame to frame. By the
    // arc's rule -5.85 dB gives 32 segments and -5.1 dB gives 33, which is the boundary crossed
    // early in the list.
    for (const auto& frame : frames)
    {
        dial->setLiveLevel (frame.level);
        dial->setLiveClip (frame.clip);
        const auto followed = paintScaled (*dial);

        // Built anew for each frame and so without any earlier halo to reuse. Bounds and shift
        // must equal those of the followed dial, or the pictures would differ for other reasons.
        DriveDial fresh (theme, drive);
        fresh.setBounds (dial->getBounds());
        fresh.originShiftX = editorShift;
        fresh.setLiveLevel (frame.level);
        fresh.setLiveClip (frame.clip);
        // No tolerance here: a single differing pixel means a leftover or a gap in the part that
        // was redone.
        EXPECT_EQ (uitest::countDifferentPixels (followed, paintScaled (fresh)), 0) << frame.level << " dB, " << frame.clip << " dB clip";
    }
}
