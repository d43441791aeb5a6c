// DELETE: the browser never removes a preset for good; it moves it into the desktop's Trash,
// where the file manager can put it back, and only after the user said OK.

#include "KRBankBrowser.h"
#include "processor/PluginProcessor.h"
#include "store/DesktopTrash.h"
#include "store/KRBankStore.h"

using q7384p::DesktopTrash;
using q7384p::KRBankStore;

namespace
{
bool liesInside (const juce::String& path, const juce::File& item)
{
    const auto itemPath = item.getFullPathName();
    return path.isNotEmpty() && itemPath.isNotEmpty()
        && (path == itemPath || path.startsWith (itemPath.endsWithChar ('/') ? itemPath : itemPath + "/"));
}

// One section: a reader never sees the record with neither the loaded path nor its missing pair.
// The lock is recursive, so a caller that decided under it keeps deciding and writing as one.
void markLoadedPresetGone (PluginProcessor& processor, const juce::File& file, const juce::String& name)
{
    const juce::ScopedLock lock (processor.stateLock);
    auto& record = processor.loadedPreset;
    const auto missingName = name;   // name may be the record's own field
    record.missingPath = file.getFullPathName();
    record.missingName = missingName;
    record.path.clear();
    record.modificationTime = 0;
}
} // namespace

void KRBankBrowser::doDelete()
{
    if (! catsActive)
    {
        const auto row = files.getSelectedRow();
        if (! juce::isPositiveAndBelow (row, viewFiles.size()))
        {
            setStatus ("Select a preset to delete, or pick a folder on the left.");
            return;
        }

        const auto file = viewFiles[row];
        if (file == KRBankStore::defaultPresetFile())
        {
            setStatus ("\"Default\" is the startup preset and cannot be deleted here. "
                       "Save over it to change what a new instance starts with.");
            return;
        }

        confirm ("Delete " + quoted (file.getFileNameWithoutExtension()) + "?",
                 [this, file] { deletePresetConfirmed (file); });
        return;
    }

    if (viewMode == 1 || viewMode == 2)
    {
        setStatus (juce::String (viewMode == 1 ? "Favorites" : "Search")
                   + " is a view, not a folder. Click a preset to delete it, or pick a folder on the left.");
        return;
    }

    if (folderIndex <= 0 || folderIndex >= folders.size())
    {
        setStatus ("That is the preset bank itself, not a folder. Select a folder to delete it.");
        return;
    }

    // The open folder's delete asks its own question, with what goes with it.
    deleteFolder (folders[folderIndex]);
}

void KRBankBrowser::deletePresetConfirmed (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto goneMessage = quoted (name) + " is already gone (deleted or moved outside Q7384). "
                                             "It was NOT moved to the Trash.";

    const auto reportGone = [&]
    {
        setStatus (goneMessage);
        noteOwnChange (file.getFullPathName());
        rebuildView();
    };

    if (! file.existsAsFile())
    {
        reportGone();
        return;
    }

    const auto result = DesktopTrash::trashFile (file);

    // A preset that vanished between the question and the move was never ours to trash: its star
    // and the loaded record stay for whoever moved it.
    if (result.outcome == DesktopTrash::Outcome::alreadyGone)
    {
        reportGone();
        return;
    }

    if (result.outcome == DesktopTrash::Outcome::failed)
    {
        const auto reason = DesktopTrash::failureReason (result.failure);
        setStatus (reason.isEmpty() ? juce::String ("Could not move that preset to the Trash (permissions?). It was NOT deleted.")
                                    : "Could not move that preset to the Trash: " + reason + ". It was NOT deleted.");
        return;
    }

    noteOwnDeleteOfLoadedPresetIn (file);

    juce::String favouritesProblem;
    KRBankStore::removeFavourite (file, favouritesProblem);
    noteOwnChange (file.getFullPathName());
    rebuildView();

    setStatus (juce::String ("Deleted (moved to the Trash).")
               + (favouritesProblem.isNotEmpty() ? " Its star is still listed: the favorites list could not be saved." : ""));
}

void KRBankBrowser::noteOwnDelete (const juce::File& file, const juce::String& name)
{
    markLoadedPresetGone (processor, file, name);
    if (onLoadedPresetGone)
        onLoadedPresetGone();
}

bool KRBankBrowser::noteOwnDeleteOfLoadedPresetIn (const juce::File& item)
{
    {
        const juce::ScopedLock lock (processor.stateLock);
        const auto& record = processor.loadedPreset;
        if (! liesInside (record.path, item))
            return false;
        markLoadedPresetGone (processor, juce::File (record.path), record.name);
    }

    // The bars read the record under the same lock: they refresh once it is released.
    if (onLoadedPresetGone)
        onLoadedPresetGone();
    return true;
}
