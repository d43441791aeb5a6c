/*
 * Runs each folder operation much as a user would: open the form or the question through the
 * browser, press its button by calling the callback, then compare the status text, the disk, the
 * stored favourites and the processor's loaded record. The callbacks run at once on the test's
 * thread, so results can be checked on the next line without pumping messages. Stars, slots and
 * the loaded preset refer to files by path, which is why look-alike prefixes, letter case and
 * leading tildes matter here.
 */
#include "BankBrowserFixture.h"
#include "store/DesktopTrash.h"
#include "ui/editor/DesktopOpener.h"

#include <vector>

// Creating, renaming and deleting the bank's folders through the browser's form and question:
// the name rules, taken names, and the stars, A/B slots, loaded preset and selection that follow.
// The Trash is a recorder here that moves the folder aside.

struct BrowserFoldersTestAccess
{
    static SavePanel& form (KRBankBrowser& b) { return b.savePanel; }
    static WarningInlinePanel& question (KRBankBrowser& b) { return b.warning; }
    static bool folderMode (const KRBankBrowser& b) { return b.folderMode; }
};

namespace
{
using Folders = BrowserFoldersTestAccess;
using Kind = KRBankBrowser::TrashOutcome::Kind;

class BankBrowserFolders : public BankBrowser
{
protected:
    void SetUp() override
    {
        BankBrowser::SetUp();
        KRBankStore::writeFavourites ({});
        // The recorder's folder lies beside the bank, out of reach of the base's cleaning. It must
        // start empty: items arrive as "1", "2" and so on, and the move does not replace a name
        // that exists.
        trashFolder = root.getParentDirectory().getChildFile ("test-trash");
        trashFolder.deleteRecursively();
        ASSERT_TRUE (trashFolder.createDirectory().wasOk());
    }

    // Joined as text: a leading "~" is part of the name.
    juce::File inBank (const juce::String& relative) const { return juce::File (root.getFullPathName() + "/" + relative); }

    juce::File folder (const juce::String& relative) const
    {
        const auto f = inBank (relative);
        EXPECT_TRUE (f.createDirectory().wasOk()) << relative;
        return f;
    }

    KRBankBrowser& browserWithRecordingTrash()
    {
        auto& b = visibleBrowserWithoutPoller();
        recordTrash (b);
        return b;
    }

    void recordTrash (KRBankBrowser& b)
    {
        b.moveToTrash = [this] (const juce::File& item)
        {
            // Added before the move, so the count names the target: the first item becomes
            // test-trash/1, the second test-trash/2. Numbers keep apart folders of one name, such
            // as the five called "Renamed" in the tilde test. An item whose move fails stays
            // listed too.
            trashed.add (item);
            const auto moved = KRBankStore::renameNoReplace (item, trashFolder.getChildFile (juce::String (trashed.size())));
            return KRBankBrowser::TrashOutcome { moved ? Kind::moved : Kind::failed, {} };
        };
    }

    void openFolder (const juce::File& f)
    {
        // The index is -1 for a folder the view has not listed yet, so one made after the browser
        // opened needs a rebuildView first.
        ASSERT_GE (folderIndexOf (f), 0) << f.getFullPathName();
        browser->showFolder (folderIndexOf (f));
    }

    // Types the name into the open form and presses its OK.
    void submit (const juce::String& name)
    {
        auto& form = Folders::form (*browser);
        ASSERT_TRUE (form.isVisible());
        form.nameField.setText (name, false);
        ASSERT_TRUE (form.okButton.onClick != nullptr);
        form.okButton.onClick();
    }

    juce::String status() const { return Access::statusText (*browser); }

    void star (const juce::File& f)
    {
        juce::String message;
        ASSERT_TRUE (KRBankStore::addFavourite (f, message)) << message;
    }

    // The order in the store does not matter here. The sort is case-sensitive and goes by
    // character, which the expected strings rely on: "Soft/Deep/Pad" comes before "Softer/Other"
    // because '/' sorts below 'e'.
    juce::String sortedFavourites() const
    {
        auto list = KRBankStore::readFavourites();
        list.sort (false);
        return list.joinIntoString (",");
    }

