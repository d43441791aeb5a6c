#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/Identifiers.h"
#include "ui/controls/DriveDial.h"
#include "ui/controls/FlavorSelector.h"
#include "ui/controls/HeaderBar.h"
#include "ui/controls/KlevTopStrip.h"
#include "ui/controls/TrimKnob.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

namespace
{
constexpr float klevFontScale = 0.80559874f;   // the stage-2 panel's 518 units against the editor's 643

// The stage-2 panel as the editor lays it out in its own 533 x 518 units: the top strip with the
// INTENSITY slider still in it, the drive dial, the flavour row and the trim knob where the
// readout panel puts it.
struct StageTwoPanel : juce::Component
{
    StageTwoPanel (PluginProcessor& processor, PhosphorThemeType type)
        : strip (theme),
          dial (theme, parameterOf (processor, ParamIDs::drive)),
          flavor (theme, parameterOf (processor, ParamIDs::flavor)),
          trim (theme, parameterOf (processor, ParamIDs::klevTrim))
    {
        theme.setTheme (type);
        theme.fontScale = klevFontScale;
        theme.setIntensityOffset (KlevTopStrip::defaultIntensity / 100.0f * 0.2475f);

        strip.layoutShiftX = 167;
        dial.originShiftX = flavor.originShiftX = 72.0f;
        for (auto* c : std::initializer_list<juce::Component*> { &strip, &dial, &flavor, &trim })
            addAndMakeVisible (c);

        setBounds (0, 0, 533, 518);
        strip.setBounds (0, 0, 533, 80);
        dial.setBounds (16, 80, 300, 300);
        flavor.setBounds (16, 380, 300, 55);
        trim.setBounds (332 - 4, 80 + 113, 56, 56);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme.getBackgroundColour()); }

    PhosphorTheme theme;
    KlevTopStrip strip;
    DriveDial dial;
    FlavorSelector flavor;
    TrimKnob trim;
};

struct HeaderPicture : juce::Component
{
    explicit HeaderPicture (PhosphorThemeType type) : bar (theme, nullptr, nullptr)
    {
        theme.setTheme (type);
        addAndMakeVisible (bar);
        setBounds (0, 0, 760, 37);
        bar.setBounds (getLocalBounds());
        bar.menuZoneEnabled = true;
        bar.setBrightness (0.3f);
        bar.clockMs = [] { return 250.0; };   // the breathing at its brightest
        bar.setKeyLinkState (true, 3, false, true);
    }

    PhosphorTheme theme;
    HeaderBar bar;
};

const char* nameOf (PhosphorThemeType type)
{
    return type == PhosphorThemeType::green ? "green" : "amber";
}
} // namespace

TEST (StageTwoPictures, TheHeaderAndTheStageTwoPanelDrawEveryPartInBothThemes)
{
    uitest::ProductFontsInstalled fonts;
    auto processor = makeVst3Processor();
    setPlainValue (*processor, ParamIDs::drive, 2.5f);
    setPlainValue (*processor, ParamIDs::flavor, 1.0f);
    setPlainValue (*processor, ParamIDs::klevTrim, 6.0f);

    for (const auto type : { PhosphorThemeType::amber, PhosphorThemeType::green })
    {
        HeaderPicture header (type);
        const auto headerImage = header.createComponentSnapshot (header.getLocalBounds(), true, 2.0f);
        uitest::savePicture (headerImage, juce::String ("header-") + nameOf (type) + ".png");

        const auto background = header.theme.getBackgroundColour();
        EXPECT_GT (uitest::countInk (headerImage, { 16, 0, 400, 74 }, background), 200);     // title and format
        EXPECT_GT (uitest::countInk (headerImage, { 872, 12, 196, 50 }, background), 400);   // theme switch
        EXPECT_GT (uitest::countInk (headerImage, { 1106, 12, 128, 50 }, background), 1500); // lit KEY LINK

        // The stage-2 panel draws in the stepped amber in the editor; the green picture shows the
        // same widgets on the other theme.
        StageTwoPanel panel (*processor, type == PhosphorThemeType::green ? PhosphorThemeType::green
                                                                          : PhosphorThemeType::amberStepped);
        panel.dial.setLiveLevel (-4.0f);
        panel.dial.setLiveClip (2.5f);
        const auto panelImage = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.5f);
        uitest::savePicture (panelImage, juce::String ("stage2-panel-") + nameOf (type) + ".png");

        const auto panelBackground = panel.theme.getBackgroundColour();
        EXPECT_GT (uitest::countInk (panelImage, { 24, 120, 450, 450 }, panelBackground), 20000);   // the dial
        EXPECT_GT (uitest::countInk (panelImage, { 24, 570, 450, 82 }, panelBackground), 300);      // flavours
        EXPECT_GT (uitest::countInk (panelImage, { 492, 289, 84, 84 }, panelBackground), 300);      // trim knob
        EXPECT_GT (uitest::countInk (panelImage, { 540, 15, 200, 45 }, panelBackground, 10), 100);  // INTENSITY
    }
}
