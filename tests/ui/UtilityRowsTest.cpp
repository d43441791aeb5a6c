/*
 * Drives the two utility rows against one real processor, whose slot manager both of them show. A
 * click on a row's A/B or copy button goes out through a callback; the fixture's callbacks change
 * the manager, and the clicked row then shows what the manager holds. The other row learns of the
 * change only through refreshSlotState. The remaining tests cover layout, parameter gestures,
 * hover texts and the sky fader, partly by reading pixels from snapshots.
 */
#include "ControlsTestSupport.h"
#include "UiTestSupport.h"

#include "shared/Identifiers.h"
#include "ui/controls/KlevUtilityRow.h"
#include "ui/controls/TavrinUtilityRow.h"

#include <gtest/gtest.h>

namespace
{
const juce::String aToB { juce::CharPointer_UTF8 ("A\xe2\x86\x92" "B") };
const juce::String bToA { juce::CharPointer_UTF8 ("B\xe2\x86\x92" "A") };

// The order of the members matters: the rows and the recorder are built from the processor and the
// themes, so these come first and are destroyed last. GoogleTest builds a new fixture for each
// test, so no slot or parameter change carries over.
struct RowsFixture : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    PhosphorTheme theme, klevTheme;
    TavrinUtilityRow tavrin { theme, processor->parameters, processor->slots };
    KlevUtilityRow klev { klevTheme, processor->parameters, processor->slots };
    uitest::GestureRecorder gestures { *processor };

    // What the editor's A/B commands do, reduced to the slot manager.
    void wireSlotCommands (bool switchSucceeds)
    {
        const auto select = [this, switchSucceeds] (int slot)
        {
            // Recorded before the switch is tried, so a refused request still shows up in the
            // list.
            selected.add (slot);
            if (switchSucceeds)
            {
                // The switch and the copy below both hold the processor's stateLock while they
                // touch the slots.
                const juce::ScopedLock lock (processor->stateLock);
                processor->slots.switchTo (slot);
            }
        };
        const auto copy = [this]
        {
            const juce::ScopedLock lock (processor->stateLock);
            processor->slots.copyToOther();
        };
        tavrin.onSlotSelected = klev.onSlotSelected = select;
        tavrin.onCopy = klev.onCopy = copy;
    }

    void click (juce::Button& button)
    {
        // JUCE delivers triggerClick as a posted message, so the click has no effect until the
        // message queue has run.
        button.triggerClick();
        uitest::runMessages();
    }

    juce::Array<int> selected;
};
} // namespace

TEST_F (RowsFixture, TheSlotToggleAsksForTheOtherSlotAndShowsWhatTheManagerHolds)
{
    click (tavrin.abButton);   // no command wired: nothing happens but a repaint
    EXPECT_TRUE (tavrin.abButton.getToggleState());
    EXPECT_EQ (processor->slots.currentSlot, 0);

    wireSlotCommands (false);
    click (tavrin.abButton);
    EXPECT_EQ (selected, juce::Array<int> ({ 1 }));
    EXPECT_TRUE (tavrin.abButton.getToggleState());   // refused: still A
    EXPECT_EQ (tavrin.copyButton.getButtonText(), aToB);

    wireSlotCommands (true);
    // The refused click left the manager on slot 0, so this one asks for slot 1 again. The button
    // takes its state from the manager and does not flip on its own.
    click (tavrin.abButton);
    EXPECT_EQ (processor->slots.currentSlot, 1);
    EXPECT_FALSE (tavrin.abButton.getToggleState());
    EXPECT_EQ (tavrin.copyButton.getButtonText(), bToA);

    // The stage-2 row shows the same manager once told to look again.
    EXPECT_TRUE (klev.abButton.slotAActive);
    klev.refreshSlotState();
    EXPECT_FALSE (klev.abButton.slotAActive);
    EXPECT_EQ (klev.copyButton.getButtonText(), bToA);

    click (klev.abButton);
    EXPECT_EQ (selected.getLast(), 0);
    EXPECT_TRUE (klev.abButton.slotAActive);
    tavrin.refreshSlotState();
    EXPECT_TRUE (tavrin.abButton.getToggleState());
}

TEST_F (RowsFixture, TheDifferenceDotShowsWhileTheSlotsDifferAndGoesWhenACopyMakesThemEqual)
{
    uitest::ProductFontsInstalled fonts;
    wireSlotCommands (true);
    tavrin.setBounds (0, 0, 760, 30);
    // A 4 x 4 square two pixels to the right of the copy button, centred on its height. For a
    // button at 67, 1 of 48 x 28 it starts at 117, 13.
    const auto dotArea = [&]
    {
        const auto copy = tavrin.copyButton.getBounds();
        return juce::Rectangle<int> (copy.getRight() + 2, copy.getY() + copy.getHeight() / 2 - 2, 4, 4);
    };
    const auto dotInk = [&] { return uitest::countInk (uitest::snapshot (tavrin), dotArea(), theme.getBackgroundColour()); };

    EXPECT_EQ (dotInk(), 0);
    click (tavrin.abButton);                               // B takes a copy of A
    setPlainValue (*processor, ParamIDs::grip, 80.0f);     // B moves on
    click (tavrin.abButton);                               // back to A
    ASSERT_TRUE (processor->slots.slotsDiffer());
    EXPECT_GE (dotInk(), 4);

    // A is current again, so the copy runs from A to B and B's grip of 80 is overwritten.
    click (tavrin.copyButton);
    ASSERT_FALSE (processor->slots.slotsDiffer());
    EXPECT_EQ (dotInk(), 0);
}

