// The context menus of the category list and the preset list. They open in the editor's own
// in-window menu, on a right click or on a held press that the lists replay as one, and each
// entry hands over to an operation that already has a button or a key of its own.

#include "KRBankBrowser.h"
#include "store/KRBankStore.h"
#include "ui/editor/DesktopOpener.h"

using q7384p::KRBankStore;

//==================================================================================================
void KRBankBrowser::showMenuAtEvent (const juce::MouseEvent& e, InlineMenu::Page items, std::function<void (int)> onChosen)
{
    // The position is relative to the component that got the event, so both are passed on
    // together. Without a handler no menu opens.
    if (onShowMenu)
        onShowMenu (e.eventComponent, e.getPosition(), std::move (items), std::move (onChosen));
}

void KRBankBrowser::showCatMenu (int row, const juce::MouseEvent& e)
{
    // The browser may be deleted while the menu is open; the pointer then turns null and the
    // choice is dropped.
    const juce::Component::SafePointer<KRBankBrowser> safe (this);

    // Favorites and Search are lists, not folders, so they offer nothing that creates, renames or
    // deletes.
    if (row == 0 || row == 1)
    {
        showMenuAtEvent (e,
                         { InlineMenu::makeHeader (row == 0 ? "Favorites" : "Search"),
                           InlineMenu::makeItem (4, "Show preset bank in file manager") },
                         [safe] (int id) { if (safe != nullptr) safe->bankMenuAction (id); });
        return;
    }

    // The bank root (row 2) is never offered for renaming or deleting.
    if (row >= 3 && row - 2 < folders.size())
    {
        // The first two rows are not folders, so row 3 is folders[1], with the root at folders[0].
        // The callback keeps its own copy of the folder, so a list re-read meanwhile cannot turn
        // the choice on another one.
        const auto folder = folders[row - 2];
        int presets = 0, others = 0;
        KRBankStore::countFolderContents (folder, presets, others);
        // The count warns of what would go: one preset reads "Delete folder (1 preset)...", an
        // empty folder just "Delete folder...".
        const auto deleteText = presets == 0 ? juce::String ("Delete folder...")
                                             : "Delete folder (" + juce::String (presets) + (presets == 1 ? " preset)..." : " presets)...");

        showMenuAtEvent (e,
                         { InlineMenu::makeHeader (folder.getFileName()),
                           InlineMenu::makeItem (1, "New folder..."),
                           InlineMenu::makeItem (2, "Rename folder..."),
                           InlineMenu::makeItem (3, deleteText),
                           InlineMenu::makeSeparator(),
                           InlineMenu::makeItem (4, "Show in file manager") },
                         [safe, folder] (int id) { if (safe != nullptr) safe->folderMenuAction (id, folder); });
        return;
    }

    // Reached for the root, for the empty area below the rows (row -1) and for a row beyond the
    // folders. The empty file passed on names no particular folder.
    showMenuAtEvent (e,
                     { InlineMenu::makeHeader ("Preset bank"),
                       InlineMenu::makeItem (1, "New folder..."),
                       InlineMenu::makeSeparator(),
                       InlineMenu::makeItem (4, "Show in file manager") },
                     [safe] (int id) { if (safe != nullptr) safe->folderMenuAction (id, {}); });
}

void KRBankBrowser::CatModel::backgroundClicked (const juce::MouseEvent& e)
{
    // No row was hit, and -1 leads showCatMenu to the bank's own menu.
    if (e.mods.isRightButtonDown())
        owner.showCatMenu (-1, e);
}

//==================================================================================================
InlineMenu::Page KRBankBrowser::fileMenuItems (int row) const
{
    // Without a preset under the pointer its entries are shown greyed out, so the menu keeps the
    // same layout everywhere.
    const bool hasPreset = juce::isPositiveAndBelow (row, viewFiles.size());

    juce::String header;
    if (hasPreset)
        header = viewFiles[row].getFileNameWithoutExtension();
    else if (viewMode == 1)
        header = "Favorites";
    else if (viewMode == 2)
        header = "Search";
    else if (juce::isPositiveAndBelow (folderIndex, folders.size()))
        header = folders[folderIndex].getFileName();

    // The numbers are what fileMenuAction switches on, apart from 8, which showFileMenu handles;
    // they do not follow the order on screen, so change them in both places. "Save here..." needs
    // an open folder and is therefore off in Favorites and Search.
    return { InlineMenu::makeHeader (header),
             InlineMenu::makeItem (1, "Load preset", hasPreset),
             InlineMenu::makeSeparator(),
             InlineMenu::makeItem (2, "Save here...", viewMode == 0),
             InlineMenu::makeItem (3, "Rename...", hasPreset),
             InlineMenu::makeItem (7, "Edit description and tags...", hasPreset),
             InlineMenu::makeItem (8, "Tags", hasPreset),
             InlineMenu::makeItem (4, "Delete", hasPreset),
             InlineMenu::makeSeparator(),
             InlineMenu::makeItem (6, "Save these settings as the startup default"),
             InlineMenu::makeSeparator(),
             InlineMenu::makeItem (5, "Show in file manager") };
}

