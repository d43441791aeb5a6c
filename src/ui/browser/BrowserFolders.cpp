// The bank's folders as the user changes them: NEW FOLDER and RENAME FOLDER through the form, a
// folder to the Trash after a question, and the category menus' folder commands. A folder's
// stars, the A/B slots' preset paths and the loaded preset's record follow every rename, and a
// deleted folder takes its stars and the loaded preset's record with it.

#include "KRBankBrowser.h"
#include "processor/PluginProcessor.h"
#include "store/DesktopTrash.h"
#include "store/KRBankStore.h"
#include "ui/editor/DesktopOpener.h"

#include <sys/stat.h>

using q7384p::KRBankStore;

namespace
{
// A directory entry by that path, a dangling symbolic link included.
bool entryExists (const juce::File& file)
{
    // lstat looks at the link itself, where stat would follow it and miss a link whose target is
    // gone. A failed call counts as no entry.
    struct stat info {};
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// Both paths name one entry: on a file system that ignores letter case, "pads" and "Pads" do.
bool sameEntry (const juce::File& a, const juce::File& b)
{
    // An inode number is unique only within one device, so both numbers must match. If either path
    // has no entry, the answer is false.
    struct stat first {}, second {};
    return lstat (a.getFullPathName().toRawUTF8(), &first) == 0 && lstat (b.getFullPathName().toRawUTF8(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Strictly below the bank root, by a path with no "." or ".." in it.
bool liesInBank (const juce::File& folder)
{
    // The root itself gives false, since isAChildOf accepts only paths below it. Renaming and
    // deleting both rely on this to leave the top of the bank alone.
    const auto root = KRBankStore::presetBankRoot();
    if (! folder.isAChildOf (root))
        return false;

    // The child test above works on the text of the path, so a ".." further along could lead back
    // out of the bank and still pass it. Splitting "Pads/Soft" gives "Pads" and "Soft"; a dot
    // component in any position refuses the path.
    juce::StringArray components;
    components.addTokens (folder.getRelativePathFrom (root), "/", {});
    return ! components.isEmpty() && ! components.contains (".") && ! components.contains ("..");
}

// Builds the second half of the delete question. The verb follows the total, not the presets
// alone: 1 and 0 give "1 preset, which goes with it", while 1 and 2 give "1 preset and 2 other
// files, which go with it".
juce::String contentsSentence (int presets, int others)
{
    if (presets == 0 && others == 0)
        return "\n\nIt is empty.";

    auto text = "\n\nIt contains " + juce::String (presets) + " preset" + (presets == 1 ? "" : "s");
    if (others > 0)
        text << " and " << others << " other file" << (others == 1 ? "" : "s");
    text << (presets + others == 1 ? ", which goes with it." : ", which go with it.");
    return text + " You can put them back from the Trash.";
}

juce::String goneSentence (const juce::String& name)
{
    return "The folder \"" + name + "\" is gone (renamed, moved or deleted outside Q7384).";
}
} // namespace

//==================================================================================================
juce::String KRBankBrowser::folderMessageLabel (int folderListIndex) const
{
    // Index 0 is the top of the bank, and a negative index, meaning no folder, is described the
    // same way.
    return folderListIndex <= 0 ? juce::String ("the top of the bank") : quoted (folderLabel (folderListIndex));
}

void KRBankBrowser::showFolderRow (const juce::File& folder)
{
    // A folder that is not in the list leaves the view as it is. After a change on disk the list
    // must therefore be rebuilt before this is called.
    const auto i = folderIndexOf (folder);
    if (i < 0)
        return;
    showFolder (i);
    // The folders start two rows down in the category list, so folder 0 is row 2 and folder 3 is
    // row 5.
    cats.selectRow (i + 2);
}

void KRBankBrowser::doNewFolder()
{
    // This refusal comes before folderMode is set; doRenameFolder tests that flag to learn whether
    // the form opened.
    if (viewMode == 1 || viewMode == 2)
    {
        setStatus ("Pick a folder on the left first; " + juce::String (viewMode == 1 ? "Favorites" : "Search")
                   + " is a view, not a place a folder can go inside.");
        return;
    }

    resetSavePanel();
    folderMode = true;
    // The parent is remembered when the form opens. commitFolder uses it rather than whatever
    // folder is selected at the time of the confirmation.
    newFolderParent = juce::isPositiveAndBelow (folderIndex, folders.size()) ? folders[folderIndex] : juce::File();
    savePanel.setHint ("The new folder goes inside " + folderMessageLabel (folderIndex)
                       + ". Right-click a folder to create one inside that folder instead.");

    // The form is shared with saving presets, and a folder has nothing but a name, so the other
    // fields are hidden.
    for (auto* part : std::initializer_list<juce::Component*> { &savePanel.modeToggle, &savePanel.descriptionCaption,
                                                                &savePanel.descriptionField, &savePanel.descriptionCounter,
                                                                &savePanel.tagsCaption, &savePanel.tagsField, &savePanel.tagsCounter })
        part->setVisible (false);

    savePanel.nameCaption.setText ("FOLDER NAME", juce::dontSendNotification);
    savePanel.nameField.setText ({}, juce::dontSendNotification);
    // Creating and renaming share this handler; commitFolder tells them apart by
    // folderBeingRenamed.
    savePanel.okButton.onClick = [this] { commitFolder(); };
    savePanel.setVisible (true);
    savePanel.toFront (true);
    savePanel.nameField.grabKeyboardFocus();
}

void KRBankBrowser::doRenameFolder (const juce::File& folder)
{
    // Renaming the top of the bank would move the whole bank out from under the product.
    if (! liesInBank (folder))
    {
        setStatus ("The top of the bank cannot be renamed; pick one of its folders.");
        return;
    }

    // A rename borrows the new-folder form and then overwrites its name, hint and caption. The
    // parent that doNewFolder remembers plays no part, because commitFolder takes the parent of
    // the renamed folder itself.
    doNewFolder();
    if (! folderMode)
        return;   // refused in a view

    // Set only once the form is open. From here on commitFolder treats the confirmation as a
    // rename.
    folderBeingRenamed = folder;
    savePanel.nameField.setText (folder.getFileName(), juce::dontSendNotification);
    savePanel.setHint ("Rename the folder. The presets inside keep their own names untouched.");
    savePanel.nameCaption.setText ("RENAME FOLDER", juce::dontSendNotification);
}

void KRBankBrowser::commitFolder()
{
    const auto name = savePanel.nameField.getText().trim();
    // Taken before the rename and the rebuild, while the selection still stands. It holds the old
    // path, which reRooted translates further down.
    const auto rememberedFile = selectedViewFile();

    if (const auto problem = KRBankStore::validateName (name); problem.isNotEmpty())
    {
        setStatus (capitalizeFirst (problem));
        return;
    }

    const bool renaming = folderBeingRenamed != juce::File();
    // A rename keeps the folder's own parent, so it changes the name and never moves the folder
    // elsewhere.
    const auto base = renaming ? folderBeingRenamed.getParentDirectory() : newFolderParent;
    // An empty File here means that no usable path came out of the name; both branches below treat
    // that as a failure.
    const auto target = KRBankStore::siblingWithName (base, name);
    // Closes the form. The refusals below return without calling it, so the form stays open and
    // the typed name can be corrected.
    const auto done = [this]
    {
        savePanel.setVisible (false);
        folderMode = false;
    };

    if (! renaming)
    {
        // The parent may have gone while the form was open. The root is exempt, so a bank whose
        // root folder does not exist yet passes on to collectMissingFolders.
        if (base != KRBankStore::presetBankRoot() && ! base.isDirectory())
        {
            setStatus (quoted (base.getFileName()) + " is no longer in the bank. Nothing was created.");
            return;
        }
        if (target.isDirectory())
        {
            setStatus ("Folder " + quoted (name) + " already exists.");
            return;
        }
        // Catches what isDirectory does not: a plain file, or a symbolic link that leads nowhere.
        if (entryExists (target))
        {
            setStatus ("A file named " + quoted (name) + " is in the way. Pick another name.");
            return;
        }
        if (target == juce::File() || KRBankStore::collectMissingFolders (target).failed())
        {
            setStatus ("Could not create that folder (permissions?)");
            return;
        }

        done();
        // The rebuild comes first, so that showFolderRow can find the new folder in the list.
        rebuildView();
        showFolderRow (target);
        setStatus ("Folder " + quoted (name) + " ready; Save will put presets in it.");
        return;
    }

    const auto folder = folderBeingRenamed;
    // An unchanged name counts as finished. Without this test the rename would be attempted from
    // the folder onto itself.
    if (name == folder.getFileName())
    {
        done();
        return;
    }
    if (! liesInBank (folder))
    {
        setStatus ("The top of the bank cannot be renamed; pick one of its folders.");
        return;
    }
    if (! folder.isDirectory())
    {
        setStatus (quoted (folder.getFileName()) + " is no longer in the bank. Nothing was renamed.");
        return;
    }
    // Only another entry by the new name is in the way: a change of letter case alone goes ahead,
    // also where the file system sees both spellings as one entry.
    if (target != juce::File() && entryExists (target) && ! sameEntry (target, folder))
    {
        setStatus (quoted (name) + " already exists.");
        return;
    }
    // The check above serves the clearer message only. Another program can take the name between
    // the two steps, and that case ends here.
    if (target == juce::File() || ! KRBankStore::renameNoReplace (folder, target))
    {
        setStatus ("Could not rename that folder to " + quoted (name)
                   + ". Something took that name just now, or the bank refused the write.");
        return;
    }

    // The folder already has its new name on disk, so a favorites list that cannot be saved does
    // not undo anything; it only adds a sentence to the final status.
    juce::String favouritesProblem;
    KRBankStore::followFavouriteMove (folder, target, favouritesProblem);
    noteOwnFolderChange (folder.getFullPathName());

    {
        // One section: a host-state load on another thread must see the record and the slots
        // either both before the rename or both after it.
        const juce::ScopedLock lock (processor.stateLock);
        auto& loaded = processor.loadedPreset;
        // With "Pads" renamed to "Keys", a loaded preset at Pads/Soft/Warm is now recorded at
        // Keys/Soft/Warm. A preset from elsewhere yields an empty File and its record stays as it
        // is.
        if (const auto moved = reRooted (juce::File (loaded.path), folder, target); moved != juce::File())
        {
            loaded.path = moved.getFullPathName();   // the time and the name stay: the file is unchanged
            loaded.missingPath.clear();
            loaded.missingName.clear();
        }
        // Outside the condition on purpose: a slot can hold a path in this folder even when the
        // loaded preset does not.
        followFolderMoveLocked (folder, target);
    }

    folderBeingRenamed = juce::File();
    done();
    rebuildView();
    showFolderRow (target);

    // Selects the same preset under its new path. If it was not inside the folder, the view stays
    // on the renamed folder's row.
    if (const auto moved = reRooted (rememberedFile, folder, target); moved != juce::File())
    {
        selectViewFile (moved);
        // Gives RENAME and DELETE back to the preset, since they act on the folder while
        // catsActive is set.
        catsActive = false;
    }

    setStatus ("Folder renamed to " + quoted (name) + "."
               + (favouritesProblem.isNotEmpty() ? " The stars inside DID NOT FOLLOW: the favorites list could not be saved." : ""));
}

void KRBankBrowser::followFolderMoveLocked (const juce::File& from, const juce::File& to)
{
    // commitFolder already holds this lock when it calls. JUCE's CriticalSection is re-entrant, so
    // the same thread may take it again without blocking.
    const juce::ScopedLock lock (processor.stateLock);
    processor.slots.followFolderMove (from.getFullPathName(), to.getFullPathName());
}

//==================================================================================================
void KRBankBrowser::deleteFolder (const juce::File& folder)
{
    if (! liesInBank (folder))
    {
        setStatus (folder == KRBankStore::presetBankRoot()
                       ? "The top of the bank cannot go to the Trash; pick one of its folders."
                       : "That folder is not in this bank. Nothing was deleted.");
        return;
    }

    const auto name = folder.getFileName();
    if (! folder.isDirectory())
    {
        setStatus (goneSentence (name) + " Nothing was deleted.");
        // Nothing was deleted here, yet the list still shows the vanished folder, so the view is
        // rebuilt to drop it.
        noteOwnFolderChange (folder.getFullPathName());
        rebuildView();
        return;
    }

    int presets = 0, others = 0;
    KRBankStore::countFolderContents (folder, presets, others);
    // The folder is captured by value because the answer may come after this call has returned and
    // its reference has ended.
    confirm ("Move the folder " + quoted (name) + " to the Trash?" + contentsSentence (presets, others),
             [this, folder] { trashFolderConfirmed (folder); });
}

KRBankBrowser::TrashOutcome KRBankBrowser::moveToDesktopTrash (const juce::File& item)
{
    using q7384p::DesktopTrash;
    const auto result = DesktopTrash::trashFile (item);
    switch (result.outcome)
    {
        case DesktopTrash::Outcome::moved:       return { TrashOutcome::Kind::moved, {} };
        case DesktopTrash::Outcome::alreadyGone: return { TrashOutcome::Kind::alreadyGone, {} };
        case DesktopTrash::Outcome::failed:      break;
    }
    // Only a failure leaves the switch. The period makes the reason a sentence that can be
    // appended to a status, and an empty reason stays empty so that no lone period appears.
    const auto reason = DesktopTrash::failureReason (result.failure);
    return { TrashOutcome::Kind::failed, reason.isEmpty() ? juce::String() : reason + "." };
}

// Translates a path inside one folder to the same place inside another: Pads/Soft/Warm, from Pads
// to Keys, becomes Keys/Soft/Warm. An entry outside the folder, or the folder itself, gives an
// empty File, which callers read as "not affected".
juce::File KRBankBrowser::reRooted (const juce::File& entry, const juce::File& from, const juce::File& to)
{
    if (! entry.isAChildOf (from))
        return {};
    auto result = to;
    // Goes down one name at a time from the new folder. If a step yields no usable path, the whole
    // result is empty rather than a path cut short.
    for (const auto& name : juce::StringArray::fromTokens (entry.getRelativePathFrom (from), "/", {}))
        if ((result = KRBankStore::siblingWithName (result, name)) == juce::File())
            return {};
    return result;
}

void KRBankBrowser::trashFolderConfirmed (const juce::File& folder)
{
    const auto name = folder.getFileName();
    const auto openParent = [this, &folder]
    {
        noteOwnFolderChange (folder.getFullPathName());
        // A parent missing from the list gives a negative index, which becomes 0, the top of the
        // bank. The index is set before the rebuild so that the rebuilt view opens there.
        folderIndex = juce::jmax (0, folderIndexOf (folder.getParentDirectory()));
        catsActive = false;
        rebuildView();
    };

    // The folder can disappear while the question is open, so it is looked for again before
    // anything is moved.
    const auto outcome = folder.isDirectory() ? moveToTrash (folder)
                                              : TrashOutcome { TrashOutcome::Kind::alreadyGone, {} };

    if (outcome.kind == TrashOutcome::Kind::alreadyGone)
    {
        openParent();
        setStatus (goneSentence (name) + " It was NOT moved to the Trash, and no stars were changed.");
        return;
    }
    if (outcome.kind == TrashOutcome::Kind::failed)
    {
        setStatus ("Could not move that folder to the Trash."
                   + (outcome.reason.isNotEmpty() ? " " + capitalizeFirst (outcome.reason) : juce::String()));
        return;
    }

    {
        // The record and its missing pair change together, so the preset bar never reads a
        // record that names neither the file nor the fact that it went.
        const juce::ScopedLock lock (processor.stateLock);
        auto& loaded = processor.loadedPreset;
        // Only a preset from inside this folder loses its path. The old path and name move to the
        // missing pair, and the time becomes 0 because there is no file left for it to describe.
        if (juce::File (loaded.path).isAChildOf (folder))
        {
            loaded.missingPath = loaded.path;
            loaded.missingName = loaded.name;
            loaded.path.clear();
            loaded.modificationTime = 0;
        }
    }

    juce::String favouritesProblem;
    // Reached only after a successful move; the two returns above leave the stars alone.
    KRBankStore::removeFavourite (folder, favouritesProblem);
    openParent();
    setStatus ("Folder " + quoted (name) + " moved to the Trash."
               + (favouritesProblem.isNotEmpty() ? " Its stars are still listed: the favorites list could not be saved." : ""));
}

//==================================================================================================
void KRBankBrowser::folderMenuAction (int resultId, const juce::File& folder)
{
    // The menu can be opened without a folder under it. Rename and delete then do nothing, while
    // opening falls back to the bank root.
    const bool attached = folder != juce::File();
    switch (resultId)
    {
        case 1: doNewFolder(); break;
        case 2: if (attached) doRenameFolder (folder); break;
        case 3: if (attached) deleteFolder (folder); break;
        case 4:
        {
            const auto shown = attached ? folder : KRBankStore::presetBankRoot();
            // If the folder has gone in the meantime, its parent is opened instead.
            DesktopOpener::current().openFile (shown.isDirectory() ? shown : shown.getParentDirectory());
            break;
        }
        // A JUCE popup menu reports 0 when it is dismissed without a choice, which ends here.
        default: break;
    }
}

void KRBankBrowser::bankMenuAction (int resultId)
{
    if (resultId == 4)
        DesktopOpener::current().openFile (KRBankStore::presetBankRoot());
}