    // Puts the record in place without loading a preset. The two fields after the name start
    // empty, so a missingPath seen later comes from the operation under test.
    void setLoaded (const juce::File& f, const juce::String& name, juce::int64 time)
    {
        const juce::ScopedLock lock (processor->stateLock);
        processor->loadedPreset = { f.getFullPathName(), time, name, {}, {} };
    }

    PluginProcessor::LoadedPreset loaded() const
    {
        const juce::ScopedLock lock (processor->stateLock);
        return processor->loadedPreset;
    }

    juce::File trashFolder;
    juce::Array<juce::File> trashed;
};

const auto ext = ProductStrings::presetExtension;
} // namespace

//==================================================================================================
TEST_F (BankBrowserFolders, NewFolderFollowsTheNameRulesAndRefusesTakenNames)
{
    preset ("Lead");
    // This file has no extension, so it occupies the very path a folder "notes" would need; the
    // preset "Lead" does not.
    inBank ("notes").replaceWithText ("not a preset");
    const auto pads = folder ("Pads");
    auto& b = visibleBrowserWithoutPoller();

    // Each row opens the form in the given folder (empty: the top) and types one name.
    const struct { const char* parent; const char* name; const char* created; const char* status; } cases[] {
        { "", "Pads", nullptr, "Folder \"Pads\" already exists." },
        { "", "notes", nullptr, "A file named \"notes\" is in the way. Pick another name." },
        { "", "Lead", "Lead", "Folder \"Lead\" ready; Save will put presets in it." },   // the preset carries its extension
        { "", "~home", nullptr, "Names cannot start with ~ (it reads as a folder path)." },
        { "", "a/b", nullptr, "Names cannot contain  / \\ : * ? \" < > |" },
        { "", "Say \"hi\"", nullptr, "Names cannot contain  / \\ : * ? \" < > |" },
        { "", "   ", nullptr, "The name is empty." },
        { "", "$(touch pwned) it's", "$(touch pwned) it's", "Folder \"$(touch pwned) it's\" ready; Save will put presets in it." },
        { "Pads", "Airy ~", "Pads/Airy ~", "Folder \"Airy ~\" ready; Save will put presets in it." },
    };

    for (const auto& c : cases)
    {
        const juce::String parent (c.parent);
        // A folder just created becomes the open one, so each row has to go back to its own
        // parent.
        openFolder (parent.isEmpty() ? root : inBank (parent));
        b.doNewFolder();
        EXPECT_TRUE (Access::savePanel (b).isVisible()) << c.name;
        EXPECT_TRUE (Folders::form (b).hint.contains (parent.isEmpty() ? juce::String ("inside the top of the bank.")
                                                                       : "inside \"" + parent + "\".")) << Folders::form (b).hint;
        EXPECT_FALSE (Folders::form (b).descriptionField.isVisible());
        EXPECT_EQ (Folders::form (b).nameCaption.getText(), "FOLDER NAME");

        const auto before = Access::folders (b).size();
        submit (c.name);
        EXPECT_EQ (status(), c.status) << c.name;

        if (c.created != nullptr)
        {
            const auto made = inBank (c.created);
            EXPECT_TRUE (made.isDirectory()) << c.created;
            EXPECT_FALSE (Access::savePanel (b).isVisible()) << c.name;
            EXPECT_EQ (Access::viewMode (b), 0);
            EXPECT_EQ (Access::folderIndex (b), folderIndexOf (made)) << c.name;
            // The category list has two rows ahead of the folders: the folder at index 0 is at row
            // 2.
            EXPECT_EQ (Access::cats (b).getSelectedRow(), folderIndexOf (made) + 2) << c.name;
        }
        else
        {
            EXPECT_EQ (Access::folders (b).size(), before) << c.name;
            EXPECT_TRUE (Access::savePanel (b).isVisible()) << c.name;   // the form stays for another try
            // A refusal leaves the form open; the next row must start with it closed.
            b.closeSavePanel();
        }
    }
    // A name that reached a shell would run touch and leave "pwned" behind, in the working
    // directory or in the bank.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (root.getChildFile ("pwned").exists());

    // A parent that went away while the form was open, and the two views that are no place.
    const auto gone = folder ("Gone");
    b.rebuildView();
    openFolder (gone);
    b.doNewFolder();
    // Removed with the form still open, so OK has to look at the disk again. Creating the child
    // together with its missing parents would bring "Gone" back, which the exists() check below
    // rules out.
    gone.deleteRecursively();
    submit ("Child");
    EXPECT_EQ (status(), "\"Gone\" is no longer in the bank. Nothing was created.");
    EXPECT_FALSE (gone.exists());
    b.closeSavePanel();

    b.showFavorites();
    b.doNewFolder();
    EXPECT_FALSE (Access::savePanel (b).isVisible());
    EXPECT_EQ (status(), "Pick a folder on the left first; Favorites is a view, not a place a folder can go inside.");
}

