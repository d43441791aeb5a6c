/*
 * Drops presets and folders on the browser's category list and checks the status text, the files
 * on disk, the stars and the processor's loaded-preset record. The fixture turns a row into a drop
 * position, sends the list the enter and drop calls of a real drag, and returns the status left
 * behind. Tests first write their files, then open the browser, then look up rows by folder,
 * because a moved folder changes the row numbers. Successful moves are checked by following one
 * preset through the star list, the loaded record and slot B. Refused drops are checked by
 * comparing a text snapshot of the bank from before and after.
 */
#include "BankBrowserFixture.h"

#include "processor/PluginProcessor.h"

#include <map>
#include <unistd.h>

// Presets and folders dropped on the category list, as a drag from the lists ends there.

namespace
{
const juce::String& ext = ProductStrings::presetExtension;

// The prefix is what tells a folder drag from a preset drag: a preset is dragged as its bare full
// path, a folder as the prefix followed by its full path.
juce::String folderDrag (const juce::File& folder)
{
    return ProductStrings::folderDragPrefix + folder.getFullPathName();
}

class BankBrowserDrops : public BankBrowser
{
protected:
    KRBankBrowser& dropBrowser()
    {
        auto& b = visibleBrowserWithoutPoller();
        b.setSize (720, 480);   // rows need places for a drop position to find them
        return b;
    }

    CatListBox& cats() { return static_cast<CatListBox&> (Access::cats (*browser)); }
    // Rows 0 and 1 are Favorites and Search, so folder index 0, the bank root, is row 2. A folder
    // that is not listed has a negative index; -1 would give row 1, the Search row, so the folder
    // must be listed before its row is asked for.
    int folderRow (const juce::File& folder) const { return folderIndexOf (folder) + 2; }

    // A drag that enters the category list over row and is dropped there; row -1 lands below the
    // last row. Returns the status the drop left.
    juce::String drop (const juce::String& description, int row)
    {
        // The point is in the list's own coordinates, as a drop target receives it. For row -1 it
        // lies three pixels above the bottom edge, which is below the last row as long as the rows
        // do not fill the list.
        const auto point = row >= 0 ? cats().getRowPosition (row, true).getCentre()
                                    : juce::Point<int> (cats().getWidth() / 2, cats().getHeight() - 3);
        const juce::DragAndDropTarget::SourceDetails details (description, nullptr, point);

        // Interest is expected even for drops that will be refused: the refusal comes as a status
        // text at the drop, so the user learns the reason.
        EXPECT_TRUE (cats().isInterestedInDragSource (details)) << description;
        cats().itemDragEnter (details);
        // The lit row must be the one aimed at, which also proves that the point found the
        // intended row. After the drop it must be back to -1, so no row stays lit.
        EXPECT_EQ (Access::dropRow (*browser), row);
        cats().itemDropped (details);
        EXPECT_EQ (Access::dropRow (*browser), -1);
        return Access::statusText (*browser);
    }

    // The note goes into the preset's bytes, so two presets of the same name can be told apart in
    // a snapshot.
    juce::File write (const juce::File& file, const juce::String& note = {})
    {
        q7384p::Preset record;
        record.note = note;
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (KRBankStore::writePreset (file, record, nullptr, false)) << file.getFullPathName();
        return file;
    }

    juce::File folder (const juce::File& parent, const juce::String& name)
    {
        // Joins the name to the parent without interpreting it. JUCE's getChildFile takes a name
        // that starts with a tilde for an absolute path and would leave the parent.
        const auto made = KRBankStore::siblingWithName (parent, name);
        EXPECT_TRUE (made.createDirectory().wasOk()) << name;
        return made;
    }

    void star (const juce::File& file)
    {
        juce::String message;
        // A failed ASSERT leaves this helper but not the test that called it. The helpers that
        // return a file use EXPECT because ASSERT needs a void function.
        ASSERT_TRUE (KRBankStore::addFavourite (file, message)) << message;
    }

