// The rows of the bank browser's two lists: the star square and what a click in it writes, what a
// dragged row carries, the category rows' texts, indents and clicks, the selected preset's information
// line, and the hover help with its cache.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "shared/Identifiers.h"
#include "store/BankIndexWalk.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/BankHelpGate.h"

#include <gtest/gtest.h>

using q7384p::KRBankStore;

// Drives the preset browser directly, without a window or real mouse input, and checks what its
// two lists show and write to disk. A fixture empties the bank folder and the favourites, builds a
// processor and offers helpers that write preset files, open the browser and forge clicks. A test
// writes its presets first and opens the browser afterwards, because opening is what fills the
// list of files. It then calls the list callbacks itself and compares texts, the selection and the
// stored favourites. The access struct reaches the browser's private state, partly to read it and
// partly to put it into states that real input or an index build would otherwise produce.
struct BrowserRowsTestAccess
{
    static juce::ListBox& files (KRBankBrowser& b) { return b.files; }
    static juce::ListBox& cats (KRBankBrowser& b) { return b.cats; }
    static juce::ListBoxModel& catModel (KRBankBrowser& b) { return b.catModel; }
    static HoldToMenu& filesHold (KRBankBrowser& b) { return b.filesHold; }
    // A name other than the three tested here yields the close button, so a misspelt name does not
    // fail by itself.
    static juce::Component& component (KRBankBrowser& b, const juce::String& name)
    {
        if (name == "cats") return b.cats;
        if (name == "search") return b.search;
        if (name == "rename") return b.renameButton;
        return b.closeButton;
    }
    static const juce::String& selectionInfo (KRBankBrowser& b) { return b.selectionInfo; }
    static const juce::String& statusText (KRBankBrowser& b) { return b.statusText; }
    static const juce::Array<juce::File>& viewFiles (KRBankBrowser& b) { return b.viewFiles; }
    static std::size_t hoverCacheSize (KRBankBrowser& b) { return b.hoverCache.size(); }
    static void setIndex (KRBankBrowser& b, std::shared_ptr<const BankIndex> index) { b.index = std::move (index); }
    // Puts the browser in the state a mouse press leaves when it has just selected a row. A click
    // forged with the same press time then counts as the release of that press, which lets a star
    // click undo the selection.
    static void pressedToSelect (KRBankBrowser& b, juce::Time pressTime)
    {
        b.selectionByMouse = true;
        b.selectionMouseDownTime = pressTime;
    }
    // Returned by reference so that tests can set the flag as well as read it. It decides whether
    // rename speaks of the folder or of the preset.
    static bool& catsActive (KRBankBrowser& b) { return b.catsActive; }
};

using Access = BrowserRowsTestAccess;

namespace
{
// Rebuilt for each test, so the files, stars and browser of one test do not reach the next. Tests
// write further presets before calling open().
struct BrowserRows : ::testing::Test
{
    BrowserRows()
    {
        // A test's home outlives its run: each run starts from an empty bank and no stars.
        root = KRBankStore::presetBankRoot();
        // Deletes the whole bank folder from disk, so the tests must run with a preset root of
        // their own and not a user's.
        root.deleteRecursively();
        root.createDirectory();
        KRBankStore::writeFavourites ({});
        processor = makeVst3Processor();   // writes the Default into the bank
    }

    // The help gate is a global and would carry over into the next test if it stayed set. The
    // browser was built on a reference to the processor, so it goes first.
    ~BrowserRows() override
    {
        bankHelpGate = nullptr;
        browser.reset();
        processor.reset();
    }

    // Writes a readable preset and returns its file. The stem may name folders: "Low/Sub" creates
    // the folder Low and puts Sub in it. A failed write is reported but does not stop the test,
    // and the file is still returned.
    juce::File preset (const juce::String& relativeStem, const juce::String& note = {},
                       const juce::StringArray& tags = {})
    {
        const auto file = root.getChildFile (relativeStem + ProductStrings::presetExtension);
        file.getParentDirectory().createDirectory();
        q7384p::Preset record;
        record.note = note;
        record.tags = tags;
        EXPECT_TRUE (KRBankStore::writePreset (file, record, nullptr, false)) << file.getFullPathName();
        return file;
    }