TEST_F (BankBrowserFolders, RenamingAFolderTakesStarsSlotsTheLoadedPresetAndTheSelectionAlong)
{
    // "Softer" begins with the same letters as "Soft", so a path comparison that ignores the
    // separator would move its star and slot as well.
    const auto pad = preset ("Soft/Pad"), sub = preset ("Soft/Deep/Sub"), other = preset ("Softer/Other");
    for (const auto& f : { pad, sub, other })
        star (f);
    const auto subTime = KRBankStore::modificationTimeMs (sub);
    setLoaded (sub, "Sub", subTime);
    processor->slots.loaded[0].path = pad.getFullPathName();
    processor->slots.loaded[1].path = other.getFullPathName();

    auto& b = visibleBrowserWithoutPoller();
    openFolder (inBank ("Soft"));
    selectFile (pad);

    // Each step renames the folder of the step before; a change of letter case alone is a rename.
    for (const juce::String name : { "Warm", "WARM" })
    {
        // Read from the browser, not from a fixed name: in the second round this is "Warm" only if
        // the browser followed the first rename.
        const auto old = Access::folders (b)[Access::folderIndex (b)];
        b.doRenameFolder (old);
        EXPECT_EQ (Folders::form (b).nameCaption.getText(), "RENAME FOLDER");
        EXPECT_EQ (Folders::form (b).nameField.getText(), old.getFileName());
        submit (name);

        const auto now = inBank (name);
        EXPECT_EQ (status(), "Folder renamed to \"" + name + "\".");
        EXPECT_FALSE (Access::savePanel (b).isVisible());
        ASSERT_TRUE (now.getChildFile ("Pad" + ext).existsAsFile()) << name;
        // After "Warm" becomes "WARM" this holds only where file names are case-sensitive;
        // elsewhere both spellings would find the folder.
        EXPECT_FALSE (old.exists()) << name;
        // Stars move at either depth below the folder. After the first round the sorted list is
        // Softer/Other, Warm/Deep/Sub, Warm/Pad, since 'S' comes before 'W' and 'D' before 'P'.
        EXPECT_EQ (sortedFavourites(), "Softer/Other" + ext + "," + name + "/Deep/Sub" + ext + "," + name + "/Pad" + ext);

        const auto record = loaded();
        EXPECT_EQ (record.path, now.getFullPathName() + "/Deep/Sub" + ext);
        EXPECT_EQ (record.name, "Sub");
        EXPECT_EQ (record.modificationTime, subTime);   // a later SAVE still compares the file's own time
        EXPECT_EQ (processor->slots.loaded[0].path, now.getFullPathName() + "/Pad" + ext);
        EXPECT_EQ (processor->slots.loaded[1].path, other.getFullPathName());   // "Softer" is not inside "Soft"

        EXPECT_EQ (Access::folderIndex (b), folderIndexOf (now));
        EXPECT_EQ (selectedFile(), now.getChildFile ("Pad" + ext));
    }

    // The same name closes the form and changes nothing; taken names and vanished folders are refused.
    const auto warm = inBank ("WARM");
    // A marker text: if the unchanged name took the normal path, the status would report a rename
    // instead.
    b.setStatus ("before");
    b.doRenameFolder (warm);
    submit ("WARM");
    EXPECT_FALSE (Access::savePanel (b).isVisible());
    EXPECT_EQ (status(), "before");

    b.doRenameFolder (warm);
    submit ("Softer");
    EXPECT_EQ (status(), "\"Softer\" already exists.");
    EXPECT_TRUE (Access::savePanel (b).isVisible());
    EXPECT_TRUE (warm.isDirectory());
    b.closeSavePanel();

    const auto gone = folder ("Gone");
    b.rebuildView();
    b.doRenameFolder (gone);
    gone.deleteRecursively();
    submit ("Back");
    EXPECT_EQ (status(), "\"Gone\" is no longer in the bank. Nothing was renamed.");
    EXPECT_FALSE (inBank ("Back").exists());
    b.closeSavePanel();

    // The top of the bank is never renamed: it would move the whole bank.
    b.doRenameFolder (root);
    EXPECT_FALSE (Access::savePanel (b).isVisible());
    EXPECT_TRUE (root.isDirectory());
}