    // Makes the file the loaded preset and slot B's preset at once. The missing pair is filled
    // with an old entry on purpose, so that expectFollowed can see a move clear it.
    void setLoaded (const juce::File& file)
    {
        loadedTime = KRBankStore::modificationTimeMs (file);
        const juce::ScopedLock lock (processor->stateLock);
        processor->loadedPreset = { file.getFullPathName(), loadedTime, file.getFileNameWithoutExtension(),
                                    "/gone/Old" + ext, "Old" };
        processor->slots.loaded[1] = { file.getFullPathName(), file.getFileNameWithoutExtension(), loadedTime };
    }

    // The loaded record, slot B and a star all name where the preset went, and its time is kept.
    void expectFollowed (const juce::File& moved, const juce::File& gone)
    {
        EXPECT_TRUE (moved.existsAsFile()) << moved.getFullPathName();
        EXPECT_FALSE (gone.exists()) << gone.getFullPathName();
        EXPECT_TRUE (KRBankStore::isFavourite (moved));
        // Exactly one star must exist, so the old entry was replaced and not kept beside the new
        // one. Tests that call this may therefore star one preset at most.
        EXPECT_EQ (KRBankStore::favourites().size(), 1);

        const juce::ScopedLock lock (processor->stateLock);
        const auto& loaded = processor->loadedPreset;
        EXPECT_EQ (loaded.path, moved.getFullPathName());
        EXPECT_EQ (loaded.name, moved.getFileNameWithoutExtension());
        // A move must not look like a change of the file, so the record keeps the time that
        // setLoaded read before the first move.
        EXPECT_EQ (loaded.modificationTime, loadedTime);
        EXPECT_TRUE (loaded.missingPath.isEmpty() && loaded.missingName.isEmpty());
        EXPECT_EQ (processor->slots.loaded[1].path, moved.getFullPathName());
    }

    // Every entry below the bank with its bytes, and the stars: what a refused drop must leave.
    juce::String snapshot() const
    {
        // Folders end in a slash, so an empty one shows too: "Pads/" is one line and "Pads/Warm"
        // with its extension and contents another. Hidden entries are left out.
        juce::StringArray lines;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories
                                                                                  | juce::File::ignoreHiddenFiles))
        {
            const auto& file = entry.getFile();
            lines.add (file.getRelativePathFrom (root) + (file.isDirectory() ? "/" : " " + file.loadFileAsString()));
        }
        // The directory iterator promises no order, so the lines are sorted to make two snapshots
        // comparable. The stars are not sorted, so a change in their order counts as a change.
        lines.sort (false);
        return lines.joinIntoString ("\n") + "\nstars: " + KRBankStore::favourites().joinIntoString (",");
    }

    // Set by setLoaded and compared by expectFollowed after the moves.
    juce::int64 loadedTime = 0;
};
} // namespace