    // Writes plain text under the preset extension, so the browser lists the file but fails when
    // it reads it.
    juce::File unreadable (const juce::String& stem)
    {
        const auto file = root.getChildFile (stem + ProductStrings::presetExtension);
        file.replaceWithText ("not a preset at all");
        return file;
    }

    // Takes the list from what is on disk now. The bounds matter as well: row positions and the
    // hover tests' points are computed from the laid-out lists.
    KRBankBrowser& open()
    {
        browser = std::make_unique<KRBankBrowser> (*processor);
        browser->setBounds (0, 0, 720, 480);
        browser->setVisible (true);
        browser->rebuildView();
        return *browser;
    }

    // Gives -1 when the file is not in the current view. The row number changes with the view, so
    // tests ask again instead of keeping it.
    int rowOf (const juce::File& file) { return Access::viewFiles (*browser).indexOf (file); }

    // A click with the left button at x, y of a preset row, in the row's own coordinates.
    void clickRow (int row, juce::Point<float> at, juce::Time pressTime = juce::Time::getCurrentTime())
    {
        auto& files = Access::files (*browser);
        browser->listBoxItemClicked (row, uitest::mouseEvent (files, at, juce::ModifierKeys::leftButtonModifier, pressTime));
    }

    // In a row 24 high the star square covers 3 to 20 on both axes, so 8, 8 is well inside. The
    // other point, at x 200, is far to the right of it.
    juce::Point<float> inStar() const { return { 8.0f, 8.0f }; }
    juce::Point<float> onName() const { return { 200.0f, 8.0f }; }

    // The centre of a preset row, in the browser's coordinates.
    juce::Point<int> overRow (int row)
    {
        auto& files = Access::files (*browser);
        // Row positions count from the list's own corner, so the list's position is added to reach
        // the browser's coordinates, which hoverTextAt takes.
        return files.getRowPosition (row, true).getCentre() + files.getPosition();
    }

    juce::File root;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<KRBankBrowser> browser;
};
} // namespace

//==================================================================================================
TEST_F (BrowserRows, TheStarSquareIsInsetByAnEighthOfTheRowAndItsFarEdgesAreOutside)
{
    // The inset is h / 8 rounded down but at least 1, and the side is what remains after both
    // insets, again at least 1. For h 50 that gives 6 and 50 - 12 = 38; for h 2 nothing would
    // remain, so the side is held at 1.
    struct Case { int h; juce::Rectangle<int> square; };
    for (const auto& c : { Case { 24, { 3, 3, 18, 18 } }, Case { 50, { 6, 6, 38, 38 } },
                           Case { 8, { 1, 1, 6, 6 } }, Case { 2, { 1, 1, 1, 1 } }, Case { 1, { 1, 1, 1, 1 } } })
    {
        const auto square = KRBankBrowser::starSquare (c.h);
        EXPECT_EQ (square, c.square) << "h " << c.h;
        // The right edge is exclusive: for h 24 the square starts at 3 and ends at 21, so 20 is
        // the last point inside and 21 is already outside. One number serves both axes because the
        // square is symmetrical.
        const auto b = square.getX(), end = square.getRight();
        EXPECT_TRUE (KRBankBrowser::isInStarSquare ({ b, b }, c.h)) << c.h;
        EXPECT_TRUE (KRBankBrowser::isInStarSquare ({ end - 1, end - 1 }, c.h)) << c.h;
        EXPECT_FALSE (KRBankBrowser::isInStarSquare ({ end, b }, c.h)) << c.h;
        EXPECT_FALSE (KRBankBrowser::isInStarSquare ({ b, end }, c.h)) << c.h;
        EXPECT_FALSE (KRBankBrowser::isInStarSquare ({ b - 1, b }, c.h)) << c.h;
    }
}

