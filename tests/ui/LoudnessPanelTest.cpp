#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/HelpText.h"
#include "shared/Identifiers.h"
#include "ui/meters/LoudnessPanel.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct LoudnessPanelFixture : ::testing::Test
{
    PhosphorTheme theme;
    double now = 10000.0;
    LoudnessPanel panel { theme };
    std::vector<LoudnessPanel::ResetTarget> resets;

    LoudnessPanelFixture()
    {
        panel.clock = [this] { return now; };
        panel.setBounds (0, 0, 200, 480);
    }

    void wireResets()
    {
        panel.onReset = [this] (LoudnessPanel::ResetTarget target) { resets.push_back (target); };
    }

    void press (float x, float y)
    {
        panel.mouseDown (uitest::mouseEvent (panel, { x, y }));
        panel.mouseUp (uitest::mouseEvent (panel, { x, y }));
    }

    void pressRow (int row, float x = 100.0f) { press (x, panel.rowTop (row) + 11.0f); }
};
} // namespace

TEST_F (LoudnessPanelFixture, RowsStackByLayoutAndReferenceMode)
{
    using P = LoudnessPanel;
    struct Layout { bool stereo, lfe, refAvailable, want51; int height; std::vector<std::pair<int, float>> tops; };
    const Layout layouts[] {
        // Stereo: CORR at 22, no LFE PEAK.
        { true, false, false, false, 408,
          { { P::corrRow, 22 }, { P::lfePeakRow, -1 }, { P::grSlowRow, 46 }, { P::trimRow, 116 }, { P::lufsIRow, 184 },
            { P::tpOutRow, -1 }, { P::refRow, -1 }, { P::matchRow, 206 }, { P::plrRow, 294 }, { P::groupLufsRow, 316 },
            { P::groupLraRow, 360 }, { P::resetRow, 386 } } },
        // Mono: neither, everything from GR SLOW up 22.
        { false, false, false, false, 386,
          { { P::corrRow, -1 }, { P::lfePeakRow, -1 }, { P::grSlowRow, 24 }, { P::trimRow, 94 }, { P::matchRow, 184 }, { P::resetRow, 364 } } },
        // 5.1 with the 5.1 reference: LFE at 22, TP OUT and REF after LUFS-I, MATCH 44 lower.
        { false, true, true, true, 452,
          { { P::corrRow, -1 }, { P::lfePeakRow, 22 }, { P::grSlowRow, 46 }, { P::lufsIRow, 184 }, { P::tpOutRow, 206 },
            { P::refRow, 228 }, { P::matchRow, 250 }, { P::plrRow, 338 }, { P::groupTpRow, 382 }, { P::resetRow, 430 } } },
        // 5.1 reference offered but LIVE chosen: REF right after LUFS-I, no TP OUT.
        { false, true, true, false, 430, { { P::tpOutRow, -1 }, { P::refRow, 206 }, { P::matchRow, 228 } } } };

    for (const auto& layout : layouts)
    {
        panel.setChannelFormat (layout.stereo ? "STEREO" : layout.lfe ? "5.1" : "MONO", layout.stereo, layout.lfe);
        panel.setReferenceMode (layout.refAvailable, layout.want51);
        panel.setSize (200, 1000);
        EXPECT_EQ (panel.designHeight(), layout.height);
        for (const auto& [row, top] : layout.tops)
        {
            EXPECT_FLOAT_EQ (panel.rowTop (row), top) << "row " << row << " height " << layout.height;
            if (top >= 0.0f)
            {
                EXPECT_EQ (panel.rowAt (top + 1.0f), row) << "row " << row << " height " << layout.height;
            }
        }
        // The knob and its value sit in the TRIM row.
        EXPECT_EQ (panel.trimSlider.getBounds(), juce::Rectangle<int> (4, (int) panel.rowTop (P::trimRow) + 2, 40, 40));
        EXPECT_EQ (panel.trimLabel.getBounds(), juce::Rectangle<int> (160, (int) panel.rowTop (P::trimRow), 40, 22));
    }

    // A panel shorter than its design squeezes the tops, never the 22-unit rows.
    panel.setSize (200, 300);
    EXPECT_FLOAT_EQ (panel.rowTop (P::matchRow), 228.0f * 300.0f / 430.0f);
    // Squeezed rows overlap; the mode rows answer first, as on the full-size panel.
    EXPECT_EQ (panel.rowAt (panel.rowTop (P::matchRow) + 1.0f), P::refRow);
    EXPECT_EQ (panel.rowAt (panel.rowTop (P::matchRow) + 10.0f), P::matchRow);
    EXPECT_EQ (panel.rowAt (-1.0f), -1);
    EXPECT_EQ (panel.rowAt (5.0f), P::peakOutRow);
}

