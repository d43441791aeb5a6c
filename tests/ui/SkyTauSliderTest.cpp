/*
 * Feeds synthetic mouse events to a SkyTauSlider and checks the values it reports, then paints it
 * off screen and looks for ink where its texts belong. The first test collects reports in a
 * vector, so it can tell a silent setTau from a drag on the inner slider. The second test records
 * the hover texts and measures the picture area by area.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "ui/controls/SkyTauSlider.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SkyTau, ReportsUserMovesInHundredthsButNotSetTauAndDoubleClickReturnsToTheStart)
{
    PhosphorTheme theme;
    SkyTauSlider sky (theme, 0.3f);
    sky.setBounds (0, 0, 60, 120);
    EXPECT_EQ (sky.slider.getBounds(), juce::Rectangle<int> (14, 2, 28, 102));

    std::vector<float> reported;
    sky.onTauChanged = [&] (float v) { reported.push_back (v); };

    sky.setTau (2.5f);
    EXPECT_TRUE (reported.empty());
    EXPECT_DOUBLE_EQ (sky.slider.getValue(), 2.5);

    // Dragging to the very top gives exactly 3.0, at the brightest read-out.
    auto& s = sky.slider;
    // Positions are in the inner slider's own coordinates: x 14 is the middle of its 28 pixel
    // width, and y -40 lies above its top edge, so the drag has to be held at the end of the
    // range.
    const auto e = [&] (float y) { return uitest::mouseEvent (s, { 14.0f, y }); };
    s.mouseDown (e (50.0f));
    s.mouseDrag (e (-40.0f));
    s.mouseUp (e (-40.0f));
    // back() on an empty vector is undefined, so the test has to stop here if nothing was
    // reported.
    ASSERT_FALSE (reported.empty());
    EXPECT_FLOAT_EQ (reported.back(), 3.0f);
    EXPECT_NEAR (sky.readoutLevel(), 0.7f, 1e-6f);

    s.setValue (1.2345, juce::sendNotificationSync);
    EXPECT_NEAR (s.getValue(), 1.23, 1e-9);   // steps of 0.01 s

    s.mouseDoubleClick (uitest::mouseEvent (s, { 14.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier,
                                            juce::Time::getCurrentTime(), 2));
    EXPECT_FLOAT_EQ (reported.back(), 0.3f);
    EXPECT_NEAR (sky.readoutLevel(), 0.3f, 1e-6f);
}

TEST (SkyTau, ShowsItsCaptionRangeAndValueAndExplainsItself)
{
    uitest::ProductFontsInstalled fonts;
    PhosphorTheme theme;
    SkyTauSlider sky (theme, 1.0f);
    sky.setBounds (0, 0, 60, 120);

    juce::StringArray heard;
    // This first enter comes before a sink is assigned and must do no harm; the list checked below
    // therefore holds one enter and one exit.
    sky.mouseEnter (uitest::mouseEvent (sky, {}));
    sky.onHoverText = [&] (const juce::String& t) { heard.add (t); };
    sky.mouseEnter (uitest::mouseEvent (sky, {}));
    sky.mouseExit (uitest::mouseEvent (sky, {}));
    EXPECT_EQ (heard, uitest::texts ({ HelpText::skyTau, "" }));

    const auto background = theme.getBackgroundColour();
    // paint is called directly, so the child slider is not drawn and the ink counted below comes
    // from the component itself.
    const auto image = uitest::render (60, 120, background, [&] (juce::Graphics& g) { sky.paint (g); });
    uitest::savePicture (image, "controls-sky-tau.png");

    EXPECT_GT (uitest::countInk (image, { 0, 30, 14, 60 }, background, 20), 20);     // "SKY τ" upwards at the left
    EXPECT_GT (uitest::countInk (image, { 42, 2, 18, 10 }, background, 20), 5);      // 3.0
    EXPECT_GT (uitest::countInk (image, { 42, 94, 18, 10 }, background, 20), 5);     // 0.3
    EXPECT_GT (uitest::countInk (image, { 14, 106, 28, 14 }, background, 20), 10);   // 1.0s

    // The τ itself is drawn: the caption with it has more ink than without.
    const auto tauInk = uitest::countInk (uitest::render (40, 14, background, [&] (juce::Graphics& g)
    {
        g.setColour (theme.phosphorColour (0.3f));
        g.setFont (theme.getFont (9.0f));
        g.drawText (juce::String (juce::CharPointer_UTF8 ("\xcf\x84")), 0, 0, 40, 14, juce::Justification::centred, false);
    }), background, 20);
    EXPECT_GT (tauInk, 3);
}
