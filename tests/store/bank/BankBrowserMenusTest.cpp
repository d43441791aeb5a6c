/*
 * Opens menus by calling the list handlers and hold timers with hand-made mouse events, then
 * catches the page, position and callback that the browser passes to onShowMenu. A page is turned
 * into lines of text and compared with an expected list, which covers order, enabling and ids in
 * one comparison. To choose an entry, a test calls the caught callback with the entry's id, which
 * may happen well after the menu opened and after the bank has changed. Results are then read from
 * the save form, the question panel, the status text, the recorded file manager requests or the
 * disk.
 */
#include "BankBrowserFixture.h"
#include "store/DesktopTrash.h"

#include <vector>

// The context menus of the browser's two lists: what each lists and enables for the row and view
// it was opened on, that a right click and a held press both open it, and that each entry reaches
// its operation. The editor's menu is a recorder here that keeps what it was asked to show.

struct BrowserMenusTestAccess
{
    static HoldToMenu& filesHold (KRBankBrowser& b) { return b.filesHold; }
    static HoldToMenu& catsHold (KRBankBrowser& b) { return b.catsHold; }
    static juce::ListBoxModel& catModel (KRBankBrowser& b) { return b.catModel; }
    static SavePanel& form (KRBankBrowser& b) { return b.savePanel; }
    static WarningInlinePanel& question (KRBankBrowser& b) { return b.warning; }
    static bool renameMode (const KRBankBrowser& b) { return b.renameMode; }
};

namespace
{
using Menus = BrowserMenusTestAccess;
using q7384p::DesktopTrash;

// One line per item: "# header", "---", "id text", disabled items with a leading "x".
juce::StringArray describe (const InlineMenu::Page& page)
{
    // An item numbered 2 that is disabled becomes "x2 Save here...", so a wrong id, text, order or
    // enabled state each shows up as a differing line.
    juce::StringArray lines;
    for (const auto& item : page)
    {
        if (item.separator)
            lines.add ("---");
        else if (item.header)
            lines.add ("# " + item.text);
        else
            lines.add ((item.enabled ? "" : "x") + juce::String (item.id) + " " + item.text);
        // Ticks and help texts have no place in the lines, so they are checked here: the menus
        // compared this way must carry neither.
        EXPECT_FALSE (item.ticked) << item.text;
        EXPECT_TRUE (item.help.isEmpty()) << item.text;
    }
    return lines;
}

// The press time and position are used for both the event and its mouse-down, so it reads as a
// single press that has not moved.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                          juce::Time pressTime = juce::Time::getCurrentTime())
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, pressTime, position, pressTime, 1, false);
}

const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

// Replaces the menu display with a recorder. Every opened menu is kept in shown, and seen
// remembers how many had been opened when lastMenu was last asked.
class BankBrowserMenus : public BankBrowser
{
protected:
    // One request to show a menu. The callback is kept with the items so that a test can still
    // choose from a menu after the files under it have changed.
    struct Shown
    {
        juce::Component* relativeTo = nullptr;
        juce::Point<int> at;
        InlineMenu::Page items;
        std::function<void (int)> chosen;
    };

    void TearDown() override
    {
        // The hooks outlive a single test, so they are put back to their defaults before the base
        // class cleans up.
        DesktopTrash::hooks() = {};
        BankBrowser::TearDown();
    }

    KRBankBrowser& browserWithRecordedMenus()
    {
        auto& b = visibleBrowserWithoutPoller();
        // A fixed size gives the lists room for their rows and for empty space below them, which
        // the background clicks and holds need.
        b.setBounds (0, 0, 720, 480);
        b.onShowMenu = [this] (juce::Component* relativeTo, juce::Point<int> at, InlineMenu::Page items, std::function<void (int)> chosen)
        {
            shown.push_back ({ relativeTo, at, std::move (items), std::move (chosen) });
        };
        return b;
    }