TEST_F (BrowserRows, AStarClickWritesTheFavouritesAndNeverLoadsNorMovesTheSelection)
{
    const auto bass = preset ("Bass"), keys = preset ("Keys", "Bright keys");
    auto& b = open();
    auto& files = Access::files (b);
    ASSERT_GE (rowOf (bass), 0);

    // Here the selection is on another row and no press has moved it, so the star click must
    // simply leave it there.
    files.selectRow (rowOf (keys));
    clickRow (rowOf (bass), inStar());
    EXPECT_EQ (KRBankStore::favourites(), juce::StringArray ("Bass" + ProductStrings::presetExtension));
    EXPECT_TRUE (b.isRowFavourite (rowOf (bass)));
    EXPECT_EQ (Access::statusText (b), "\"Bass\" starred.");
    EXPECT_EQ (files.getSelectedRow(), rowOf (keys));

    // The press on the star selected the row: the selection goes back to where it was.
    const auto press = juce::Time (1234567);
    // Selecting Bass moves the selection off Keys, as the press would. The shared press time then
    // ties the click to that selection, and the browser has to remember Keys to return to it.
    files.selectRow (rowOf (bass));
    Access::pressedToSelect (b, press);
    clickRow (rowOf (bass), inStar(), press);
    // The second click on the same star takes the favourite away again, so the star is a toggle.
    EXPECT_TRUE (KRBankStore::favourites().isEmpty());
    EXPECT_EQ (Access::statusText (b), "\"Bass\" un-starred.");
    EXPECT_EQ (files.getSelectedRow(), rowOf (keys));

    // With nothing selected before, nothing stays selected.
    files.deselectAllRows();
    files.selectRow (rowOf (bass));
    Access::pressedToSelect (b, press);
    clickRow (rowOf (bass), inStar(), press);
    EXPECT_EQ (files.getSelectedRow(), -1);

    // Beside the star, the click shows the preset's information and leaves the star alone.
    Access::catsActive (b) = true;
    clickRow (rowOf (keys), onName());
    EXPECT_EQ (Access::selectionInfo (b), "Bright keys");
    // A click in the preset list also makes that list the active one, so rename now means the
    // preset and no longer a folder.
    EXPECT_FALSE (Access::catsActive (b));
    EXPECT_FALSE (b.isRowFavourite (rowOf (keys)));
}

TEST_F (BrowserRows, UnStarringInTheFavoritesViewDropsTheRowAfterTheClick)
{
    const auto bass = preset ("Bass");
    juce::String message;
    ASSERT_TRUE (KRBankStore::addFavourite (bass, message));
    auto& b = open();
    b.showFavorites();
    ASSERT_EQ (Access::viewFiles (b), juce::Array<juce::File> { bass });

    clickRow (0, inStar());
    EXPECT_EQ (b.getNumRows(), 1);   // still listed while the click is handled
    // The row is dropped by work posted to the message queue, so the queue must run before the
    // count changes. Removing the row at once would change the list in the middle of its own click
    // callback.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (b.getNumRows(), 0);
    EXPECT_EQ (b.categoryRowText (0), juce::String::charToString ((juce::juce_wchar) 0x2605) + "  Favorites (0)");
}

TEST_F (BrowserRows, TheHeldPressOpensOnItsRowAndItsReleaseIsNoClick)
{
    preset ("Bass", "Low end");
    auto& b = open();
    auto& files = Access::files (b);
    auto& hold = Access::filesHold (b);
    const auto press = juce::Time (7654321);
    const auto bassRow = rowOf (root.getChildFile ("Bass" + ProductStrings::presetExtension));

    // The hold handler gets its point in the list's coordinates, so the row's corner is added.
    // clickRow below takes the same point relative to the row.
    const auto at = files.getRowPosition (bassRow, true).getTopLeft().toFloat() + inStar();
    hold.mouseDown (uitest::mouseEvent (files, at, juce::ModifierKeys::leftButtonModifier, press));
    // Fires the hold timer by hand, so the test does not wait for the real delay.
    hold.timerCallback();
    EXPECT_EQ (files.getSelectedRow(), bassRow);
    EXPECT_EQ (Access::selectionInfo (b), "Low end");

    // The release of that press lands on the star, which must stay as it was.
    clickRow (bassRow, inStar(), press);
    EXPECT_TRUE (KRBankStore::favourites().isEmpty());
}

