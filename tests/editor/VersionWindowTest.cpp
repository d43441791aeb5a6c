// The version window on its own: the contrast of its text against its panel, its layout in both
// orientations, its text, and a click on its link, which opens nothing by itself.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "ui/editor/VersionWindowGui.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// WCAG 2 relative luminance, written out from its definition.
double wcagLuminance (int r, int g, int b)
{
    // Undoes the sRGB curve for one 0-255 channel: a straight line up to 0.04045, a power curve
    // above. 10 / 255 is 0.039 and is divided by 12.92; 11 / 255 is 0.043 and takes the power
    // branch.
    const auto lin = [] (int c)
    {
        const auto s = c / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1.0 and black 0.0. With the 0.05 WCAG adds to each
    // side, that is where the 21.0 of the contrast table comes from: 1.05 / 0.05.
    return 0.2126 * lin (r) + 0.7152 * lin (g) + 0.0722 * lin (b);
}

struct WindowOnProcessor : ::testing::Test
{
    uitest::ProductFontsInstalled fonts;
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    PhosphorTheme theme;
    // Members are built in this order and destroyed in reverse, so the fonts are in place before
    // the window exists, and the processor and theme it is given outlive it.
    VersionWindowGui window { *processor, theme };
};
} // namespace

TEST (VersionWindowContrast, FollowsTheWcagDefinition)
{
    // Swapping the two colours must not change the ratio, and a colour against itself gives 1. The
    // ratios are rounded to two decimals, which the tolerance of 0.006 just covers.
    const struct { juce::Colour a, b; double ratio; } cases[] {
        { juce::Colours::white, juce::Colours::black, 21.0 },
        { juce::Colours::black, juce::Colours::white, 21.0 },
        { juce::Colour (0xff777777), juce::Colours::white, 4.48 },   // the grey just below AA
        { juce::Colour (0xff767676), juce::Colours::white, 4.54 },   // and just above
        { juce::Colour (0xffff0000), juce::Colours::white, 4.00 },
        { juce::Colour (0xff0000ff), juce::Colours::white, 8.59 },
        { juce::Colour (0xff336699), juce::Colour (0xff336699), 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (VersionWindowGui::contrastRatio (c.a, c.b), c.ratio, 0.006) << c.a.toString() << " " << c.b.toString();

    // Every channel value against the definition, on both sides of the linear segment.
    for (int v = 0; v < 256; v += 5)
    {
        // The steps 0, 5 and 10 fall on the straight part of the curve, 15 to 255 on the power
        // part.
        const juce::Colour grey ((juce::uint8) v, (juce::uint8) v, (juce::uint8) v);
        EXPECT_NEAR (VersionWindowGui::relativeLuminance (grey), wcagLuminance (v, v, v), 1.0e-12) << v;
        // A grey cannot reveal swapped channel weights, since they add up to 1 in any order. Three
        // differing channels can: v = 100 gives 100, 155 and 50.
        const juce::Colour mixed ((juce::uint8) v, (juce::uint8) (255 - v), (juce::uint8) (v / 2));
        EXPECT_NEAR (VersionWindowGui::relativeLuminance (mixed), wcagLuminance (v, 255 - v, v / 2), 1.0e-12) << v;
    }
}

TEST (VersionWindowContrast, TextStandsOutInEveryThemeAndForgetsThePreviousOne)
{
    PhosphorTheme theme;
    for (const auto type : { PhosphorThemeType::amber, PhosphorThemeType::green })
        for (const auto offset : { -0.3f, 0.0f, 0.25f })
        {
            // The same theme object goes through all six settings, so each colour is worked out
            // with the previous setting behind it.
            theme.setTheme (type);
            theme.setIntensityOffset (offset);
            const auto panel = VersionWindowGui::panelColour (theme);
            const auto colour = VersionWindowGui::contrastColour (theme);
            // The text colour is laid over the panel first, so a translucent colour is measured as
            // it appears on screen.
            const auto ratio = VersionWindowGui::contrastRatio (panel.overlaidWith (colour), panel);
            // Either it reached the threshold, or it ran out of steps fully bright.
            EXPECT_TRUE (ratio >= VersionWindowGui::wantedContrast || colour.getBrightness() >= 0.999f)
                << (int) type << " " << offset << " " << ratio;
            // Raising the contrast may only brighten the text, never leave it dimmer than the
            // theme's own colour at 0.7.
            EXPECT_GE (colour.getBrightness(), theme.phosphorColour (0.7f).getBrightness() - 0.001f);
        }
}

TEST_F (WindowOnProcessor, LinkColourFollowsTheThemeAndComesBackExactly)
{
    // Reads the colour afresh at each call. No messages are run after a theme change, so the link
    // must already have its new colour when setTheme returns.
    const auto linkColour = [this] { return window.link.findColour (juce::HyperlinkButton::textColourId); };
    const auto amber = linkColour();
    EXPECT_EQ (amber, VersionWindowGui::contrastColour (theme));

    theme.setTheme (PhosphorThemeType::green);
    EXPECT_NE (linkColour(), amber);
    theme.setTheme (PhosphorThemeType::amber);
    // Exact equality: the colour has to be derived from the theme again, not adjusted from the
    // green one.
    EXPECT_EQ (linkColour(), amber);
}

TEST (VersionWindowLayout, PlacesBadgeTextAndLink)
{
    using F = juce::Rectangle<float>;
    using I = juce::Rectangle<int>;
    // In landscape the badge is centred a quarter of the way across and the text takes the right
    // half. Otherwise the text starts a fifth of the way down, 96 of 480, with the badge centred
    // at 0.15 of the height, 72. The link sits about 0.92 of the way down in both.
    const struct { int w, h; juce::Point<float> badgeCentre; F text; I link; } cases[] {
        { 546, 284, { 136.5f, 142.0f }, { 273.0f, 0.0f, 273.0f, 284.0f }, { 28, 261, 491, 17 } },   // as the editor lays it out
        { 480, 250, { 120.0f, 125.0f }, { 240.0f, 0.0f, 240.0f, 250.0f }, { 24, 230, 432, 15 } },   // its own size
        { 250, 480, { 125.0f, 72.0f }, { 0.0f, 96.0f, 250.0f, 384.0f }, { 13, 442, 225, 28 } },     // portrait: badge above the text
        { 300, 300, { 150.0f, 45.0f }, { 0.0f, 60.0f, 300.0f, 240.0f }, { 15, 276, 270, 18 } },     // square counts as portrait
    };
    for (const auto& c : cases)
    {
        const auto layout = VersionWindowGui::layoutFor (c.w, c.h);
        const auto where = juce::String (c.w) + "x" + juce::String (c.h);
        // The badge is a square sized from the width alone, in both orientations: 75 for 250x480.
        EXPECT_FLOAT_EQ (layout.badge.getWidth(), 0.3f * (float) c.w) << where;
        EXPECT_FLOAT_EQ (layout.badge.getHeight(), 0.3f * (float) c.w) << where;
        EXPECT_NEAR (layout.badge.getCentreX(), c.badgeCentre.x, 1.0e-3) << where;
        EXPECT_NEAR (layout.badge.getCentreY(), c.badgeCentre.y, 1.0e-3) << where;
        EXPECT_EQ (layout.textArea, c.text) << where;
        EXPECT_EQ (layout.link, c.link) << where;
    }
}

TEST_F (WindowOnProcessor, ShowsProductBuildMakerAndFormatAndItsLinkOpensNothingItself)
{
    EXPECT_EQ (window.getWidth(), 480);
    EXPECT_EQ (window.getHeight(), 250);
    EXPECT_EQ (window.makerYear, window.buildDate.getLastCharacters (4));
    // Each question mark stands for one character, a space included, so a one-digit day padded
    // with a space fits too.
    EXPECT_TRUE (juce::String (window.buildDate).matchesWildcard ("??? ?? ????", false)) << window.buildDate;

    const auto lines = juce::StringArray::fromLines (window.textBlock());
    EXPECT_EQ (lines[0], "Q7384 Velloran v1.0.2");
    EXPECT_EQ (lines[2], "Build date: " + window.buildDate);
    EXPECT_TRUE (lines[4].contains (window.makerYear) && lines[4].contains (VersionWindowGui::makerName)) << lines[4];
    EXPECT_EQ (lines[6], "VST3 plug-in for Linux");

    // The address holds nothing a shell would read, and the link itself carries none.
    EXPECT_TRUE (juce::String (VersionWindowGui::siteAddress).containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.:/-"));
    // JUCE's HyperlinkButton launches its address only when that is well formed. With none set, a
    // click does no more than reach onLinkClicked.
    EXPECT_FALSE (window.link.getURL().isWellFormed());

    int opened = 0;
    window.onLinkClicked = [&] { ++opened; };
    // Set to a non-zero value so that the return to 0 at the end can be seen.
    window.shown = 1;
    window.setVisible (true);
    // triggerClick only posts a message, so the click has not happened until the messages are run.
    window.link.triggerClick();
    uitest::runMessages();
    EXPECT_EQ (opened, 1);
    EXPECT_TRUE (window.isVisible());

    // The event goes straight to the window, past JUCE's own hit testing, so the window itself has
    // to tell the link's area from the rest.
    window.mouseDown (uitest::mouseEvent (window, window.link.getBounds().getCentre().toFloat()));
    EXPECT_TRUE (window.isVisible());   // on the link: the link's own
    window.mouseDown (uitest::mouseEvent (window, { 20.0f, 20.0f }));
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.shown, 0);
}
