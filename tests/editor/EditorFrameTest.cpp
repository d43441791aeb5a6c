// The editor's frame, headless, on a processor built as a VST3 host builds it: the design grid and
// its letterbox, the header row and engine buttons in pixels, stage dimming, the stored width and
// the size limits, the live values and their floors, "→ TRIM", the host notification and the
// meter resets.

#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/BankHelpGate.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using R = juce::Rectangle<int>;

// Where a child lands in the editor's pixels, its transform included.
R inEditor (PluginEditor& editor, juce::Component& child)
{
    // The area goes through the child's transform as floats and is rounded once at the end.
    // Rounding the local bounds first would shift the edges of children drawn at a fractional
    // scale.
    return editor.getLocalArea (&child, child.getLocalBounds().toFloat()).toNearestInt();
}

// The same mapping without rounding, for the stage-2 pieces: their scale of 643 / 518 leaves edges
// between pixels, so the tests compare them with a tolerance instead.
juce::Rectangle<float> inEditorFloat (PluginEditor& editor, juce::Component& child)
{
    return editor.getLocalArea (&child, child.getLocalBounds().toFloat());
}

// Owns a processor and the editor built on it. The editor is constructed from a reference to the
// processor, so the processor has to exist first and go last.
struct EditorOnProcessor
{
    EditorOnProcessor()
    {
        processor = makeVst3Processor();
        editor = std::make_unique<PluginEditor> (*processor);
    }
    // The order matters: the editor must be gone before the processor it refers to.
    ~EditorOnProcessor() { editor.reset(); processor.reset(); }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};

// A clock the test steps: the editor and the processor read time only through it.
struct SteppedClock
{
    // Saves the clock in use and installs the stepped one. Time restarts at 1.0e6 ms in each
    // instance because now() is static and would otherwise carry on from an earlier test. The
    // large start also keeps times such as now() - 251 well above zero.
    SteppedClock() : saved (PluginProcessor::clock) { now() = 1.0e6; PluginProcessor::clock = [] { return now(); }; }
    ~SteppedClock() { PluginProcessor::clock = saved; }
    // A function-local static, so the clock lambda can reach the time without capturing anything.
    static double& now() { static double t = 0.0; return t; }
    PluginProcessor::ClockFunction saved;
};

// Stages an integrated measurement on both sides of the meter, with a gated count of one each so
// that the readings have a block behind them. The match the editor works from is input minus
// output: -23 in and -20 out give -3.
void giveIntegratedLoudness (LoudnessMeter& meter, float input, float output)
{
    meter.inputGatedCount = 1;
    meter.outputGatedCount = 1;
    meter.inputLufsIntegrated = input;
    meter.lufsIntegrated = output;
}

// Sums colour distances instead of counting pixels, so a dimmed drawing scores lower even though
// it covers the same pixels. Background pixels add nothing, which makes the sum a measure of how
// strongly the area is drawn.
double inkAgainst (const juce::Image& image, R area, juce::Colour background)
{
    // Distances of a step or two are the rounding of a fill in the background's own colour.
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto d = uitest::channelDistance (image.getPixelAt (x, y), background); d > 3)
                sum += d;
    return sum;
}
} // namespace

