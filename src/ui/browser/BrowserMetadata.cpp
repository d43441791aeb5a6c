// EDIT DESCRIPTION AND TAGS and the tag menu: a preset's description and tags rewritten in place,
// its name and sound untouched. Both go through the store's guarded rewrite, which never writes
// over a file that changed while it was being rewritten; the form, which stays open for as long as
// the user likes, also refuses a file that changed since it opened, so another instance's edit is
// never lost silently. The loaded-preset record and the A/B slots learn the new file time, so the
// next SAVE does not take this instance's own rewrite for a change on disk.

#include "KRBankBrowser.h"
#include "processor/PluginProcessor.h"
#include "store/KRBankStore.h"

#include <algorithm>
#include <map>

using q7384p::KRBankStore;

namespace
{
// The dimmed text of the browser's default palette: the name this form never changes.
const juce::Colour fixedNameColour { 0x8cffffff };

} // namespace

//==================================================================================================
void KRBankBrowser::doEditMetadata()
{
    const auto file = selectedViewFile();
    if (file == juce::File())
    {
        setStatus ("Select a preset first, then EDIT DESCRIPTION AND TAGS.");
        return;
    }

    MetadataRequest request { file, KRBankStore::modificationTimeMs (file), file.getSize() };
    q7384p::Preset stored;
    if (! KRBankStore::readPreset (file, stored))
    {
        setStatus (file.existsAsFile() ? juce::String ("Could not read that file.")
                                       : juce::String ("Moved or vanished; nothing changed."));
        return;
    }

    resetSavePanel();
    metadataMode = true;

    auto& nameField = savePanel.nameField;
    nameField.setReadOnly (true);
    nameField.setColour (juce::TextEditor::textColourId, fixedNameColour);
    nameField.applyColourToAllText (fixedNameColour);
    nameField.setText (file.getFileNameWithoutExtension(), juce::dontSendNotification);
    savePanel.nameCaption.setText ("NAME (fixed - this edits the description and tags only)", juce::dontSendNotification);
    savePanel.descriptionField.setText (KRBankStore::applyModeNote (stored.note, false, stored.channelMode),
                                        juce::dontSendNotification);
    savePanel.tagsField.setText (KRBankStore::joinTags (stored.tags), juce::dontSendNotification);
    savePanel.setHint ({});
    savePanel.updateDescriptionCounter();
    savePanel.updateTagsCounter();

    savePanel.okButton.onClick = [this, request] { commitMetadata (request); };
    savePanel.setVisible (true);
    savePanel.toFront (true);
    savePanel.descriptionField.grabKeyboardFocus();
}

void KRBankBrowser::commitMetadata (const MetadataRequest& request)
{
    const auto& file = request.file;
    const auto name = file.getFileNameWithoutExtension();
    const auto description = savePanel.descriptionField.getText();
    const auto tagsText = savePanel.tagsField.getText();

    for (const auto& problem : { KRBankStore::noteOverLengthMessage (description), KRBankStore::validateTagList (tagsText) })
        if (problem.isNotEmpty())
        {
            setStatus (capitalizeFirst (problem));
            return;
        }

    if (! file.existsAsFile())
    {
        setStatus (quoted (name) + " is gone (moved or deleted outside Q7384). Nothing was written.");
        return;
    }
    if (KRBankStore::changedOnDisk (file, request.openedTime) || file.getSize() != request.openedSize)
    {
        setStatus (quoted (name) + " changed on disk since you opened EDIT DESCRIPTION AND TAGS (another instance, "
                   "or the file manager). Nothing was written - close this and reopen it to work from the current contents.");
        return;
    }

    const auto timeBefore = KRBankStore::modificationTimeMs (file);
    if (! KRBankStore::writeMetadata (file, description, KRBankStore::parseTagList (tagsText)))
    {
        const auto problem = KRBankStore::presetFileProblem (file);
        setStatus (problem.isNotEmpty() ? problem : juce::String ("Could not update that preset's description and tags."));
        return;
    }

    followMetadataRewrite (file, timeBefore);
    closeSavePanel();
    relistAfterOwnRewrite();
    setStatus ("Description and tags updated for " + quoted (name) + ".");
}