//==================================================================================================
TEST_F (BankBrowserDrops, APresetAndThenTheFolderHoldingItMoveWithTheirStarsSlotsAndLoadedRecord)
{
    const auto warm = write (root.getChildFile ("Pads/Warm" + ext));
    const auto leads = folder (root, "Leads");
    const auto archive = folder (root, "Archive");
    const auto sub = folder (archive, "Sub");
    star (warm);
    setLoaded (warm);
    dropBrowser();

    EXPECT_EQ (drop (warm.getFullPathName(), folderRow (leads)), "Moved \"Warm\" to \"Leads\".");
    const auto inLeads = leads.getChildFile ("Warm" + ext);
    expectFollowed (inLeads, warm);
    // After a preset drop the view follows the preset: its new folder is shown, it is selected,
    // and the preset list is the active one, not the category list.
    EXPECT_EQ (Access::folderIndex (*browser), folderIndexOf (leads));
    EXPECT_EQ (selectedFile(), inLeads);
    EXPECT_FALSE (Access::catsActive (*browser));

    EXPECT_EQ (drop (folderDrag (leads), folderRow (sub)),
               juce::String::fromUTF8 ("Moved folder \"Leads\" to \"Archive \xc2\xb7 Sub\", with everything in it."));
    // The star and the records name a file, yet here its folder was dragged, so the paths have to
    // be rewritten for what lies inside: Leads/Warm becomes Archive/Sub/Leads/Warm.
    const auto inSub = sub.getChildFile ("Leads/Warm" + ext);
    expectFollowed (inSub, leads);
    // After a folder drop the view shows the folder that received it, not the one that moved.
    EXPECT_EQ (Access::folderIndex (*browser), folderIndexOf (sub));

    // The folder that holds the moved one goes back to the top, and everything inside follows.
    EXPECT_EQ (drop (folderDrag (archive), 2), "\"Archive\" is already in the top of the bank.");
    // Row 2 is the bank root. Warm now lies two levels below the dragged folder, and its path goes
    // from Archive/Sub/Leads/Warm to Sub/Leads/Warm.
    EXPECT_EQ (drop (folderDrag (sub), 2), "Moved folder \"Sub\" to the top of the bank, with everything in it.");
    expectFollowed (root.getChildFile ("Sub/Leads/Warm" + ext), inSub);

    // The list shows the moved folder where it now is.
    EXPECT_GE (folderIndexOf (root.getChildFile ("Sub/Leads")), 0);
    EXPECT_LT (folderIndexOf (root.getChildFile ("Archive/Sub/Leads")), 0);
}

TEST_F (BankBrowserDrops, ADropOnFavoritesStarsThePresetWhereItIsAndOtherRowsSayWhatToDo)
{
    const auto warm = write (root.getChildFile ("Pads/Warm" + ext));
    const auto pads = warm.getParentDirectory();
    dropBrowser();

    EXPECT_EQ (drop (warm.getFullPathName(), 0), "\"Warm\" is now a favorite; the file did not move.");
    EXPECT_TRUE (warm.existsAsFile());
    EXPECT_TRUE (KRBankStore::isFavourite (warm));
    // Stars are kept as paths relative to the bank root, not as full paths.
    EXPECT_TRUE (Access::favourites (*browser).contains ("Pads/Warm" + ext, true));

    // Taken after Warm was starred, because the first case below needs an existing star and must
    // leave it in place: a second drop on Favorites does not toggle it.
    const auto before = snapshot();

    // A drag that passes over a row and leaves the list lights the row only while it is there.
    const juce::DragAndDropTarget::SourceDetails passing (warm.getFullPathName(), nullptr, cats().getRowPosition (folderRow (pads), true).getCentre());
    cats().itemDragEnter (passing);
    EXPECT_EQ (Access::dropRow (*browser), folderRow (pads));
    cats().itemDragExit (passing);
    EXPECT_EQ (Access::dropRow (*browser), -1);

    const struct { juce::String description; int row; const char* status; } cases[] {
        { warm.getFullPathName(), 0, "\"Warm\" is already a favorite. Click its star to remove it." },
        { folderDrag (pads), 0, "Folders cannot be favorites. Star the presets inside it instead." },
        { warm.getFullPathName(), 1, "Search is a view, not a place. Drop it on a folder, or on Favorites to star it." },
        { folderDrag (pads), -1, "Drop it on a folder. Nothing was moved." },
        { pads.getChildFile ("Gone" + ext).getFullPathName(), 0,
          "\"Gone\" is gone (deleted or moved outside Q7384). It was not starred." },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (drop (c.description, c.row), c.status) << c.description << " on row " << c.row;
        EXPECT_EQ (snapshot(), before) << c.description;
    }
}

