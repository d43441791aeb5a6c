#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/HelpText.h"
#include "ui/meters/GRStrip.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct GRStripFixture : ::testing::Test
{
    PhosphorTheme theme;
    GRStrip strip { theme };
    GRStrip::Sample next;
    std::vector<int> ranges;

    GRStripFixture()
    {
        strip.setBounds (0, 0, 400, 200);   // plot x 30..390, y 25..195
        strip.provider = [this] { return next; };
        strip.onRangeChanged = [this] (int db) { ranges.push_back (db); };
    }

    void click (float x, float y) { strip.mouseDown (uitest::mouseEvent (strip, { x, y })); }
    void clickMinus() { click (400 - 117, 12); }
    void clickPlus() { click (400 - 67, 12); }
};
} // namespace

TEST_F (GRStripFixture, RangeButtonsStepThroughTheTableAndStopAtItsEnds)
{
    EXPECT_EQ (strip.getRangeDb(), -4);
    clickPlus();                             // already the smallest
    for (int i = 0; i < 4; ++i)
        clickMinus();                        // the fourth is past the deepest
    clickPlus();
    EXPECT_EQ (ranges, (std::vector<int> { -6, -8, -12, -8 }));
    EXPECT_EQ (strip.getRangeDb(), -8);

    // A stored range snaps to the nearest one offered, ties to the smaller, and reports nothing.
    ranges.clear();
    const struct { int stored, shown; } cases[] { { -5, -4 }, { -7, -6 }, { -10, -8 }, { -100, -12 }, { 0, -4 }, { 40, -4 }, { -12, -12 } };
    for (const auto& c : cases)
    {
        strip.setMaxRangeDb (c.stored);
        EXPECT_EQ (strip.getRangeDb(), c.shown) << c.stored;
    }
    EXPECT_TRUE (ranges.empty());
}

TEST_F (GRStripFixture, TheHistoryScrollsOneColumnPerTickAndPaintingStopsOnceItIsSteady)
{
    // Without a sample that differs, a fresh strip never asks to paint.
    GRStrip idle (theme);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (idle.tick());

    next = { -2.0f, -3.0f };
    EXPECT_TRUE (strip.tick());
    EXPECT_FLOAT_EQ (strip.sampleAtColumn (GRStrip::historyLength - 1).gainReductionDb, -2.0f);
    next = { -1.0f, -1.0f };
    strip.tick();
    EXPECT_FLOAT_EQ (strip.sampleAtColumn (GRStrip::historyLength - 2).peakGainReductionDb, -3.0f);
    EXPECT_FLOAT_EQ (strip.sampleAtColumn (GRStrip::historyLength - 1).gainReductionDb, -1.0f);

    // Steady for a whole history: the last differing sample has scrolled out, painting stops.
    int paints = 0;
    for (int i = 0; i < 200; ++i)
        paints += strip.tick() ? 1 : 0;
    EXPECT_EQ (paints, GRStrip::historyLength);

    next.gainReductionDb = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (strip.tick());
    EXPECT_TRUE (strip.tick());   // a NaN never equals the one before

    strip.setPaused (true);
    next = { -4.0f, -4.0f };
    EXPECT_FALSE (strip.tick());
    EXPECT_FLOAT_EQ (strip.sampleAtColumn (GRStrip::historyLength - 1).gainReductionDb, -4.0f);   // samples keep entering
}

TEST_F (GRStripFixture, MarkersPinTheValueUnderTheClickAndScrollAwayWithIt)
{
    for (int i = 0; i < GRStrip::historyLength; ++i)
    {
        next = { -1.0f, -0.5f * (float) (i % 10) };
        strip.tick();
    }
    const auto geo = strip.geometry();
    click (geo.plot.getRight(), 100);      // the newest column
    click (geo.plot.getX(), 5);            // the oldest, in the header band: still a marker
    click (geo.plot.getX() - 1.0f, 100);   // left of the plot
    click (geo.plot.getRight() + 1.0f, 100);
    ASSERT_EQ (strip.getMarkers().size(), 2u);
    EXPECT_EQ (strip.getMarkers()[0].column, 179);
    EXPECT_FLOAT_EQ (strip.getMarkers()[0].valueDb, strip.sampleAtColumn (179).peakGainReductionDb);
    EXPECT_EQ (strip.getMarkers()[1].column, 0);
    EXPECT_EQ (strip.getMarkers()[1].y, 5);

    // The marker at column 0 scrolls out at the first tick, the other after 180.
    EXPECT_TRUE (strip.tick());
    ASSERT_EQ (strip.getMarkers().size(), 1u);
    for (int i = 0; i < 179; ++i)
        strip.tick();
    EXPECT_EQ (strip.getMarkers().size(), 0u);

    // Sixteen at most: the seventeenth replaces the oldest.
    for (int i = 0; i < 17; ++i)
        click (geo.plot.getX() + 10.0f + 20.0f * (float) i, 100);
    ASSERT_EQ (strip.getMarkers().size(), 16u);
    EXPECT_EQ (strip.getMarkers().front().column, juce::roundToInt (30.0f / 360.0f * 179.0f));
}