void KRBankBrowser::followMetadataRewrite (const juce::File& file, juce::int64 timeBefore)
{
    const auto timeAfter = KRBankStore::modificationTimeMs (file);

    // One section: a host state restored on another thread must not slip in between reading the
    // record and writing it back.
    const juce::ScopedLock lock (processor.stateLock);
    const auto& loaded = processor.loadedPreset;
    // A record that was already stale stays stale, so a later SAVE still warns of that change.
    if (loaded.path == file.getFullPathName() && loaded.modificationTime == timeBefore)
        recordLoadedPresetKeepTime (file, loaded.name, timeAfter);
    processor.slots.followPresetMove (file.getFullPathName(), file.getFullPathName(), {}, timeBefore, timeAfter);
}

void KRBankBrowser::relistAfterOwnRewrite()
{
    // The rewrite gave the file a new time, and so the bank a new fingerprint: without a fresh
    // listing the next poll pass would report this instance's own edit as a change on disk.
    rebuildView();
    updateSelectionInfo (files.getSelectedRow());
}

//==================================================================================================
void KRBankBrowser::toggleTag (const juce::File& preset, const juce::String& tag)
{
    q7384p::Preset stored;
    if (! KRBankStore::readPreset (preset, stored))
    {
        setStatus ("Could not read that preset.");
        return;
    }

    auto tags = stored.tags;
    const auto existing = tags.indexOf (tag, true);
    const bool removing = existing >= 0;

    if (removing)
    {
        tags.remove (existing);
    }
    else
    {
        tags.add (tag);
        for (const auto& problem : { KRBankStore::validateTag (tag), KRBankStore::validateTagList (KRBankStore::joinTags (tags)) })
            if (problem.isNotEmpty())
            {
                setStatus (capitalizeFirst (problem));
                return;
            }
    }

    const auto timeBefore = KRBankStore::modificationTimeMs (preset);
    if (! KRBankStore::writeMetadata (preset, stored.note, tags))
    {
        const auto problem = KRBankStore::presetFileProblem (preset);
        setStatus (problem.isNotEmpty() ? problem : juce::String ("Could not update that preset's tags."));
        return;
    }

    followMetadataRewrite (preset, timeBefore);
    relistAfterOwnRewrite();
    setStatus (quoted (tag) + (removing ? " removed from " : " added to ") + quoted (preset.getFileNameWithoutExtension()) + ".");
}

//==================================================================================================
int KRBankBrowser::BankTags::countOf (const juce::String& tag) const
{
    const auto key = KRBankStore::foldForSearch (tag);
    for (const auto& entry : counts)
        if (entry.first == key)
            return entry.second;
    return 0;
}

KRBankBrowser::BankTags KRBankBrowser::collectBankTags() const
{
    std::map<juce::String, std::pair<int, juce::String>> byKey;   // key -> count, first form met
    if (index != nullptr)
        for (const auto& entry : index->entries)
            for (const auto& tag : entry.tags)
                if (const auto key = KRBankStore::foldForSearch (tag); key.isNotEmpty())
                {
                    auto& slot = byKey[key];
                    if (slot.first++ == 0)
                        slot.second = tag;
                }

    std::vector<std::pair<juce::String, int>> order;
    order.reserve (byKey.size());
    for (const auto& [key, value] : byKey)
        order.emplace_back (key, value.first);
    std::stable_sort (order.begin(), order.end(), [] (const auto& a, const auto& b) { return a.second > b.second; });

    BankTags result;
    for (const auto& entry : order)
        result.displays.add (byKey[entry.first].second);
    result.counts = std::move (order);
    return result;
}

