#include "BankBrowserFixture.h"

#include <fstream>

// The browser's views over a bank of the test's own: bank order, the folder, Favorites and
// Search views, search folding and its texts, and the rebuild's walk on a slow file system.

using Access = KRBankBrowserTestAccess;

namespace
{
class BankBrowserViews : public BankBrowser
{
protected:
    juce::File tagged (const juce::String& relativeStem, const juce::String& note, const juce::StringArray& tags)
    {
        const auto file = root.getChildFile (relativeStem + ProductStrings::presetExtension);
        file.getParentDirectory().createDirectory();
        q7384p::Preset record;
        record.note = note;
        record.tags = tags;
        EXPECT_TRUE (KRBankStore::writePreset (file, record, nullptr, false)) << file.getFullPathName();
        return file;
    }

    // Bytes a preset reader takes, written without the safe writer: many files, quickly.
    void rawPresets (const juce::String& folder, const juce::String& stem, int count)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement (ProductStrings::stateType), blob);
        const auto dir = root.getChildFile (folder);
        ASSERT_TRUE (dir.createDirectory().wasOk());
        for (int i = 0; i < count; ++i)
        {
            std::ofstream out (dir.getChildFile (stem + " " + juce::String (i) + ProductStrings::presetExtension)
                                   .getFullPathName().toStdString(), std::ios::binary);
            out.write (static_cast<const char*> (blob.getData()), (std::streamsize) blob.getSize());
        }
    }

    juce::String relativeNames (const juce::Array<juce::File>& list) const
    {
        juce::StringArray names;
        for (const auto& f : list)
            names.add (f == root ? juce::String ("/") : f.getRelativePathFrom (root));
        return names.joinIntoString (",");
    }

    void type (const juce::String& text)
    {
        Access::search (*browser).setText (text, false);
        browser->applySearch();   // what the box's change message runs
    }
};
} // namespace

//==================================================================================================
TEST_F (BankBrowserViews, FoldersAndPresetsFollowBankOrderWithCaseTiesFixedAndHiddenNamesLeftOut)
{
    for (const auto* folder : { "Pad 10", "pad 1", "Pad 2", "Bass2", "Bass/Deep", "keys", "Keys", ".cache/Inner" })
        ASSERT_TRUE (root.getChildFile (folder).createDirectory().wasOk());
    ASSERT_TRUE (root.getChildFile ("Pad 2").createSymbolicLink (root.getChildFile ("Link"), true));
    for (const auto* stem : { "Keys/Zed 2", "Keys/zed", "Keys/Alpha", "Keys/Zed", "Keys/default", "Keys/._Zed", "Keys/.Alpha", ".cache/Lost" })
        preset (stem);

    auto& b = visibleBrowserWithoutPoller();
    const auto expectedFolders = "/,Bass,Bass/Deep,Bass2,Keys,keys,pad 1,Pad 2,Pad 10";
    const auto expectedPresets = "Keys/default.Q7384Preset,Keys/Alpha.Q7384Preset,Keys/Zed.Q7384Preset,"
                                 "Keys/zed.Q7384Preset,Keys/Zed 2.Q7384Preset";

    // A write reorders the folder on disk; the lists must not follow that.
    for (int round = 0; round < 3; ++round)
    {
        b.rebuildView();
        EXPECT_EQ (relativeNames (Access::folders (b)), expectedFolders) << round;
        b.showFolder (folderIndexOf (root.getChildFile ("Keys")));
        EXPECT_EQ (relativeNames (Access::viewFiles (b)), expectedPresets) << round;
        writeBytes (root.getChildFile ("Keys/notes " + juce::String (round) + ".txt"), "x", 1);
    }

    // The search lists in the same order, and never a hidden file.
    handOver (pass(), Access::rebuildCount (b));
    type ("zed");
    EXPECT_EQ (relativeNames (Access::viewFiles (b)), "Keys/Zed.Q7384Preset,Keys/zed.Q7384Preset,Keys/Zed 2.Q7384Preset");
    type ("lost");
    EXPECT_TRUE (Access::viewFiles (b).isEmpty());

    // Labels and depths of the category rows.
    const struct { int index; const char* label; int depth; } rows[] = {
        { 0, "All / root", 0 }, { 2, "Bass \xc2\xb7 Deep", 2 }, { 1, "Bass", 1 }, { 99, "All / root", 0 }, { -1, "All / root", 0 },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ (b.folderLabel (r.index), juce::String::fromUTF8 (r.label)) << r.index;
        EXPECT_EQ (b.folderDepth (r.index), r.depth) << r.index;
    }
    EXPECT_EQ (b.folderIndexOf ({}), -1);
    EXPECT_EQ (b.folderIndexOf (root.getChildFile ("Link")), -1);
}