TEST_F (BankBrowserDrops, DropsThatMustNotActAreRefusedAndChangeNothing)
{
    const auto warm = write (root.getChildFile ("Pads/Warm" + ext), "the one in Pads");
    const auto pads = warm.getParentDirectory();
    const auto deep = folder (pads, "Deep");
    const auto leads = folder (root, "Leads");
    // Leads gets a Warm and a Deep of its own, so moving either one from Pads meets a name already
    // taken. The differing notes would reveal one Warm overwriting the other.
    write (leads.getChildFile ("Warm" + ext), "the one in Leads");
    folder (leads, "Deep");
    star (warm);

    // Sources beside the bank, and links inside it that lead there.
    const auto outside = root.getSiblingFile ("Outside");
    // The folder lies beside the bank, so one left by an earlier run is cleared before Stray is
    // written.
    outside.deleteRecursively();
    const auto stray = write (outside.getChildFile ("Stray" + ext));
    ASSERT_EQ (::symlink (stray.getFullPathName().toRawUTF8(), root.getChildFile ("Linked" + ext).getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), root.getChildFile ("LinkedFolder").getFullPathName().toRawUTF8()), 0);
    // Lies inside the bank but has its extension in lower case, unlike the bank's presets. Both a
    // folder row and Favorites are expected to refuse it.
    ASSERT_TRUE (root.getChildFile ("Odd.q7384preset").replaceWithText ("<Q7384Velloran/>"));

    dropBrowser();
    const auto leadsRow = folderRow (leads);
    const auto notFromHere = KRBankBrowser::notFromThisBankMessage;
    const auto before = snapshot();

    // A source must be given by its plain full path inside the bank. Relative paths, a leading
    // tilde and a path through ".." are refused even where they lead to a real preset:
    // Pads/../Pads/Warm is the same file as Warm. Links are refused although they lie in the bank,
    // and so is the bank root itself. Sources that pass this test get a message for their own
    // case, such as a name already taken or a file that is gone.
    const struct { juce::String description; int row; juce::String status; } cases[] {
        { stray.getFullPathName(), leadsRow, notFromHere },
        { stray.getFullPathName(), 0, notFromHere },
        { folderDrag (outside), leadsRow, notFromHere },
        { folderDrag (root), leadsRow, notFromHere },
        { "Pads/Warm" + ext, leadsRow, notFromHere },
        { "~/Warm" + ext, leadsRow, notFromHere },
        { ProductStrings::folderDragPrefix + "Pads", leadsRow, notFromHere },
        { pads.getFullPathName() + "/../Pads/Warm" + ext, leadsRow, notFromHere },
        { root.getChildFile ("Linked" + ext).getFullPathName(), leadsRow, notFromHere },
        { root.getChildFile ("LinkedFolder/Stray" + ext).getFullPathName(), leadsRow, notFromHere },
        { folderDrag (root.getChildFile ("LinkedFolder")), leadsRow, notFromHere },
        { root.getChildFile ("Odd.q7384preset").getFullPathName(), leadsRow, notFromHere },
        { root.getChildFile ("Odd.q7384preset").getFullPathName(), 0, notFromHere },
        { folderDrag (pads), folderRow (pads), "Cannot move \"Pads\" inside itself." },
        { folderDrag (pads), folderRow (deep), "Cannot move \"Pads\" inside itself." },
        { KRBankStore::defaultPresetFile().getFullPathName(), leadsRow,
          "\"Default\" is the startup preset and stays in the bank root. Nothing was moved." },
        { warm.getFullPathName(), folderRow (pads), "\"Warm\" is already in \"Pads\"." },
        { warm.getFullPathName(), leadsRow, "\"Leads\" already has a \"Warm\". Rename one of them first; nothing was moved." },
        { folderDrag (deep), leadsRow,
          "\"Leads\" already has a folder called \"Deep\". Rename one of them first; nothing was moved." },
        { pads.getChildFile ("Gone" + ext).getFullPathName(), leadsRow,
          "\"Gone\" is gone (deleted or moved outside Q7384). Nothing was moved." },
        { folderDrag (root.getChildFile ("Gone")), leadsRow,
          "The folder \"Gone\" is gone (renamed, moved or deleted outside Q7384). Nothing was moved." },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (drop (c.description, c.row), c.status) << c.description;
        EXPECT_EQ (snapshot(), before) << c.description;
    }

    // A folder row that went away between the listing and the drop.
    browser->movePreset (warm.getFullPathName(), Access::folders (*browser).size());
    EXPECT_EQ (Access::statusText (*browser), "That folder is no longer in the bank. Nothing was moved.");
    browser->moveFolder (deep.getFullPathName(), -1);
    EXPECT_EQ (Access::statusText (*browser), "That folder is no longer in the bank. Nothing was moved.");
    EXPECT_EQ (snapshot(), before);
}