TEST_F (GRStripFixture, PaintsTheFilledHistorySpikesAndNothingInAPlotNarrowerThanItsMargins)
{
    const auto background = theme.getBackgroundColour();
    next = { -2.0f, -2.0f };
    for (int i = 0; i < GRStrip::historyLength; ++i)
        strip.tick();
    const auto geo = strip.geometry();
    const auto halfRange = juce::roundToInt (geo.yFor (-2.0f, -4.0f));
    auto image = uitest::snapshot (strip);
    // Filled from 0 dB down to -2 dB of the -4 dB range, empty below.
    EXPECT_GT (uitest::countInk (image, { 100, 30, 200, halfRange - 35 }, background, 10), 150 * (halfRange - 35));
    EXPECT_EQ (uitest::countInk (image, { 100, halfRange + 6, 200, 30 }, background, 10), 0);   // above the -3 dB line

    // A deeper peak draws its spike below the fill; a shallower one draws none.
    next = { -2.0f, -3.5f };
    strip.tick();
    next = { -2.0f, -1.0f };
    for (int i = 0; i < 3; ++i)
        strip.tick();
    image = uitest::snapshot (strip);
    const auto spikeX = (int) geo.xForColumn (GRStrip::historyLength - 4);
    EXPECT_GT (uitest::countInk (image, { spikeX - 1, halfRange + 6, 3, 20 }, background, 60), 10);
    const auto noSpikeX = (int) geo.xForColumn (GRStrip::historyLength - 2);
    EXPECT_EQ (uitest::countInk (image, { noSpikeX, halfRange + 6, 1, 20 }, background, 60), 0);

    strip.setSize (35, 200);
    image = uitest::snapshot (strip);
    EXPECT_EQ (uitest::countInk (image, background, 5), 0);
    click (32, 100);
    EXPECT_TRUE (strip.getMarkers().empty());
}

TEST_F (GRStripFixture, HoverNamesTheStripAndLightsTheButtons)
{
    juce::StringArray heard;
    strip.onHoverText = [&] (const juce::String& text) { heard.add (text); };
    strip.mouseEnter (uitest::mouseEvent (strip, { 100, 100 }));
    strip.mouseExit (uitest::mouseEvent (strip, { -5, 100 }));
    EXPECT_EQ (heard, uitest::texts ({ HelpText::grHistory, {} }));

    const auto before = uitest::snapshot (strip);
    strip.mouseMove (uitest::mouseEvent (strip, { 400 - 117, 12 }));
    const auto hovered = uitest::snapshot (strip);
    EXPECT_GT (uitest::countDifferentPixels (before, hovered), 20);
}

TEST (GRStripLabels, LabelsThatWouldOverlapStackTwoPixelsApartAndStopAtThePlotBottom)
{
    using R = juce::Rectangle<float>;
    const R placed[] { { 100, 50, 40, 14 }, { 104, 66, 40, 14 } };
    EXPECT_EQ (GRStrip::stackBelow ({ 110, 50, 40, 14 }, placed, 1, 200), R (110, 66, 40, 14));
    EXPECT_EQ (GRStrip::stackBelow ({ 110, 50, 40, 14 }, placed, 2, 200), R (110, 82, 40, 14));
    EXPECT_EQ (GRStrip::stackBelow ({ 150, 50, 40, 14 }, placed, 2, 200), R (150, 50, 40, 14));   // beside them
    EXPECT_EQ (GRStrip::stackBelow ({ 110, 50, 40, 14 }, placed, 2, 90), R (110, 76, 40, 14));    // held at the bottom
}
