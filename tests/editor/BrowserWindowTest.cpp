// The bank browser window: its layout at several widths, where its keys go, its status line, its
// own mouse handlers among the children it listens to, and the window open over the editor.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

using q7384p::KRBankStore;

// Drives a bank browser window directly, without a desktop or keyboard focus, and compares its
// layout, selection and texts with fixed expectations. The access struct gives the tests the
// browser's inner components and state, some by reference so that a test can also set them. One
// fixture shows the browser alone in a plain parent over presets the test has written, and the
// other opens it inside the full editor over a richer bank. Presets have to be on disk before the
// browser is opened, and messages have to be run wherever a click or a text change is delivered
// later. Timer ticks are called by hand, so that expiry and refresh happen at a known tick.
struct BrowserWindowTestAccess
{
    static juce::ListBox& cats (KRBankBrowser& b) { return b.cats; }
    static juce::ListBox& files (KRBankBrowser& b) { return b.files; }
    static juce::TextEditor& search (KRBankBrowser& b) { return b.search; }
    static juce::Component& countLabel (KRBankBrowser& b) { return b.countLabel; }
    static juce::Component& tagsButton (KRBankBrowser& b) { return b.tagsButton; }
    static juce::TextButton& starToggle (KRBankBrowser& b) { return b.starToggle; }
    static juce::Rectangle<int> infoLine (KRBankBrowser& b) { return b.infoLine; }
    // This and the next two accessors return references, not copies: tests empty the status, move
    // its deadline and preset the active list through them. A copy would leave the browser's own
    // state untouched.
    static juce::String& statusText (KRBankBrowser& b) { return b.statusText; }
    static juce::uint32& statusDeadline (KRBankBrowser& b) { return b.statusDeadline; }
    static bool& catsActive (KRBankBrowser& b) { return b.catsActive; }
    // The tests rely on three values: 0 for a folder view, 1 for favourites and 2 for the view
    // shown while a search text is set.
    static int viewMode (KRBankBrowser& b) { return b.viewMode; }
    static void tick (KRBankBrowser& b) { b.timerCallback(); }
    static juce::Component& catcher (KRBankBrowser& b) { return b.catcher; }
    static juce::Component& warning (KRBankBrowser& b) { return b.warning; }
    static juce::Component& savePanel (KRBankBrowser& b) { return b.savePanel; }
    static int tickCount (KRBankBrowser& b) { return b.tickCount; }
    static juce::File selectedFile (KRBankBrowser& b) { return b.selectedViewFile(); }
};

using Access = BrowserWindowTestAccess;
using R = juce::Rectangle<int>;

namespace
{
// Presets in the root of the test's own bank, listed by the folder view.
void writePresets (std::initializer_list<const char*> names)
{
    const auto root = KRBankStore::presetBankRoot();
    root.createDirectory();
    for (const auto* name : names)
        root.getChildFile (juce::String (name) + ProductStrings::presetExtension).replaceWithText ("<preset/>");
}

struct BrowserWindow : ::testing::Test
{
    // Presets are written first, so they are on disk before the browser is built and shown. The
    // browser is added without being made visible, and showBrowser (true) then opens it by its own
    // route. The status callback is set before that, so nothing sent to the help line is missed.
    void open (std::initializer_list<const char*> presets = {})
    {
        writePresets (presets);
        processor = makeVst3Processor();
        browser = std::make_unique<KRBankBrowser> (*processor);
        parent.setSize (1442, 643);
        parent.addChildComponent (*browser);
        browser->setBounds (100, 50, 720, 480);
        browser->onStatus = [this] (const juce::String& text) { helpLine.add (text); };
        browser->showBrowser (true);
    }

    // The browser was built on a reference to the processor, so it goes first. Its status callback
    // also writes to helpLine, which is still alive at this point.
    ~BrowserWindow() override
    {
        browser.reset();
        processor.reset();
    }

    juce::ListBox& files() { return Access::files (*browser); }
    juce::String status() { return Access::statusText (*browser); }

    std::unique_ptr<PluginProcessor> processor;
    juce::Component parent;
    std::unique_ptr<KRBankBrowser> browser;
    juce::StringArray helpLine;
};

juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }
} // namespace