TEST_F (BankBrowserViews, FolderFavoritesAndSearchViewsAndTheWaysBetweenThem)
{
    const auto cold = preset ("Pads/Cold");
    const auto warm = preset ("Pads/Warm");
    const auto lead = preset ("Lead");
    const auto gone = preset ("Gone");
    juce::String message;
    for (const auto& f : { warm, gone, lead })
        ASSERT_TRUE (KRBankStore::addFavourite (f, message)) << message;
    ASSERT_TRUE (gone.deleteFile());

    auto& b = visibleBrowserWithoutPoller();
    handOver (pass(), Access::rebuildCount (b));
    const auto pads = folderIndexOf (cold.getParentDirectory());
    auto& cats = Access::cats (b);

    // Folder view of a chosen folder; choosing it again keeps the selection.
    b.chooseCategory (pads + 2, true);
    EXPECT_EQ (Access::viewMode (b), 0);
    EXPECT_EQ (Access::viewFiles (b), (juce::Array<juce::File> { cold, warm }));
    EXPECT_EQ (cats.getSelectedRow(), pads + 2);
    EXPECT_TRUE (Access::catsActive (b));
    selectFile (warm);
    b.chooseCategory (pads + 2, true);
    EXPECT_EQ (selectedFile(), warm);

    // "Search" only focuses the box: the list stays.
    b.chooseCategory (1, true);
    EXPECT_EQ (Access::viewMode (b), 0);
    EXPECT_EQ (Access::viewFiles (b), (juce::Array<juce::File> { cold, warm }));

    // Favorites: the starred files that exist, in the store's order.
    b.chooseCategory (0, false);
    EXPECT_EQ (Access::viewMode (b), 1);
    EXPECT_EQ (Access::viewFiles (b), (juce::Array<juce::File> { lead, warm }));
    EXPECT_EQ (b.defaultInfoText(), "hover a preset to read what it does. Click loads; double-click loads and closes.");

    // Typing enters the Search view; the last character gone returns to the folder shown before.
    b.chooseCategory (pads + 2, false);
    type ("wa");
    EXPECT_EQ (Access::viewMode (b), 2);
    EXPECT_EQ (Access::viewFiles (b), juce::Array<juce::File> { warm });
    EXPECT_EQ (Access::countText (b), "1 / 1");
    type ("");
    EXPECT_EQ (Access::viewMode (b), 0);
    EXPECT_EQ (Access::folders (b)[Access::folderIndex (b)], cold.getParentDirectory());
    EXPECT_EQ (cats.getSelectedRow(), pads + 2);
    EXPECT_EQ (Access::countText (b), "");

    // A folder chosen from the Search view clears the box.
    type ("lead");
    b.chooseCategory (2, true);
    EXPECT_EQ (Access::viewMode (b), 0);
    EXPECT_EQ (Access::search (b).getText(), "");

    // showFolderOf finds a preset's folder and its row; a file outside the bank has none.
    EXPECT_TRUE (b.showFolderOf (warm));
    EXPECT_EQ (cats.getSelectedRow(), pads + 2);
    EXPECT_FALSE (b.showFolderOf (juce::File ("/nowhere/x" + ProductStrings::presetExtension)));

    // After a star changes in the Favorites view the list follows once the click is over, and
    // the selected preset stays selected.
    b.showFavorites();
    selectFile (lead);
    ASSERT_TRUE (KRBankStore::addFavourite (cold, message));
    b.rebuildViewLater();
    EXPECT_EQ (Access::viewFiles (b).size(), 2);   // not yet
    pumpUntil ([&] { return Access::viewFiles (b).size() == 3; }, 2000);
    EXPECT_EQ (Access::viewFiles (b), (juce::Array<juce::File> { lead, cold, warm }));
    EXPECT_EQ (selectedFile(), lead);

    // Stars changed elsewhere reach the Favorites view on the timer's sixth tick, the selection kept.
    b.rebuildView();
    ASSERT_FALSE (KRBankStore::addFavourite (cold, message));   // un-starred
    for (int tick = 1; tick < KRBankBrowser::ticksPerPoll; ++tick)
        Access::tick (b);
    EXPECT_EQ (Access::viewFiles (b).size(), 3);
    Access::tick (b);
    EXPECT_EQ (Access::viewFiles (b), (juce::Array<juce::File> { lead, warm }));
    EXPECT_EQ (selectedFile(), lead);

    // A re-list posted just before the browser goes does nothing.
    b.rebuildViewLater();
    browser.reset();
    pumpUntil ([] { return false; }, 50);
}

