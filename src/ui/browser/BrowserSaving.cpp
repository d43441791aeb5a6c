// SAVE, SAVE AS and the startup default: the current settings written over the loaded preset, as
// a new preset in the open folder, or into the Default that every new instance starts from. The
// form only collects the name, description and tags; the store decides where the file goes and
// refuses what would lose a preset, and the loaded-preset record, the A/B slots and the star follow
// what was written, so that the next SAVE knows the file as this instance left it.

#include "KRBankBrowser.h"
#include "processor/PluginProcessor.h"
#include "store/KRBankStore.h"

using q7384p::KRBankStore;

namespace
{
// The dimmed text of the browser's default palette: the name SAVE will not change.
const juce::Colour fixedNameColour { 0x8cffffff };
} // namespace

juce::String KRBankBrowser::capitalizeFirst (const juce::String& text)
{
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

juce::String KRBankBrowser::quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

KRBankBrowser::LoadedRecord KRBankBrowser::readLoadedRecord() const
{
    // One section: a host state restored between two reads would pair one preset's path with
    // another's time.
    const juce::ScopedLock lock (processor.stateLock);
    const auto& path = processor.loadedPreset.path;
    return { path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File(),
             processor.loadedPreset.modificationTime, processor.loadedPreset.name };
}

void KRBankBrowser::recordLoadedPreset (const juce::File& file, const juce::String& name)
{
    const auto time = KRBankStore::modificationTimeMs (file);
    const juce::ScopedLock lock (processor.stateLock);
    processor.loadedPreset.path = file.getFullPathName();
    processor.loadedPreset.modificationTime = time;
    processor.loadedPreset.name = name;
    processor.loadedPreset.missingPath.clear();
    processor.loadedPreset.missingName.clear();
}

void KRBankBrowser::followOwnRewrite (const juce::File& from, const juce::File& to, const juce::String& newName,
                                      juce::int64 timeBefore)
{
    // A slot that held the preset as it was before this write would otherwise find the file
    // "changed on disk" by this very instance the next time it is switched to and saved.
    const auto timeAfter = KRBankStore::modificationTimeMs (to);
    const juce::ScopedLock lock (processor.stateLock);
    processor.slots.followPresetMove (from.getFullPathName(), to.getFullPathName(), newName, timeBefore, timeAfter);
}

//==================================================================================================
void KRBankBrowser::doSave (bool saveAs)
{
    if (! saveAs)
    {
        resetSavePanel();
        const auto loaded = readLoadedRecord().file;
        if (loaded == juce::File())
        {
            setStatus ("Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");
            return;
        }
        if (! loaded.existsAsFile())
        {
            setStatus (KRBankStore::loadedFolderGoneMessage (loaded));
            return;
        }
    }
    else
    {
        if (viewMode == 1 || viewMode == 2)
        {
            setStatus ("Pick a folder on the left to save into; " + juce::String (viewMode == 1 ? "Favorites" : "Search")
                       + " is a view, not a folder. SAVE (overwrite the loaded preset) still works from here.");
            return;
        }
        resetSavePanel();
    }

    savePanel.descriptionCaption.setVisible (true);
    savePanel.descriptionField.setVisible (true);
    const auto mode = processor.getChannelMode();
    savePanel.setHint ({});

    savePanel.modeToggle.setVisible (mode != 0);
    savePanel.modeToggle.setToggleState (mode != 0, juce::dontSendNotification);

    auto& nameField = savePanel.nameField;
    nameField.setReadOnly (! saveAs);
    if (saveAs)
    {
        nameField.removeColour (juce::TextEditor::textColourId);
        savePanel.nameCaption.setText ("NAME", juce::dontSendNotification);
    }
    else
    {
        nameField.setColour (juce::TextEditor::textColourId, fixedNameColour);
        savePanel.nameCaption.setText ("NAME (fixed - a different name is SAVE AS or RENAME)", juce::dontSendNotification);
    }
    nameField.applyColourToAllText (nameField.findColour (juce::TextEditor::textColourId));

    if (saveAs)
    {
        nameField.setText ({}, juce::dontSendNotification);
        savePanel.descriptionField.setText ({}, juce::dontSendNotification);
        savePanel.tagsField.setText ({}, juce::dontSendNotification);
        savePanel.modeToggle.onClick = nullptr;
    }
    else
    {
        const auto suffixedName = [this, mode]
        {
            const bool append = mode != 0 && savePanel.modeToggle.getToggleState();
            return KRBankStore::applyModeSuffix (readLoadedRecord().file.getFileNameWithoutExtension(), append, mode);
        };
        nameField.setText (suffixedName(), juce::dontSendNotification);
        savePanel.modeToggle.onClick = [this, suffixedName] { savePanel.nameField.setText (suffixedName(), juce::dontSendNotification); };

        q7384p::Preset stored;
        const bool read = KRBankStore::readPreset (readLoadedRecord().file, stored);
        savePanel.descriptionField.setText (read ? KRBankStore::applyModeNote (stored.note, false, mode) : juce::String(),
                                            juce::dontSendNotification);
        savePanel.tagsField.setText (read ? KRBankStore::joinTags (stored.tags) : juce::String(), juce::dontSendNotification);
    }

    savePanel.updateDescriptionCounter();
    savePanel.updateTagsCounter();
    savePanel.okButton.onClick = [this, saveAs] { acceptSaveForm (saveAs); };
    savePanel.setVisible (true);
    savePanel.toFront (true);
    (saveAs ? (juce::Component&) nameField : (juce::Component&) savePanel.descriptionField).grabKeyboardFocus();
}

void KRBankBrowser::acceptSaveForm (bool saveAs)
{
    const bool modeOff = savePanel.modeToggle.isVisible() && ! savePanel.modeToggle.getToggleState();

    // SAVE writes under the loaded file's own name, whatever the field shows.
    const auto name = saveAs ? savePanel.nameField.getText().trim()
                             : readLoadedRecord().file.getFileNameWithoutExtension();

    if (saveAs)
        if (const auto problem = KRBankStore::validateName (name); problem.isNotEmpty())
        {
            setStatus (capitalizeFirst (problem));
            return;
        }

    if (name.isEmpty())
    {
        closeSavePanel();
        setStatus ("There is nothing loaded to overwrite any more (the host restored this session's state). Use SAVE AS.");
        return;
    }

    const auto description = savePanel.descriptionField.getText();
    const auto tagsText = savePanel.tagsField.getText();

    for (const auto& problem : { KRBankStore::noteOverLengthMessage (description), KRBankStore::validateTagList (tagsText) })
        if (problem.isNotEmpty())
        {
            setStatus (capitalizeFirst (problem));
            return;
        }

    commitSave (name, description, tagsText, modeOff, saveAs);
}

void KRBankBrowser::commitSave (const juce::String& name, const juce::String& description, const juce::String& tagsText,
                                bool modeOff, bool saveAs)
{
    auto preset = processor.capturePreset (name, description, modeOff ? 1 : 0);
    preset.tags = KRBankStore::parseTagList (tagsText);

    const auto folder = juce::isPositiveAndBelow (folderIndex, folders.size()) ? folders[folderIndex] : juce::File();
    const auto loaded = readLoadedRecord();

    const auto check = KRBankStore::saveOverProblem (loaded.file, loaded.time, folder, saveAs, preset.name);
    if (check.problem.isNotEmpty())
    {
        setStatus (check.problem);
        return;
    }

    const auto& target = check.target;
    const bool moves = check.renameFrom != juce::File() && check.renameFrom != target;
    juce::String favouriteMessage;

    if (! moves)
    {
        // SAVE AS never replaces: a file that took the name since the check stays as it is.
        if (! KRBankStore::writePreset (target, preset, nullptr, saveAs))
        {
            auto problem = saveAs ? [&]
            {
                const auto now = readLoadedRecord();
                return KRBankStore::saveOverProblem (now.file, now.time, folder, true, preset.name).problem;
            }() : juce::String();
            if (problem.isEmpty())
                problem = KRBankStore::presetFileProblem (target);
            setStatus (problem.isNotEmpty() ? problem : juce::String ("Could not write that file."));
            return;
        }

        noteOwnChange (target.getFullPathName());
        if (! saveAs)
            followOwnRewrite (target, target, {}, loaded.time);
    }
    else
    {
        // The loaded file carries a channel-mode suffix the capture dropped: the sound is written
        // where it is first, so that a refused move still leaves it saved.
        const auto& from = check.renameFrom;
        if (! KRBankStore::writePreset (from, preset, nullptr, false))
        {
            const auto problem = KRBankStore::presetFileProblem (from);
            setStatus (problem.isNotEmpty() ? problem : juce::String ("Could not write that file. Nothing was changed."));
            return;
        }
        noteOwnChange (from.getFullPathName());

        if (! KRBankStore::renameNoReplace (from, target))
        {
            const auto keptName = from.getFileNameWithoutExtension();
            followOwnRewrite (from, from, {}, loaded.time);
            recordLoadedPreset (from, keptName);
            loadedName = keptName;
            closeSavePanel();
            rebuildView();
            if (onPresetLoaded)
                onPresetLoaded (keptName);
            setStatus ("Saved, but could not rename the file to \"" + preset.name
                       + "\" (something took that name, or permissions). The name will follow on the next save.");
            return;
        }

        KRBankStore::followFavouriteMove (from, target, favouriteMessage);
        followOwnRewrite (from, target, preset.name, loaded.time);
        noteOwnChange (target.getFullPathName());
    }

    recordLoadedPreset (target, preset.name);
    loadedName = preset.name;
    closeSavePanel();
    rebuildView();
    selectViewFile (target);
    catsActive = false;
    if (onPresetLoaded)
        onPresetLoaded (preset.name);

    const auto defaultFile = KRBankStore::defaultPresetFile();
    auto status = "Saved " + preset.name;
    // A preset named like the Default beside it is easily taken for it.
    if (! saveAs && ! moves && target != defaultFile && target == loaded.file
        && target.getParentDirectory() == defaultFile.getParentDirectory()
        && target.getFileNameWithoutExtension().startsWith ("Default"))
        status << " - your startup Default is kept unchanged";
    if (favouriteMessage.isNotEmpty())
        status << " Its star DID NOT FOLLOW the new name: the favorites list could not be saved.";
    setStatus (status);
}

//==================================================================================================
void KRBankBrowser::saveStartupDefault()
{
    auto preset = processor.capturePreset ("Default", startupDefaultNote, 1);
    const auto defaultFile = KRBankStore::defaultPresetFile();

    // The user's own words and tags on the Default outlive every rewrite of its sound.
    if (q7384p::Preset old; KRBankStore::readPreset (defaultFile, old))
    {
        preset.tags = old.tags;
        if (old.note.trim().isNotEmpty())
            preset.note = old.note;
    }

    if (! KRBankStore::writePreset (defaultFile, preset, &processor, false))
    {
        const auto problem = KRBankStore::presetFileProblem (defaultFile);
        setStatus (problem.isNotEmpty() ? problem : juce::String ("Could not write the startup default."));
        return;
    }
    noteOwnChange (defaultFile.getFullPathName());

    if (const auto loaded = readLoadedRecord(); loaded.file == defaultFile)
    {
        const auto time = KRBankStore::modificationTimeMs (defaultFile);
        {
            const juce::ScopedLock lock (processor.stateLock);
            if (processor.loadedPreset.path == defaultFile.getFullPathName())
            {
                processor.loadedPreset.modificationTime = time;
                processor.loadedPreset.missingPath.clear();
                processor.loadedPreset.missingName.clear();
            }
        }
        followOwnRewrite (defaultFile, defaultFile, {}, loaded.time);

        // The loaded preset now sounds as the instance does: its baseline and mark follow.
        loadedName = loaded.name;
        if (onPresetLoaded)
            onPresetLoaded (loaded.name);
    }

    rebuildView();
    showFolder (0);
    clearSearch();
    cats.selectRow (2);
    selectViewFile (defaultFile);
    setStatus ("Saved as the startup default (in the bank root); every new insert of Q7384 starts here. "
               "Save over it again to change it.");
}
