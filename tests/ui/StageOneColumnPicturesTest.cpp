/*
 * Assembles the stage-1 controls in one component, bound to a real processor, and photographs it
 * at double size in amber and in green. The test sets the parameters first, then builds one
 * StageOneColumn per theme, so both pictures show the same values. It checks for ink on every knob
 * and button by converting component bounds to picture pixels, and finally compares the two
 * pictures with each other.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/Identifiers.h"
#include "ui/controls/ControlsRow.h"
#include "ui/controls/KlevUtilityRow.h"
#include "ui/controls/PhosphorTextButton.h"
#include "ui/controls/TavrinUtilityRow.h"
#include "ui/theme/PhosphorLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// The stage-1 controls as the editor arranges them at the design size: the header row's MATCH
// buttons and A/B pair on top, the six knobs, and the engine buttons in the utility slot below.
struct StageOneColumn : juce::Component
{
    StageOneColumn (PluginProcessor& processor, PhosphorThemeType type)
        : row (theme, processor.parameters),
          tavrin (theme, processor.parameters, processor.slots),
          klev (klevTheme, processor.parameters, processor.slots)
    {
        // The look was constructed from the theme before its type was chosen, so applyTheme has to
        // follow setTheme for the look to pick up the new colours.
        theme.setTheme (type);
        klevTheme.setTheme (PhosphorThemeType::amberStepped);
        look.applyTheme();
        setLookAndFeel (&look);

        tavrin.compact = klev.compact = true;
        addAndMakeVisible (row);
        addAndMakeVisible (tavrin);
        // Adding a component to a new parent takes it away from the old one, so both match buttons
        // become direct children here and are placed in column coordinates. The rest of klev is
        // not added and does not appear.
        addAndMakeVisible (tavrin.matchButton);
        addAndMakeVisible (klev.matchButton);

        for (auto* button : { &q73In, &q84In, &bypass })
        {
            button->fontHeightRatio = 0.5f;
            // An attachment writes the button's toggle state to the parameter on a click, so the
            // state has to flip with the click.
            button->setClickingTogglesState (true);
            addAndMakeVisible (*button);
        }
        attachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (parameterOf (processor, ParamIDs::q73In), q73In));
        attachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (parameterOf (processor, ParamIDs::q84In), q84In));
        attachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (parameterOf (processor, ParamIDs::bypass), bypass));

        setBounds (0, 0, 780, 160);
        tavrin.matchButton.setBounds (20, 6, 60, 25);
        tavrin.setBounds (92, 6, 115, 25);
        klev.matchButton.setBounds (640, 6, 60, 25);
        row.setBounds (10, 37, 760, 84);
        q73In.setBounds (450, 125, 85, 25);
        q84In.setBounds (547, 125, 85, 25);
        bypass.setBounds (670, 125, 85, 25);
    }

    // Members are destroyed before the Component base, so the look has to be detached while it
    // still exists.
    ~StageOneColumn() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (theme.getBackgroundColour()); }

    // Declaration order matters: the themes come before the look and the controls that refer to
    // them, and the attachments come last so that they let go of the buttons before those are
    // destroyed.
    PhosphorTheme theme, klevTheme;
    PhosphorLookAndFeel look { theme };
    ControlsRow row;
    TavrinUtilityRow tavrin;
    KlevUtilityRow klev;
    PhosphorTextButton q73In { "Q73 IN", theme }, q84In { "Q84 IN", klevTheme }, bypass { "BYPASS", theme };
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> attachments;
};
} // namespace

TEST (StageOneColumnPictures, BothThemesDrawEveryKnobCaptionValueAndButton)
{
    uitest::ProductFontsInstalled fonts;
    auto processor = makeVst3Processor();
    setPlainValue (*processor, ParamIDs::gain, 1.5f);
    setPlainValue (*processor, ParamIDs::composure, 62.0f);
    setPlainValue (*processor, ParamIDs::grip, 35.0f);
    setPlainValue (*processor, ParamIDs::ceiling, -1.0f);
    setPlainValue (*processor, ParamIDs::match, 1.0f);

    juce::Image pictures[2];
    const PhosphorThemeType types[] { PhosphorThemeType::amber, PhosphorThemeType::green };

    for (int t = 0; t < 2; ++t)
    {
        StageOneColumn column (*processor, types[t]);
        column.row.gainKnob.setActive (true);
        column.row.foresightKnob.setMarker (true, 88.8);

        // The scale of 2 turns the 780 by 160 column into 1560 by 320 pixels, hence the factor 2
        // on the bounds below.
        pictures[t] = column.createComponentSnapshot (column.getLocalBounds(), true, 2.0f);
        uitest::savePicture (pictures[t], t == 0 ? "stage1-column-amber.png" : "stage1-column-green.png");

        const auto background = column.theme.getBackgroundColour();
        for (auto* knob : column.row.knobs)
        {
            // Goes from row coordinates to column coordinates and then to picture pixels: a knob
            // at the row's origin starts at (10, 37) in the column and at (20, 74) in the picture.
            const auto at = (knob->getBounds() + column.row.getPosition()) * 2;
            const auto face = knob->slider.getBounds() * 2 + at.getPosition();
            EXPECT_GT (uitest::countInk (pictures[t], face, background), 200) << knob->valueText();
            // These offsets are already picture pixels: the label starts 55 design pixels below
            // the knob's top and the title 67, and both are 12 high.
            const auto labelArea = juce::Rectangle<int> (at.getX(), at.getY() + 110, at.getWidth(), 24);
            EXPECT_GT (uitest::countInk (pictures[t], labelArea, background), 40) << knob->valueText();
            const auto titleArea = juce::Rectangle<int> (at.getX(), at.getY() + 134, at.getWidth(), 24);
            EXPECT_GT (uitest::countInk (pictures[t], titleArea, background, 25), 20) << knob->valueText();
        }

        // The casts give the list a single element type. These components are direct children of
        // the column, so doubling their bounds is enough.
        for (juce::Component* button : { (juce::Component*) &column.q73In, (juce::Component*) &column.q84In,
                                         (juce::Component*) &column.bypass, (juce::Component*) &column.tavrin,
                                         (juce::Component*) &column.tavrin.matchButton, (juce::Component*) &column.klev.matchButton })
            EXPECT_GT (uitest::countInk (pictures[t], button->getBounds() * 2, background, 25), 100) << button->getName();
    }

    // The klev theme is the same in both pictures, so the difference has to come from the parts
    // that follow the amber or green theme.
    EXPECT_GT (uitest::countDifferentPixels (pictures[0], pictures[1]), 10000);
}
