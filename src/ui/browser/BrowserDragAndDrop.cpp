// Drops on the category list: a preset or a folder dropped on a folder row moves there, a preset
// dropped on Favorites gets its star. Whatever points at a moved file (its stars, the A/B slots,
// the processor's loaded-preset record) follows it before the lists are read again.

#include "KRBankBrowser.h"
#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"

using q7384p::KRBankStore;

namespace
{
constexpr int favoritesRow = 0, searchRow = 1, firstFolderRow = 2;

// The file a drag description names, or an empty file when it is no source of this bank. The
// lists describe their rows by the exact full path of a file or folder inside the bank; any other
// text came from elsewhere (another application, another instance's bank) and moves nothing.
// The text is checked before it becomes a juce::File, which would read a leading "~" as home.
juce::File sourceInThisBank (const juce::String& path, bool isFolder)
{
    if (! path.startsWithChar ('/'))
        return {};

    const juce::File source (path);
    if (source.getFullPathName() != path || KRBankStore::bankRelativePath (source).isEmpty())
        return {};
    if (! isFolder && ! source.getFileName().endsWith (ProductStrings::presetExtension))
        return {};

    // A link anywhere below the root leads out of the bank: moving through it would pull in what
    // it points at, or move the link and leave its target behind.
    const auto root = KRBankStore::presetBankRoot();
    for (auto entry = source; entry.isAChildOf (root); entry = entry.getParentDirectory())
        if (entry.isSymbolicLink())
            return {};

    return source;
}

} // namespace

//==================================================================================================
void KRBankBrowser::showDropRow (int row)
{
    if (row == dropRow)
        return;
    dropRow = row;
    cats.repaint();
}

void KRBankBrowser::handleCategoryDrop (const juce::String& description, int row)
{
    const bool isFolderDrag = description.startsWith (ProductStrings::folderDragPrefix);

    if (row == favoritesRow)
    {
        if (isFolderDrag)
            setStatus ("Folders cannot be favorites. Star the presets inside it instead.");
        else
            starDroppedPreset (description);
        return;
    }

    if (row == searchRow)
    {
        setStatus ("Search is a view, not a place. Drop it on a folder, or on Favorites to star it.");
        return;
    }

    if (row < firstFolderRow)
    {
        setStatus ("Drop it on a folder. Nothing was moved.");
        return;
    }

    if (isFolderDrag)
        moveFolder (description.fromFirstOccurrenceOf (ProductStrings::folderDragPrefix, false, false), row - firstFolderRow);
    else
        movePreset (description, row - firstFolderRow);
}

void KRBankBrowser::starDroppedPreset (const juce::String& path)
{
    const auto file = sourceInThisBank (path, false);
    if (file == juce::File())
    {
        setStatus (notFromThisBankMessage);
        return;
    }

    const auto name = file.getFileNameWithoutExtension();
    if (! file.existsAsFile())
    {
        setStatus (quoted (name) + " is gone (deleted or moved outside Q7384). It was not starred.");
        noteOwnChange (file.getFullPathName());
        rebuildView();
        return;
    }

    if (KRBankStore::isFavourite (file))
    {
        setStatus (quoted (name) + " is already a favorite. Click its star to remove it.");
        return;
    }

    juce::String message;
    KRBankStore::addFavourite (file, message);
    if (message.isNotEmpty())
    {
        setStatus (message);
        return;
    }

    favourites = KRBankStore::favourites();
    if (viewMode == 1 || viewMode == 2)
        rebuildViewLater();
    cats.repaint();
    files.repaint();
    setStatus (quoted (name) + " is now a favorite; the file did not move.");
}

juce::String KRBankBrowser::dropTargetLabel (int destinationIndex, bool forFolder) const
{
    if (destinationIndex == 0)
        return "the top of the bank";
    return quoted (forFolder ? folderLabel (destinationIndex) : folders[destinationIndex].getFileName());
}