TEST_F (BankBrowserFolders, DeletingAFolderAsksWithItsContentsAndTrashesOnlyInsideTheBank)
{
    folder ("Empty");
    preset ("One/Pad");
    preset ("Mixed/A");
    preset ("Mixed/Deep/B");
    // Counting goes down the tree: A and Deep/B make 2 presets, this file is the 1 other, and the
    // folder Deep itself is not counted.
    inBank ("Mixed/readme.txt").replaceWithText ("x");
    auto& b = browserWithRecordingTrash();

    const struct { const char* folder; const char* contents; } questions[] {
        { "Empty", "\n\nIt is empty." },
        { "One", "\n\nIt contains 1 preset, which goes with it. You can put them back from the Trash." },
        { "Mixed", "\n\nIt contains 2 presets and 1 other file, which go with it. You can put them back from the Trash." },
    };
    for (const auto& q : questions)
    {
        // deleteFolder just asks; the move waits for the panel's OK. Each question is cancelled,
        // so nothing may reach the recorder in this loop.
        b.deleteFolder (inBank (q.folder));
        EXPECT_TRUE (Access::warning (b).isVisible()) << q.folder;
        EXPECT_EQ (Folders::question (b).message, "Move the folder \"" + juce::String (q.folder) + "\" to the Trash?" + q.contents);
        Folders::question (b).runCancel();
    }
    EXPECT_TRUE (trashed.isEmpty());

    // The top of the bank and anything outside it are refused before any question.
    for (const auto& refused : { root, root.getParentDirectory(), juce::File (root.getFullPathName() + "/One/../.."),
                                 juce::File (root.getFullPathName() + "/..") })
    {
        // "/One/../.." begins with the bank's own path and yet names its parent, so comparing the
        // text as written would not be enough.
        b.deleteFolder (refused);
        EXPECT_FALSE (Access::warning (b).isVisible()) << refused.getFullPathName();
        EXPECT_TRUE (status().isNotEmpty());
        // Cleared so that the next refusal has to write a message of its own.
        b.setStatus ({});
    }
    EXPECT_TRUE (trashed.isEmpty());
    EXPECT_TRUE (root.getChildFile ("Default" + ext).existsAsFile());
}