    // The last menu's lines; empty when none opened since the last call.
    juce::StringArray lastMenu()
    {
        // A menu counts as new only until this is called. Checking that nothing opened therefore
        // works only if the menus before it were read through here; looking at shown.back() does
        // not mark a menu as read.
        if (shown.size() == seen)
            return {};
        seen = shown.size();
        return describe (shown.back().items);
    }

    void rightClickFile (int row)
    {
        // The event lies at the centre of the row, relative to the list, so the position agrees
        // with the row number passed along.
        auto& files = Access::files (*browser);
        browser->listBoxItemClicked (row, mouseAt (files, files.getRowPosition (row, true).getCentre().toFloat(), rightButton));
    }

    void rightClickCat (int row)
    {
        // The same for the category list, whose handlers belong to a model of its own and not to
        // the browser itself.
        auto& cats = Access::cats (*browser);
        Menus::catModel (*browser).listBoxItemClicked (row, mouseAt (cats, cats.getRowPosition (row, true).getCentre().toFloat(), rightButton));
    }

    // A left press held still until the hold fires, at a point of the list.
    void hold (HoldToMenu& holder, juce::ListBox& list, juce::Point<float> at)
    {
        // The timer callback is called by hand in place of waiting for the delay, and no release
        // is sent before it, so the press counts as still held.
        holder.mouseDown (mouseAt (list, at, leftButton));
        holder.timerCallback();
    }

    std::vector<Shown> shown;
    std::size_t seen = 0;
};

const juce::StringArray folderMenu (const juce::String& name, const juce::String& deleteText)
{
    // The delete text is passed in whole because it varies with the number of presets in the
    // folder.
    return { "# " + name, "1 New folder...", "2 Rename folder...", "3 " + deleteText, "---", "4 Show in file manager" };
}

// Entries 2 and 3 are absent, not disabled: the menu does not offer to rename or delete the bank
// root.
const juce::StringArray bankMenu { "# Preset bank", "1 New folder...", "---", "4 Show in file manager" };

juce::StringArray presetMenu (const juce::String& header, bool hasPreset, bool folderView)
{
    // Entries that need a preset are disabled together when the menu was opened below the rows.
    // Saving depends on the view instead, since only a folder gives it a destination, and the last
    // two entries are enabled throughout. The ids do not follow the display order.
    const juce::String off = hasPreset ? "" : "x";
    // The juce::String is needed because the conditional yields a plain character pointer, and two
    // of those cannot be added.
    return { "# " + header, off + "1 Load preset", "---", (folderView ? "" : "x") + juce::String ("2 Save here..."),
             off + "3 Rename...", off + "7 Edit description and tags...", off + "8 Tags", off + "4 Delete", "---",
             "6 Save these settings as the startup default", "---", "5 Show in file manager" };
}
} // namespace

