/*
 * Tests the readout panel from its number texts and alarm limits up to trim entry, partial
 * repaints and hover zones. Readings enter through setReadings(), which compares them with the
 * previous ones and leaves the repainted areas in lastRepaints, so each step builds on the one
 * before. Typed trim goes the other way, from the label's editor into the processor's parameter,
 * where a recorder counts gestures. Hover zones are given in design coordinates, while mouse
 * events use the panel's own, whose y is 80 less.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/HelpText.h"
#include "shared/Identifiers.h"
#include "ui/meters/ReadoutPanel.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

namespace
{
struct ReadoutPanelFixture : ::testing::Test
{
    // Declared first because the recorder and the panels refer to this processor and its
    // parameter, so it must be destroyed after them.
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    PhosphorTheme theme;
    uitest::GestureRecorder gestures { *processor };

    ReadoutPanelFixture() { theme.setTheme (PhosphorThemeType::amberStepped); }

    std::unique_ptr<ReadoutPanel> makePanel (bool lfe = false, bool clipBalance = false, bool height = false)
    {
        auto panel = std::make_unique<ReadoutPanel> (theme, parameterOf (*processor, ParamIDs::klevTrim), lfe, clipBalance, height);
        panel->setBounds (0, 0, 185, 370);
        return panel;
    }
};
} // namespace

TEST (ReadoutTexts, DecibelTextsAndAlarms)
{
    // -120 dB and anything lower shows dashes, and zero carries a plus sign. 1.25 lies exactly
    // between two one-digit values and comes out as 1.2, not 1.3.
    const struct { float db; const char* one; const char* three; } cases[] {
        { -120.0f, "-- dB", "-- dB" }, { -140.0f, "-- dB", "-- dB" }, { -60.04f, "-60.0 dB", "-60.040 dB" },
        { 0.0f, "+0.0 dB", "+0.000 dB" }, { -0.3f, "-0.3 dB", "-0.300 dB" }, { 1.25f, "+1.2 dB", "+1.250 dB" } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ReadoutPanel::formatDb1 (c.db), c.one) << c.db;
        EXPECT_EQ (ReadoutPanel::formatDb3 (c.db), c.three) << c.db;
    }

    ReadoutPanel::Readings r;
    r.clipDepth = 3.01f;
    r.truePeakMax = 0.5f;
    r.lufsIntegrated = -7.0f;
    EXPECT_FALSE (ReadoutPanel::lampLit (r));   // not live: no alarm whatever the values
    r.active = true;
    EXPECT_TRUE (ReadoutPanel::isAlarm (r, ReadoutPanel::clipDepthAlarm));
    EXPECT_TRUE (ReadoutPanel::isAlarm (r, ReadoutPanel::truePeakMaxAlarm));
    EXPECT_TRUE (ReadoutPanel::isAlarm (r, ReadoutPanel::lufsAlarm));
    // Each limit itself is still no alarm: 3.0 is quiet where 3.01 was not. The reset also clears
    // active, which has to be set again or the lamp would stay dark for the wrong reason.
    r = {};
    r.active = true;
    r.clipDepth = 3.0f;
    r.truePeakMax = 0.0f;
    r.lufsIntegrated = -8.0f;
    EXPECT_FALSE (ReadoutPanel::lampLit (r));
}

TEST_F (ReadoutPanelFixture, TypedTrimSetsTheAttenuationAsOneGestureAndRefusesTextWithoutANumber)
{
    auto panel = makePanel();
    const auto type = [&] (const juce::String& text)
    {
        panel->trimLabel.showEditor();
        auto* field = panel->trimLabel.getCurrentTextEditor();
        // A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_NE (field, nullptr);
        field->setText (text, false);
        // False means the typed text is kept and committed rather than discarded.
        panel->trimLabel.hideEditor (false);
    };
    // The parameter holds a positive attenuation, so the sign typed does not matter and 45 is
    // limited to 30. The empty text and "abc" leave the 30 from the row before.
    const struct { const char* typed; float attenuation; } cases[] {
        { "12", 12.0f }, { "-6", 6.0f }, { "45", 30.0f }, { "", 30.0f }, { "abc", 30.0f }, { "-12", 12.0f } };
    for (const auto& c : cases)
    {
        type (c.typed);
        EXPECT_NEAR (uitest::plainValue (*processor, ParamIDs::klevTrim), c.attenuation, 0.05f) << c.typed;
        EXPECT_TRUE (panel->trimLabel.getText().isEmpty()) << c.typed;
    }
    uitest::runMessages();
    // The reading shows the attenuation of 12 as a negative trim.
    EXPECT_FLOAT_EQ (panel->getReadings().trim, -12.0f);
    // Four of the six entries contain a number; the refused ones must not even open a gesture.
    EXPECT_EQ (gestures.of (*processor, ParamIDs::klevTrim).begins, 4);
}

TEST_F (ReadoutPanelFixture, OnlyTheBandsThatChangedAreRepainted)
{
    auto panel = makePanel();
    ReadoutPanel::Readings r;
    // A new panel already holds default readings, so nothing differs and nothing is repainted.
    panel->setReadings (r);
    EXPECT_TRUE (panel->lastRepaints.empty());

    r.active = true;
    r.truePeakMax = 0.5f;
    panel->setReadings (r);
    // The TP MAX band (its text and alarm) and the lamp's square.
    ASSERT_EQ (panel->lastRepaints.size(), 2u);
    EXPECT_EQ (panel->lastRepaints[1], juce::Rectangle<int> (27, -1, 36, 36));

    r.peakIn = -6.0f;
    panel->setReadings (r);
    // The lamp was already lit by the true peak, so only the changed band is listed.
    ASSERT_EQ (panel->lastRepaints.size(), 1u);
    // Design y 135 is 55 in the panel; the area must start at least 13 pixels above that to cover
    // the text.
    EXPECT_LE (panel->lastRepaints[0].getY(), 135 - 80 - 13);

    panel->setReadings (r);
    EXPECT_TRUE (panel->lastRepaints.empty());
}

TEST_F (ReadoutPanelFixture, HoverZonesAndThePillFollowTheLayout)
{
    auto plain = makePanel();
    auto wide = makePanel (true, true, true);
    EXPECT_EQ (plain->resetButton.getBounds(), juce::Rectangle<int> (122, 282, 52, 20));
    // The extra rows of the wide panel push the pill down by 48 pixels.
    EXPECT_EQ (wide->resetButton.getBounds(), juce::Rectangle<int> (122, 330, 52, 20));
    EXPECT_EQ (wide->trimKnob.getBounds(), juce::Rectangle<int> (-4, 113, 56, 56));

    // The last two points hit rows that only the wide panel has; on the plain one they fall below
    // the rows and give no zone.
    const struct { float x, y; ReadoutPanel::Zone plainZone, wideZone; } cases[] {
        { 495, 97, ReadoutPanel::lampZone, ReadoutPanel::lampZone }, { 600, 97, ReadoutPanel::titleZone, ReadoutPanel::titleZone },
        { 500, 115, ReadoutPanel::noZone, ReadoutPanel::noZone }, { 500, 130, ReadoutPanel::pkInZone, ReadoutPanel::pkInZone },
        { 500, 300, ReadoutPanel::lufsZone, ReadoutPanel::lufsZone }, { 500, 315, ReadoutPanel::matchZone, ReadoutPanel::matchZone },
        { 500, 370, ReadoutPanel::noZone, ReadoutPanel::lfeZone }, { 500, 395, ReadoutPanel::noZone, ReadoutPanel::clipBalanceZone } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (plain->hoverZoneAt ({ c.x, c.y }), c.plainZone) << c.y;
        EXPECT_EQ (wide->hoverZoneAt ({ c.x, c.y }), c.wideZone) << c.y;
    }

    juce::String heard;
    wide->onHoverText = [&] (const juce::String& text) { heard = text; };
    wide->mouseMove (uitest::mouseEvent (*wide, { 50.0f, 183.0f }));   // design y 263: TP MAX
    EXPECT_EQ (heard, HelpText::klevTpMax);
    ReadoutPanel::Readings r;
    r.active = true;
    r.truePeakMax = 1.0f;
    wide->setReadings (r);
    // The pointer has not moved, yet the text must change, since the help depends on the alarm
    // state at the time of the event.
    wide->mouseMove (uitest::mouseEvent (*wide, { 50.0f, 183.0f }));
    EXPECT_EQ (heard, HelpText::klevAlarmTpMax);

    int resets = 0;
    wide->onReset = [&] { ++resets; };
    wide->resetButton.triggerClick();
    uitest::runMessages();
    EXPECT_EQ (resets, 1);

    uitest::savePicture (uitest::snapshot (*wide), "readout-panel.png");
}
