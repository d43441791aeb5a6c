/*
 * Lays out a row of six knobs and checks its geometry, parameter binding, hover help and Tab
 * order, then samples the icons pixel by pixel. The fixture ties a processor, a theme and a row
 * together, so a test can set a parameter and read the result straight from a knob's label. The
 * Tab test has to let the message loop run before it looks for the next open editor. The icon test
 * draws into small black images and compares exact colours across theme changes.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/Identifiers.h"
#include "ui/controls/ControlsRow.h"
#include "ui/controls/ValueTabChain.h"

#include <gtest/gtest.h>

namespace
{
// The row is given the theme and the processor's parameters, so both are declared ahead of it:
// members are built top down and destroyed bottom up, which keeps them alive for the row's whole
// life.
struct RowFixture : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    PhosphorTheme theme;
    ControlsRow row { theme, processor->parameters };
};
} // namespace

TEST_F (RowFixture, SixEqualColumnsLeftToRightEachWithAFullDragOfSeventyPercent)
{
    row.setBounds (0, 0, 760, 84);

    const char* titles[] { "GAIN", "COMPOSURE", "GRIP", "ENERGY", "FORESIGHT", "CEILING" };
    const juce::String* ids[] { &ParamIDs::gain, &ParamIDs::composure, &ParamIDs::grip,
                                &ParamIDs::energy, &ParamIDs::foresight, &ParamIDs::ceiling };

    for (int i = 0; i < 6; ++i)
    {
        auto* knob = row.knobs[(size_t) i];
        // 760 / 6 gives 126 whole pixels, so the columns start at 0, 126, 252 and so on, and 4
        // pixels stay free at the right.
        EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (126 * i, 0, 126, 84)) << titles[i];
        // Seventy percent of 126 is 88.2, taken as 88 whole pixels.
        EXPECT_EQ (knob->slider.getMouseDragSensitivity(), 88) << titles[i];
        EXPECT_EQ (row.getIndexOfChildComponent (knob), i) << titles[i];

        // Each knob drives its own parameter.
        setPlainValue (*processor, *ids[i], i == 0 ? 2.0f : (i == 5 ? -9.0f : 10.0f + (float) i));
        EXPECT_EQ (knob->valueLabel.getText(), knob->valueText()) << titles[i];
    }

    EXPECT_EQ (row.gainKnob.valueLabel.getText(), "+2.0 dB");
    // The loop set index 2 to 10 + 2; this knob shows it without a sign or unit.
    EXPECT_EQ (row.gripKnob.valueLabel.getText(), "12");
    EXPECT_EQ (row.ceilingKnob.valueLabel.getText(), "-9.0 dB");
}

TEST_F (RowFixture, TheValueStopsRunInDisplayOrderAndHoverReachesEveryKnob)
{
    row.setBounds (0, 0, 760, 84);
    // mouseEnter is public in MouseListener, so the call through the base works whatever access
    // the knob gives its override.
    auto* hoverTarget = static_cast<juce::MouseListener*> (&row.energyKnob);
    hoverTarget->mouseEnter (uitest::mouseEvent (row.energyKnob.slider, {}));   // before the callback: silent

    juce::StringArray heard;
    row.setHoverTextCallback ([&] (const juce::String& text) { heard.add (text); });
    for (auto* knob : row.knobs)
        static_cast<juce::MouseListener*> (knob)->mouseEnter (uitest::mouseEvent (knob->slider, {}));
    EXPECT_EQ (heard, uitest::texts ({ HelpText::gain, HelpText::composure, HelpText::grip,
                                           HelpText::energy, HelpText::foresight, HelpText::ceiling }));

    row.setVisible (true);   // as in an open editor
    ValueTabChain chain;
    chain.wrap = true;
    row.addValueStops (chain);
    ASSERT_EQ (chain.labels.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (chain.labels[i], &row.knobs[i]->valueLabel);

    // Tab from CEILING wraps to GAIN.
    row.ceilingKnob.valueLabel.showEditor();
    row.ceilingKnob.valueLabel.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    // The move to the next editor may wait for a later message, so the loop runs before the
    // checks.
    uitest::runMessages();
    EXPECT_EQ (row.ceilingKnob.valueLabel.getCurrentTextEditor(), nullptr);
    ASSERT_NE (row.gainKnob.valueLabel.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (row.gainKnob.valueLabel.getCurrentTextEditor()->getText(), "0.0");
    // True discards the field's text, so closing it leaves the gain as it was.
    row.gainKnob.valueLabel.hideEditor (true);
}

TEST_F (RowFixture, TheIconsTakeTheColoursOfTheDisplayTypeButNotItsBrightness)
{
    uitest::ProductFontsInstalled fonts;
    row.setBounds (0, 0, 760, 84);

    // The bowl's lowest point lies at the centre of its square, the grip's longest bar in the middle.
    const auto iconPixel = [&] (void (*draw) (juce::Graphics&, juce::Rectangle<float>, PhosphorTheme&), juce::Point<int> at)
    {
        const auto image = uitest::render (32, 22, juce::Colours::black,
                                           [&] (juce::Graphics& g) { draw (g, { 0.0f, 0.0f, 32.0f, 22.0f }, theme); });
        return image.getPixelAt (at.x, at.y);
    };

    EXPECT_EQ (iconPixel (&ControlsRow::drawGripIcon, { 16, 18 }), juce::Colour (0xffefc88d));
    EXPECT_EQ (iconPixel (&ControlsRow::drawComposureIcon, { 16, 17 }), juce::Colour (0xffa87618));
    // Row 21 is the last of the 22; black there shows that the bowl ends above it.
    EXPECT_EQ (iconPixel (&ControlsRow::drawComposureIcon, { 16, 21 }), juce::Colours::black);

    // Dimming must leave the grip's colour exactly as it was, while the theme switch further down
    // must change it.
    theme.setIntensityOffset (-0.4f);
    EXPECT_EQ (iconPixel (&ControlsRow::drawGripIcon, { 16, 18 }), juce::Colour (0xffefc88d));

    theme.setTheme (PhosphorThemeType::green);
    EXPECT_EQ (iconPixel (&ControlsRow::drawGripIcon, { 16, 18 }), juce::Colour (0xff8fe08f));
    EXPECT_EQ (iconPixel (&ControlsRow::drawComposureIcon, { 16, 17 }), juce::Colour (0xff2a9a2a));

    // In the row, the icon sits left of its caption in the title row.
    const auto image = uitest::snapshot (row.gripKnob);
    // The strip covers rows 59 to 70 over the knob's full width of 126.
    const auto titleTop = 84 - 25, titleHeight = 12;
    EXPECT_GT (uitest::countInk (image, { 0, titleTop, 126, titleHeight }, theme.getBackgroundColour()), 20);
}