//==================================================================================================
TEST_F (BrowserWindow, EveryDesignSizeFollowsTheWidthOn720Units)
{
    open();
    struct Case
    {
        int width, height;
        R search, tags, star, count, cats, files, info, firstButton, lastButton;
        int rowHeight, searchTopIndent;
    };
    // Each length is the 720-unit design times width / 720, rounded: at 1000 wide the 474-unit
    // search box becomes 658 and the 22-unit star 31. Height adds no scale of its own. The rows
    // under the lists are placed from the bottom edge, and the lists take what is left, so 600
    // high gives them 431.
    const Case cases[] {
        { 720, 480, { 10, 10, 474, 22 }, { 492, 10, 90, 22 }, { 590, 10, 22, 22 }, { 620, 10, 90, 22 },
          { 10, 38, 190, 358 }, { 208, 38, 502, 358 }, { 10, 402, 700, 38 }, { 10, 446, 111, 24 }, { 595, 446, 111, 24 }, 24, 4 },
        // Twice the design: everything doubles but the buttons, which share the row's width.
        { 1440, 960, { 20, 20, 948, 44 }, { 984, 20, 180, 44 }, { 1180, 20, 44, 44 }, { 1240, 20, 180, 44 },
          { 20, 76, 380, 716 }, { 416, 76, 1004, 716 }, { 20, 804, 1400, 76 }, { 20, 892, 223, 48 }, { 1195, 892, 223, 48 }, 48, 4 },
        { 1000, 600, { 14, 14, 658, 31 }, { 683, 14, 125, 31 }, { 819, 14, 31, 31 }, { 861, 14, 125, 31 },
          { 14, 53, 264, 431 }, { 289, 53, 697, 431 }, { 14, 492, 972, 53 }, { 14, 553, 155, 33 }, { 829, 553, 155, 33 }, 33, 4 },
        // Too low for the text at four pixels down: the text is centred instead.
        { 360, 240, { 5, 5, 237, 11 }, { 246, 5, 45, 11 }, { 295, 5, 11, 11 }, { 310, 5, 45, 11 },
          { 5, 19, 95, 179 }, { 104, 19, 251, 179 }, { 5, 201, 350, 19 }, { 5, 223, 55, 12 }, { 295, 223, 55, 12 }, 12, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        browser->setSize (c.width, c.height);
        EXPECT_EQ (Access::search (*browser).getBounds(), c.search);
        EXPECT_EQ (Access::tagsButton (*browser).getBounds(), c.tags);
        EXPECT_EQ (Access::starToggle (*browser).getBounds(), c.star);
        EXPECT_EQ (Access::countLabel (*browser).getBounds(), c.count);
        EXPECT_EQ (Access::cats (*browser).getBounds(), c.cats);
        EXPECT_EQ (files().getBounds(), c.files);
        EXPECT_EQ (Access::infoLine (*browser), c.info);
        // The six buttons share the information line's width less five gaps, rounded down. At 720
        // that is (700 - 5 * 6) / 6 = 111, so the last one starts at 10 + 5 * 117 = 595 and ends
        // at 706, four pixels short of the line's right end.
        const auto buttons = browser->bottomButtons();
        EXPECT_EQ (buttons.front()->getBounds(), c.firstButton);
        EXPECT_EQ (buttons.back()->getBounds(), c.lastButton);
        // Comparing the first gap with the last shows that the rounding remainder is left at the
        // end of the row and not spread into the gaps.
        EXPECT_EQ (buttons[1]->getX() - buttons[0]->getRight(), buttons[5]->getX() - buttons[4]->getRight());
        EXPECT_EQ (files().getRowHeight(), c.rowHeight);
        EXPECT_EQ (Access::cats (*browser).getRowHeight(), c.rowHeight);
        EXPECT_EQ (Access::search (*browser).getTopIndent(), c.searchTopIndent);
    }

    juce::StringArray texts;
    for (auto* button : browser->bottomButtons())
        texts.add (button->getButtonText());
    EXPECT_EQ (texts.joinIntoString (","), "NEW FOLDER,SAVE,SAVE AS,RENAME,DELETE,CLOSE");
}

TEST_F (BrowserWindow, KeysGoToTheOpenPanelThenToTheSearchBoxAndTheListsAndTheRestPassOn)
{
    open ({ "Alpha", "Beta" });
    auto& search = Access::search (*browser);
    auto& cats = Access::cats (*browser);

    enum Origin { none, fromSearch, fromCats, fromFiles };
    // One row of the table: the state before the key, the component that receives it, and what is
    // expected afterwards. The three "after" fields are compared only when the browser stays open,
    // so in rows that close it their values have no effect.
    struct Case
    {
        const char* what;
        Origin origin;
        juce::KeyPress press;
        const char* searchText;
        int selectedRow;          // preset row selected before the key
        bool handled, staysOpen;
        juce::String searchAfter, statusAfter;
        int selectedAfter;
    };
    const auto escape = key (juce::KeyPress::escapeKey), ret = key (juce::KeyPress::returnKey);
    const Case cases[] {
        { "Escape in a search box with text clears it", fromSearch, escape, "warm", -1, true, true, "", "", -1 },
        { "Escape in an empty search box closes", fromSearch, escape, "", -1, true, false, "", "", -1 },
        { "a letter edits the search", fromSearch, juce::KeyPress ('a', {}, 'a'), "", -1, true, true, "a", "", -1 },
        { "Return in the search box goes to the first preset", fromSearch, ret, "", -1, true, true, "", "", 0 },
        { "Down in the search box too", fromSearch, key (juce::KeyPress::downKey), "", -1, true, true, "", "", 0 },
        { "Escape in the category list closes", fromCats, escape, "", -1, true, false, "", "", -1 },
        { "Escape in the preset list closes", fromFiles, escape, "", 1, true, false, "", "", 1 },
        { "Escape on the browser closes", none, escape, "", -1, true, false, "", "", -1 },
        { "Right in the category list goes to the presets", fromCats, key (juce::KeyPress::rightKey), "", -1, true, true, "", "", 0 },
        { "Return without a selected preset asks for one", fromFiles, ret, "", -1, true, true, "", "Select a preset first.", -1 },
        { "Left goes back to the categories, clearing the preset", fromFiles, key (juce::KeyPress::leftKey), "", 1, true, true, "", "", -1 },
        { "a letter in the preset list is the list's", fromFiles, key ('x'), "", 0, false, true, "", "", 0 },
        { "a letter on the browser passes on", none, key ('x'), "", -1, false, true, "", "", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Hiding and showing again keeps the cases independent, because the one before may have
        // closed the browser, typed a search or moved the selection.
        browser->showBrowser (false);   // a fresh folder view, the search cleared
        browser->showBrowser (true);
        // Set without notification, so the text is in the box but the browser does not switch to
        // its search view before the key arrives.
        search.setText (c.searchText, juce::dontSendNotification);
        if (c.selectedRow >= 0)
            files().selectRow (c.selectedRow);
        else
            files().deselectAllRows();
        // Emptied after the selection has been set up, so a text found below can only come from
        // the key itself.
        Access::statusText (*browser).clear();

        // The key goes straight to the component's own keyPressed, which needs no focus. The
        // result tells whether the key was used up or may travel on, as with the plain letter that
        // the preset list leaves unhandled.
        const auto handled = c.origin == fromSearch ? search.keyPressed (c.press)
                           : c.origin == fromCats   ? cats.keyPressed (c.press)
                           : c.origin == fromFiles  ? files().keyPressed (c.press)
                                                    : browser->keyPressed (c.press);
        EXPECT_EQ (handled, c.handled);
        EXPECT_EQ (browser->isVisible(), c.staysOpen);
        if (c.staysOpen)
        {
            EXPECT_EQ (search.getText(), c.searchAfter);
            EXPECT_EQ (status(), c.statusAfter);
            EXPECT_EQ (files().getSelectedRow(), c.selectedAfter);
        }
    }

    // The category list picks the current view's row when it had none.
    browser->showBrowser (true);
    // With no category selected, Left has to find the row from the view being shown. For the
    // freshly opened folder view that is row 2, so two other rows stand above it.
    cats.deselectAllRows();
    files().selectRow (0);
    files().keyPressed (key (juce::KeyPress::leftKey));
    EXPECT_EQ (cats.getSelectedRow(), 2);
    EXPECT_TRUE (Access::catsActive (*browser));

    // A hidden browser takes no key at all.
    browser->showBrowser (false);
    EXPECT_FALSE (browser->keyPressed (escape));
}

TEST_F (BrowserWindow, AnOpenPanelKeepsEveryKeyAndEscapeClosesOnlyThePanel)
{
    open ({ "Alpha" });
    auto& question = Access::warning (*browser);

    // The same call is made before, during and after the question, so the answer is shown to
    // depend on the open panel alone.
    EXPECT_FALSE (browser->keyStateChanged (true));
    browser->confirm ("Delete?", {});
    ASSERT_TRUE (question.isVisible());
    EXPECT_TRUE (browser->keyStateChanged (true));
    // The preset list leaves this letter unhandled when no panel is open. Here it must report it
    // as handled, or the key would travel on past the question.
    EXPECT_TRUE (files().keyPressed (key ('x')));
    EXPECT_TRUE (Access::search (*browser).keyPressed (key ('x')));
    // A handled result alone could also mean that the letter was typed, so the box is checked to
    // be still empty.
    EXPECT_TRUE (Access::search (*browser).getText().isEmpty());

    EXPECT_TRUE (files().keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (question.isVisible());
    EXPECT_TRUE (browser->isVisible());
    EXPECT_FALSE (browser->keyStateChanged (true));

    // Right in the categories of an empty view: nothing to load, and the line says so.
    Access::search (*browser).setText ("nothing-matches-this", juce::sendNotification);
    uitest::runMessages (20);
    ASSERT_EQ (Access::viewMode (*browser), 2);
    EXPECT_TRUE (Access::cats (*browser).keyPressed (key (juce::KeyPress::rightKey)));
    EXPECT_EQ (status(), "No preset here to load.");
    // Up with no rows in the search view goes back to the box.
    EXPECT_TRUE (files().keyPressed (key (juce::KeyPress::upKey)));
}

TEST_F (BrowserWindow, AStatusLivesFourSecondsAndAHiddenBrowsersGoesToTheHelpLine)
{
    open();
    browser->showBrowser (false);
    // A hidden browser hands its text to onStatus and keeps none for itself. Later the help line
    // still has one entry, which shows that a visible browser does not send its statuses there as
    // well.
    browser->setStatus ("While hidden.");
    EXPECT_EQ (helpLine, juce::StringArray ("While hidden."));
    browser->showBrowser (true);
    EXPECT_TRUE (status().isEmpty());   // never shown when the browser opens

    // The time is read before the two calls and again after them, because the exact moment inside
    // setStatus is unknown. If the deadline is that moment plus 4000, it lies at least 4000 after
    // the first reading and at most 4000 after the second.
    const auto before = juce::Time::getMillisecondCounter();
    browser->setStatus ("First.");
    browser->setStatus ("Second.");
    EXPECT_EQ (status(), "Second.");
    auto& deadline = Access::statusDeadline (*browser);
    // The counter is an unsigned 32-bit value that wraps round. Subtracting first and then reading
    // the result as signed gives the right distance even when the deadline lies beyond the wrap.
    EXPECT_GE ((juce::int32) (deadline - before), 4000);
    EXPECT_LE ((juce::int32) (deadline - juce::Time::getMillisecondCounter()), 4000);
    EXPECT_EQ (helpLine.size(), 1);

    // Live until the counter passes the deadline, then the next tick clears it.
    deadline = juce::Time::getMillisecondCounter() + 1000;
    Access::tick (*browser);
    EXPECT_EQ (status(), "Second.");
    deadline = juce::Time::getMillisecondCounter() - 1;
    Access::tick (*browser);
    EXPECT_TRUE (status().isEmpty());
    // Zero is the deadline's resting value when no status is live, and both ways of ending a
    // status, by expiry and by closing, must return to it.
    EXPECT_EQ (deadline, 0u);

    // Closing clears a live status at once.
    browser->setStatus ("Third.");
    browser->showBrowser (false);
    EXPECT_TRUE (status().isEmpty());
    EXPECT_EQ (deadline, 0u);
}

TEST_F (BrowserWindow, ItsMouseHandlersActOnlyOnItsOwnEventsNotOnThoseOfChildrenItListensTo)
{
    open ({ "Alpha" });
    files().selectRow (0);
    // At the fixture's size the line is { 10, 402, 700, 38 }, so this point is (360, 421) in the
    // browser's coordinates. Read as a point of the preset list, whose corner is at (208, 38), it
    // is (568, 459) in the browser, below the line.
    const auto inInfoLine = Access::infoLine (*browser).getCentre().toFloat();
    const auto pointing = [this] { return browser->getMouseCursor() == juce::MouseCursor::PointingHandCursor; };

    // The same numbers in a child's coordinates: a point of the child, nowhere near the line.
    for (auto* child : std::initializer_list<juce::Component*> { &files(), &Access::search (*browser) })
    {
        // Set to true beforehand because a click on the information line makes it false. If a
        // child's event were taken for the browser's own, the flag would change and show it.
        Access::catsActive (*browser) = true;
        browser->mouseMove (uitest::mouseEvent (*child, inInfoLine, {}));
        EXPECT_FALSE (pointing());
        browser->mouseUp (uitest::mouseEvent (*child, inInfoLine));
        EXPECT_TRUE (Access::catsActive (*browser));
    }

    browser->mouseMove (uitest::mouseEvent (*browser, inInfoLine, {}));
    EXPECT_TRUE (pointing());
    browser->mouseUp (uitest::mouseEvent (*browser, inInfoLine));
    EXPECT_FALSE (Access::catsActive (*browser));

    // A live status covers the preset's line: no hand there.
    browser->setStatus ("Busy.");
    browser->mouseMove (uitest::mouseEvent (*browser, inInfoLine, {}));
    EXPECT_FALSE (pointing());
}

TEST_F (BrowserWindow, TheStarTogglesFavouritesOnlyAndAClosedFavoritesViewReopensThere)
{
    open();
    auto& star = Access::starToggle (*browser);
    // triggerClick only posts the click, so the toggle state is worth reading only after messages
    // have run.
    star.triggerClick();
    uitest::runMessages (20);
    EXPECT_TRUE (star.getToggleState());
    star.triggerClick();
    uitest::runMessages (20);
    EXPECT_FALSE (star.getToggleState());

    browser->showFavorites();
    // The view has to outlive the window, so it is kept in the processor. The flag is read after
    // the browser is gone, and a new browser built on the same processor must start in that view
    // without being shown first.
    browser.reset();
    EXPECT_TRUE (processor->browserShowsFavorites);
    browser = std::make_unique<KRBankBrowser> (*processor);
    EXPECT_EQ (Access::viewMode (*browser), 1);

    browser->showFolder (0);
    browser.reset();
    EXPECT_FALSE (processor->browserShowsFavorites);
    browser = std::make_unique<KRBankBrowser> (*processor);
    EXPECT_EQ (Access::viewMode (*browser), 0);
}

TEST_F (BrowserWindow, TheFavoritesViewFollowsTheStoreEverySixthTickUnlessAFormIsOpen)
{
    open ({ "Alpha", "Beta" });
    // The favourites are written straight to the store, as another instance would do, so the
    // browser can learn of them only by looking for itself. A failed ASSERT in here leaves just
    // the lambda, and the test goes on.
    const auto starred = [] (std::initializer_list<const char*> names)
    {
        juce::StringArray list;
        for (const auto* name : names)
            list.add (KRBankStore::bankRelativePath (KRBankStore::presetBankRoot().getChildFile (juce::String (name) + ProductStrings::presetExtension)));
        ASSERT_TRUE (KRBankStore::writeFavourites (list));
    };
    const auto ticks = [this] (int n) { for (int i = 0; i < n; ++i) Access::tick (*browser); };

    starred ({ "Beta" });
    browser->showFavorites();
    browser->rebuildView();
    ASSERT_EQ (browser->getNumRows(), 1);
    files().selectRow (0);
    // Brings the tick count to a multiple of six, so that the following ticks can be counted from
    // there. A count of 4 gets two ticks and a count of 6 gets six more. From then on a batch of
    // six contains exactly one refresh.
    ticks (6 - Access::tickCount (*browser) % 6);

    // Another instance stars Alpha: the view follows on the next sixth tick and keeps Beta.
    starred ({ "Alpha", "Beta" });
    ticks (5);
    EXPECT_EQ (browser->getNumRows(), 1);
    ticks (1);
    ASSERT_EQ (browser->getNumRows(), 2);
    // The selection is checked by file and not by row, since a newly listed preset may push Beta
    // to another row. A refresh that kept only the row number could leave a different preset
    // selected.
    EXPECT_EQ (Access::selectedFile (*browser).getFileNameWithoutExtension(), "Beta");

    // An open form keeps the list as it is.
    browser->resetSavePanel();
    Access::savePanel (*browser).setVisible (true);
    starred ({ "Alpha" });
    // These six ticks include a refresh tick, so the unchanged count comes from the open form and
    // not from the timing. The same number of ticks after closing it brings the list up to date.
    ticks (6);
    EXPECT_EQ (browser->getNumRows(), 2);
    browser->closeSavePanel();
    ticks (6);
    EXPECT_EQ (browser->getNumRows(), 1);
}

//==================================================================================================
// The window as the editor holds it.
struct BrowserOverEditor : ::testing::Test
{
    // The bank is written before the editor is built, so the presets are there for its browser.
    // The processor already exists by then, being set by its member initialiser. The tooltip flag
    // is shared beyond this fixture, so it is given a known value here.
    BrowserOverEditor()
    {
        writeBank();
        SharedFlags::tooltipsOn = 0;
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (1442, 643);
        editor->setVisible (true);
    }
    ~BrowserOverEditor() override { editor.reset(); }

    KRBankBrowser& browser() { return *editor->bankBrowser; }

    // Presets in the root and in two folders, one of them starred, so the pictures show rows.
    static void writeBank()
    {
        const auto root = KRBankStore::presetBankRoot();
        for (const auto* stem : { "Bus Glue", "Drum Room", "Master Soft", "Vocal Air", "Drums/Kick Punch",
                                  "Drums/Snare Crack", "Mix Bus/Gentle Glue" })
        {
            const auto file = root.getChildFile (juce::String (stem) + ProductStrings::presetExtension);
            // Some stems contain a folder, as in "Drums/Kick Punch", and that folder must exist
            // before the preset is written into it.
            file.getParentDirectory().createDirectory();
            q7384p::Preset record;
            record.note = "Written for the pictures.";
            KRBankStore::writePreset (file, record, nullptr, false);
        }
        KRBankStore::writeFavourites ({ "Drum Room" + ProductStrings::presetExtension });
    }

    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    std::unique_ptr<PluginEditor> editor;
};

TEST_F (BrowserOverEditor, ThePresetBarOpensAndClosesItAndItsCatcherStaysAboveTheHeaderRow)
{
    ASSERT_FALSE (browser().isVisible());
    editor->bankBar->mouseDown (uitest::mouseEvent (*editor->bankBar, editor->bankBar->nameArea.getCentre().toFloat()));
    ASSERT_TRUE (browser().isVisible());
    EXPECT_EQ (browser().getBounds(), R (575, 45, 857, 438));

    // Every layout brings the header row's controls forward; a press on the stage-2 menu button
    // must still meet the catcher, which closes the browser.
    editor->setSize (1442 * 3 / 2, 643 * 3 / 2);
    editor->setSize (1442, 643);
    auto& catcher = Access::catcher (browser());
    auto& menu = editor->klevMenuButton;
    const auto menuButton = editor->getLocalArea (&menu, menu.getLocalBounds()).getCentre();
    EXPECT_EQ (editor->getComponentAt (menuButton), &catcher);
    // The catcher must lie directly under the browser: above the editor's other children, so that
    // a press outside is caught, but not above the browser, which would lose its own presses to
    // it.
    EXPECT_EQ (editor->getIndexOfChildComponent (&catcher) + 1, editor->getIndexOfChildComponent (&browser()));

    editor->bankBar->mouseDown (uitest::mouseEvent (*editor->bankBar, editor->bankBar->nameArea.getCentre().toFloat()));
    EXPECT_FALSE (browser().isVisible());
}

TEST_F (BrowserOverEditor, PicturesOfTheOpenBrowserInBothThemesTakeTheEditorsPalette)
{
    browser().showBrowser (true);
    Access::files (browser()).selectRow (1);
    browser().setStatus ("The bank changed on disk; the list has been re-read.");

    for (const auto type : { PhosphorThemeType::amber, PhosphorThemeType::green })
    {
        editor->setMainThemeType (type);
        // The expected colours come from a theme built separately here, so the test compares the
        // browser with the theme type asked for and not with whatever the editor happens to hold.
        PhosphorTheme theme;
        theme.setTheme (type);
        const auto palette = KRBankPalette::fromTheme (theme);
        EXPECT_EQ (Access::search (browser()).findColour (juce::TextEditor::backgroundColourId), palette.listFill);
        EXPECT_EQ (Access::files (browser()).findColour (juce::ListBox::backgroundColourId), palette.listFill);

        const auto picture = uitest::snapshot (*editor);
        const auto name = type == PhosphorThemeType::green ? "green" : "amber";
        uitest::savePicture (picture, juce::String ("browser-open-") + name + ".png");

        // The window's fill inside its edge, the information line's bar with the status in it.
        const auto at = browser().getPosition();
        const auto info = Access::infoLine (browser()) + at;
        // Five pixels in from the left lies in the margin beside the controls, where only the
        // window's fill is painted. The bar is sampled four pixels from its right end, clear of
        // the status text at its start.
        EXPECT_LT (uitest::channelDistance (picture.getPixelAt (at.x + 5, at.y + 30), palette.windowFill), 8);
        EXPECT_LT (uitest::channelDistance (picture.getPixelAt (info.getRight() - 4, info.getCentreY()), palette.barFill), 8);
        EXPECT_GT (uitest::countInk (picture, info, palette.barFill), 100);

        // The starred row's star is filled in the accent; the row below has only an outline.
        auto& files = Access::files (browser());
        const auto star = KRBankBrowser::starSquare (files.getRowHeight());
        // Adds up the nested origins: the row within the list, the star's centre within the row,
        // the list within the browser, and the browser within the editor whose picture is
        // examined. One row height further down gives the same spot in the next row.
        const auto starredRow = files.getRowPosition (2, true).getTopLeft() + star.getCentre() + files.getPosition() + at;
        EXPECT_LT (uitest::channelDistance (picture.getPixelAt (starredRow.x, starredRow.y), palette.accent), 8);
        const auto plainRow = starredRow + juce::Point<int> (0, files.getRowHeight());
        EXPECT_LT (uitest::channelDistance (picture.getPixelAt (plainRow.x, plainRow.y), palette.listFill), 8);
    }
}

TEST_F (BrowserOverEditor, AListsRightClickOpensTheEditorsMenuAtThePointerAndTheChoiceComesBack)
{
    browser().showBrowser (true);
    auto& files = Access::files (browser());
    auto& menu = editor->inlineMenu;
    const auto at = files.getRowPosition (0, true).getCentre();

    browser().listBoxItemClicked (0, uitest::mouseEvent (files, at.toFloat(), juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE (menu.isVisible());
    ASSERT_EQ (menu.pages.size(), 1u);
    EXPECT_EQ (menu.pages[0].front().text, Access::selectedFile (browser()).getFileNameWithoutExtension());
    // The menu belongs to the editor while the click is in the list's coordinates, so the point
    // has to be converted or the menu would open away from the pointer.
    EXPECT_EQ (menu.anchor, editor->getLocalPoint (&files, at));

    // Calling the callback directly stands for picking the item, and the browser then opens its
    // own panel. The menu is closed by hand so that the last check starts from a hidden one.
    menu.onChosen (2);   // "Save here..."
    EXPECT_TRUE (Access::savePanel (browser()).isVisible());
    menu.close();

    // A browser taken out of the editor has nowhere to show a menu.
    editor->removeChildComponent (&browser());
    browser().listBoxItemClicked (0, uitest::mouseEvent (files, at.toFloat(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (menu.isVisible());
}