TEST_F (RowsFixture, TheCompactRowScalesTheTogglePairToItsOwnSize)
{
    tavrin.compact = true;

    // The editor's header row at the design size, at twice that, and the slot row's height.
    const struct { int w, h; juce::Rectangle<int> ab, copy; } cases[] {
        { 115, 25, { 1, 1, 59, 23 }, { 64, 1, 50, 23 } },
        { 230, 50, { 2, 2, 117, 46 }, { 127, 2, 101, 46 } },
        { 110, 30, { 1, 1, 56, 28 }, { 61, 1, 48, 28 } } };

    // The second case is not the first one doubled: a copy button at 64, 50 wide, becomes 127, 101
    // wide. Each size is rounded by itself, not multiplied up from smaller whole numbers.
    for (const auto& c : cases)
    {
        tavrin.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (tavrin.abButton.getBounds(), c.ab) << c.w << "x" << c.h;
        EXPECT_EQ (tavrin.copyButton.getBounds(), c.copy) << c.w << "x" << c.h;

        // The cast is to a reference, so a button with another kind of look-and-feel throws and
        // fails the test.
        const auto& design = dynamic_cast<LAFs::ButtonLAF&> (tavrin.copyButton.getLookAndFeel()).getDesignSize();
        EXPECT_FLOAT_EQ (design.width, (float) c.copy.getWidth());
        EXPECT_FLOAT_EQ (design.height, (float) c.copy.getHeight());
    }

    // MATCH is the editor's to place; BYPASS and the sky fader are never shown.
    EXPECT_TRUE (tavrin.matchButton.getBounds().isEmpty());
    EXPECT_EQ (tavrin.bypassButton.getParentComponent(), nullptr);
    EXPECT_EQ (tavrin.skyTauSlider.getParentComponent(), nullptr);

    // The flag is set before the bounds because JUCE calls resized only when the size really
    // changes, and the layout has to see the new mode.
    tavrin.compact = false;
    tavrin.setBounds (0, 0, 760, 30);
    EXPECT_EQ (tavrin.abButton.getBounds(), juce::Rectangle<int> (7, 1, 56, 28));
    EXPECT_EQ (tavrin.copyButton.getBounds(), juce::Rectangle<int> (67, 1, 48, 28));
    EXPECT_EQ (tavrin.matchButton.getBounds(), juce::Rectangle<int> (585, 1, 88, 28));
    // The right-hand buttons are placed from the right edge: 585 + 88 leaves a gap of 8 before
    // 681, and 681 + 78 ends one pixel short of 760.
    EXPECT_EQ (tavrin.bypassButton.getBounds(), juce::Rectangle<int> (681, 1, 78, 28));

    klev.setBounds (0, 0, 533, 24);
    EXPECT_EQ (klev.matchButton.getBounds(), juce::Rectangle<int> (367, 0, 80, 24));
    EXPECT_EQ (klev.bypassButton.getBounds(), juce::Rectangle<int> (453, 0, 80, 24));
    EXPECT_EQ (klev.copyButton.getBounds(), juce::Rectangle<int> (62, 0, 50, 24));
}

TEST_F (RowsFixture, TheCompactTogglePairHoldsBothLettersAndTheArrowAtTheHeaderRowsSize)
{
    uitest::ProductFontsInstalled fonts;
    tavrin.compact = true;
    tavrin.setBounds (0, 0, 115, 25);
    const auto background = theme.getBackgroundColour();
    const auto lit = theme.phosphorColour (0.85f);

    const auto image = tavrin.createComponentSnapshot (tavrin.getLocalBounds(), true, 4.0f);
    uitest::savePicture (image, "controls-ab-row-compact.png");

    // "A" in the lit half (background-coloured ink on the fill), "B" in the dark half, and the
    // copy caption with its drawn arrow between two letters.
    const auto ab = tavrin.abButton.getBounds() * 4;
    // Button bounds are multiplied by 4 to match the snapshot's scale. For a toggle at 1, 1 of 59
    // x 23 the halves are 118 wide, and the inset of 8 keeps borders out of the counts.
    const auto half = ab.getWidth() / 2;
    EXPECT_GT (uitest::countInk (image, ab.withWidth (half).reduced (8), lit), 40);
    EXPECT_GT (uitest::countInk (image, ab.withTrimmedLeft (half).reduced (8), background), 40);

    const auto copy = (tavrin.copyButton.getBounds() * 4).reduced (8);
    const auto captionInk = uitest::countInk (image, copy, background);
    // Only the caption changes between the two snapshots, so the extra ink in the first one is the
    // arrow's. The check for more than 100 makes sure that the letters were drawn at all.
    tavrin.copyButton.setButtonText ("AB");
    const auto withoutArrow = uitest::countInk (tavrin.createComponentSnapshot (tavrin.getLocalBounds(), true, 4.0f), copy, background);
    EXPECT_GT (withoutArrow, 100);
    EXPECT_GT (captionInk, withoutArrow + 40);
}