TEST_F (BrowserRows, ADraggedRowCarriesItsPresetPathOrItsFolderPath)
{
    const auto bass = preset ("Bass"), sub = preset ("Low/Sub");
    auto& b = open();
    const auto low = root.getChildFile ("Low");
    const auto bassRow = rowOf (bass);

    struct Case { juce::SparseSet<int> rows; juce::String preset; };
    juce::SparseSet<int> none, one, two, outside;
    one.addRange ({ bassRow, bassRow + 1 });
    // Range ends are exclusive, so this is rows 0 and 1. A drag carries one preset only; two rows
    // give an empty description, as do no rows and a row past the end.
    two.addRange ({ 0, 2 });
    outside.addRange ({ 50, 51 });
    for (const auto& c : { Case { none, {} }, Case { one, bass.getFullPathName() }, Case { two, {} }, Case { outside, {} } })
        EXPECT_EQ (b.getDragSourceDescription (c.rows).toString(), c.preset);

    // Categories: 0 Favorites, 1 Search, 2 the root, 3 the folder Low.
    auto& cats = Access::catModel (b);
    // Row 4 lies past the last category. Only a real folder can be dragged, and its prefix tells a
    // folder path from a preset path, which is carried bare.
    for (int row = 0; row < 5; ++row)
    {
        juce::SparseSet<int> rows;
        rows.addRange ({ row, row + 1 });
        EXPECT_EQ (cats.getDragSourceDescription (rows).toString(),
                   row == 3 ? ProductStrings::folderDragPrefix + low.getFullPathName() : juce::String())
            << "row " << row;
    }
    juce::SparseSet<int> rootAndLow;
    rootAndLow.addRange ({ 2, 4 });
    // The range covers rows 2 and 3. Low alone could be dragged, but together with the root the
    // result is void, so no drag starts.
    EXPECT_TRUE (cats.getDragSourceDescription (rootAndLow).isVoid());
    EXPECT_TRUE (sub.existsAsFile());
}

TEST_F (BrowserRows, CategoryRowsNameTheirViewIndentFoldersByDepthAndShowTheirViewOnAClick)
{
    // Bass holds no preset directly, only the folder Sub, yet both get a category row.
    preset ("Bass/Sub/Deep");
    preset ("Keys/Keys One");
    const auto lead = preset ("Lead");
    juce::String message;
    ASSERT_TRUE (KRBankStore::addFavourite (lead, message)) << message;
    auto& b = open();

    const auto star = juce::String::charToString ((juce::juce_wchar) 0x2605);
    const auto lens = juce::String::charToString ((juce::juce_wchar) 0x2315);
    struct Case { int row; juce::String text; int x; };
    // h = 24: the margin is 10 and each level below the root indents round (7.92) = 8 more.
    for (const auto& c : { Case { 0, star + "  Favorites (1)", 10 }, Case { 1, lens + "  Search (type above)", 10 },
                           Case { 2, "All / root", 10 }, Case { 3, "Bass", 18 }, Case { 4, "Sub", 26 },
                           Case { 5, "Keys", 18 }, Case { 6, {}, 10 } })
    {
        EXPECT_EQ (b.categoryRowText (c.row), c.text) << "row " << c.row;
        // Row 6 is past the last folder and has an empty text; its x value is a filler and is not
        // compared.
        if (c.text.isNotEmpty())
        {
            EXPECT_EQ (b.categoryRowTextX (c.row, 24), c.x) << "row " << c.row;
        }
    }

    // A click on a category row shows its view.
    auto& cats = Access::catModel (b);
    cats.listBoxItemClicked (5, uitest::mouseEvent (Access::cats (b), { 20.0f, 5.0f }));
    EXPECT_EQ (Access::viewFiles (b), juce::Array<juce::File> { root.getChildFile ("Keys/Keys One" + ProductStrings::presetExtension) });
    EXPECT_EQ (Access::cats (b).getSelectedRow(), 5);
    cats.listBoxItemClicked (0, uitest::mouseEvent (Access::cats (b), { 20.0f, 5.0f }));
    EXPECT_EQ (Access::viewFiles (b), juce::Array<juce::File> { lead });

    // Searching counts its matches in the row; the rows then show where each preset lives.
    BankIndex index;
    // Builds the index on the spot and hands it to the browser, so the search result does not
    // depend on when an index built elsewhere would be ready.
    ASSERT_TRUE (buildBankIndex (root, nullptr, index, nullptr, 2000));
    Access::setIndex (b, std::make_shared<const BankIndex> (std::move (index)));
    Access::component (b, "search").setVisible (true);
    // Set without notification so that the text change starts no search of its own; the explicit
    // applySearch() is the one under test. The cast to a reference throws if the component is not
    // a text editor.
    dynamic_cast<juce::TextEditor&> (Access::component (b, "search")).setText ("e", juce::dontSendNotification);
    b.applySearch();
    EXPECT_EQ (b.categoryRowText (1), lens + "  Search (4)");   // Default, Deep, Keys One, Lead
    juce::StringArray columns;
    for (int row = 0; row < b.getNumRows(); ++row)
        columns.add (b.folderColumnText (row));
    // Nested folders are joined with a middle dot, as for Deep in Bass and then Sub. A preset
    // directly in the bank shows "root".
    const juce::StringArray expected { juce::String::fromUTF8 ("Bass \xc2\xb7 Sub"), "root", "Keys", "root" };
    EXPECT_EQ (columns, expected);
}

