// RENAME: a preset file takes a new name inside its folder and its stored name, description and
// tags are rewritten in the same step. Everything that points at the file follows it: the stars,
// the A/B slots, the processor's loaded-preset record and the name the preset bar shows.
//
// The form checks everything it can before the rename, and the rename itself never replaces an
// existing file, so a refusal at any point leaves the bank exactly as it was.

#include "KRBankBrowser.h"
#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"

using q7384p::KRBankStore;

namespace
{
// The first sentence a check gives, or empty when every check passes.
juce::String firstProblem (std::initializer_list<juce::String> problems)
{
    for (const auto& problem : problems)
        if (problem.isNotEmpty())
            return KRBankBrowser::capitalizeFirst (problem);
    return {};
}

// Why the file RENAME opened is no longer there; it changes nothing.
juce::String goneMessage (const juce::File& file, const juce::String& oldName)
{
    if (! file.getParentDirectory().isDirectory())
        return "The folder that held " + KRBankBrowser::quoted (oldName) + " was renamed, moved or deleted outside Q7384. "
               "Q7384 does not guess which folder it became. Nothing was renamed - close this, find the preset "
               "in the browser and rename it there.";
    if (! file.isDirectory())
        return KRBankBrowser::quoted (oldName) + " is gone (moved or deleted outside Q7384). Nothing was renamed.";
    return "A folder now has the name " + KRBankBrowser::quoted (oldName) + ". The preset file is gone. Nothing was renamed.";
}
} // namespace

//==================================================================================================
void KRBankBrowser::doRename()
{
    const auto file = selectedViewFile();

    if (file == juce::File())
    {
        if (! catsActive)
            setStatus ("Select a preset to rename, or pick a folder on the left.");
        else if (viewMode == 1 || viewMode == 2)
            setStatus (juce::String (viewMode == 1 ? "Favorites" : "Search")
                       + " is a view, not a folder. Click a preset to rename it, or pick a folder on the left.");
        else if (folderIndex <= 0 || folderIndex >= folders.size())
            setStatus ("That is the preset bank itself, not a folder. Select a folder to rename it.");
        else
            doRenameFolder (folders[folderIndex]);   // the open folder is what the user means
        return;
    }

    resetSavePanel();
    renameMode = true;

    // Every new instance looks for the Default by its name: renamed, it would be written afresh.
    if (file == KRBankStore::defaultPresetFile())
    {
        setStatus ("\"Default\" is the startup preset and cannot be renamed. Every new instance looks for it by that name.");
        resetSavePanel();
        return;
    }

    RenameRequest request;
    request.file = file;
    request.oldName = file.getFileNameWithoutExtension();
    request.openedTime = KRBankStore::modificationTimeMs (file);

    if (! KRBankStore::readPreset (file, request.preset))
    {
        setStatus (file.existsAsFile() ? juce::String ("Could not read that file.")
                                       : juce::String ("Moved or vanished; nothing renamed."));
        return;
    }

    savePanel.setHint ({});
    savePanel.nameField.setText (request.oldName, juce::dontSendNotification);
    savePanel.descriptionField.setText (KRBankStore::applyModeNote (request.preset.note, false, request.preset.channelMode),
                                        juce::dontSendNotification);
    savePanel.tagsField.setText (KRBankStore::joinTags (request.preset.tags), juce::dontSendNotification);
    savePanel.updateDescriptionCounter();
    savePanel.updateTagsCounter();
    savePanel.okButton.onClick = [this, request] { commitRename (request); };

    savePanel.setVisible (true);
    savePanel.toFront (true);
    savePanel.nameField.grabKeyboardFocus();
}