//==================================================================================================
TEST_F (BankBrowserMenus, TheCategoryMenuOffersWhatEachRowAllowsAndCountsOnlyPresets)
{
    // The folders are set up for the counts: One holds a preset and a text file and must count 1,
    // Two holds a preset and a subfolder with another and must count 2, and Empty shows no count.
    preset ("One/Solo");
    root.getChildFile ("One/notes.txt").replaceWithText ("not a preset");
    ASSERT_TRUE (root.getChildFile ("Empty").createDirectory().wasOk());
    preset ("Two/A");
    preset ("Two/Deeper/B");
    auto& b = browserWithRecordedMenus();
    ASSERT_EQ (Access::folders (b).size(), 5);   // the root, Empty, One, Two, Two/Deeper

    struct Case { int row; juce::StringArray menu; };
    // Rows 0 and 1 are Favorites and Search, so folder i sits at row i + 2: the root at 2, One at
    // 4. With five folders the last row is 6, and 7 must behave like the empty space of the list.
    const Case cases[] {
        { 0, { "# Favorites", "4 Show preset bank in file manager" } },
        { 1, { "# Search", "4 Show preset bank in file manager" } },
        { 2, bankMenu },
        { 3, folderMenu ("Empty", "Delete folder...") },
        { 4, folderMenu ("One", "Delete folder (1 preset)...") },
        { 5, folderMenu ("Two", "Delete folder (2 presets)...") },
        { 7, bankMenu },   // past the folders
    };
    for (const auto& c : cases)
    {
        rightClickCat (c.row);
        EXPECT_EQ (lastMenu(), c.menu) << "row " << c.row;
        EXPECT_EQ (shown.back().relativeTo, &Access::cats (b)) << "row " << c.row;
    }

    // The list's background, by a right click and by a held press below the rows; a held press
    // on a row opens that row's menu.
    auto& cats = Access::cats (b);
    Menus::catModel (b).backgroundClicked (mouseAt (cats, { 20.0f, 470.0f }, rightButton));
    EXPECT_EQ (lastMenu(), bankMenu);
    Menus::catModel (b).backgroundClicked (mouseAt (cats, { 20.0f, 470.0f }, leftButton));
    EXPECT_EQ (lastMenu(), juce::StringArray());
    // Two pixels above the lower edge of the list, which lies below the last row.
    hold (Menus::catsHold (b), cats, { 20.0f, (float) cats.getHeight() - 2.0f });
    EXPECT_EQ (lastMenu(), bankMenu);
    // Row 4 is One, so the position of the press decides which menu opens, not the folder being
    // shown.
    hold (Menus::catsHold (b), cats, cats.getRowPosition (4, true).getCentre().toFloat());
    EXPECT_EQ (lastMenu(), folderMenu ("One", "Delete folder (1 preset)..."));

    // A left click opens nothing.
    Menus::catModel (b).listBoxItemClicked (4, mouseAt (cats, { 20.0f, 5.0f }, leftButton));
    EXPECT_EQ (lastMenu(), juce::StringArray());
}

TEST_F (BankBrowserMenus, ThePresetMenuEnablesItsEntriesByRowAndView)
{
    const auto warm = preset ("Pads/Warm");
    juce::String message;
    ASSERT_TRUE (KRBankStore::addFavourite (warm, message)) << message;
    auto& b = browserWithRecordedMenus();
    auto& files = Access::files (b);
    // A point near the lower edge, under the few rows these views have.
    const auto below = juce::Point<float> (200.0f, (float) files.getHeight() - 2.0f);

    b.showFolder (folderIndexOf (warm.getParentDirectory()));
    rightClickFile (0);
    EXPECT_EQ (lastMenu(), presetMenu ("Warm", true, true));
    // The right click selects its row as well as opening the menu.
    EXPECT_EQ (selectedFile(), warm);
    b.backgroundClicked (mouseAt (files, below, rightButton));
    // Below the rows the header names the folder being viewed and the preset entries are off,
    // while saving stays possible.
    EXPECT_EQ (lastMenu(), presetMenu ("Pads", false, true));
    b.backgroundClicked (mouseAt (files, below, leftButton));
    EXPECT_EQ (lastMenu(), juce::StringArray());

    // A held press on a row or below the rows opens the same menus.
    files.deselectAllRows();
    hold (Menus::filesHold (b), files, files.getRowPosition (0, true).getCentre().toFloat());
    EXPECT_EQ (lastMenu(), presetMenu ("Warm", true, true));
    EXPECT_EQ (selectedFile(), warm);
    hold (Menus::filesHold (b), files, below);
    EXPECT_EQ (lastMenu(), presetMenu ("Pads", false, true));

    b.showFolder (0);
    b.backgroundClicked (mouseAt (files, below, rightButton));
    // At the root the header is the folder's real name, unlike the category menu, which calls it
    // "Preset bank".
    EXPECT_EQ (lastMenu(), presetMenu (root.getFileName(), false, true));

    b.showFavorites();
    rightClickFile (0);
    // Favorites gathers presets from different folders, so a row enables the preset entries but
    // saving is off.
    EXPECT_EQ (lastMenu(), presetMenu ("Warm", true, false));
    b.backgroundClicked (mouseAt (files, below, rightButton));
    EXPECT_EQ (lastMenu(), presetMenu ("Favorites", false, false));

    // The text is set without a notification and the search run directly, so the test does not
    // depend on when the field would trigger it.
    Access::search (b).setText ("warm", juce::dontSendNotification);
    b.applySearch();
    ASSERT_EQ (Access::viewMode (b), 2);
    b.backgroundClicked (mouseAt (files, below, rightButton));
    EXPECT_EQ (lastMenu(), presetMenu ("Search", false, false));
}