TEST_F (LoudnessPanelFixture, CorrelationStepsThroughWarningAndAlarmWithHysteresis)
{
    const struct { std::vector<float> values; int state; } cases[] {
        { { 0.09f }, 1 }, { { 0.09f, 0.14f }, 1 }, { { 0.09f, 0.15f }, 0 }, { { -0.2f }, 2 },
        { { -0.2f, -0.06f }, 2 }, { { -0.2f, -0.05f }, 1 }, { { -0.2f, -0.05f, 0.5f }, 0 }, { { 0.5f }, 0 } };
    for (const auto& c : cases)
    {
        LoudnessPanel fresh (theme);
        for (auto v : c.values)
            fresh.setCorrelation (v);
        EXPECT_EQ (fresh.getCorrelationState(), c.state) << c.values.back();
    }

    EXPECT_EQ (LoudnessPanel::formatCorrelation (0.874f), "+0.87");
    EXPECT_EQ (LoudnessPanel::formatCorrelation (0.0f), "+0.00");
    EXPECT_EQ (LoudnessPanel::formatCorrelation (-0.2f), "-0.20");
}

TEST_F (LoudnessPanelFixture, EveryResettableRowSendsItsTargetAndTheOthersSendNothing)
{
    using P = LoudnessPanel;
    using T = LoudnessPanel::ResetTarget;
    panel.setChannelFormat ("5.1", false, true);
    panel.setReferenceMode (true, true);
    wireResets();

    const struct { int row; std::vector<T> sent; } cases[] {
        { P::grMaxRow, { T::grMax } }, { P::trimPeakRow, { T::trimPeak } }, { P::tpMaxRow, { T::truePeakMax } },
        { P::lufsIRow, { T::lufsIntegrated } }, { P::lraRow, { T::lra } }, { P::lfePeakRow, { T::lfePeak } },
        { P::tpOutRow, { T::truePeakOut } }, { P::resetRow, { T::all } },
        { P::peakOutRow, {} }, { P::grSlowRow, {} }, { P::grFastRow, {} }, { P::lufsSRow, {} }, { P::lufsMRow, {} },
        { P::plrRow, {} }, { P::matchRow, {} }, { P::groupLufsRow, {} } };
    for (const auto& c : cases)
    {
        resets.clear();
        pressRow (c.row, 100.0f);
        EXPECT_EQ (resets, c.sent) << "row " << c.row;
    }

    // A click on TP MAX stops the blinking over dot at once.
    panel.setTruePeakBelowZero (false);
    pressRow (P::tpMaxRow);
    EXPECT_TRUE (panel.isTruePeakBelowZero());

    // Nothing at all is sent without a reset callback, the reset pill aside.
    panel.onReset = nullptr;
    bool referenceCalled = false;
    panel.onReferenceChanged = [&] (bool) { referenceCalled = true; };
    press (panel.referenceToggleArea().getX() + 8.0f, panel.rowTop (P::refRow) + 11.0f);
    EXPECT_FALSE (referenceCalled);
    EXPECT_TRUE (panel.isReference51());
}

TEST_F (LoudnessPanelFixture, TheReferenceToggleSwitchesOnlyToTheOtherHalf)
{
    using P = LoudnessPanel;
    panel.setChannelFormat ("5.1", false, true);
    panel.setReferenceMode (true, false);
    wireResets();
    std::vector<bool> switched;
    panel.onReferenceChanged = [&] (bool to51) { switched.push_back (to51); };

    const auto box = panel.referenceToggleArea();
    const auto y = [&] { return panel.rowTop (P::refRow) + 11.0f; };
    press (box.getX() + 8.0f, y());     // LIVE already
    press (box.getX() + 40.0f, y());    // 5.1: TP OUT appears and REF moves a row down
    EXPECT_FLOAT_EQ (panel.rowTop (P::tpOutRow), 206.0f);
    press (box.getX() + 40.0f, y());    // 5.1 again
    press (box.getX() - 20.0f, y());    // beside the toggle
    EXPECT_EQ (switched, std::vector<bool> { true });
    EXPECT_TRUE (panel.isReference51());
    EXPECT_TRUE (resets.empty());
}

TEST_F (LoudnessPanelFixture, MatchTextsAndTheCommitButton)
{
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    const struct { float value; juce::String text; } cases[] {
        { std::numeric_limits<float>::quiet_NaN(), {} }, { std::numeric_limits<float>::infinity(), {} },
        { -std::numeric_limits<float>::infinity(), {} }, { -0.04f, minus + "0.0" }, { 0.0f, "+0.0" },
        { -3.26f, minus + "3.3" }, { 1.25f, "+1.2" }, { 2.0f, "+2.0" } };
    for (const auto& c : cases)
        EXPECT_EQ (LoudnessPanel::formatMatch (c.value), c.text) << c.value;

    int commits = 0;
    panel.onCommitMatch = [&] { ++commits; };
    const auto button = panel.commitButtonArea();
    press (button.getCentreX(), button.getCentreY());
    EXPECT_EQ (commits, 0);   // not offered

    panel.setTrimCommitAvailable (true);
    press (button.getCentreX(), button.getCentreY());
    press (button.getX() - 10.0f, button.getCentreY());   // on the row, beside the button
    EXPECT_EQ (commits, 1);

    juce::String lastHelp;
    panel.onHoverText = [&] (const juce::String& text) { lastHelp = text; };
    panel.mouseMove (uitest::mouseEvent (panel, button.getCentre()));
    EXPECT_TRUE (panel.isCommitHovered());
    EXPECT_EQ (lastHelp, HelpText::commitMatch);
    panel.setTrimCommitAvailable (false);
    EXPECT_FALSE (panel.isCommitHovered());
    panel.mouseMove (uitest::mouseEvent (panel, { 10.0f, button.getCentreY() }));
    EXPECT_EQ (lastHelp, HelpText::matchValue);
}

