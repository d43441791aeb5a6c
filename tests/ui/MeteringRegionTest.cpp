/*
 * Checks how the metering region divides its width, how its children pass on hover text, and when
 * the input meter asks to be painted. The meter runs on a hand-set clock: tick() pulls fresh
 * values through provider and returns whether a paint is due. The order of ticks therefore
 * matters, since a tick's answer depends on what the earlier ones already showed. Drawing is
 * judged by counting pixels that differ from the background.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/HelpText.h"
#include "ui/meters/MeteringRegion.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <vector>

TEST (MeteringRegion, PlacesTheInputMeterTheStripAndThePanelLeftToRight)
{
    PhosphorTheme theme;
    MeteringRegion region (theme);
    // The input meter takes up to 80 pixels and the panel 200 at the right, with gaps of 8 around
    // the strip: at 1000 the strip gets 800 - 8 - 88 = 704. Widths too small for this collapse the
    // strip and panel to zero width instead of going negative.
    const struct { int width; juce::Rectangle<int> input, strip, panel; } cases[] {
        { 85, { 0, 0, 80, 300 }, { 85, 0, 0, 300 }, { 85, 0, 0, 300 } },
        { 300, { 0, 0, 80, 300 }, { 88, 0, 4, 300 }, { 100, 0, 200, 300 } },
        { 1000, { 0, 0, 80, 300 }, { 88, 0, 704, 300 }, { 800, 0, 200, 300 } },
        { 50, { 0, 0, 50, 300 }, { 50, 0, 0, 300 }, { 50, 0, 0, 300 } } };
    for (const auto& c : cases)
    {
        region.setSize (c.width, 300);
        EXPECT_EQ (region.inputMeter.getBounds(), c.input) << c.width;
        EXPECT_EQ (region.grStrip.getBounds(), c.strip) << c.width;
        EXPECT_EQ (region.loudnessPanel.getBounds(), c.panel) << c.width;
    }

    juce::StringArray heard;
    region.setHoverTextCallback ([&] (const juce::String& text) { heard.add (text); });
    // The handlers are called directly, so it does not matter that the last case left the strip
    // and panel with no width.
    region.inputMeter.mouseEnter (uitest::mouseEvent (region.inputMeter, { 20, 50 }));
    region.grStrip.mouseEnter (uitest::mouseEvent (region.grStrip, { 20, 50 }));
    region.loudnessPanel.mouseEnter (uitest::mouseEvent (region.loudnessPanel, { 20, 5 }));
    EXPECT_EQ (heard, uitest::texts ({ HelpText::inputPeak, HelpText::grHistory, HelpText::enginePeak }));
}

TEST (InputMeter, PeakTextsAndTheLevelScale)
{
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    const struct { float db; juce::String text; } cases[] {
        { -140.0f, minus + "140.0" }, { -139.95f, minus + "140.0" }, { -139.94f, minus + "139.9" },
        { -3.24f, minus + "3.2" }, { 0.0f, "0.0" }, { 0.5f, "0.5" }, { 3.0f, "3.0" } };
    for (const auto& c : cases)
        EXPECT_EQ (InputMeter::peakText (c.db), c.text) << c.db;

    // The scale runs linearly from -60 to 0 dB and is clamped at both ends, so -30 gives 30 / 60 =
    // 0.5.
    EXPECT_FLOAT_EQ (InputMeter::fractionFor (-70.0f), 0.0f);
    EXPECT_FLOAT_EQ (InputMeter::fractionFor (-30.0f), 0.5f);
    EXPECT_FLOAT_EQ (InputMeter::fractionFor (2.0f), 1.0f);
}

namespace
{
struct InputMeterFixture : ::testing::Test
{
    PhosphorTheme theme;
    InputMeter meter { theme };
    double now = 5000.0;
    std::vector<bool> resets;

    InputMeterFixture()
    {
        meter.setBounds (0, 0, 80, 230);   // bars 16 high to 216
        meter.clock = [this] { return now; };
    }
};
} // namespace

TEST_F (InputMeterFixture, ClicksOnABarResetItsHoldAndFlashWhileOtherPressesDoNothing)
{
    meter.onPeakReset = [this] (bool right) { resets.push_back (right); };
    // Only 16, 27.9, 55 and 66.5 hit a bar: the left one ends before x 28 and the right one before
    // 67.
    for (float x : { 16.0f, 27.9f, 28.0f, 40.0f, 55.0f, 66.5f, 67.0f, 5.0f })
        meter.mouseDown (uitest::mouseEvent (meter, { x, 100.0f }));
    EXPECT_EQ (resets, (std::vector<bool> { false, false, true, true }));

    // First tick paints (nothing shown yet), then the flash keeps painting until one tick after.
    EXPECT_TRUE (meter.tick());
    now += 150.0;
    EXPECT_TRUE (meter.tick());    // the flash ended since the last tick: one more
    EXPECT_FALSE (meter.tick());

    meter.onPeakReset = nullptr;
    meter.mouseDown (uitest::mouseEvent (meter, { 20.0f, 100.0f }));
    EXPECT_TRUE (meter.tick());    // flashes without a callback too
}

TEST_F (InputMeterFixture, PaintsOnChangesOnlyAndDrawsLevelsAndHolds)
{
    float level = -140.0f;
    int calls = 0;
    meter.provider = [&] (InputMeter& m) { ++calls; m.setLevels (level, -140.0f); m.setPeakHolds (-6.0f, -140.0f); };
    EXPECT_TRUE (meter.tick());
    EXPECT_FALSE (meter.tick());
    level = -30.0f;
    EXPECT_TRUE (meter.tick());

    const auto background = theme.getBackgroundColour();
    // At -30 dB the left fill starts at y 216 - 100 = 116, so the rectangle from 120 must be
    // nearly full and the one ending at 110 empty.
    const auto image = uitest::snapshot (meter);
    // Left: filled over the lower half of its 200-pixel bar, the hold tick at -6 dB (y 35..36).
    EXPECT_GT (uitest::countInk (image, { 17, 120, 10, 90 }, background), 800);
    EXPECT_EQ (uitest::countInk (image, { 17, 50, 10, 60 }, background), 0);
    EXPECT_GE (uitest::countInk (image, { 17, 35, 10, 2 }, background), 18);
    // Right: empty, with no hold tick.
    EXPECT_EQ (uitest::countInk (image, { 56, 18, 10, 196 }, background), 0);
    // The held peak's number over the left bar.
    EXPECT_GT (uitest::countInk (image, { 0, 0, 50, 16 }, background), 10);

    meter.setPaused (true);
    // The level really changes here, so the false below comes from the pause and not from an
    // unchanged value.
    level = -10.0f;
    EXPECT_FALSE (meter.tick());
    EXPECT_EQ (calls, 4);   // the provider runs while paused
}
