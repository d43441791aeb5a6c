// The bank browser's inline panels: the form's layout, counters, lock and note; the question's
// buttons and keys; the scrim behind an open panel; and the catcher of clicks outside the browser.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/BankHelpGate.h"
#include "ui/editor/InlineMenu.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <tuple>

struct BrowserPanelsTestAccess
{
    static SavePanel& savePanel (KRBankBrowser& b) { return b.savePanel; }
    static WarningInlinePanel& warning (KRBankBrowser& b) { return b.warning; }
    static SaveScrim& scrim (KRBankBrowser& b) { return b.scrim; }
    static OutsideCatcher& catcher (KRBankBrowser& b) { return b.catcher; }
    static juce::uint32& panelNoteDeadline (KRBankBrowser& b) { return b.panelNoteDeadline; }
    static void applyPanelColours (KRBankBrowser& b) { b.applyPanelColours(); }
};

using Access = BrowserPanelsTestAccess;
using R = juce::Rectangle<int>;

namespace
{
// A plain component that counts the clicks that reach it: the editor's controls under the browser.
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    int clicks = 0;
    juce::Colour colour { juce::Colours::transparentBlack };
};

// The browser in a stand-in editor of the editor's design size, above one control that fills it.
struct BrowserInEditor : ::testing::Test
{
    BrowserInEditor()
    {
        processor = makeVst3Processor();
        browser = std::make_unique<KRBankBrowser> (*processor);
        editor.setSize (1442, 643);
        editor.setVisible (true);
        below.setBounds (editor.getLocalBounds());
        editor.addAndMakeVisible (below);
        editor.addChildComponent (*browser);
        browser->setBounds (100, 50, 720, 480);
    }

    ~BrowserInEditor() override
    {
        bankHelpGate = nullptr;
        browser.reset();
        processor.reset();
    }

    SavePanel& form() { return Access::savePanel (*browser); }
    WarningInlinePanel& question() { return Access::warning (*browser); }
    SaveScrim& scrim() { return Access::scrim (*browser); }
    OutsideCatcher& catcher() { return Access::catcher (*browser); }

    // What a press at a point of the editor reaches, as the window would route it.
    juce::Component* under (juce::Point<int> p) { return editor.getComponentAt (p); }

    std::unique_ptr<PluginProcessor> processor;
    juce::Component editor;
    ClickCounter below;
    std::unique_ptr<KRBankBrowser> browser;
};

// A themed form or question as the browser shows it, drawn with the browser's colours.
struct ThemedBrowser
{
    explicit ThemedBrowser (KRBankBrowser& b, PhosphorThemeType type) : browser (b)
    {
        PhosphorTheme theme;
        theme.setTheme (type);
        KRBankPalette::shared() = KRBankPalette::fromTheme (theme);
        const auto& p = KRBankPalette::shared();

        // What the browser's own look supplies to every field and toggle of its panels.
        look.setColour (juce::TextEditor::textColourId, p.text);
        look.setColour (juce::TextEditor::outlineColourId, p.outline);
        look.setColour (juce::TextEditor::focusedOutlineColourId, p.accent);
        look.setColour (juce::ToggleButton::textColourId, p.text);
        browser.setLookAndFeel (&look);
        Access::applyPanelColours (browser);
    }

    ~ThemedBrowser()
    {
        browser.setLookAndFeel (nullptr);
        KRBankPalette::shared() = {};
    }

    KRBankBrowser& browser;
    juce::LookAndFeel_V4 look;
};

juce::String repeated (const juce::String& text, int times)
{
    juce::String result;
    for (int i = 0; i < times; ++i)
        result << text;
    return result;
}
} // namespace