TEST_F (BankBrowserViews, EveryNewViewDropsTheSelectionAndItsLineAndAFolderOutsideTheListChangesNothing)
{
    const auto cold = preset ("Pads/Cold");
    const auto warm = preset ("Pads/Warm");
    juce::String message;
    ASSERT_TRUE (KRBankStore::addFavourite (warm, message)) << message;

    auto& b = visibleBrowserWithoutPoller();
    handOver (pass(), Access::rebuildCount (b));
    const auto pads = folderIndexOf (cold.getParentDirectory());
    b.showFolder (pads);
    const auto pick = [&] (const juce::File& file)
    {
        selectFile (file);
        Access::setSelectionInfo (b, "picked");
    };
    const auto dropped = [&] { return Access::files (b).getNumSelectedRows() == 0 && Access::selectionInfo (b).isEmpty(); };

    pick (warm);
    for (const auto outside : { -1, Access::folders (b).size() })
    {
        b.showFolder (outside);
        EXPECT_EQ (Access::folderIndex (b), pads) << outside;
        EXPECT_EQ (selectedFile(), warm) << outside;
        EXPECT_EQ (Access::selectionInfo (b), "picked") << outside;
    }

    b.showFolder (pads);   // the folder already shown is listed afresh too
    EXPECT_TRUE (dropped());

    pick (cold);
    b.showFavorites();
    EXPECT_EQ (Access::viewFiles (b), juce::Array<juce::File> { warm });
    EXPECT_TRUE (dropped());

    pick (warm);
    type ("cold");
    EXPECT_EQ (Access::viewMode (b), 2);
    EXPECT_TRUE (dropped());

    pick (cold);
    type ("");
    EXPECT_EQ (Access::viewMode (b), 0);
    EXPECT_EQ (Access::folderIndex (b), pads);
    EXPECT_TRUE (dropped());
}