TEST_F (BankBrowserMenus, EachPresetMenuEntryReachesItsOperation)
{
    // Collects the folders that the menu entries ask to show, in order.
    RecordingOpener opener;
    const auto warm = preset ("Pads/Warm");
    const auto pads = warm.getParentDirectory();
    auto& b = browserWithRecordedMenus();
    auto& files = Access::files (b);
    const auto below = juce::Point<float> (200.0f, (float) files.getHeight() - 2.0f);

    // Each choice starts from the same state: the form and question left by the one before are
    // closed, the folder is shown and the menu opened anew on row 0, which is Warm.
    const auto chooseOnRow = [&] (int id)
    {
        b.closeSavePanel();
        Menus::question (b).setVisible (false);
        b.showFolder (folderIndexOf (pads));
        rightClickFile (0);
        files.deselectAllRows();   // the entry acts on the row the menu was opened for
        shown.back().chosen (id);
    };

    // The record is read in a scope of its own, so the lock is released before the browser is used
    // again.
    chooseOnRow (1);
    {
        const juce::ScopedLock lock (processor->stateLock);
        EXPECT_EQ (processor->loadedPreset.path, warm.getFullPathName());
    }
    EXPECT_FALSE (b.isVisible());   // loading from the menu closes the browser
    // Reopened for the entries that follow.
    b.showBrowser (true);

    // Saving, renaming and editing share one form. The mode flag, the caption and the name already
    // filled in tell which of them was reached.
    chooseOnRow (2);
    EXPECT_TRUE (Menus::form (b).isVisible());
    EXPECT_FALSE (Menus::renameMode (b));
    EXPECT_EQ (Menus::form (b).nameCaption.getText(), "NAME");

    chooseOnRow (3);
    EXPECT_TRUE (Menus::form (b).isVisible());
    EXPECT_TRUE (Menus::renameMode (b));
    EXPECT_EQ (Menus::form (b).nameField.getText(), "Warm");

    chooseOnRow (7);
    EXPECT_TRUE (Menus::form (b).isVisible());
    EXPECT_EQ (Menus::form (b).nameCaption.getText(), "NAME (fixed - this edits the description and tags only)");

    // "Tags" opens the preset's tag menu where the file menu was opened.
    const auto menusBefore = shown.size();
    chooseOnRow (8);
    // Two more than before: the file menu that chooseOnRow opens, then the tag menu that entry 8
    // opens from it.
    ASSERT_EQ (shown.size(), menusBefore + 2);
    EXPECT_EQ (shown.back().items.front().text, "Warm - tags");

    // Delete only asks at first. Cancelling must leave the file in place, which the entries after
    // it also rely on.
    chooseOnRow (4);
    EXPECT_TRUE (Menus::question (b).isVisible());
    EXPECT_EQ (Menus::question (b).message, "Delete \"Warm\"?");
    Menus::question (b).cancelButton.onClick();
    EXPECT_TRUE (warm.existsAsFile());

    chooseOnRow (5);
    // What gets shown for a preset is the folder that holds it.
    EXPECT_EQ (opener.opened, juce::Array<juce::File> { pads });

    b.closeSavePanel();
    chooseOnRow (6);
    EXPECT_TRUE (Access::statusText (b).startsWith ("Saved as the startup default")) << Access::statusText (b);

    // Without a row: the view's folder is revealed, the bank root in Favorites.
    opener.opened.clear();
    b.showFolder (folderIndexOf (pads));
    b.backgroundClicked (mouseAt (files, below, rightButton));
    // The first choice comes from the folder view and the second from Favorites, which gives pads
    // followed by root.
    shown.back().chosen (5);
    b.showFavorites();
    b.backgroundClicked (mouseAt (files, below, rightButton));
    shown.back().chosen (5);
    EXPECT_EQ (opener.opened, (juce::Array<juce::File> { pads, root }));

    // A preset that left the list while its menu was open is neither renamed nor deleted.
    b.showFolder (folderIndexOf (pads));
    rightClickFile (0);
    // The preset moves elsewhere inside the bank, so the entries must not follow it there by name.
    // Rebuilding the view takes its row away while the menu caught before still refers to it.
    ASSERT_TRUE (warm.moveFileTo (root.getChildFile ("Elsewhere" + ProductStrings::presetExtension)));
    b.rebuildView();
    // All four ids go to the same old menu. This works because none of them opens another one, so
    // shown.back() stays the menu of the vanished preset.
    for (const auto& c : { std::pair { 1, "loaded" }, std::pair { 3, "renamed" }, std::pair { 7, "edited" }, std::pair { 4, "deleted" } })
    {
        shown.back().chosen (c.first);
        EXPECT_EQ (Access::statusText (b), juce::String ("Moved or vanished; nothing ") + c.second + ".");
        EXPECT_FALSE (Menus::form (b).isVisible());
        EXPECT_FALSE (Menus::question (b).isVisible());
    }

    // The category menu's entries reach the folder operations too.
    opener.opened.clear();
    // The first two rows are Favorites and Search, hence the 2 added to the folder index.
    rightClickCat (2 + folderIndexOf (pads));
    shown.back().chosen (4);
    rightClickCat (0);
    shown.back().chosen (4);
    EXPECT_EQ (opener.opened, (juce::Array<juce::File> { pads, root }));
    rightClickCat (2 + folderIndexOf (pads));
    shown.back().chosen (2);
    EXPECT_EQ (Menus::form (b).nameCaption.getText(), "RENAME FOLDER");
}