TEST_F (BankBrowserFolders, ADeletedFolderTakesItsStarsAndTheLoadedPresetOnlyWhenItMoved)
{
    const auto pad = preset ("Soft/Deep/Pad"), other = preset ("Softer/Other");
    star (pad);
    star (other);
    setLoaded (pad, "Pad", 7);
    const auto soft = inBank ("Soft"), deep = inBank ("Soft/Deep");
    auto& b = visibleBrowserWithoutPoller();

    // When the Trash refuses, and when the item vanished meanwhile, nothing of the bank's record changes.
    const struct { const char* why; std::function<KRBankBrowser::TrashOutcome (const juce::File&)> trash; const char* status; } kept[] {
        { "no Trash", [] (const juce::File&) { return KRBankBrowser::TrashOutcome { Kind::failed, "the Trash is not available." }; },
          "Could not move that folder to the Trash. The Trash is not available." },
        { "vanished", [] (const juce::File&) { return KRBankBrowser::TrashOutcome { Kind::alreadyGone, {} }; },
          "The folder \"Deep\" is gone (renamed, moved or deleted outside Q7384). It was NOT moved to the Trash, and no stars were changed." },
    };
    // Both answers leave the folder on disk, whatever they claim, so the rounds can share it and
    // the real move can follow. The failure's own text is added as a sentence: "the Trash is not
    // available." shows up with a capital T.
    for (const auto& k : kept)
    {
        b.moveToTrash = k.trash;
        openFolder (deep);
        b.deleteFolder (deep);
        Folders::question (b).runOk();
        EXPECT_EQ (status(), k.status) << k.why;
        EXPECT_EQ (sortedFavourites(), "Soft/Deep/Pad" + ext + ",Softer/Other" + ext) << k.why;
        EXPECT_EQ (loaded().path, pad.getFullPathName()) << k.why;
        EXPECT_TRUE (loaded().missingPath.isEmpty()) << k.why;
    }

    recordTrash (b);
    // The open and selected folder lies inside the one being deleted, so the browser has to leave
    // a view whose folder is about to vanish.
    openFolder (deep);
    Access::cats (b).selectRow (folderIndexOf (deep) + 2);
    b.deleteFolder (soft);
    Folders::question (b).runOk();

    EXPECT_EQ (trashed, juce::Array<juce::File> { soft });
    EXPECT_FALSE (soft.exists());
    EXPECT_EQ (status(), "Folder \"Soft\" moved to the Trash.");
    EXPECT_EQ (sortedFavourites(), "Softer/Other" + ext);
    const auto record = loaded();
    // The record turns from loaded to missing: the old path and name are kept in the missing
    // fields, and path is emptied.
    EXPECT_TRUE (record.path.isEmpty());
    EXPECT_EQ (record.missingPath, pad.getFullPathName());
    EXPECT_EQ (record.missingName, "Pad");
    EXPECT_EQ (Access::folderIndex (b), 0);   // the parent of the folder: the top
    EXPECT_FALSE (Access::catsActive (b));
    EXPECT_LT (folderIndexOf (soft), 0);
}

TEST_F (BankBrowserFolders, FolderNamesWithTildesShellSignsAndQuotesStayInsideTheBank)
{
    // Names a file manager makes without complaint; each is renamed, then deleted.
    const char* names[] { "~", "~user", "$(touch pwned)", "it's \"quoted\"", "`id`" };
    // Goes through inBank, since JUCE reads a path that starts with "~" as a home directory rather
    // than a child. Made before the browser opens, so its first view lists them.
    for (const auto* name : names)
        folder (juce::String (name) + "/~inner");
    auto& b = browserWithRecordingTrash();

    for (const juce::String name : names)
    {
        // The first argument is the folder the name goes into: (root, "~") gives the bank's own
        // "~".
        const auto f = KRBankStore::siblingWithName (root, name);
        ASSERT_GE (folderIndexOf (f), 0) << name;
        // The loaded preset below a "~" folder inside keeps its path there after the rename.
        const auto inner = KRBankStore::siblingWithName (KRBankStore::siblingWithName (f, "~inner"), "~P" + ext);
        ASSERT_TRUE (KRBankStore::writePreset (inner, {}, nullptr, true)) << name;
        setLoaded (inner, "~P", 1);

        openFolder (f);
        b.doRenameFolder (f);
        // Each round reuses this name, so the deletion below must free it or the next rename would
        // be refused.
        submit ("Renamed");
        const auto renamed = KRBankStore::siblingWithName (root, "Renamed");
        EXPECT_TRUE (renamed.isDirectory()) << name << ": " << status();
        EXPECT_FALSE (f.exists()) << name;
        EXPECT_EQ (loaded().path, renamed.getFullPathName() + "/~inner/~P" + ext) << name;

        b.deleteFolder (renamed);
        Folders::question (b).runOk();
        EXPECT_EQ (trashed.getLast(), renamed) << name;
        EXPECT_FALSE (renamed.exists()) << name;
    }
    EXPECT_EQ (trashed.size(), (int) std::size (names));
    EXPECT_FALSE (root.getChildFile ("pwned").exists());
    // Had "~" been expanded to the home directory, the rename or the deletion could have taken
    // that instead.
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userHomeDirectory).isDirectory());
}