TEST_F (BankBrowserViews, SearchFoldsCaseAndAccentsAndFiltersNamesFoldersDescriptionsAndTags)
{
    const auto elan = tagged (juce::String::fromUTF8 ("Pads/\xc3\x89lan Chaud"), "soft strings", { "Warm", "Pad" });
    const auto warmLead = tagged ("Warm Lead", "", { "lead" });
    const auto bass = tagged ("Warm Things/Bass", "deep and round", {});
    const auto sheet = tagged ("Lead Sheet", "", {});
    const auto strasse = tagged (juce::String::fromUTF8 ("Stra\xc3\x9f" "e"), "", { juce::String::fromUTF8 ("\xc3\x86ther") });
    auto& b = visibleBrowserWithoutPoller();

    // No index yet: nothing, and the line says why.
    type ("warm");
    EXPECT_TRUE (Access::viewFiles (b).isEmpty());
    EXPECT_EQ (Access::countText (b), "0 / 0");
    EXPECT_EQ (b.defaultInfoText(), "still reading the bank - \"warm\" will be answered as soon as the first pass finishes.");

    handOver (pass(), Access::rebuildCount (b));
    const struct { const char* query; juce::Array<juce::File> found; } cases[] = {
        { "elan", { elan } },                          // accents folded
        { "CHAUD", { elan } },                         // case folded
        { "\xc3\xa9LAN", { elan } },
        { "warm", { elan, warmLead, bass } },          // tag, name, folder (bank order)
        { "warm #pad", { elan } },                     // every word; #word in the tags only
        { "#lead", { warmLead } },                     // not the name of Lead Sheet
        { "lead", { sheet, warmLead } },
        { "soft", { elan } },                          // description
        { "round deep", { bass } },
        { "strasse", { strasse } },                    // sharp s
        { "#aether", { strasse } },
        { "  things   bass ", { bass } },              // white space around and between
        { "cold", {} },
    };
    for (const auto& c : cases)
    {
        type (juce::String::fromUTF8 (c.query));
        EXPECT_EQ (Access::viewMode (b), 2) << c.query;
        EXPECT_EQ (relativeNames (Access::viewFiles (b)), relativeNames (c.found)) << c.query;
    }

    // The star limits the search to favourites.
    juce::String message;
    ASSERT_TRUE (KRBankStore::addFavourite (bass, message));
    b.rebuildView();
    Access::setFavouritesOnly (b, true);
    type ("warm");
    EXPECT_EQ (Access::viewFiles (b), juce::Array<juce::File> { bass });
    type ("zzz");
    EXPECT_EQ (b.defaultInfoText(), "nothing matches \"zzz\". Descriptions and tags are searched too; type #tag to search tags only."
                                    " The star is lit, so only favorites were considered.");
    Access::setFavouritesOnly (b, false);
    type ("zzz");
    EXPECT_EQ (b.defaultInfoText(), "nothing matches \"zzz\". Descriptions and tags are searched too; type #tag to search tags only.");
}

TEST_F (BankBrowserViews, TheSearchKeepsFiveHundredRowsAndCountsEveryMatch)
{
    rawPresets ("Many", "Drone", 812);
    preset ("Solo");
    auto& b = visibleBrowserWithoutPoller();

    // Nothing read yet: found by name only, and the line says how much is left.
    auto unread = std::make_shared<BankIndex>();
    ASSERT_TRUE (buildBankIndex (root, nullptr, *unread, nullptr, 0));
    handOver (unread, Access::rebuildCount (b));
    const auto entries = juce::String ((int) unread->entries.size());
    type ("Solo");
    EXPECT_EQ (b.defaultInfoText(), "1 match for \"Solo\" - the folder each one lives in is on the right. Still reading "
                                    + entries + " presets.");
    type ("described");
    EXPECT_EQ (b.defaultInfoText(), "no match yet for \"described\" - still reading " + entries + " of " + entries + " presets.");

    handOver (pass(), Access::rebuildCount (b));
    const struct { const char* query; int rows; const char* count; const char* info; } cases[] = {
        { "drone", 500, "500 / 812", "showing the first 500 of 812 matches - type another word." },
        { "drone 81", 10, "10 / 10", "10 matches for \"drone 81\" - the folder each one lives in is on the right." },
        { "solo", 1, "1 / 1", "1 match for \"solo\" - the folder each one lives in is on the right." },
    };
    for (const auto& c : cases)
    {
        type (c.query);
        EXPECT_EQ (Access::viewFiles (b).size(), c.rows) << c.query;
        EXPECT_EQ (Access::countText (b), c.count) << c.query;
        EXPECT_EQ (b.defaultInfoText(), c.info) << c.query;
    }
}