TEST_F (BankBrowserMenus, DeleteFromAHeldPressAfterAClickOnTheOpenFolderTrashesOnlyThePreset)
{
    // Keep is there to show that only the chosen preset goes, and not its neighbour or the whole
    // folder.
    const auto warm = preset ("Pads/Warm"), keep = preset ("Pads/Keep");
    const auto pads = warm.getParentDirectory();
    auto& b = browserWithRecordedMenus();
    auto& cats = Access::cats (b);
    auto& files = Access::files (b);

    // A click on the folder's row shows it and makes the category list the one worked in.
    const auto padsRow = 2 + folderIndexOf (pads);
    Menus::catModel (b).listBoxItemClicked (padsRow, mouseAt (cats, { 20.0f, 5.0f }, leftButton));
    // With the category list active, a delete aimed at the active list would take the folder. The
    // steps below check that the menu's own row decides.
    ASSERT_TRUE (Access::catsActive (b));
    // The second click finds the folder already open, and the view must stay on it.
    Menus::catModel (b).listBoxItemClicked (padsRow, mouseAt (cats, { 20.0f, 5.0f }, leftButton));   // already shown
    ASSERT_EQ (Access::folderIndex (b), folderIndexOf (pads));

    // The row is looked up because Warm shares the folder with Keep.
    const auto warmRow = Access::viewFiles (b).indexOf (warm);
    hold (Menus::filesHold (b), files, files.getRowPosition (warmRow, true).getCentre().toFloat());
    ASSERT_EQ (lastMenu(), presetMenu ("Warm", true, true));
    shown.back().chosen (4);

    ASSERT_TRUE (Menus::question (b).isVisible());
    EXPECT_EQ (Menus::question (b).message, "Delete \"Warm\"?");
    // Confirming carries out the deletion, which is a move: the file leaves the bank and turns up
    // under its own name below "files" in the trash folder.
    Menus::question (b).okButton.onClick();

    EXPECT_FALSE (warm.exists());
    EXPECT_TRUE (DesktopTrash::trashFolder().getChildFile ("files/" + warm.getFileName()).existsAsFile());
    // The other preset and the folder itself must survive.
    EXPECT_TRUE (keep.existsAsFile());
    EXPECT_TRUE (pads.isDirectory());
}