TEST_F (RowsFixture, BothMatchButtonsSwitchTheirParametersAsOneGestureEach)
{
    const std::pair<juce::Button*, const juce::String*> buttons[] {
        { &tavrin.matchButton, &ParamIDs::match }, { &klev.matchButton, &ParamIDs::klevMatch } };

    for (const auto& [button, id] : buttons)
    {
        gestures.clear();
        click (*button);
        EXPECT_GT (uitest::plainValue (*processor, *id), 0.5f) << *id;
        // One begin and one end per click, so that a host records the press as a single change.
        EXPECT_EQ (gestures.of (*processor, *id).begins, 1) << *id;
        EXPECT_EQ (gestures.of (*processor, *id).ends, 1) << *id;

        setPlainValue (*processor, *id, 0.0f);   // the editor's switch-off after a refused press
        EXPECT_FALSE (button->getToggleState()) << *id;
    }

    EXPECT_LE (uitest::plainValue (*processor, ParamIDs::bypass), 0.5f);   // neither row's BYPASS is bound
}

TEST_F (RowsFixture, HoverHelpNamesTheButtonUnderTheMouseAndTheCopyDirection)
{
    juce::StringArray heard;
    tavrin.onHoverText = [&] (const juce::String& t) { heard.add (t); };
    klev.onHoverText = [&] (const juce::String& t) { heard.add (t); };

    const auto enter = [] (juce::Component& c) { c.mouseEnter (uitest::mouseEvent (c, {})); };
    const auto exit = [] (juce::Component& c) { c.mouseExit (uitest::mouseEvent (c, {})); };
    // The first row hears its buttons' mouse events as their listener, so the events go to the row
    // with the button as their component. The stage-2 buttons get theirs directly.
    auto& row = static_cast<juce::MouseListener&> (tavrin);
    const auto rowEnter = [&] (juce::Component& c) { row.mouseEnter (uitest::mouseEvent (c, {})); };
    const auto rowExit = [&] (juce::Component& c) { row.mouseExit (uitest::mouseEvent (c, {})); };

    rowEnter (tavrin.copyButton);
    rowExit (tavrin.copyButton);
    rowEnter (tavrin.abButton);
    rowEnter (tavrin.matchButton);
    rowEnter (tavrin.bypassButton);
    EXPECT_EQ (heard, uitest::texts ({ HelpText::copyToB, "", HelpText::abSlots, HelpText::matchBypass,
                                           HelpText::powerToggle }));

    heard.clear();
    // Set without a refresh: the copy help must follow the manager's current slot at the moment of
    // hovering, not the caption last shown.
    processor->slots.currentSlot = 1;
    rowEnter (tavrin.copyButton);
    EXPECT_EQ (heard, uitest::texts ({ HelpText::copyToA }));

    heard.clear();
    enter (klev.abButton);
    exit (klev.abButton);
    enter (klev.copyButton);
    enter (klev.matchButton);
    EXPECT_EQ (heard, uitest::texts ({ HelpText::klevAbSlots, "", HelpText::klevCopy, HelpText::klevMatch }));

    tavrin.skyTauSlider.mouseEnter (uitest::mouseEvent (tavrin.skyTauSlider, {}));
    EXPECT_EQ (heard.strings.getLast(), HelpText::skyTau);
}

TEST_F (RowsFixture, TheSkyFaderReportsThroughTheRowAndSetSkyTauIsSilent)
{
    std::vector<float> reported;
    tavrin.onSkyTauChanged = [&] (float v) { reported.push_back (v); };

    tavrin.setSkyTau (2.0f);
    EXPECT_TRUE (reported.empty());
    EXPECT_DOUBLE_EQ (tavrin.skyTauSlider.slider.getValue(), 2.0);

    // The synchronous notification runs the callback before setValue returns, so no messages need
    // to be run here.
    tavrin.skyTauSlider.slider.setValue (0.75, juce::sendNotificationSync);
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_FLOAT_EQ (reported[0], 0.75f);
}

TEST_F (RowsFixture, TheStageTwoToggleLightsTheCurrentSlotsHalf)
{
    uitest::ProductFontsInstalled fonts;
    klev.setBounds (0, 0, 533, 24);
    const auto lit = klevTheme.phosphorColour (0.85f);

    auto image = uitest::snapshot (klev.abButton);
    // Both sample points lie near the top corners, away from the letters, where a lit half shows
    // its plain fill. At a scale of 1 that fill can be compared exactly.
    EXPECT_EQ (image.getPixelAt (4, 4), lit);
    EXPECT_NE (image.getPixelAt (53, 4), lit);

    processor->slots.currentSlot = 1;
    klev.refreshSlotState();
    image = uitest::snapshot (klev.abButton);
    EXPECT_NE (image.getPixelAt (4, 4), lit);
    EXPECT_EQ (image.getPixelAt (53, 4), lit);
}