void KRBankBrowser::showFileMenu (int row, const juce::MouseEvent& e)
{
    const bool hasPreset = juce::isPositiveAndBelow (row, viewFiles.size());
    // The file is kept, not its row, because rows can shift while the menu is open.
    const auto preset = hasPreset ? viewFiles[row] : juce::File();

    juce::File folder;
    // Favorites and Search have no folder of their own, so the bank's root stands in, even when no
    // folder has been listed yet.
    if (viewMode != 0)
        folder = folders.isEmpty() ? KRBankStore::presetBankRoot() : folders[0];
    else if (juce::isPositiveAndBelow (folderIndex, folders.size()))
        folder = folders[folderIndex];

    // "Tags" opens the tag menu where the file menu was opened.
    const juce::Component::SafePointer<juce::Component> origin (e.eventComponent);
    // Copied out now, as the event itself is gone by the time an entry is chosen.
    const auto at = e.getPosition();

    showMenuAtEvent (e, fileMenuItems (row),
                     [safe = juce::Component::SafePointer<KRBankBrowser> (this), preset, folder, hasPreset, origin, at] (int id)
                     {
                         if (safe == nullptr)
                             return;
                         // Handled here because only this callback knows where the menu was
                         // opened; the tag menu is left out if that component has since gone.
                         if (id == 8)
                         {
                             if (hasPreset && origin != nullptr)
                                 safe->openTagMenu (preset, origin.getComponent(), at);
                             return;
                         }
                         safe->fileMenuAction (id, preset, folder, hasPreset);
                     });
}

// Points the selection at the menu's preset before an operation that works on the selected row, as
// doEditMetadata does. The second argument completes the message: "renamed" gives "Moved or
// vanished; nothing renamed."
bool KRBankBrowser::selectMenuPreset (const juce::File& preset, const juce::String& whatNotDone)
{
    // The list may have been re-read while the menu was open.
    const auto row = viewFiles.indexOf (preset);
    // Stopping here matters: going on would apply the operation to whichever row is selected now.
    if (row < 0)
    {
        setStatus ("Moved or vanished; nothing " + whatNotDone + ".");
        return false;
    }

    // A held press replays its right click without making the preset list the one worked in, so
    // DELETE would still mean the open folder after a click on its row.
    catsActive = false;
    files.selectRow (row);
    return true;
}

void KRBankBrowser::fileMenuAction (int resultId, const juce::File& preset, const juce::File& folder, bool hasPreset)
{
    // An id without a case, such as one for a menu closed without a choice, does nothing.
    switch (resultId)
    {
        case 1:
            if (hasPreset)
            {
                // The list may have been re-read while the menu was open.
                if (const auto row = viewFiles.indexOf (preset); row >= 0)
                    loadPresetAtRow (row, true);
                else
                    setStatus (preset.existsAsFile() ? "Could not read that file." : "Moved or vanished; nothing loaded.");
            }
            break;
        case 2: doSave (true); break;
        // The order of the tests counts: the preset has to be found and selected before the rename
        // begins, and the same holds for deleting and editing below.
        case 3: if (hasPreset && selectMenuPreset (preset, "renamed")) doRename(); break;
        case 4: if (hasPreset && selectMenuPreset (preset, "deleted")) doDelete(); break;
        case 7: if (hasPreset && selectMenuPreset (preset, "edited")) doEditMetadata(); break;
        case 5:
        {
            // A preset's own folder comes first, since in Favorites or Search it can lie elsewhere
            // than the folder passed in.
            const auto shown = hasPreset ? preset.getParentDirectory() : folder;
            if (shown != juce::File())
                DesktopOpener::current().openFile (shown);
            break;
        }
        case 6: saveStartupDefault(); break;
        default: break;
    }
}

void KRBankBrowser::backgroundClicked (const juce::MouseEvent& e)
{
    // The empty area has no preset, so row -1 opens the menu with only its general entries
    // enabled.
    if (e.mods.isRightButtonDown())
        showFileMenu (-1, e);
}