TEST_F (BrowserRows, TheInformationLineShowsTagsAndDescriptionOrThatThePresetCannotBeRead)
{
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    struct Case { juce::String stem, note; juce::StringArray tags; juce::String info; };
    // The separator follows the tags whenever there are any, even with no description behind it,
    // as in the third case. Without tags there is no separator.
    const Case cases[] = {
        { "A Plain", "Warm bus", {}, "Warm bus" },
        { "B Tagged", "Warm bus", { "glue", "bus" }, "glue, bus" + dot + "Warm bus" },
        { "C Empty", {}, { "wide" }, "wide" + dot },
    };
    for (const auto& c : cases)
        preset (c.stem, c.note, c.tags);
    const auto bad = unreadable ("D Broken");
    auto& b = open();

    for (const auto& c : cases)
    {
        b.updateSelectionInfo (rowOf (root.getChildFile (c.stem + ProductStrings::presetExtension)));
        EXPECT_EQ (Access::selectionInfo (b), c.info) << c.stem;
    }
    b.updateSelectionInfo (rowOf (bad));
    EXPECT_EQ (Access::selectionInfo (b), "(unreadable preset)");
    EXPECT_EQ (rowOf (bad), b.getNumRows() - 1);   // still listed
    // One past the last row is no preset, so the line is cleared instead of keeping the previous
    // text.
    b.updateSelectionInfo (b.getNumRows());
    EXPECT_EQ (Access::selectionInfo (b), "");

    // The arrow keys show the row they move to.
    auto& files = Access::files (b);
    // Starts one row above the broken preset, so a single press of the down key lands on it. No
    // click is involved, so the text must come from the selection change.
    files.selectRow (rowOf (bad) - 1);
    files.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (Access::selectionInfo (b), "(unreadable preset)");
}