void KRBankBrowser::commitRename (const RenameRequest& request)
{
    const auto& file = request.file;
    const auto newName = savePanel.nameField.getText().trim();

    if (const auto problem = firstProblem ({ KRBankStore::validateName (newName),
                                             KRBankStore::noteOverLengthMessage (savePanel.descriptionField.getText()),
                                             KRBankStore::validateTagList (savePanel.tagsField.getText()) });
        problem.isNotEmpty())
    {
        setStatus (problem);
        return;
    }

    if (! file.existsAsFile())
    {
        setStatus (goneMessage (file, request.oldName));
        return;
    }
    if (KRBankStore::changedOnDisk (file, request.openedTime))
    {
        setStatus (quoted (request.oldName) + " changed on disk since you opened RENAME (another instance, or the file manager). "
                   "Nothing was renamed - close this and reopen RENAME to work from the current contents.");
        return;
    }

    // The record keeps no flag of its own for the mode mark: a preset that carries a channel mode
    // keeps its mark, one without (every preset of this product) has none to keep.
    auto record = request.preset;
    const bool withMode = record.channelMode != 0;
    record.name = KRBankStore::applyModeSuffix (newName, withMode, record.channelMode);
    record.note = KRBankStore::applyModeNote (savePanel.descriptionField.getText(), withMode, record.channelMode);
    record.tags = KRBankStore::parseTagList (savePanel.tagsField.getText());
    const auto finalName = record.name;

    if (const auto problem = firstProblem ({ KRBankStore::validateName (finalName) }); problem.isNotEmpty())
    {
        setStatus (problem);
        return;
    }

    const auto target = KRBankStore::siblingWithName (file.getParentDirectory(), finalName + ProductStrings::presetExtension);
    const bool newFile = target != file;
    if (newFile && target.existsAsFile())
    {
        setStatus (quoted (finalName) + " already exists there. Nothing was renamed.");
        return;
    }

    const auto fileTime = KRBankStore::modificationTimeMs (file);

    if (! KRBankStore::renameNoReplace (file, target))
    {
        setStatus ("Could not rename that file to " + quoted (finalName) + ". Something took that name just now, "
                   "or the folder refused the write. Nothing was renamed.");
        return;
    }

    juce::String favouritesMessage;
    KRBankStore::followFavouriteMove (file, target, favouritesMessage);
    if (newFile)
        noteOwnChange (file.getFullPathName());

    const bool rewritten = KRBankStore::writeRenamed (target, record);
    const auto targetTime = KRBankStore::modificationTimeMs (target);

    bool loaded = false, nothingLoaded = false;
    {
        // One section: a host state load on another thread must not slip in between reading
        // the record and writing it back.
        const juce::ScopedLock lock (processor.stateLock);
        const auto& current = processor.loadedPreset;
        nothingLoaded = current.path.isEmpty();
        loaded = ! nothingLoaded && current.path == file.getFullPathName();

        if (loaded)
            recordLoadedPresetKeepTime (target, finalName,
                                        fileTime == current.modificationTime ? targetTime : current.modificationTime);

        processor.slots.followPresetMove (file.getFullPathName(), target.getFullPathName(), finalName, fileTime, targetTime);
    }

    if (loaded || (nothingLoaded && loadedName == request.oldName))
    {
        loadedName = finalName;
        if (onPresetNameChanged)
            onPresetNameChanged (finalName);
    }

    closeSavePanel();
    rebuildView();
    if (const auto row = viewFiles.indexOf (target); row >= 0)
    {
        files.selectRow (row);
        catsActive = false;
    }

    auto status = "Renamed to " + finalName;
    if (! rewritten)
        status << ", but could not update the file's contents - its description and tags are still the old ones.";
    if (favouritesMessage.isNotEmpty())
    {
        if (! status.endsWithChar ('.'))
            status << ".";   // "Renamed to X" alone would run into the next sentence
        status << " Its star DID NOT FOLLOW: the favorites list could not be saved.";
    }
    setStatus (status);
}

void KRBankBrowser::recordLoadedPresetKeepTime (const juce::File& file, const juce::String& name, juce::int64 time)
{
    const juce::ScopedLock lock (processor.stateLock);
    auto& record = processor.loadedPreset;
    record.path = file.getFullPathName();
    record.modificationTime = time;
    record.name = name;
    record.missingPath.clear();
    record.missingName.clear();
}