TEST_F (BankBrowserDrops, NamesWithATildeADollarOrQuotesMoveLikeAnyOther)
{
    const auto source = folder (root, "Source");
    // These names mean something to a shell or to path expansion, and must be handled as plain
    // text. Each one serves as a preset name and as a folder name.
    const juce::StringArray names { "~Warm", "~", "$(touch pwned)", "it's \"quoted\"", "`id`; echo x" };
    juce::Array<juce::File> presets, destinations;
    for (const auto& name : names)
    {
        presets.add (write (KRBankStore::siblingWithName (source, name + ext)));
        star (presets.getLast());
        destinations.add (folder (root, name));
    }
    dropBrowser();

    // For "~Warm" the preset goes from Source/~Warm to ~Warm/~Warm, and then, when its folder is
    // dropped on Source, to Source/~Warm/~Warm.
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        EXPECT_EQ (drop (presets[i].getFullPathName(), folderRow (destinations[i])),
                   "Moved \"" + name + "\" to \"" + name + "\".");
        const auto moved = KRBankStore::siblingWithName (destinations[i], name + ext);
        EXPECT_TRUE (moved.existsAsFile()) << name;
        EXPECT_TRUE (KRBankStore::isFavourite (moved)) << name;

        // The folder, named like the preset, goes inside the source folder with its star.
        EXPECT_EQ (drop (folderDrag (destinations[i]), folderRow (source)),
                   "Moved folder \"" + name + "\" to \"Source\", with everything in it.");
        const auto deeper = KRBankStore::siblingWithName (KRBankStore::siblingWithName (source, name), name + ext);
        EXPECT_TRUE (deeper.existsAsFile()) << name;
        EXPECT_TRUE (KRBankStore::isFavourite (deeper)) << name;
    }

    // Five names give five stars: after two moves per name none is lost and none is left behind
    // under an old path.
    EXPECT_EQ (KRBankStore::favourites().size(), names.size());

    // A folder whose name the favourites list cannot hold takes the file, and the move says that
    // the star stayed behind.
    const auto lineBreak = folder (root, "Line\nBreak");
    const auto lone = write (source.getChildFile ("Lone" + ext));
    star (lone);
    // Two starred presets inside, so the status of the folder move has a count to get right.
    const auto inner = folder (source, "Inner");
    star (write (inner.getChildFile ("One" + ext)));
    star (write (inner.getChildFile ("Two" + ext)));
    // Line Break and Inner were made after the browser listed the bank, so the list is rebuilt to
    // give them rows before the drops look them up.
    browser->rebuildView();

    EXPECT_EQ (drop (lone.getFullPathName(), folderRow (lineBreak)),
               "Moved \"Lone\" to \"Line\nBreak\". ITS STAR DID NOT FOLLOW: that folder's name holds a character the"
               " favorites list cannot store. Rename the folder and star it again.");
    // The file has moved although its star could not follow; the star does not hold up the move.
    EXPECT_TRUE (lineBreak.getChildFile ("Lone" + ext).existsAsFile());
    EXPECT_EQ (drop (folderDrag (inner), folderRow (lineBreak)),
               "Moved folder \"Inner\" to \"Line\nBreak\", with everything in it. 2 star(s) inside DID NOT FOLLOW: the"
               " destination folder's name holds a character the favorites list cannot store. Rename it and star them again.");
    EXPECT_TRUE (lineBreak.getChildFile ("Inner/Two" + ext).existsAsFile());
    // A name run as a command would have left "pwned" in the working directory, and a tilde taken
    // for the home folder could have put Warm there.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Warm" + ext).exists());
}