TEST_F (BrowserRows, HoverHelpReadsAPresetOncePerModificationAndPrefersTheIndex)
{
    const auto lead = preset ("Lead", {}, { "warm", "pad" });
    const auto bad = unreadable ("Broken");
    auto& b = open();
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

    // Whole seconds: the file's own time is finer than what can be set back.
    const auto time = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (100 + juce::Time::getCurrentTime().getSeconds());
    // The time lies at least 100 seconds back, so it cannot be confused with the time a fresh
    // write gives the file.
    lead.setLastModificationTime (time);
    EXPECT_EQ (b.hoverTextAt (overRow (rowOf (lead))), "Lead" + dot + "warm, pad  (no description)");
    EXPECT_EQ (b.hoverTextAt (overRow (rowOf (bad))), "Broken  (unreadable preset)");
    // The unreadable file has an entry too, so hovering over it again does not retry the read.
    EXPECT_EQ (Access::hoverCacheSize (b), 2u);

    // Rewritten with its old time: the cached line stands. A new time reads the file again.
    preset ("Lead", "Soft pad", { "warm" });
    // The rewrite gave the file a new time; setting the old one back makes it look unchanged,
    // which shows that the cache goes by modification time and not by content.
    lead.setLastModificationTime (time);
    EXPECT_EQ (b.hoverTextAt (overRow (rowOf (lead))), "Lead" + dot + "warm, pad  (no description)");
    lead.setLastModificationTime (time + juce::RelativeTime::seconds (5));
    EXPECT_EQ (b.hoverTextAt (overRow (rowOf (lead))), "Lead" + dot + "warm" + dot + "Soft pad");

    // An index that read the file at its current time answers without a read; a synchronous
    // rebuild empties the cache.
    b.rebuildView();
    BankIndex index;
    ASSERT_TRUE (buildBankIndex (root, nullptr, index, nullptr, 2000));
    Access::setIndex (b, std::make_shared<const BankIndex> (std::move (index)));
    EXPECT_EQ (b.hoverTextAt (overRow (rowOf (lead))), "Lead" + dot + "warm" + dot + "Soft pad");
    EXPECT_EQ (b.hoverTextAt (overRow (rowOf (bad))), "Broken  (unreadable preset)");
    // Both lines came from the index, the unreadable one included, so nothing was added after the
    // rebuild emptied the cache.
    EXPECT_EQ (Access::hoverCacheSize (b), 0u);
}

TEST_F (BrowserRows, HoverHelpExplainsTheControlsOnlyWhileTheHelpLineIsOn)
{
    const auto lead = preset ("Lead");
    auto& b = open();
    // A component's bounds are relative to its parent, which need not be the browser, so they are
    // converted from the parent's space.
    const auto centreOf = [&b] (const juce::String& name)
    {
        auto& c = Access::component (b, name);
        return b.getLocalArea (c.getParentComponent(), c.getBounds()).getCentre();
    };
    auto& files = Access::files (b);
    const auto belowRows = juce::Point<int> (files.getX() + 100, files.getBottom() - 5);
    // The point below the rows is 5 pixels above the list's bottom. The rows must end more than 10
    // pixels above it, or the point would hit a preset and give that preset's line.
    ASSERT_LT (b.getNumRows() * files.getRowHeight(), files.getHeight() - 10);

    struct Case { juce::Point<int> at; bool catsActive; juce::String text; };
    // The two rename cases share one point and differ only in the active list. The last point lies
    // in the browser's margin, over no control, and gives an empty text.
    const Case cases[] = {
        { centreOf ("cats"), false, "Click a folder to show its presets. Drag a preset onto a folder to move it. Right-click to add, rename, or delete." },
        { belowRows, false, "Click to load; double-click to load and close. Click the star to add a favorite. Right-click for more." },
        { centreOf ("rename"), true, "Renames the FOLDER highlighted on the left, because that is what you clicked last. The presets inside keep their own names untouched." },
        { centreOf ("rename"), false, "Renames the selected preset and re-edits its description. Click a folder on the left first if you mean to rename the folder." },
        { centreOf ("close"), false, "Closes the browser. Nothing is saved or discarded by closing." },
        { centreOf ("search"), false, "Search names, folders, descriptions, and tags. Start a word with # to search tags only." },
        { { 2, 2 }, false, {} },
    };
    for (const auto& c : cases)
    {
        Access::catsActive (b) = c.catsActive;
        EXPECT_EQ (b.hoverTextAt (c.at), c.text) << c.at.toString();
    }

    // With no gate set, as in the cases above, the help counts as on. A gate that returns false
    // silences the explanations of the controls, while preset lines do not ask it.
    bankHelpGate = [] { return false; };
    EXPECT_EQ (b.hoverTextAt (centreOf ("cats")), "");
    EXPECT_EQ (b.hoverTextAt (overRow (rowOf (lead))), "Lead  (no description)");   // a preset's line stays
}