TEST_F (LoudnessPanelFixture, PaintsOnlyOnChangesAnimationsAndTheBlinkOfAHeldOver)
{
    EXPECT_TRUE (panel.tick());    // the first values differ from the zeros of the last check
    EXPECT_FALSE (panel.tick());   // steady
    panel.setLufsShortTerm (-20.0f);
    EXPECT_TRUE (panel.tick());
    EXPECT_FALSE (panel.tick());

    // A steady NaN match compares equal.
    panel.setMatchReadout (false, std::numeric_limits<float>::quiet_NaN());
    panel.tick();
    EXPECT_FALSE (panel.tick());

    // The match pulse animates for two seconds, plus one closing paint.
    panel.startMatchPulse();
    now += 1000.0;
    EXPECT_TRUE (panel.tick());
    now += 1100.0;
    EXPECT_TRUE (panel.tick());
    EXPECT_FALSE (panel.tick());

    // An over held with every value steady: the dot still blinks at 1.5 Hz (lit for a third of
    // a second, dim for a third), so ticks across a blink edge repaint and ticks inside do not.
    panel.setTruePeakBelowZero (false);
    now = 30000.0;   // 1.5 t = 45: the start of a lit phase
    EXPECT_TRUE (panel.tick());
    now += 100.0;
    EXPECT_FALSE (panel.tick());
    now += 300.0;    // dim now
    EXPECT_TRUE (panel.tick());
    now += 300.0;    // lit again
    EXPECT_TRUE (panel.tick());

    // Paused: the provider is still called, nothing is painted.
    int calls = 0;
    panel.provider = [&] (LoudnessPanel& p) { ++calls; p.setLufsShortTerm (-10.0f - (float) calls); };
    panel.setPaused (true);
    EXPECT_FALSE (panel.tick());
    EXPECT_EQ (calls, 1);
}

TEST_F (LoudnessPanelFixture, TypedTrimSetsTheParameterInOneGestureAndTextWithoutANumberIsRefused)
{
    auto processor = makeVst3Processor();
    uitest::GestureRecorder gestures { *processor };
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor->parameters, ParamIDs::trim, panel.trimSlider);

    const auto type = [&] (const juce::String& text)
    {
        panel.trimLabel.showEditor();
        auto* field = panel.trimLabel.getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), juce::String (panel.trimSlider.getValue(), 1));
        field->setText (text, false);
        panel.trimLabel.hideEditor (false);
    };

    const struct { const char* typed; float value; } cases[] {
        { "-3.27", -3.3f }, { "", -3.3f }, { "abc", -3.3f }, { "  ", -3.3f }, { "9", 6.0f }, { "+1.5 dB", 1.5f },
        { "-20", -12.0f }, { "inf", -12.0f }, { "0", 0.0f } };
    for (const auto& c : cases)
    {
        type (c.typed);
        EXPECT_NEAR (uitest::plainValue (*processor, ParamIDs::trim), c.value, 1.0e-4f) << c.typed;
        EXPECT_EQ (panel.trimLabel.getText(), juce::String (c.value, 1)) << c.typed;
    }
    const auto record = gestures.of (*processor, ParamIDs::trim);
    EXPECT_EQ (record.begins, 5);   // one per accepted number that moved the value
    EXPECT_EQ (record.ends, 5);
    EXPECT_FALSE (record.changedOutsideGesture);

    // A move of the parameter itself shows in the label.
    setPlainValue (*processor, ParamIDs::trim, -2.0f);
    uitest::runMessages();
    EXPECT_EQ (panel.trimLabel.getText(), "-2.0");
}

TEST_F (LoudnessPanelFixture, HoverTextsNameTheRowUnderTheMouse)
{
    using P = LoudnessPanel;
    juce::StringArray heard;
    panel.onHoverText = [&] (const juce::String& text) { heard.add (text); };
    panel.mouseEnter (uitest::mouseEvent (panel, { 100.0f, panel.rowTop (P::lufsIRow) + 5.0f }));
    panel.mouseMove (uitest::mouseEvent (panel, { 100.0f, panel.rowTop (P::resetRow) + 5.0f }));
    panel.mouseMove (uitest::mouseEvent (panel, { 100.0f, panel.rowTop (P::corrRow) + 5.0f }));
    panel.mouseExit (uitest::mouseEvent (panel, { 100.0f, -5.0f }));
    EXPECT_EQ (heard, uitest::texts ({ HelpText::lufsIntegrated, HelpText::resetAll, HelpText::correlation, {} }));
}