void KRBankBrowser::addTagMenuItem (const juce::String& tag, bool ticked, const BankTags& bankTags,
                                    std::vector<InlineMenu::Item>& items, juce::StringArray& listedTags)
{
    items.push_back (InlineMenu::makeItem (firstTagMenuId + listedTags.size(),
                                           tag + "  (" + juce::String (bankTags.countOf (tag)) + ")", true, ticked));
    listedTags.add (tag);
}

void KRBankBrowser::tagMenuItems (const juce::File& preset, std::vector<InlineMenu::Item>& items,
                                  juce::StringArray& listedTags) const
{
    items.clear();
    listedTags.clear();

    q7384p::Preset stored;
    const bool read = KRBankStore::readPreset (preset, stored);
    items.push_back (InlineMenu::makeHeader (preset.getFileNameWithoutExtension() + " - tags"));
    if (! read)
    {
        items.push_back (InlineMenu::makeItem (0, "(could not read that preset)", false));
        return;
    }

    const auto bankTags = collectBankTags();
    juce::StringArray listedKeys;

    for (const auto& tag : stored.tags)
    {
        if (listedTags.size() >= KRBankStore::maxTagCount)
            break;
        addTagMenuItem (tag, true, bankTags, items, listedTags);
        listedKeys.add (KRBankStore::foldForSearch (tag));
    }

    for (int i = 0; i < (int) bankTags.counts.size() && listedTags.size() < KRBankStore::maxTagCount; ++i)
    {
        if (listedKeys.contains (bankTags.counts[(size_t) i].first))
            continue;
        addTagMenuItem (bankTags.displays[i], false, bankTags, items, listedTags);
        listedKeys.add (bankTags.counts[(size_t) i].first);
    }

    items.push_back (InlineMenu::makeSeparator());
    items.push_back (InlineMenu::makeItem (tagMenuEditId, "New tag..."));
    if (listedTags.size() < (int) bankTags.counts.size())
        items.push_back (InlineMenu::makeItem (tagMenuEditId, "More tags... (" + juce::String ((int) bankTags.counts.size())
                                                                  + " in the bank)"));
}

void KRBankBrowser::tagMenuAction (int resultId, const juce::File& preset, const juce::StringArray& listedTags)
{
    if (resultId == tagMenuEditId)
    {
        // A preset that left the view while the menu was open must not hand the form to whichever
        // row is selected now.
        if (const auto row = viewFiles.indexOf (preset); row >= 0)
        {
            files.selectRow (row);
            catsActive = false;
        }
        else
        {
            files.deselectAllRows();
        }
        doEditMetadata();
        return;
    }

    if (const auto i = resultId - firstTagMenuId; juce::isPositiveAndBelow (i, listedTags.size()))
        toggleTag (preset, listedTags[i]);
}

void KRBankBrowser::showTagMenu (const juce::File& preset, juce::Point<int> positionInEditor)
{
    openTagMenu (preset, nullptr, positionInEditor);
}

void KRBankBrowser::tagsButtonClicked()
{
    const auto preset = selectedViewFile();
    if (preset == juce::File())
    {
        setStatus ("Select a preset first; TAGS edits the tags of one preset.");
        return;
    }
    openTagMenu (preset, &tagsButton, { 0, tagsButton.getHeight() });
}

void KRBankBrowser::openTagMenu (const juce::File& preset, juce::Component* relativeTo, juce::Point<int> position)
{
    // The editor shows the browser's menus; without one there is nowhere to show it.
    if (! onShowMenu)
        return;

    std::vector<InlineMenu::Item> items;
    juce::StringArray listedTags;
    tagMenuItems (preset, items, listedTags);
    onShowMenu (relativeTo, position, std::move (items),
                [safe = juce::Component::SafePointer<KRBankBrowser> (this), preset, listedTags] (int id)
                {
                    if (safe != nullptr)
                        safe->tagMenuAction (id, preset, listedTags);
                });
}