//==================================================================================================
void KRBankBrowser::movePreset (const juce::String& path, int destinationIndex)
{
    const auto file = sourceInThisBank (path, false);
    if (file == juce::File())
    {
        setStatus (notFromThisBankMessage);
        return;
    }

    const auto name = file.getFileNameWithoutExtension();
    if (! file.existsAsFile())
    {
        setStatus (quoted (name) + " is gone (deleted or moved outside Q7384). Nothing was moved.");
        noteOwnChange (file.getFullPathName());
        rebuildView();
        return;
    }

    if (file == KRBankStore::defaultPresetFile())
    {
        setStatus ("\"Default\" is the startup preset and stays in the bank root. Nothing was moved.");
        return;
    }

    if (! juce::isPositiveAndBelow (destinationIndex, folders.size()))
    {
        setStatus ("That folder is no longer in the bank. Nothing was moved.");
        rebuildView();
        return;
    }

    const auto destination = folders[destinationIndex];
    const auto label = dropTargetLabel (destinationIndex, false);
    if (file.getParentDirectory() == destination)
    {
        setStatus (quoted (name) + " is already in " + label + ".");
        return;
    }

    const auto target = KRBankStore::siblingWithName (destination, file.getFileName());
    if (target.existsAsFile())
    {
        setStatus (label + " already has a " + quoted (name) + ". Rename one of them first; nothing was moved.");
        return;
    }

    if (target == juce::File() || ! KRBankStore::renameNoReplace (file, target))
    {
        setStatus ("Could not move " + quoted (name) + " to " + label
                   + ". Something took that name just now, or the folder refused the write. Nothing was moved.");
        return;
    }

    {
        // One section: a host-state load on another thread must never see the record half moved.
        // A move keeps the file's time, so the recorded time stays as it is.
        const juce::ScopedLock lock (processor.stateLock);
        auto& loaded = processor.loadedPreset;
        if (loaded.path == file.getFullPathName())
        {
            loaded.path = target.getFullPathName();
            loaded.name = target.getFileNameWithoutExtension();
            loaded.missingPath.clear();
            loaded.missingName.clear();
        }
        processor.slots.followPresetMove (file.getFullPathName(), target.getFullPathName(), {}, 0, 0);
    }

    juce::String favouritesMessage;
    const auto starsFollowed = KRBankStore::followFavouriteMove (file, target, favouritesMessage);

    noteOwnChange (file.getFullPathName());
    folderIndex = destinationIndex;
    rebuildView();
    if (viewFiles.contains (target))
    {
        selectViewFile (target);
        catsActive = false;   // what was moved is now what RENAME and DELETE act on
    }

    auto status = "Moved " + quoted (name) + " to " + label + ".";
    if (starsFollowed < 0)
        status << " ITS STAR DID NOT FOLLOW: that folder's name holds a character the favorites list cannot store."
                  " Rename the folder and star it again.";
    if (favouritesMessage.isNotEmpty())
        status << " ITS STAR DID NOT FOLLOW: the favorites list could not be saved.";
    setStatus (status);
}

void KRBankBrowser::moveFolder (const juce::String& path, int destinationIndex)
{
    const auto folder = sourceInThisBank (path, true);
    if (folder == juce::File())
    {
        setStatus (notFromThisBankMessage);
        return;
    }

    const auto name = folder.getFileName();
    if (! folder.isDirectory())
    {
        setStatus ("The folder " + quoted (name) + " is gone (renamed, moved or deleted outside Q7384). Nothing was moved.");
        noteOwnFolderChange (folder.getFullPathName());
        rebuildView();
        return;
    }

    if (! juce::isPositiveAndBelow (destinationIndex, folders.size()))
    {
        setStatus ("That folder is no longer in the bank. Nothing was moved.");
        rebuildView();
        return;
    }

    const auto destination = folders[destinationIndex];
    if (destination == folder || destination.isAChildOf (folder))
    {
        setStatus ("Cannot move " + quoted (name) + " inside itself.");
        return;
    }

    const auto label = dropTargetLabel (destinationIndex, true);
    if (folder.getParentDirectory() == destination)
    {
        setStatus (quoted (name) + " is already in " + label + ".");
        return;
    }

    const auto target = KRBankStore::siblingWithName (destination, name);
    if (target.exists())
    {
        setStatus (label + " already has a folder called " + quoted (name) + ". Rename one of them first; nothing was moved.");
        return;
    }

    if (target == juce::File() || ! KRBankStore::renameNoReplace (folder, target))
    {
        setStatus ("Could not move folder " + quoted (name) + " to " + label
                   + ". Something took that name just now, or the folder refused the write. Nothing was moved.");
        return;
    }

    {
        // One section, as for a preset: the record and the slots move together, the time stays.
        const juce::ScopedLock lock (processor.stateLock);
        auto& loaded = processor.loadedPreset;
        if (loaded.path.startsWithChar ('/') && juce::File (loaded.path).isAChildOf (folder))
        {
            if (const auto moved = reRooted (juce::File (loaded.path), folder, target); moved != juce::File())
            {
                loaded.path = moved.getFullPathName();
                loaded.missingPath.clear();
                loaded.missingName.clear();
            }
        }
        processor.slots.followFolderMove (folder.getFullPathName(), target.getFullPathName());
    }

    juce::String favouritesMessage;
    const auto starsFollowed = KRBankStore::followFavouriteMove (folder, target, favouritesMessage);

    noteOwnFolderChange (folder.getFullPathName());
    folderIndex = destinationIndex;
    rebuildView();

    auto status = "Moved folder " + quoted (name) + " to " + label + ", with everything in it.";
    if (starsFollowed < 0)
        status << " " << -starsFollowed << " star(s) inside DID NOT FOLLOW: the destination folder's name holds a"
                  " character the favorites list cannot store. Rename it and star them again.";
    if (favouritesMessage.isNotEmpty())
        status << " The stars inside DID NOT FOLLOW: the favorites list could not be saved.";
    setStatus (status);
}
