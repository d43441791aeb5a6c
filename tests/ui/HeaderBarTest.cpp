/*
 * Drives the header bar's mouse handlers directly and records what comes back through its
 * callbacks. The fixture gives the bar its design size, 760 by 37, and collects theme requests,
 * brightness changes and hover texts for comparison. Zones are checked as plain geometry at two
 * other heights, while the fixture's tests click and hover at points that depend on the design
 * layout. A theme click only asks for the change, so a test that needs the other theme sets it
 * itself.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/HelpText.h"
#include "ui/controls/HeaderBar.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

namespace
{
struct HeaderFixture : ::testing::Test
{
    // Members are built in this order: the fonts come before the theme and the bar, and the two
    // arrays exist before the bar whose callbacks add to them.
    uitest::ProductFontsInstalled fonts;
    PhosphorTheme theme;
    juce::Array<int> themeClicks;
    juce::Array<float> brightnessChanges;
    HeaderBar bar { theme, [this] (PhosphorThemeType t) { themeClicks.add ((int) t); },
                    [this] (float x) { brightnessChanges.add (x); } };
    juce::StringArray heard;

    HeaderFixture()
    {
        bar.setBounds (0, 0, 760, 37);
        bar.onHoverText = [this] (const juce::String& text) { heard.add (text); };
    }

    juce::String hoverAt (juce::Point<int> p)
    {
        bar.mouseMove (uitest::mouseEvent (bar, p.toFloat(), {}));
        // This is the last text heard so far, so a move that reports nothing returns the text from
        // before it.
        return heard[heard.size() - 1];
    }

    void clickAt (juce::Point<int> p)
    {
        bar.mouseDown (uitest::mouseEvent (bar, p.toFloat()));
    }
};
} // namespace

TEST (HeaderBarGeometry, EveryZoneFollowsTheUnitOfTheBarHeight)
{
    // H = 42: u = 30, R(8) 11, R(26) 35, R(64) 87, R(6) 8, R(86) 117, R(74) 101, R(150) 205.
    const auto w = 1000;
    // The numbers fit u = H - 12 and R(n) = n * u / 22, rounded: R(86) = 86 * 30 / 22 = 117.3, so
    // 117. The controls are placed from the right edge, the menu ending R(8) = 11 short of it (46
    // - 35), the title and format from the left.
    const auto tall = HeaderBar::zonesFor (w, 42);
    EXPECT_EQ (tall.themeSwitch, juce::Rectangle<int> (w - 367, 6, 117, 30));
    EXPECT_EQ (tall.brightness, juce::Rectangle<int> (w - 479, 6, 101, 30));
    EXPECT_EQ (tall.keyLink, juce::Rectangle<int> (w - 214, 6, 64, 30));
    EXPECT_EQ (tall.menu, juce::Rectangle<int> (w - 46, 6, 35, 30));
    EXPECT_EQ (tall.titleDrawn, juce::Rectangle<int> (8, 0, 205, 42));
    EXPECT_EQ (tall.formatDrawn, juce::Rectangle<int> (224, 0, 80, 42));
    EXPECT_NEAR (tall.titleFontSize, 17.7f, 0.05f);
    EXPECT_NEAR (tall.smallFontSize, 13.6f, 0.05f);

    // A very low bar: the KEY LINK box keeps 14 pixels and reaches past the unit; fonts stay at 6.
    const auto low = HeaderBar::zonesFor (w, 20);
    EXPECT_EQ (low.keyLink.getHeight(), 14);
    // Centred in the bar: (20 - 14) / 2 = 3. The unit is down to 8 here, which the theme switch
    // follows while the menu stops at 12.
    EXPECT_EQ (low.keyLink.getY(), 3);
    EXPECT_EQ (low.themeSwitch.getHeight(), 8);
    EXPECT_EQ (low.menu.getHeight(), 12);
    EXPECT_EQ (low.titleFontSize, 6.0f);
    EXPECT_EQ (low.smallFontSize, 6.0f);
}

// Here u is 25, so R(86) = 97.7 gives 98, R(74) = 84.1 gives 84 and R(26) = 29.5 gives 30.
TEST_F (HeaderFixture, AtTheDesignHeightItReportsTheSwitchAndKeyLinkWhereTheEditorPlacesTheHeaderRow)
{
    // The editor lays its header row out from these two (mapped from (10, 8) in design units).
    EXPECT_EQ (bar.themeSwitchBounds(), juce::Rectangle<int> (436, 6, 98, 25));
    EXPECT_EQ (bar.keyLinkBounds(), juce::Rectangle<int> (553, 6, 64, 25));
    EXPECT_EQ (bar.getBrightnessSlider().getBounds(), juce::Rectangle<int> (343, 6, 84, 25));
    EXPECT_EQ (bar.zones().menu, juce::Rectangle<int> (721, 6, 30, 25));
}

TEST_F (HeaderFixture, KeyLinkHelpFollowsTheStateTheEditorFeeds)
{
    // Being off wins over pooling, and so does a rate mismatch. The number shown is count - 1, so
    // 4 reads as 3. Pooling shows at least 1, even at count 0, while without pooling counts of 0
    // and 1 both mean alone.
    const struct { bool on; int count; bool mismatch, pooling; juce::String text; } cases[] {
        { false, 3, false, true, HelpText::keyLinkOff },
        { true, 3, true, true, HelpText::keyLinkRateMismatch },
        { true, 0, false, true, HelpText::keyLinkOnPrefix + "1" + HelpText::keyLinkOnSuffix },
        { true, 4, false, true, HelpText::keyLinkOnPrefix + "3" + HelpText::keyLinkOnSuffix },
        { true, 3, false, false, HelpText::keyLinkNotPoolingPrefix + "2" + HelpText::keyLinkNotPoolingSuffix },
        { true, 1, false, false, HelpText::keyLinkAlone },
        { true, 0, false, false, HelpText::keyLinkAlone } };

    for (const auto& c : cases)
    {
        bar.setKeyLinkState (c.on, c.count, c.mismatch, c.pooling);
        EXPECT_EQ (hoverAt ({ 585, 18 }), c.text) << c.on << " " << c.count << " " << c.mismatch << " " << c.pooling;
        EXPECT_TRUE (bar.isKeyLinkHovered());
    }

    // The cases take their expected text from HelpText itself, so a changed wording would pass
    // them; this pins the words.
    EXPECT_TRUE (HelpText::keyLinkOnPrefix.contains ("Key Link: detectors linked with"));
}

TEST_F (HeaderFixture, EveryZoneExplainsItselfAndTheFormatOnlyWhileItShows)
{
    EXPECT_EQ (hoverAt ({ 4, 18 }), HelpText::headerTitle);
    EXPECT_EQ (hoverAt ({ 230, 18 }), HelpText::channelLayout);
    EXPECT_EQ (hoverAt ({ 440, 18 }), HelpText::themeSwitch);
    EXPECT_EQ (hoverAt ({ 350, 18 }), HelpText::displayBrightness);
    EXPECT_EQ (hoverAt ({ 730, 18 }), HelpText::helpMenu);
    EXPECT_EQ (hoverAt ({ 320, 18 }), juce::String());
    EXPECT_FALSE (bar.isKeyLinkHovered());

    bar.setChannelFormat ({});
    EXPECT_EQ (hoverAt ({ 230, 18 }), juce::String());

    hoverAt ({ 585, 18 });
    EXPECT_TRUE (bar.isKeyLinkHovered());
    bar.mouseExit (uitest::mouseEvent (bar, { 800.0f, 18.0f }, {}));
    EXPECT_FALSE (bar.isKeyLinkHovered());
    EXPECT_EQ (heard[heard.size() - 1], juce::String());
}

TEST_F (HeaderFixture, AMoveOverTheBrightnessSliderArrivesInTheSlidersCoordinatesAndStillExplainsBrightness)
{
    // (10, 12) in the slider lies in the title's hover zone when read as bar coordinates.
    auto& slider = bar.getBrightnessSlider();
    const juce::Point<float> inSlider (10.0f, 12.0f);
    const juce::MouseEvent fromSlider (juce::Desktop::getInstance().getMainMouseSource(), inSlider, {},
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &slider, &slider, juce::Time::getCurrentTime(), inSlider,
                                       juce::Time::getCurrentTime(), 1, false);
    // Moved by the slider's origin (343, 6), the point is (353, 18) in the bar, inside the
    // brightness zone.
    bar.mouseMove (fromSlider);
    EXPECT_EQ (heard[heard.size() - 1], HelpText::displayBrightness);

    bar.mouseEnter (fromSlider);
    EXPECT_EQ (heard[heard.size() - 1], HelpText::displayBrightness);
}

TEST_F (HeaderFixture, ThemeClicksAskForTheOtherHalfOnlyAndTheBarLeavesTheThemeToTheEditor)
{
    const auto sw = bar.themeSwitchBounds();   // 436..533, halves split at 436 + 49
    clickAt ({ sw.getX() + 60, 18 });          // AMBER while amber
    EXPECT_TRUE (themeClicks.isEmpty());

    // The halves meet at 436 + 49 = 485, so x = 484 is still GREEN. The recorded values are the
    // enum's: green 1, amber 0.
    clickAt ({ sw.getX() + 48, 18 });          // the last GREEN column
    EXPECT_EQ (themeClicks, juce::Array<int> ({ 1 }));
    EXPECT_EQ (theme.getType(), PhosphorThemeType::amber);

    // Applies the request as the owner would. GREEN is now the current half, so the first click
    // below asks for nothing.
    theme.setTheme (PhosphorThemeType::green);
    clickAt ({ sw.getX() + 10, 18 });
    clickAt ({ sw.getX() + 49, 18 });          // the first AMBER column
    EXPECT_EQ (themeClicks, juce::Array<int> ({ 1, 0 }));
}

TEST_F (HeaderFixture, KeyLinkAndMenuClicksReachTheirCallbacksAndASwitchedOffMenuZoneIgnoresClicks)
{
    int keyLinkClicks = 0, menuClicks = 0;
    // Calling an empty std::function throws, so the bar has to check for one before the call.
    clickAt ({ 585, 18 });   // no callbacks: nothing happens
    bar.onKeyLink = [&] { ++keyLinkClicks; };
    bar.onMenu = [&] { ++menuClicks; };

    clickAt ({ 585, 18 });
    clickAt ({ 730, 18 });
    EXPECT_EQ (keyLinkClicks, 1);
    EXPECT_EQ (menuClicks, 1);

    // This stops clicks alone; the hover help stays, as checked below.
    bar.menuZoneEnabled = false;
    clickAt ({ 730, 18 });
    EXPECT_EQ (menuClicks, 1);
    EXPECT_EQ (hoverAt ({ 730, 18 }), HelpText::helpMenu);
    EXPECT_TRUE (themeClicks.isEmpty());
}

TEST_F (HeaderFixture, TheBrightnessSliderReportsMovesButNotTheStoredValueAndADoubleClickReturnsToZero)
{
    auto& slider = bar.getBrightnessSlider();
    // Setting a stored value is silent, so restoring it does not come back as a change by the
    // user.
    bar.setBrightness (0.4f);
    EXPECT_FLOAT_EQ ((float) slider.getValue(), 0.4f);
    EXPECT_TRUE (brightnessChanges.isEmpty());

    slider.mouseDoubleClick (uitest::mouseEvent (slider, { 20.0f, 12.0f }));
    EXPECT_EQ (brightnessChanges, juce::Array<float> ({ 0.0f }));

    // -1.7 is outside the slider's range, so the callback gets the nearest end, -1.
    slider.setValue (-1.7, juce::sendNotificationSync);
    EXPECT_EQ (brightnessChanges.getLast(), -1.0f);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.01);
}

TEST_F (HeaderFixture, ThePoolingBoxBreathesWithTheInjectedClockOncePerSecond)
{
    // These values fit 0.7 + 0.3 * sin (2 pi * ms / 1000), whose sine is 1 at 250, -1 at 750 and 0
    // at 1000.
    EXPECT_NEAR (HeaderBar::breathingAlpha (250.0), 1.0f, 1e-6f);
    EXPECT_NEAR (HeaderBar::breathingAlpha (750.0), 0.4f, 1e-6f);
    EXPECT_NEAR (HeaderBar::breathingAlpha (1000.0), 0.7f, 1e-6f);

    double now = 250.0;
    // Captured by reference, so assigning to now moves the bar's clock without any waiting.
    bar.clockMs = [&now] { return now; };
    bar.setKeyLinkState (true, 2, false, true);

    // A point of the box's fill clear of the words.
    const juce::Point<int> fillPoint (bar.keyLinkBounds().getX() + 4, bar.keyLinkBounds().getCentreY());
    const auto brightnessAt = [&] (double ms)
    {
        now = ms;
        return uitest::snapshot (bar).getPixelAt (fillPoint.x, fillPoint.y).getPerceivedBrightness();
    };

    const auto fullest = brightnessAt (250.0), faintest = brightnessAt (750.0), middle = brightnessAt (1000.0);
    EXPECT_GT (fullest, middle + 0.05f);
    EXPECT_GT (middle, faintest + 0.05f);
    EXPECT_NEAR (brightnessAt (1250.0), fullest, 0.01f);

    // Linked but not pooling: a steady fill, whatever the clock says.
    bar.setKeyLinkState (true, 2, false, false);
    EXPECT_NEAR (brightnessAt (250.0), brightnessAt (750.0), 0.001f);
}