//==================================================================================================
TEST (SavePanelLayout, EveryRowFollowsTheWidthOnA480UnitDesign)
{
    struct Case
    {
        int width, height;
        R nameCaption, nameField, lock, descriptionCaption, descriptionCounter, description, tagsCounter, tags, ok, cancel, hint, note;
    };
    const Case cases[] {
        { 480, 276, { 12, 10, 456, 14 }, { 12, 24, 430, 22 }, { 442, 24, 26, 22 }, { 12, 52, 400, 14 }, { 412, 52, 56, 14 },
          { 12, 66, 456, 86 }, { 412, 158, 56, 14 }, { 12, 172, 456, 22 }, { 378, 242, 90, 24 }, { 280, 242, 90, 24 },
          { 12, 224, 456, 16 }, { 12, 198, 456, 24 } },
        { 720, 414, { 18, 15, 684, 21 }, { 18, 36, 645, 33 }, { 663, 36, 39, 33 }, { 18, 78, 600, 21 }, { 618, 78, 84, 21 },
          { 18, 99, 684, 129 }, { 618, 237, 84, 21 }, { 18, 258, 684, 33 }, { 567, 363, 135, 36 }, { 420, 363, 135, 36 },
          { 18, 336, 684, 24 }, { 18, 297, 684, 36 } },
        { 240, 138, { 6, 5, 228, 7 }, { 6, 12, 215, 11 }, { 221, 12, 13, 11 }, { 6, 26, 200, 7 }, { 206, 26, 28, 7 },
          { 6, 33, 228, 43 }, { 206, 79, 28, 7 }, { 6, 86, 228, 11 }, { 189, 121, 45, 12 }, { 140, 121, 45, 12 },
          { 6, 112, 228, 8 }, { 6, 99, 228, 12 } },
    };

    for (const auto& c : cases)
    {
        SavePanel panel;
        panel.setSize (c.width, c.height);
        SCOPED_TRACE (c.width);
        EXPECT_EQ (panel.nameCaption.getBounds(), c.nameCaption);
        EXPECT_EQ (panel.nameField.getBounds(), c.nameField);
        EXPECT_EQ (panel.lockArea, c.lock);
        EXPECT_EQ (panel.descriptionCaption.getBounds(), c.descriptionCaption);
        EXPECT_EQ (panel.descriptionCounter.getBounds(), c.descriptionCounter);
        EXPECT_EQ (panel.descriptionField.getBounds(), c.description);
        EXPECT_EQ (panel.tagsCounter.getBounds(), c.tagsCounter);
        EXPECT_EQ (panel.tagsField.getBounds(), c.tags);
        EXPECT_EQ (panel.okButton.getBounds(), c.ok);
        EXPECT_EQ (panel.cancelButton.getBounds(), c.cancel);
        EXPECT_EQ (panel.hintArea(), c.hint);
        EXPECT_EQ (panel.noteArea(), c.note);
        EXPECT_FLOAT_EQ (panel.nameField.getFont().getHeight(), 14.0f * (float) c.width / 480.0f);
        EXPECT_FLOAT_EQ (panel.tagsCaption.getFont().getHeight(), 10.0f * (float) c.width / 480.0f);
    }

    // A hint too long for one line takes a second one above it, out of the description field.
    uitest::ProductFontsInstalled fonts;
    SavePanel panel;
    panel.setSize (480, 276);
    panel.setHint (repeated ("A hint that needs more than one line. ", 4));
    EXPECT_EQ (panel.hintArea(), R (12, 209, 456, 31));
    EXPECT_EQ (panel.descriptionField.getHeight(), 86 - 15);
    panel.setHint ({});
    EXPECT_EQ (panel.descriptionField.getHeight(), 86);

    // No size at all: nothing comes out negative.
    panel.setSize (0, 0);
    for (auto* child : panel.getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
    EXPECT_TRUE (panel.noteArea().isEmpty());
}

TEST (SavePanelCounters, CountWhatTheStoreKeepsAndColourWhatItWouldRefuse)
{
    const auto& palette = KRBankPalette::shared();
    SavePanel panel;

    const std::pair<juce::String, std::pair<const char*, bool>> descriptions[] {
        { repeated ("x", 200), { "0", false } },
        { repeated ("x", 201), { "-1", true } },
        { "  " + repeated ("x", 200) + " \n", { "0", false } },   // spaces at the ends do not count
        { {}, { "200", false } },
    };
    for (const auto& [text, expected] : descriptions)
    {
        panel.descriptionField.setText (text);   // its change callback recounts, a message later
        uitest::runMessages (5);
        EXPECT_EQ (panel.descriptionCounter.getText(), expected.first);
        EXPECT_EQ (panel.descriptionCounter.findColour (juce::Label::textColourId), expected.second ? palette.accent : palette.textDim);
    }

    juce::StringArray thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.add ("t" + juce::String (i));
    const std::pair<juce::String, std::pair<const char*, bool>> tags[] {
        { "warm, ,bright,, wide", { "3 / 12", false } },
        { thirteen.joinIntoString (","), { "13 / 12", true } },
        { {}, { "0 / 12", false } },
    };
    for (const auto& [text, expected] : tags)
    {
        panel.tagsField.setText (text);
        uitest::runMessages (5);
        EXPECT_EQ (panel.tagsCounter.getText(), expected.first);
        EXPECT_EQ (panel.tagsCounter.findColour (juce::Label::textColourId), expected.second ? palette.accent : palette.textDim);
    }
}

TEST_F (BrowserInEditor, ASavedNameIsLockedUntilTheNextFormAndTheNoteKeepsAStatusCopy)
{
    browser->setVisible (true);
    browser->resetSavePanel();
    form().nameField.setText ("Bus glue");
    form().nameField.setReadOnly (true);   // SAVE writes over the loaded preset under its name
    form().descriptionCaption.setVisible (false);
    form().tagsField.setText ("warm");
    form().modeToggle.setVisible (true);
    form().setHint (KRBankBrowser::savePanelHintText (8));
    form().setVisible (true);
    EXPECT_TRUE (browser->isPanelOpen());

    const auto lockInk = [this]
    {
        const auto image = form().createComponentSnapshot (form().getLocalBounds());
        return uitest::countInk (image, form().lockArea, KRBankPalette::shared().panelFill);
    };
    EXPECT_GT (lockInk(), 20);

    // The next form starts blank: the name editable, every part back, tags and actions cleared.
    form().okButton.onClick = [] {};
    browser->resetSavePanel();
    EXPECT_FALSE (form().isVisible());
    EXPECT_FALSE (form().nameField.isReadOnly());
    EXPECT_EQ (lockInk(), 0);
    EXPECT_TRUE (form().descriptionCaption.isVisible());
    EXPECT_EQ (form().tagsField.getText(), "");
    EXPECT_EQ (form().tagsCounter.getText(), "0 / 12");
    EXPECT_FALSE (form().modeToggle.isVisible());
    EXPECT_TRUE (form().hint.isEmpty());
    EXPECT_FALSE (form().okButton.onClick);
    EXPECT_EQ (form().nameField.getText(), "Bus glue");   // the form that opens sets the name

    // A status while the form is open shows in its note for 4000 ms; hovering nothing then
    // empties it, and with the help line off no hint ever replaces it.
    form().setVisible (true);
    browser->setStatus ("Preset saved.");
    EXPECT_EQ (form().note, "Preset saved.");
    browser->updateSavePanelHint();
    EXPECT_EQ (form().note, "Preset saved.");
    Access::panelNoteDeadline (*browser) = juce::Time::getMillisecondCounter() - 1;
    bankHelpGate = [] { return false; };
    browser->updateSavePanelHint();
    EXPECT_EQ (form().note, "");
    EXPECT_EQ (Access::panelNoteDeadline (*browser), 0u);

    EXPECT_EQ (KRBankBrowser::savePanelHintText (8), "SAVE writes over the loaded preset. Use SAVE AS for a new name.");
    EXPECT_EQ (KRBankBrowser::savePanelHintText (3), "Up to 200 characters, read in the browser before loading.");
    EXPECT_EQ (KRBankBrowser::savePanelHintText (5), "Up to 12 tags, 24 characters each, comma separated. Search #warm to find them.");
    for (const int unused : { -1, 4, 9 })
        EXPECT_EQ (KRBankBrowser::savePanelHintText (unused), "");

    browser->closeSavePanel();
    EXPECT_FALSE (browser->isPanelOpen());
}

//==================================================================================================
TEST_F (BrowserInEditor, TheQuestionRunsItsActionOnlyOnOkAndReplacesAnOpenForm)
{
    browser->setVisible (true);
    int deletions = 0;

    form().setVisible (true);
    browser->confirm ("Move \"Bus glue\" to the Trash?", [&] { ++deletions; });
    EXPECT_FALSE (form().isVisible());
    ASSERT_TRUE (question().isVisible());
    EXPECT_EQ (question().message, "Move \"Bus glue\" to the Trash?");
    EXPECT_EQ (question().getBounds(), R (72, 144, 576, 192));
    EXPECT_EQ (question().okButton.getBounds(), R (470, 156, 90, 24));
    EXPECT_EQ (question().cancelButton.getBounds(), R (372, 156, 90, 24));

    question().runCancel();   // CANCEL, and the browser's Escape
    EXPECT_FALSE (question().isVisible());
    EXPECT_FALSE (scrim().isVisible());
    EXPECT_EQ (deletions, 0);

    // A second question replaces the first's action; OK hides the panel before it runs it.
    browser->confirm ("first", [&] { deletions += 10; });
    browser->confirm ("second", [&] { EXPECT_FALSE (question().isVisible()); ++deletions; });
    EXPECT_EQ (question().message, "second");
    question().runOk();   // OK, and the browser's Return
    EXPECT_EQ (deletions, 1);
    EXPECT_FALSE (browser->isPanelOpen());

    // Without a cancel action CANCEL still closes the panel.
    question().onCancel = nullptr;
    question().setVisible (true);
    question().runCancel();
    EXPECT_FALSE (question().isVisible());
}

TEST_F (BrowserInEditor, PanelButtonsClickOnSpaceAndLeaveReturnToTheBrowser)
{
    browser->setVisible (true);
    int deletions = 0;
    browser->confirm ("Delete?", [&] { ++deletions; });

    auto& ok = question().okButton;
    EXPECT_FALSE (ok.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    uitest::runMessages();
    EXPECT_EQ (deletions, 0);

    EXPECT_TRUE (ok.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    uitest::runMessages (400);   // the click runs after the button has shown itself pressed
    EXPECT_EQ (deletions, 1);

    browser->confirm ("Delete?", [&] { ++deletions; });
    question().setEnabled (false);
    EXPECT_TRUE (ok.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));   // swallowed, nothing runs
    uitest::runMessages (400);
    EXPECT_EQ (deletions, 1);
    EXPECT_FALSE (ok.keyPressed (juce::KeyPress ('x')));
}

TEST_F (BrowserInEditor, AnOpenPanelTakesReturnAsOkEscapeAsCancelAndStopsEveryOtherKey)
{
    browser->setVisible (true);
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);
    const juce::KeyPress shiftReturn (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_FALSE (browser->panelKeyPressed (returnKey));   // no panel: the keys go on

    int deletions = 0;
    browser->confirm ("Delete?", [&] { ++deletions; });
    EXPECT_TRUE (browser->panelKeyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (browser->panelKeyPressed (escapeKey));
    EXPECT_FALSE (question().isVisible());
    browser->confirm ("Delete?", [&] { ++deletions; });
    EXPECT_TRUE (browser->panelKeyPressed (returnKey));
    EXPECT_EQ (deletions, 1);

    // Tab walks the question's buttons from the left one, round and back.
    browser->confirm ("Delete?", {});
    auto& cancel = question().cancelButton;
    auto& ok = question().okButton;
    const std::tuple<juce::Component*, bool, juce::Component*> steps[] {
        { nullptr, true, &cancel }, { &cancel, true, &ok }, { &ok, true, &cancel }, { nullptr, false, &ok }, { &cancel, false, &ok } };
    for (const auto& [from, forward, to] : steps)
        EXPECT_EQ (browser->nextPanelFocus (from, forward), to);
    question().runCancel();

    // The form: Return runs its OK unless Shift or Alt is held, Escape closes it.
    int saves = 0;
    browser->resetSavePanel();
    form().okButton.onClick = [&] { ++saves; };
    form().setVisible (true);
    EXPECT_TRUE (browser->panelKeyPressed (shiftReturn));
    EXPECT_EQ (saves, 0);
    EXPECT_TRUE (browser->panelKeyPressed (returnKey));
    EXPECT_EQ (saves, 1);
    EXPECT_TRUE (browser->panelKeyPressed (escapeKey));
    EXPECT_FALSE (browser->isPanelOpen());
}

//==================================================================================================
TEST_F (BrowserInEditor, TheScrimDimsAQuarterSizeBlurOfTheBrowserWithoutThePanelAndSwallowsClicksBesideIt)
{
    // Something bright in the browser's top-left corner, well away from the question.
    ClickCounter lamp;
    lamp.colour = juce::Colours::white;
    lamp.setBounds (0, 0, 200, 100);
    browser->addAndMakeVisible (lamp);
    browser->setVisible (true);
    EXPECT_FALSE (scrim().isVisible());

    browser->confirm ("Delete?", {});
    ASSERT_TRUE (scrim().isVisible());
    EXPECT_EQ (scrim().getBounds(), browser->getLocalBounds());
    EXPECT_EQ (scrim().snapshot.getBounds(), R (0, 0, 180, 120));
    EXPECT_EQ (scrim().panelArea, question().getBounds());
    EXPECT_EQ (browser->getIndexOfChildComponent (&scrim()) + 1, browser->getIndexOfChildComponent (&question()));

    // The picture is the browser at a quarter of its size without the panel; the scrim darkens
    // it by the shade at 45 % and shades the ring around the panel.
    const auto picture = scrim().snapshot;
    EXPECT_GT (picture.getPixelAt (20, 10).getBrightness(), 0.95f);
    // Where the question sits, the picture shows the list behind it, not the panel.
    EXPECT_LT (uitest::channelDistance (picture.getPixelAt (90, 60), KRBankPalette::shared().listFill), 12);
    const auto shown = uitest::snapshot (scrim());
    const auto lit = shown.getPixelAt (60, 30);
    EXPECT_NEAR (lit.getRed(), 255 * 0.55, 6);
    const auto& area = scrim().panelArea;
    EXPECT_LT (shown.getPixelAt (area.getX() - 3, area.getCentreY()).getBrightness(),
               shown.getPixelAt (area.getX() - 40, area.getCentreY()).getBrightness() - 0.02f);

    // A press beside the panel meets the scrim; one on the panel meets the panel.
    const auto origin = browser->getPosition();
    EXPECT_EQ (under (origin + juce::Point<int> (20, 20)), &scrim());
    auto* onPanel = under (origin + question().getBounds().getCentre());
    EXPECT_TRUE (onPanel == &question() || question().isParentOf (onPanel));

    // A resize takes the picture again; a browser of no size still gets one pixel.
    browser->setSize (0, 0);
    EXPECT_EQ (scrim().snapshot.getBounds(), R (0, 0, 1, 1));
    browser->removeChildComponent (&lamp);
}

//==================================================================================================
TEST_F (BrowserInEditor, AClickOutsideClosesTheBrowserAndTheCatcherSwallowsTheDoubleClicksSecondHalf)
{
    juce::uint32 now = 1000000;
    catcher().clockMs = [&now] { return now; };

    EXPECT_FALSE (catcher().isVisible());
    browser->setVisible (true);
    ASSERT_EQ (catcher().getParentComponent(), &editor);
    EXPECT_TRUE (catcher().isVisible());
    EXPECT_EQ (catcher().getBounds(), editor.getLocalBounds());
    EXPECT_EQ (editor.getIndexOfChildComponent (&catcher()) + 1, editor.getIndexOfChildComponent (browser.get()));

    const juce::Point<int> outside { 1200, 600 }, inside { 400, 300 };
    EXPECT_EQ (under (outside), &catcher());
    EXPECT_TRUE (under (inside) == browser.get() || browser->isParentOf (under (inside)));

    // Put above the browser, the catcher still leaves the browser's own area alone.
    catcher().toFront (false);
    EXPECT_FALSE (catcher().hitTest (inside.x, inside.y));
    EXPECT_TRUE (catcher().hitTest (outside.x, outside.y));
    browser->toFront (false);

    // With a panel open a click outside closes nothing.
    browser->confirm ("Delete?", {});
    catcher().mouseDown (uitest::mouseEvent (catcher(), outside.toFloat()));
    EXPECT_TRUE (browser->isVisible());
    EXPECT_TRUE (question().isVisible());
    question().runCancel();

    // While a menu of the editor is open, its backdrop gets the click, even when the browser was
    // raised over it (with the catcher) after the menu opened.
    InlineMenu menu;
    const InlineMenu::Page page { InlineMenu::makeItem (1, "Rename") };
    menu.show (&editor, { 1000, 100 }, editor.getLocalBounds(), page, [] (int) {});
    catcher().toFront (false);
    browser->toFront (false);
    EXPECT_EQ (under (outside), &menu.backdrop);
    menu.close();
    EXPECT_EQ (under (outside), &catcher());

    // The first click closes the browser; the second, inside the double-click time, is swallowed.
    catcher().mouseDown (uitest::mouseEvent (catcher(), outside.toFloat()));
    EXPECT_FALSE (browser->isVisible());
    EXPECT_EQ (catcher().deadline, now + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout());
    now += 399;
    EXPECT_EQ (under (outside), &catcher());
    EXPECT_EQ (under (inside), &catcher());

    // After it a click reaches the editor, and the catcher's timer takes it away.
    now += 2;
    EXPECT_EQ (under (outside), &below);
    catcher().timerCallback();
    EXPECT_FALSE (catcher().isVisible());
    EXPECT_EQ (catcher().deadline, 0u);

    // A browser without a parent catches nothing.
    browser->setVisible (true);
    editor.removeChildComponent (browser.get());
    EXPECT_FALSE (catcher().isVisible());
}

//==================================================================================================
TEST_F (BrowserInEditor, PicturesOfTheFormAndTheQuestionInBothThemes)
{
    uitest::ProductFontsInstalled fonts;

    // Rows of a list behind the panel, so the picture shows what the scrim blurs and dims.
    struct ListStandIn : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            const auto& p = KRBankPalette::shared();
            g.fillAll (p.windowFill);
            g.setColour (p.text);
            g.setFont (juce::Font (16.0f));
            for (int row = 0; row < 18; ++row)
                g.drawText ("Preset " + juce::String (row + 1), 20, 10 + row * 26, 300, 24, juce::Justification::centredLeft);
        }
    } list;
    list.setBounds (browser->getLocalBounds());
    browser->addAndMakeVisible (list);
    list.toBack();
    browser->setVisible (true);

    for (const auto& [type, name] : { std::pair { PhosphorThemeType::amber, "amber" }, std::pair { PhosphorThemeType::green, "green" } })
    {
        ThemedBrowser themed (*browser, type);

        browser->resetSavePanel();
        form().nameCaption.setText ("SAVE", juce::dontSendNotification);
        form().nameField.setText ("Bus glue");
        form().nameField.setReadOnly (true);
        form().nameField.applyColourToAllText (KRBankPalette::shared().faintText);
        form().descriptionField.setText ("Slow ride under a -1 dBTP ceiling; the clipper only catches the peaks.");
        form().tagsField.setText ("bus, glue, gentle");
        form().setHint ("SAVE writes over the loaded preset. Use SAVE AS for a new name.");
        form().setVisible (true);
        browser->setStatus ("Nothing was saved yet.");
        uitest::runMessages (10);   // the counters recount a message after the text changes
        const auto formPicture = uitest::snapshot (*browser);
        uitest::savePicture (formPicture, juce::String ("browser-save-form-") + name + ".png");
        EXPECT_GT (uitest::countInk (formPicture, form().getBounds(), KRBankPalette::shared().panelFill), 500);

        browser->confirm ("Move \"Bus glue\" to the Trash? It can be put back from there.", {});
        const auto questionPicture = uitest::snapshot (*browser);
        uitest::savePicture (questionPicture, juce::String ("browser-confirmation-") + name + ".png");
        EXPECT_GT (uitest::countInk (questionPicture, question().getBounds(), KRBankPalette::shared().panelFill), 300);
        question().runCancel();
    }
    browser->removeChildComponent (&list);
}