TEST_F (BankBrowserViews, ASlowWalkStopsAtItsBudgetAndTheListsComeFromThePollThread)
{
    for (int i = 0; i < 30; ++i)
        preset ("Folder " + juce::String (i) + "/Patch");
    ASSERT_TRUE (root.getChildFile ("Empty/Inner").createDirectory().wasOk());
    const auto starred = preset ("Starred");
    juce::String message;
    ASSERT_TRUE (KRBankStore::addFavourite (starred, message));

    auto& b = visibleBrowserWithoutPoller();
    const auto allFolders = Access::folders (b);
    ASSERT_EQ (allFolders.size(), 33);
    ASSERT_TRUE (Access::listingComplete (b));

    // Every listing of a folder takes 10 ms of a clock the test holds.
    constexpr juce::uint32 perListingMs = 10;
    juce::uint32 clock = 1000;
    int listings = 0;
    BankListing::hooks().clock = [&clock] { return clock; };
    BankListing::hooks().beforeListing = [&] (const juce::File&) { clock += perListingMs; ++listings; };

    // Unbounded, the walk would list all 33 folders; it stops at its budget. Without an index
    // the list holds what the walk reached; nothing is taken for gone.
    ASSERT_TRUE (starred.deleteFile());
    b.rebuildView();
    EXPECT_LE (listings, KRBankBrowser::listingBudgetMs / (int) perListingMs + 1);
    EXPECT_FALSE (Access::listingComplete (b));
    EXPECT_EQ (Access::bankFingerprint (b), 0);
    EXPECT_LT (Access::folders (b).size(), allFolders.size());
    EXPECT_EQ (Access::folders (b)[0], root);
    EXPECT_TRUE (KRBankStore::readFavourites().contains ("Starred" + ProductStrings::presetExtension));

    // With an index, the folders the walk did not reach come from it, empty ones too.
    handOver (pass(), Access::rebuildCount (b) - 1);   // an old pass: the index only
    listings = 0;
    b.rebuildView();
    EXPECT_FALSE (Access::listingComplete (b));
    EXPECT_EQ (Access::folders (b), allFolders);

    // A pass that began before the last rebuild completes nothing; a current one completes the
    // lists from its own walk, with no message and no listing on this thread.
    const auto rebuilds = Access::rebuildCount (b);
    handOver (pass(), rebuilds - 1);
    EXPECT_EQ (Access::rebuildCount (b), rebuilds);
    listings = 0;
    const auto current = pass();
    handOver (current, rebuilds);
    EXPECT_EQ (listings, 0);
    EXPECT_EQ (Access::rebuildCount (b), rebuilds + 1);
    EXPECT_TRUE (Access::listingComplete (b));
    EXPECT_EQ (Access::bankFingerprint (b), current->fingerprint);
    EXPECT_EQ (Access::folders (b), allFolders);
    EXPECT_TRUE (Access::statusText (b).isEmpty());

    // From then on passes compare fingerprints as usual: unchanged, nothing happens.
    handOver (pass(), Access::rebuildCount (b));
    EXPECT_EQ (Access::rebuildCount (b), rebuilds + 1);

    // A fast file system again: the whole walk, and the missing star goes.
    BankListing::hooks() = {};
    b.rebuildView();
    EXPECT_TRUE (Access::listingComplete (b));
    EXPECT_EQ (Access::bankFingerprint (b), walkBankFolder (root, root, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE (KRBankStore::readFavourites().contains ("Starred" + ProductStrings::presetExtension));
}

TEST_F (BankBrowserViews, ThePollPassFindsAChangeOnDiskAndTheListsFollow)
{
    const auto lead = preset ("Lead");
    auto& b = openBrowser();
    b.showBrowser (true);
    const auto rebuilds = Access::rebuildCount (b);

    // The first pass agrees with the rebuild's walk: nothing is re-read.
    ASSERT_TRUE (pumpUntil ([&] { return Access::index (b) != nullptr; }, 20000));
    EXPECT_EQ (Access::rebuildCount (b), rebuilds);
    EXPECT_EQ (Access::index (b)->fingerprint, Access::bankFingerprint (b));

    // A preset added outside: a later pass, started by the timer, re-reads the lists and says so.
    const auto added = preset ("Added");
    ASSERT_TRUE (pumpUntil ([&] { return Access::rebuildCount (b) > rebuilds; }, 20000));
    EXPECT_EQ (Access::statusText (b), KRBankBrowser::bankChangedMessage);
    EXPECT_TRUE (Access::viewFiles (b).contains (added));
    EXPECT_TRUE (Access::viewFiles (b).contains (lead));
}