TEST_F (BankBrowserFolders, TheCategoryMenusCommandsReachEachFolderOperation)
{
    RecordingOpener opener;

    const auto pads = folder ("Pads");
    auto& b = browserWithRecordingTrash();

    // id, the row's folder (null: none), what opens: the form's caption, the question, or a reveal.
    const struct { int id; const juce::File* row; const char* caption; bool asks; const juce::File* revealed; } cases[] {
        { 1, &pads, "FOLDER NAME", false, nullptr },
        { 1, nullptr, "FOLDER NAME", false, nullptr },
        { 2, &pads, "RENAME FOLDER", false, nullptr },
        { 2, nullptr, nullptr, false, nullptr },
        { 3, &pads, nullptr, true, nullptr },
        { 3, nullptr, nullptr, false, nullptr },
        { 4, &pads, nullptr, false, &pads },
        { 4, nullptr, nullptr, false, &root },
        { 9, &pads, nullptr, false, nullptr },
    };
    for (const auto& c : cases)
    {
        opener.opened.clear();
        // An empty File means no folder. Command 1 still opens the form and 4 reveals the top of
        // the bank, while 2 and 3 need a folder and do nothing. Id 9 does nothing even with one.
        b.folderMenuAction (c.id, c.row != nullptr ? *c.row : juce::File());
        const auto what = juce::String (c.id) + (c.row != nullptr ? " on a folder" : " on no folder");
        EXPECT_EQ (Access::savePanel (b).isVisible(), c.caption != nullptr) << what;
        if (c.caption != nullptr)
        {
            EXPECT_EQ (Folders::form (b).nameCaption.getText(), c.caption) << what;
        }
        EXPECT_EQ (Access::warning (b).isVisible(), c.asks) << what;
        EXPECT_EQ (opener.opened, c.revealed != nullptr ? juce::Array<juce::File> { *c.revealed } : juce::Array<juce::File>()) << what;
        // Both are closed whether or not they opened, so no row inherits a panel from the one
        // before. Cancelling also keeps Pads in the bank for the rows after command 3.
        b.closeSavePanel();
        Folders::question (b).runCancel();
    }

    b.bankMenuAction (4);
    // The last row left the list empty, so this entry can come only from the bank menu.
    EXPECT_EQ (opener.opened.getLast(), root);
    EXPECT_TRUE (trashed.isEmpty());
    EXPECT_TRUE (pads.isDirectory());
}

TEST_F (BankBrowserFolders, DeleteOnTheOpenFolderMovesItIntoTheDesktopTrash)
{
    preset ("Drums/Kick");
    const auto drums = inBank ("Drums");
    auto& b = visibleBrowserWithoutPoller();   // the browser's own Trash, not a recorder
    openFolder (drums);

    // Delete pressed on the category list means the open folder.
    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), &Access::cats (b)));
    Folders::question (b).runOk();

    const auto trash = q7384p::DesktopTrash::trashFolder();
    // The desktop Trash keeps two parts for each item: the folder itself in files/, and in info/ a
    // record of the same name that tells where it came from and when it was deleted.
    const auto record = trash.getChildFile ("info/Drums.trashinfo").loadFileAsString();
    EXPECT_FALSE (drums.exists());
    EXPECT_TRUE (trash.getChildFile ("files/Drums/Kick" + ext).existsAsFile());
    // The path must be absolute and end in the folder's name. The bank's place and the date vary
    // between runs, so just the text around them is compared.
    EXPECT_TRUE (record.startsWith ("[Trash Info]\nPath=/")) << record;
    EXPECT_TRUE (record.contains ("/Drums\nDeletionDate=")) << record;
    EXPECT_EQ (status(), "Folder \"Drums\" moved to the Trash.");
}