//==================================================================================================
TEST (EditorContent, LetterboxesToTheDesignAspect)
{
    // The spare space is split between both sides: 2000 wide leaves 2000 - 1442 = 558, so 279 on
    // the left. An odd remainder, 800 - 643 = 157, puts the extra pixel above. An area without
    // width comes back unchanged, so the aspect division must cope with zero.
    const struct { R area, expected; } cases[] {
        { { 0, 0, 1442, 643 }, { 0, 0, 1442, 643 } },
        { { 0, 0, 1443, 643 }, { 0, 0, 1443, 643 } },     // within a pixel of the aspect: the whole window
        { { 0, 0, 1442, 644 }, { 0, 0, 1442, 644 } },
        { { 0, 0, 1442, 800 }, { 0, 79, 1442, 643 } },    // 79 above, 78 below
        { { 0, 0, 2000, 643 }, { 279, 0, 1442, 643 } },
        { { 0, 0, 2884, 1286 }, { 0, 0, 2884, 1286 } },
        { { 0, 0, 0, 643 }, { 0, 0, 0, 643 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PluginEditor::contentBoundsWithin (c.area), c.expected) << c.area.toString();

    // Halves go to the even neighbour, so 12.5 goes down and 13.5 goes up. A plain round-half-up
    // would give 13 for the first and move pieces that land on a half pixel.
    EXPECT_EQ (PluginEditor::nearest (12.5), 12);
    EXPECT_EQ (PluginEditor::nearest (13.5), 14);
}

// Pins the whole layout at scale 1. The left column stacks as 49 + 442 = 491, a gap of 4, 495 + 84
// = 579, the engine buttons from 585 to 610, then the help line from 615 to 637, which leaves 6
// pixels at the bottom. A change to one height shows up in the rows next to it.
TEST (EditorLayout, PlacesEveryPieceAtTheDesignSize)
{
    EditorOnProcessor f;
    auto& e = *f.editor;
    e.setSize (1442, 643);
    // Stops here if the editor did not take the size, since the rectangles below hold at this
    // width alone.
    ASSERT_EQ (e.getWidth(), 1442);

    const std::pair<juce::Component*, R> expected[] {
        { &e.headerBar, { 10, 8, 760, 37 } },
        { &e.meteringRegion, { 10, 49, 760, 442 } },
        { &e.controlsRow, { 10, 495, 760, 84 } },
        { &e.tooltipStrip, { 341, 615, 760, 22 } },
        { &e.tavrinMatchButton, { 679, 14, 60, 25 } },
        { e.bankBar.get(), { 751, 14, 269, 25 } },
        { &e.tavrinUtilityRow, { 1032, 14, 115, 25 } },
        { &e.klevMatchButton, { 1230, 14, 60, 25 } },
        { &e.klevIntensity, { 1327, 14, 74, 25 } },
        { &e.klevMenuButton, { 1409, 14, 25, 25 } },
        { e.bankBrowser.get(), { 575, 45, 857, 438 } },
        { &e.q73InButton, { 630, 585, 85, 25 } },
        { &e.q84InButton, { 727, 585, 85, 25 } },
        { &e.bypassButton, { 882, 585, 85, 25 } },
        { &e.versionWindow, { 448, 179, 546, 284 } },
    };
    for (const auto& [component, area] : expected)
        EXPECT_EQ (inEditor (e, *component), area) << component->getName();

    // The stage-2 panel in its own units, scaled by 643 / 518 from x 780.
    const auto dial = inEditorFloat (e, e.driveDial);
    // 16 units at about 1.2413 are 19.86 pixels, so the dial starts near x 799.86. Whole-pixel
    // comparison would hide an error in the scale.
    EXPECT_NEAR (dial.getX(), 780.0f + 16.0f * PluginEditor::klevPanelScale, 0.01f);
    EXPECT_NEAR (dial.getY(), 80.0f * PluginEditor::klevPanelScale, 0.01f);
    EXPECT_NEAR (dial.getWidth(), 300.0f * PluginEditor::klevPanelScale, 0.01f);
    const auto strip = inEditorFloat (e, e.klevTopStrip);
    // 533 units come to about 661.6 pixels, which puts the strip's right edge near 1441.6, just
    // inside the 1442 wide content.
    EXPECT_NEAR (strip.getRight(), 780.0f + 533.0f * PluginEditor::klevPanelScale, 0.01f);
    EXPECT_NEAR (inEditorFloat (e, e.readoutPanel).getBottom(), 450.0f * PluginEditor::klevPanelScale, 0.01f);

    EXPECT_TRUE (e.bypassButton.isVisible());
    EXPECT_FLOAT_EQ (e.editorScale, 1.0f);
}

TEST (EditorLayout, PlacesEveryPieceAtTwiceTheDesignSize)
{
    EditorOnProcessor f;
    auto& e = *f.editor;
    e.setSize (2884, 1286);
    ASSERT_EQ (e.getWidth(), 2884);
    // Both sides are doubled, so the aspect holds and no letterbox takes part. Not every position
    // doubles with them: the utility row goes from x 1032 to 2067, not 2064, and the engine
    // buttons from y 585 to 1171, not 1170. The table therefore lists measured pixels instead of
    // multiplying the first one.
    EXPECT_FLOAT_EQ (e.editorScale, 2.0f);

    // Design-unit pieces double exactly; pixel-placed ones round their own way at each size.
    const std::pair<juce::Component*, R> expected[] {
        { &e.headerBar, { 20, 16, 1520, 74 } },
        { &e.meteringRegion, { 20, 98, 1520, 884 } },
        { &e.tooltipStrip, { 682, 1230, 1520, 44 } },
        { e.bankBar.get(), { 1504, 28, 538, 50 } },
        { &e.tavrinUtilityRow, { 2067, 28, 230, 50 } },
        { &e.klevMenuButton, { 2818, 28, 50, 50 } },
        { &e.klevIntensity, { 2654, 28, 148, 50 } },
        { &e.klevMatchButton, { 2460, 28, 120, 50 } },
        { &e.tavrinMatchButton, { 1359, 28, 120, 50 } },
        { e.bankBrowser.get(), { 1150, 90, 1714, 876 } },
        { &e.q73InButton, { 1260, 1171, 170, 50 } },
        { &e.q84InButton, { 1454, 1171, 170, 50 } },
        { &e.bypassButton, { 1764, 1171, 170, 50 } },
    };
    for (const auto& [component, area] : expected)
        EXPECT_EQ (inEditor (e, *component), area) << component->getName();

    // The browser keeps 0.4 h inside the content on both sides.
    const auto browser = inEditor (e, *e.bankBrowser);
    // 20 is 0.4 of the 50 pixel height the header buttons have at this size. The right edge sits
    // exactly on its limit: 1150 + 1714 = 2864.
    EXPECT_GE (browser.getX(), 20);
    EXPECT_LE (browser.getRight(), 2884 - 20);
}

TEST (EditorLayout, ALetterboxedWindowLaysOutInsideItsContent)
{
    EditorOnProcessor f;
    auto& e = *f.editor;
    e.setSize (1442, 800);
    // The content keeps its design size and moves down by 79, so the pieces keep their x and gain
    // 79 in y: the header goes from 8 to 87 and the engine buttons from 585 to 664.
    EXPECT_EQ (e.contentBounds(), R (0, 79, 1442, 643));
    EXPECT_EQ (inEditor (e, e.headerBar), R (10, 87, 760, 37));
    EXPECT_EQ (inEditor (e, e.q73InButton), R (630, 664, 85, 25));

    // Black outside the content, the theme's background inside it.
    const auto image = uitest::snapshot (e);
    // The samples are chosen by band: y 40 lies in the upper one, which ends at 79, and y 790 in
    // the lower one, which starts at 79 + 643 = 722. The third, at x 5, is inside the content but
    // left of the panels, which begin at x 10, so bare background shows there.
    EXPECT_EQ (image.getPixelAt (5, 40), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (700, 790), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (5, 300), e.mainTheme.getBackgroundColour());
}

TEST (EditorLayout, ATallerHelpLineMovesTheRowsAboveItUp)
{
    EditorOnProcessor f;
    auto& e = *f.editor;
    e.setSize (1442, 643);
    // A help text of many lines cannot fit at any font height, so the line asks for more room.
    e.tooltipStrip.helpTexts.add (juce::StringArray::fromTokens ("a b c d e f g h i j k l m n o p q r s t u v w x y z 1 2 3 4 5 6 7 8 9", " ", "").joinIntoString ("\n"));
    // Fits the font again for the text just added, before the height is asked for. The argument 22
    // is the line's height at the design size.
    e.tooltipStrip.fitFont();
    const auto h = e.tooltipStrip.preferredHeight (22);
    // Guards the checks below: if the text still fitted the normal line, the rows would not have
    // to move and the test would prove nothing.
    ASSERT_GT (h, 30);
    // Called by hand because the window size has not changed, so setSize would not trigger a new
    // layout.
    e.resized();

    // The line now ends at the window's bottom edge and the rows above hang from its top. With h =
    // 28 the row formulas give the design positions again: 643 - 28 - 120 = 495 and 643 - 28 - 30
    // = 585. The metering region keeps its top at 49 and gives up the height, 470 - 28 = 442.
    EXPECT_EQ (inEditor (e, e.tooltipStrip), R (341, 643 - h, 760, h));
    EXPECT_EQ (inEditor (e, e.controlsRow), R (10, 643 - h - 120, 760, 84));
    EXPECT_EQ (inEditor (e, e.meteringRegion), R (10, 49, 760, 470 - h));
    EXPECT_EQ (inEditor (e, e.q73InButton), R (630, 643 - h - 30, 85, 25));
}

TEST (EditorLayout, EveryLayoutStoresTheContentWidth)
{
    EditorOnProcessor f;
    // Too tall for the aspect, so the bands lie above and below and the content still spans all
    // 1600 pixels.
    f.editor->setSize (1600, 1000);
    // Read straight from the parameter state, which is what the next editor opens from.
    const auto stored = (int) f.processor->parameters.state.getProperty (StateKeys::windowWidth);
    EXPECT_EQ (stored, f.editor->contentBounds().getWidth());
    EXPECT_EQ (stored, 1600);
}

//==================================================================================================
TEST (EditorPainting, DimsTheStagesThatAreOutAndSparesTheEngineButtons)
{
    // Dimming is judged by comparing pictures of the same editor: the live one is the reference,
    // then one stage is switched out, then the whole plug-in is bypassed. The areas end at y 579,
    // above the engine buttons at 585, so a lit or unlit button cannot disturb the sums.
    EditorOnProcessor f;
    auto& e = *f.editor;
    e.setSize (1442, 643);
    const auto background = e.mainTheme.getBackgroundColour();
    // Above the engine buttons, which are spared and light up with their parameters (BYPASS too).
    const R stageOne { 0, 49, 780, 530 }, stageTwo { 790, 49, 640, 530 };

    const auto live = uitest::snapshot (e);
    uitest::savePicture (live, "editor-live.png");

    // Parameters are changed and the editor is drawn again at once, without a timer tick between,
    // so painting has to read the stage state itself.
    setPlainValue (*f.processor, ParamIDs::q73In, 0.0f);
    const auto stageOneOut = uitest::snapshot (e);
    uitest::savePicture (stageOneOut, "editor-q73-out.png");
    // The dimmed stage must lose at least 40 % of its ink, while the other stage must match the
    // live picture exactly. An overlay that spills past its own stage fails the second check.
    EXPECT_LT (inkAgainst (stageOneOut, stageOne, background), 0.6 * inkAgainst (live, stageOne, background));
    EXPECT_EQ (inkAgainst (stageOneOut, stageTwo, background), inkAgainst (live, stageTwo, background));
    const auto button = inEditor (e, e.q73InButton);
    EXPECT_EQ (stageOneOut.getPixelAt (button.getX() + 2, button.getCentreY()),
               uitest::snapshot (e).getPixelAt (button.getX() + 2, button.getCentreY()));
    // Compared pixel by pixel: the other engine's button must not change at all when stage one
    // goes out.
    EXPECT_EQ (uitest::countDifferentPixels (stageOneOut.getClippedImage (inEditor (e, e.q84InButton)),
                                             live.getClippedImage (inEditor (e, e.q84InButton))), 0);

    // Stage one comes back in first, so the dimming seen next is the work of bypass alone.
    setPlainValue (*f.processor, ParamIDs::q73In, 1.0f);
    setPlainValue (*f.processor, ParamIDs::bypass, 1.0f);
    const auto bypassed = uitest::snapshot (e);
    uitest::savePicture (bypassed, "editor-bypassed.png");
    EXPECT_LT (inkAgainst (bypassed, stageOne, background), 0.6 * inkAgainst (live, stageOne, background));
    EXPECT_LT (inkAgainst (bypassed, stageTwo, background), 0.6 * inkAgainst (live, stageTwo, background));
}

TEST (EditorPainting, SnapshotsInBothThemes)
{
    EditorOnProcessor f;
    auto& e = *f.editor;
    e.setSize (1442, 643);
    uitest::savePicture (uitest::snapshot (e), "editor-amber.png");

    // Switched on an editor that has already been drawn, so colours cached from the first picture
    // would show up in the second.
    e.mainTheme.setTheme (PhosphorThemeType::green);
    const auto green = uitest::snapshot (e);
    uitest::savePicture (green, "editor-green.png");
    EXPECT_EQ (green.getPixelAt (5, 300), e.mainTheme.getBackgroundColour());
    // A background pixel of the right colour would also pass on an empty picture, so the drawing
    // itself has to leave a good amount of ink.
    EXPECT_GT (uitest::countInk (green, e.mainTheme.getBackgroundColour(), 20), 1000);
}

TEST (EditorLamps, SwitchingAStageOutRepaintsWithinOneLampTick)
{
    EditorOnProcessor f;
    EXPECT_TRUE (f.editor->stage1Live);
    setPlainValue (*f.processor, ParamIDs::q73In, 0.0f);
    // The tick is called directly instead of waiting for the timer. The live flags are the state
    // the editor remembers between ticks, and one tick must bring stage one up to date and leave
    // stage two alone.
    f.editor->tickStageLamps();
    EXPECT_FALSE (f.editor->stage1Live);
    EXPECT_TRUE (f.editor->stage2Live);
}

//==================================================================================================
TEST (EditorStageTwoIntensity, OpensAtTheStoredValueOrAt55)
{
    // The accepted range is 0 to 100 with both ends included. Values outside it fall back to 55
    // and are not clamped, so 120 does not open at 100. Numeric text is read as a number; other
    // text, NaN and infinity get the default.
    const struct { juce::var stored; float opensAt; } cases[] {
        { juce::var(), 55.0f },
        { 120, 55.0f },
        { -1, 55.0f },
        { 0, 0.0f },
        { 100, 100.0f },
        { 30.5, 30.5f },
        { "42", 42.0f },
        { "abc", 55.0f },
        { std::numeric_limits<double>::quiet_NaN(), 55.0f },
        { std::numeric_limits<double>::infinity(), 55.0f },
    };
    for (const auto& c : cases)
    {
        auto processor = makeVst3Processor();
        // A void case stores nothing at all, which is how a state without this setting looks.
        if (! c.stored.isVoid())
            processor->setExtraValue (c.stored, StateKeys::klevIntensity, StateKeys::extra);
        // Built after the value is stored, because the setting is taken up during construction.
        // Declared after the processor, it is also destroyed before it.
        PluginEditor editor (*processor);
        // The percentage becomes a fraction of 0.2475: 55 gives 0.136125 and 100 gives 0.2475.
        EXPECT_FLOAT_EQ (editor.klevTheme.getIntensityOffset(), c.opensAt / 100.0f * 0.2475f) << c.stored.toString();
        // A NaN that slipped through would spread into the phosphor colours, so one of them is
        // checked as well.
        EXPECT_TRUE (std::isfinite (editor.klevTheme.phosphorColour (0.5f).getFloatRed()));
    }
}

//==================================================================================================
TEST (EditorStageOneReference, OpensWithTheStoredFivePointOneChoiceAndKeepsOneTheLayoutCannotServe)
{
    const struct { bool available; juce::var stored; bool active; const char* keptAs; } cases[] {
        { true, 1, true, "1" },
        { true, 0, false, "0" },
        { true, juce::var(), false, "0" },
        { false, 1, false, "1" },   // kept for a later layout that offers 5.1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString() + (c.available ? " available" : " unavailable"));
        auto processor = makeVst3Processor();
        // Availability has to be set before the editor is built, since construction decides
        // whether the stored choice can be made active.
        processor->meterReference51Available = c.available;
        if (! c.stored.isVoid())
            processor->setExtraValue (c.stored, StateKeys::meterRef51, StateKeys::extra);
        PluginEditor editor (*processor);
        // The active state and the stored choice are checked apart. In the last case they differ:
        // 5.1 stays off because the layout has none, yet the stored 1 must not be overwritten with
        // 0.
        EXPECT_EQ (processor->meterReference51Active.load(), c.active);
        EXPECT_EQ (processor->getExtraString (StateKeys::meterRef51), c.keptAs);
    }
}

TEST (EditorStoredWidth, ValuesFromOutsideAreClampedOrRefused)
{
    // A result of 0 means refused, so the caller moves on to its next source. Values from 1 up are
    // clamped to 721, half the design width, and to 16384, and fractions are cut off, so 1500.7
    // gives 1500. The 2^40 and 20-digit cases would wrap or overflow if they were converted to int
    // before the clamp.
    const struct { juce::var value; int width; } cases[] {
        { juce::var(), 0 }, { 0, 0 }, { -5, 0 }, { 0.5, 0 }, { "abc", 0 }, { "", 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { std::numeric_limits<double>::infinity(), 0 },
        { 1, 721 }, { 500, 721 }, { 1500, 1500 }, { "1500", 1500 }, { 1500.7, 1500 },
        { 16384, 16384 }, { 1.0e30, 16384 }, { (juce::int64) 1 << 40, 16384 }, { "99999999999999999999", 16384 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PluginEditor::storedWidthFrom (c.value), c.width) << c.value.toString();
}

TEST (EditorStoredWidth, OpensAtTheStateWidthThenEXTRAThenTheDefaultPreset)
{
    // The default preset may set a width or none, so the expected value is looked up the same way
    // and falls back to the design width.
    const auto defaultWidth = q7384p::KRBankStore::readDefaultWindowWidth();
    const auto fallback = defaultWidth > 0 ? defaultWidth : 1442;

    // The state property wins over EXTRA, and a refused value counts as none: 0 with "900" opens
    // at 900. A small value is raised and does not fall through, so 500 opens at 721. The huge one
    // is first cut to 16384 and then to 5768, four times the design width.
    const struct { juce::var property; juce::String extra; int opensAt; } cases[] {
        { 1200, "", 1200 },
        { 1200, "900", 1200 },
        { juce::var(), "900", 900 },
        { 0, "900", 900 },
        { juce::var(), "", fallback },
        { 500, "", 721 },
        { juce::var(), "300", 721 },
        { 1.0e12, "", 5768 },            // no display here: 5768 is the widest window
        { "junk", "junk", fallback },
    };
    for (const auto& c : cases)
    {
        auto processor = makeVst3Processor();
        if (! c.property.isVoid())
            processor->parameters.state.setProperty (StateKeys::windowWidth, c.property, nullptr);
        if (c.extra.isNotEmpty())
            processor->setExtraValue (c.extra, StateKeys::windowWidth, StateKeys::extra);

        // Both sources are in place before this line, because the opening size is settled in the
        // constructor.
        PluginEditor editor (*processor);
        EXPECT_EQ (editor.getWidth(), c.opensAt) << c.property.toString() << " / " << c.extra;
        // The height follows from the width that was really used: 900 wide gives 401.3, so 401.
        EXPECT_EQ (editor.getHeight(), PluginEditor::nearest (c.opensAt * 643.0 / 1442.0));
    }
}

TEST (EditorSizeRules, LimitsFollowTheDisplayAndTheScale)
{
    // The maximum is 90 % of the user area divided by the scale: 1920 x 0.9 / 2 = 864. The minimum
    // is half the design size, halved again for the host flag at scale 2. If the maximum is
    // smaller, the minimum comes down to it, as on 600 x 300. The widest window also respects the
    // height: 540 high allows 540 x 1442 / 643 = 1211. With an empty area the limits divide 5768
    // by the scale, but the widest width stays 5768.
    const struct { R userArea; float scale; bool reaper; PluginEditor::SizeLimits limits; int widest; } cases[] {
        { { 0, 0, 1920, 1040 }, 1.0f, false, { 721, 322, 1728, 936 }, 1728 },
        { { 0, 0, 1280, 720 }, 1.0f, false, { 721, 322, 1152, 648 }, 1152 },
        { { 0, 0, 1920, 1040 }, 2.0f, false, { 721, 322, 864, 468 }, 864 },
        { { 0, 0, 1920, 1040 }, 2.0f, true, { 360, 161, 864, 468 }, 864 },
        { { 0, 0, 600, 300 }, 1.0f, false, { 540, 270, 540, 270 }, 540 },
        { { 0, 0, 3840, 600 }, 1.0f, false, { 721, 322, 3456, 540 }, 1211 },
        { {}, 1.0f, false, { 721, 322, 5768, 2572 }, 5768 },
        { {}, 2.0f, false, { 721, 322, 2884, 1286 }, 5768 },
    };
    for (const auto& c : cases)
    {
        const auto limits = PluginEditor::sizeLimitsFor (c.userArea, c.scale, c.reaper);
        SCOPED_TRACE (c.userArea.toString() + " at " + juce::String (c.scale));
        EXPECT_EQ (limits.minWidth, c.limits.minWidth);
        EXPECT_EQ (limits.minHeight, c.limits.minHeight);
        EXPECT_EQ (limits.maxWidth, c.limits.maxWidth);
        EXPECT_EQ (limits.maxHeight, c.limits.maxHeight);
        EXPECT_EQ (PluginEditor::maxWidthFor (c.userArea, c.scale), c.widest);
    }

    // A stored 1442 on a 1280 x 720 display opens at 1152 x 514; a height limit takes over too.
    EXPECT_EQ (PluginEditor::initialSizeFor (1442, 1152, 648), juce::Point<int> (1152, 514));
    // Both limits leave room, so the stored size is used as it is.
    EXPECT_EQ (PluginEditor::initialSizeFor (1442, 1728, 936), juce::Point<int> (1442, 643));
    // Here the height decides: 643 does not fit into 540, so the width shrinks to 1211 to keep the
    // aspect.
    EXPECT_EQ (PluginEditor::initialSizeFor (1442, 3456, 540), juce::Point<int> (1211, 540));
}

TEST (EditorSizeRules, AHostScaleOfTwoHalvesTheWidestWindowAndShrinksAtOnce)
{
    EditorOnProcessor f;
    auto& e = *f.editor;
    // 4000 is allowed at scale 1, where the limit is 5768, but too wide at scale 2. The scale
    // change alone must bring the window down.
    e.setSize (4000, PluginEditor::nearest (4000 * 643.0 / 1442.0));
    e.setScaleFactor (2.0f);
    EXPECT_FLOAT_EQ (e.editorScreenScale(), 2.0f);
    EXPECT_EQ (e.getConstrainer()->getMaximumWidth(), 2884);   // no display here: 5768 / 2
    EXPECT_EQ (e.getWidth(), 2884);
    EXPECT_EQ (e.getHeight(), 1286);

    // The posted nudge runs later and leaves the size as it was.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (e.getWidth(), 2884);
    EXPECT_EQ (e.getHeight(), 1286);
}

//==================================================================================================
TEST (EditorLiveValues, LiveReadingsDropToTheirFloors250MsAfterTheLastBlock)
{
    // Declared before the editor and processor, so the previous clock comes back after both are
    // destroyed.
    SteppedClock clock;
    EditorOnProcessor f;
    auto& p = *f.processor;
    auto& m = p.loudnessMeter;
    // The readings differ from each other and from their floors, so a field fed from the wrong
    // source shows up. Gain reduction is stored as a positive amount here and handed to the panel
    // as a negative one.
    m.lufsShortTerm = -18.0f; m.lufsMomentary = -17.0f; m.lufsIntegrated = -19.0f; m.loudnessRange = 6.0f;
    m.correlation = 0.4f; m.grSlow = 2.0f; m.grFast = 1.0f; m.grMax = 5.0f; m.truePeakMaxDb = -1.5f;
    m.inputPeakDb[0] = -3.0f; m.inputPeakDb[1] = -4.0f;
    p.inputAverageDb[0] = -12.0f; p.inputAverageDb[1] = -13.0f;
    p.readouts.peakInHeldDb = -6.0f; p.readouts.peakInDb = -7.0f; p.readouts.clipDepthDb = 1.5f;
    p.readouts.truePeakDb = -2.0f; p.readouts.lufsIntegrated = -15.0f; p.readouts.clipBalanceFront = 0.3f;

    // The two ages lie one millisecond on either side of the 250 ms limit.
    for (const auto& [age, live] : { std::pair { 249.0, true }, std::pair { 251.0, false } })
    {
        SCOPED_TRACE (age);
        // The last block is moved back in time while the clock stands still, so both ages are
        // tested on the same readings.
        p.lastBlockEndMs = SteppedClock::now() - age;
        EXPECT_EQ (f.editor->stage1IsLive(), live);

        const auto loudness = f.editor->feedLoudnessPanel();
        // The floor depends on the reading: -140 for levels, 1 for correlation and 0 for gain
        // reduction, the values a silent meter rests at.
        EXPECT_EQ (loudness.lufsShortTerm, live ? -18.0f : -140.0f);
        EXPECT_EQ (loudness.lufsMomentary, live ? -17.0f : -140.0f);
        EXPECT_EQ (loudness.correlation, live ? 0.4f : 1.0f);
        EXPECT_EQ (loudness.grSlow, live ? -2.0f : 0.0f);
        EXPECT_EQ (loudness.grFast, live ? -1.0f : 0.0f);
        EXPECT_EQ (loudness.lufsIntegrated, -19.0f);   // held values stay
        EXPECT_EQ (loudness.lra, 6.0f);
        EXPECT_EQ (loudness.truePeakMax, -1.5f);
        EXPECT_EQ (loudness.grMax, -5.0f);

        const auto input = f.editor->feedInputMeter();
        EXPECT_EQ (input.levelLeft, live ? -12.0f : -140.0f);
        EXPECT_EQ (input.levelRight, live ? -13.0f : -140.0f);
        EXPECT_EQ (input.peakHoldLeft, -3.0f);

        f.editor->refreshLiveReadouts();
        f.editor->refreshLiveReadouts();   // the panel's record goes out every second tick
        EXPECT_EQ (f.editor->driveLiveLevel, live ? -7.0f : -140.0f);
        EXPECT_EQ (f.editor->driveLiveClip, live ? 1.5f : 0.0f);
        // Peak in comes from the held value, -6, whereas the drive dial above uses the momentary
        // -7. Both drop once the audio is stale; the integrated loudness stays.
        EXPECT_EQ (f.editor->lastReadouts.peakIn, live ? -6.0f : -140.0f);
        EXPECT_EQ (f.editor->lastReadouts.truePeak, live ? -2.0f : -140.0f);
        EXPECT_EQ (f.editor->lastReadouts.clipBalanceFront, live ? 0.3f : 0.0f);
        EXPECT_EQ (f.editor->lastReadouts.lufsIntegrated, -15.0f);
    }

    // Fresh audio but the stage switched out: floors again.
    p.lastBlockEndMs = SteppedClock::now() - 10.0;
    setPlainValue (p, ParamIDs::q73In, 0.0f);
    EXPECT_EQ (f.editor->feedLoudnessPanel().lufsShortTerm, -140.0f);
}

TEST (EditorLiveValues, MatchIntoTrimCommitsTheSoftenedCutAsOneGesture)
{
    // Counts what a host would see. One begin, one change and one end make a single automation and
    // undo step.
    struct GestureCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
        int begins = 0, changes = 0, ends = 0;
    };

    // The cut is 18 * tanh (match / 18), which leaves small values almost alone and flattens large
    // ones, and it is added to the trim already set. In the first case -10 - 2.97 = -12.97 stops
    // at the trim's lower limit of -12.
    const struct { float match, trimBefore, trimAfter; } cases[] {
        { -3.0f, -10.0f, -12.0f },                                   // limited
        { -3.0f, 0.0f, 18.0f * std::tanh (-3.0f / 18.0f) },          // about -2.97
        { 2.0f, 0.0f, 0.0f },                                        // a louder input: never a boost
        { -0.04f, 0.0f, 0.0f },                                      // below the threshold: nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.match);
        EditorOnProcessor f;
        setPlainValue (*f.processor, ParamIDs::trim, c.trimBefore);
        giveIntegratedLoudness (f.processor->loudnessMeter, -20.0f + c.match, -20.0f);
        GestureCounter counter;
        f.processor->addListener (&counter);
        f.editor->matchToTrim();
        // Removed before the counter goes out of scope, because the processor keeps just a pointer
        // to it.
        f.processor->removeListener (&counter);

        auto& trim = parameterOf (*f.processor, ParamIDs::trim);
        EXPECT_NEAR (trim.convertFrom0to1 (trim.getValue()), c.trimAfter, 0.051);
        // The idle cases hold the same literal on both sides, so exact comparison is enough to
        // tell them apart. They must not even open an empty gesture.
        const bool acts = c.trimAfter != c.trimBefore;
        EXPECT_EQ (counter.begins, acts ? 1 : 0);
        EXPECT_EQ (counter.ends, acts ? 1 : 0);
        EXPECT_EQ (counter.changes, acts ? 1 : 0);
        // A commit starts the match over.
        EXPECT_EQ (f.processor->loudnessMeter.lufsIntegrated.load() <= -140.0f, acts);
    }
}

TEST (EditorLiveValues, TrimOfferHasHysteresisAndIsWithdrawnWhereAPressStopsActing)
{
    EditorOnProcessor f;
    // The cut that each match offset gives, in the order a programme might move.
    const auto matchForCut = [] (float cut) { return 18.0f * std::atanh (cut / 18.0f); };
    // The steps share one editor and depend on their order: -0.07 is still offered after -0.1001
    // but not after -0.0499. The offer starts at a cut of 0.1 dB and ends below 0.05 dB, which
    // keeps the label from flickering near the threshold.
    const struct { float cut; bool offered; } steps[] {
        { -0.06f, false },   // never offered until a cut of 0.1 dB
        { -0.1001f, true },
        { -0.07f, true },    // hysteresis
        { -0.0501f, true },
        { -0.0499f, false }, // withdrawn where a press would do nothing
        { -0.07f, false },
        { -0.2f, true },
        { 1.0f, false },     // a quieter output is never offered
    };
    for (const auto& step : steps)
    {
        giveIntegratedLoudness (f.processor->loudnessMeter, matchForCut (step.cut), 0.0f);
        EXPECT_EQ (f.editor->feedLoudnessPanel().trimCommitAvailable, step.offered) << step.cut;
    }

    f.processor->loudnessMeter.lufsIntegrated = -140.0f;   // no measurement: nothing to offer
    EXPECT_FALSE (f.editor->feedLoudnessPanel().trimCommitAvailable);

    // NaN stays NaN and does not turn into a cut, while a positive match gives exactly zero
    // because the trim is never raised.
    EXPECT_TRUE (std::isnan (PluginEditor::trimCommitCut (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (PluginEditor::trimCommitCut (3.0f), 0.0f);
}

TEST (EditorTimers, StateChangedFlagBecomesExactlyOneNonParameterNotification)
{
    // Keeps a copy of the details of each notification, so both their number and their content can
    // be checked afterwards.
    struct ChangeRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { calls.push_back (details); }
        std::vector<ChangeDetails> calls;
    };

    EditorOnProcessor f;
    ChangeRecorder recorder;
    f.processor->addListener (&recorder);

    // Without the flag a tick must stay silent; otherwise the host would mark the project as
    // changed all the time.
    f.editor->tickStateFollowUp();
    EXPECT_TRUE (recorder.calls.empty());

    f.processor->stateChangedFlag = true;
    f.editor->tickStateFollowUp();
    ASSERT_EQ (recorder.calls.size(), 1u);
    const auto& details = recorder.calls.front();
    // Just this one detail may be set. The others would make a host query latency, parameters or
    // programs again although none of them changed.
    EXPECT_TRUE (details.nonParameterStateChanged);
    EXPECT_FALSE (details.latencyChanged);
    EXPECT_FALSE (details.parameterInfoChanged);
    EXPECT_FALSE (details.programChanged);
    EXPECT_FALSE (f.processor->stateChangedFlag.load());

    // The first tick cleared the flag, so a second one has nothing to report.
    f.editor->tickStateFollowUp();
    EXPECT_EQ (recorder.calls.size(), 1u);
    f.processor->removeListener (&recorder);
}

TEST (EditorTimers, ATimedMessageHoldsTheHelpLineUntilItsDeadline)
{
    SteppedClock clock;
    EditorOnProcessor f;
    auto& e = *f.editor;
    // The switch is shared across the process. It is turned on so that hover texts can appear, and
    // set to 0 again at the end for later tests.
    SharedFlags::tooltipsOn = 1;

    e.showTimedMessage ("A/B - copied.", 4000);
    // A hover text that arrives while a message is held is dropped, not queued: the line is empty
    // after the deadline, and the text has to be sent again.
    e.showHoverHelp ("a hover text");
    EXPECT_EQ (e.tooltipStrip.getText(), "A/B - copied.");

    SteppedClock::now() += 3999.0;
    e.tickStateFollowUp();
    EXPECT_EQ (e.tooltipStrip.getText(), "A/B - copied.");

    // Exactly 4000 ms after the message, so the deadline itself already counts as over.
    SteppedClock::now() += 1.0;
    e.tickStateFollowUp();
    EXPECT_TRUE (e.tooltipStrip.getText().isEmpty());
    e.showHoverHelp ("a hover text");
    EXPECT_EQ (e.tooltipStrip.getText(), "a hover text");

    // Beyond 2^31 ms of uptime the deadline still holds.
    SteppedClock::now() = 3.0e9;
    e.showTimedMessage ("late", 4000);
    e.tickStateFollowUp();
    EXPECT_EQ (e.tooltipStrip.getText(), "late");
    SteppedClock::now() += 4000.0;
    e.tickStateFollowUp();
    SharedFlags::tooltipsOn = 0;
    EXPECT_TRUE (e.tooltipStrip.getText().isEmpty());
}

TEST (EditorMeterResets, EachTargetResetsItsOwnMeasurement)
{
    // Fills the values of all targets at once. Peaks exist as a linear hold and as a dB reading,
    // 0.5 being about -6 dB, and both are set so that the meter starts from a consistent state.
    const auto holdAll = [] (LoudnessMeter& m)
    {
        m.truePeakMaxHold = 0.5f; m.truePeakMaxDb = -6.0f; m.overZero = true;
        m.peakOutHold = 0.5f; m.peakOutDb = -6.0f;
        m.lfePeakHold = 0.5f; m.lfePeakDb = -6.0f;
        m.trimPeakHold = 0.5f; m.trimPeakDb = -6.0f;
        m.truePeakOutHold = 0.5f; m.truePeakOutDb = -6.0f;
        m.grMax = 4.0f; m.lufsIntegrated = -20.0f; m.loudnessRange = 5.0f;
    };
    struct Reading { const char* name; std::function<bool (const LoudnessMeter&)> isReset; };
    // The order of this table is the target number: index 0 is target 0, up to 7. Moving a row
    // changes which reset it is checked against.
    const Reading readings[] {
        { "TP MAX", [] (const LoudnessMeter& m) { return m.truePeakMaxDb.load() <= -140.0f && ! m.overZero.load(); } },
        { "PEAK OUT", [] (const LoudnessMeter& m) { return m.peakOutDb.load() <= -140.0f; } },
        { "LFE PEAK", [] (const LoudnessMeter& m) { return m.lfePeakDb.load() <= -140.0f; } },
        { "TRIM PEAK", [] (const LoudnessMeter& m) { return m.trimPeakDb.load() <= -140.0f; } },
        { "GR MAX", [] (const LoudnessMeter& m) { return m.grMax.load() == 0.0f; } },
        { "LUFS-I", [] (const LoudnessMeter& m) { return m.lufsIntegrated.load() <= -140.0f; } },
        { "LRA", [] (const LoudnessMeter& m) { return m.loudnessRange.load() == 0.0f; } },
        { "TP OUT", [] (const LoudnessMeter& m) { return m.truePeakOutDb.load() <= -140.0f; } },
    };

    EditorOnProcessor f;
    auto& meter = f.processor->loudnessMeter;
    for (int target = 0; target <= 9; ++target)
    {
        // Filled again for each target, so a reset from the round before cannot pass for one of
        // this round.
        holdAll (meter);
        f.processor->meterBankResetRequest = false;
        f.editor->resetMeters (target);
        // Comparing with r == target catches a reset that does nothing as well as one that reaches
        // a neighbour. Targets 8 and 9 must leave all eight readings alone here.
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ (readings[r].isReset (meter), r == target) << "target " << target << ", " << readings[r].name;
        EXPECT_EQ (f.processor->meterBankResetRequest.load(), target == 8);   // the audio thread resets them all
    }
}

TEST (EditorCoupling, AShiftDragOnDriveMovesKlevTrimInsideOneGestureAndStopsAtItsLimits)
{
    EditorOnProcessor f;
    auto& trim = parameterOf (*f.processor, ParamIDs::klevTrim);
    setPlainValue (*f.processor, ParamIDs::klevTrim, 10.0f);

    // Starting remembers the trim of 10, and the drag amounts count from there, not from the last
    // position. 10 + 40 stops at 30, and 10 - 25 stops at 0; counted from 30, the last one would
    // have ended at 5.
    f.editor->coupleDriveStart();
    EXPECT_EQ (f.processor->smoothers.driveGesture.load(), 1);
    f.editor->coupleDriveDrag (5.0f);
    EXPECT_NEAR (trim.convertFrom0to1 (trim.getValue()), 15.0f, 1e-3);
    f.editor->coupleDriveDrag (40.0f);
    EXPECT_NEAR (trim.convertFrom0to1 (trim.getValue()), 30.0f, 1e-3);
    f.editor->coupleDriveDrag (-25.0f);
    EXPECT_NEAR (trim.convertFrom0to1 (trim.getValue()), 0.0f, 1e-3);
    f.editor->coupleDriveEnd();
    // The drive gesture count must return to zero, or the processor would go on treating the dial
    // as held.
    EXPECT_EQ (f.processor->smoothers.driveGesture.load(), 0);
}

TEST (EditorRefusals, ARefusedMatchPressPopsOutOnTheEditorsTicks)
{
    EditorOnProcessor f;
    setPlainValue (*f.processor, ParamIDs::match, 1.0f);
    setPlainValue (*f.processor, ParamIDs::klevMatch, 1.0f);
    // The scene depends on this request: with match already on, switching on the second match
    // makes the processor ask for both to go off.
    ASSERT_TRUE (f.processor->matchOffRequested.load());

    // The two buttons are released by different ticks. This one clears the stage-2 match, and the
    // stage-1 match waits for the loudness feed below.
    f.editor->tickStageLamps();
    EXPECT_EQ (parameterOf (*f.processor, ParamIDs::klevMatch).getValue(), 0.0f);
    EXPECT_GT (parameterOf (*f.processor, ParamIDs::match).getValue(), 0.5f);   // the loudness tick's duty
    f.editor->feedLoudnessPanel();
    EXPECT_EQ (parameterOf (*f.processor, ParamIDs::match).getValue(), 0.0f);
}

TEST (EditorCommands, SettingsTheHostKeepsRaiseTheStateChangedFlagAndLandInEXTRA)
{
    EditorOnProcessor f;
    auto& p = *f.processor;
    // Reads the flag and clears it in one step, so the next command starts from a lowered flag.
    const auto raised = [&p] { return p.stateChangedFlag.exchange (false); };

    f.editor->storeGRRange (24);
    EXPECT_TRUE (raised());
    EXPECT_EQ (p.getExtraString (StateKeys::grStripMaxRange).getIntValue(), 24);

    f.editor->setKlevIntensity (30.0f);
    EXPECT_TRUE (raised());
    EXPECT_FLOAT_EQ (p.getExtraString (StateKeys::klevIntensity).getFloatValue(), 30.0f);
    EXPECT_FLOAT_EQ (f.editor->klevTheme.getIntensityOffset(), 0.3f * 0.2475f);
    // Neither the stored value nor the theme may move, and the flag stays down, so the host is not
    // told of a change that did not happen.
    f.editor->setKlevIntensity (std::numeric_limits<float>::quiet_NaN());   // refused, nothing stored
    EXPECT_FALSE (raised());
    EXPECT_FLOAT_EQ (f.editor->klevTheme.getIntensityOffset(), 0.3f * 0.2475f);

    const auto linkedBefore = p.linkEnabled.load();
    f.editor->toggleKeyLink();
    EXPECT_TRUE (raised());
    EXPECT_NE (p.linkEnabled.load(), linkedBefore);
    f.editor->toggleKeyLink();
    EXPECT_EQ (p.linkEnabled.load(), linkedBefore);

    f.editor->setMeterReference51 (true);   // stereo has no 5.1 fold-down; the request is still noted
    EXPECT_TRUE (raised());

    f.editor->requestReadoutReset();
    EXPECT_TRUE (p.readoutResetRequest.load());
    EXPECT_FALSE (raised());   // a request to the audio thread, nothing to save

    // Index 1 is the right channel, and passing true selects it for the reset.
    p.loudnessMeter.inputPeakHold[1] = 0.5f;
    p.loudnessMeter.inputPeakDb[1] = -6.0f;
    f.editor->resetInputPeak (true);
    EXPECT_LE (p.loudnessMeter.inputPeakDb[1].load(), -140.0f);
}

TEST (EditorHelpGate, TheBrowserAsksTheHelpLineSwitch)
{
    EditorOnProcessor f;
    // The hook has to be in place once an editor exists; calling an empty one would end the test
    // run.
    ASSERT_TRUE (bankHelpGate != nullptr);
    // The gate must read the switch at each call instead of remembering it. Ending on 0 leaves the
    // help line off for later tests.
    for (const int on : { 1, 0 })
    {
        SharedFlags::tooltipsOn = on;
        EXPECT_EQ (bankHelpGate(), on != 0);
    }
}

TEST (EditorTimers, AHostStateLoadBringsItsWidthNameAndBaselineOnTheNextFollowUp)
{
    // A state saved by an instance whose editor was 1200 wide.
    juce::MemoryBlock saved;
    {
        // This processor never gets an editor: the width is written into its state directly, and
        // its own scope ends before the state is loaded elsewhere.
        auto source = makeVst3Processor();
        source->parameters.state.setProperty (StateKeys::windowWidth, 1200, nullptr);
        setPlainValue (*source, ParamIDs::gain, 3.0f);
        source->getStateInformation (saved);
    }

    EditorOnProcessor f;
    // If the editor had opened at 1200 by itself, the width check below could not tell whether the
    // load did anything.
    ASSERT_NE (f.editor->getWidth(), 1200);
    f.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    // Loading the state does not resize the window by itself; the editor notices the new load
    // count on this tick and then takes over width, name and baseline.
    f.editor->tickStateFollowUp();

    EXPECT_EQ (f.editor->getWidth(), 1200);
    EXPECT_EQ (f.editor->getHeight(), PluginEditor::nearest (1200 * 643.0 / 1442.0));
    EXPECT_EQ ((int) f.processor->parameters.state.getProperty (StateKeys::windowWidth), 1200);
    EXPECT_EQ (f.editor->stateLoadCount, f.processor->stateLoadCounter.load());
    {
        // The baseline and the loaded preset are read under the state lock, as a host may load a
        // state from another thread.
        const juce::ScopedLock lock (f.processor->stateLock);
        EXPECT_EQ (f.editor->baseline, f.processor->presetBaseline);
        const auto name = f.processor->loadedPreset.name;
        EXPECT_EQ (f.editor->bankBar->presetName, name.isNotEmpty() ? name : juce::String ("INIT"));
    }

    // A window the user resized keeps its size through the next load.
    f.editor->setSize (1600, PluginEditor::nearest (1600 * 643.0 / 1442.0));
    // The same state asks for 1200 again, but the window no longer has the width that the last
    // load gave it, so the user's 1600 wins.
    f.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    f.editor->tickStateFollowUp();
    EXPECT_EQ (f.editor->getWidth(), 1600);
}
