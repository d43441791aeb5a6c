#pragma once

#include "BrowserLAF.h"
#include "BrowserListBox.h"
#include "CatListBox.h"
#include "EdgeButtonLAF.h"
#include "GlyphFitLAF.h"
#include "HoldToMenu.h"
#include "OutsideCatcher.h"
#include "SavePanel.h"
#include "SaveScrim.h"
#include "SearchEditor.h"
#include "WarningInlinePanel.h"
#include "store/BankIndex.h"
#include "store/Preset.h"
#include "ui/editor/InlineMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

class PluginProcessor;

// The preset bank window. This version holds what keeps the browser's lists in step with the
// bank on disk: the folder list, the three views (a folder, the favourites, a search of the bank
// index), the synchronous rebuild, the background poll that builds the bank index and the
// take-over of its results, and the inline panels with the layers that keep them modal
// (BrowserPanels.cpp). The window around them is spread over files by concern: its widgets,
// colours and opening (BrowserWindow.cpp), its layout (BrowserWindowLayout.cpp), its keys and
// focus (BrowserWindowKeys.cpp), and the information line's painting and mouse
// (BrowserInfoLine.cpp), and the list rows with the hover help (BrowserRows.cpp,
// BrowserHoverHelp.cpp). The file operations are not built yet.
//
// Everything here runs on the message thread; the only other thread is the poller's pass, which
// touches none of this state and hands its result back through an asynchronous call.
class KRBankBrowser : public juce::Component,
                      public juce::DragAndDropContainer,
                      private juce::Timer,
                      public juce::ListBoxModel
{
public:
    class FingerprintThread;   // the bank poll thread: store/FingerprintThread.h

    // The window's looks, each in a file of its own. The panels hold them by value, and their
    // headers come before this class is complete.
    using BrowserLAF = ::BrowserLAF;         // the window and its children
    using EdgeButtonLAF = ::EdgeButtonLAF;   // OK and CANCEL of the inline panels
    using GlyphFitLAF = ::GlyphFitLAF;       // the star toggle

    // The inline panels and the layers that keep them modal, each in a file of its own.
    using SavePanel = ::SavePanel;
    using WarningInlinePanel = ::WarningInlinePanel;
    using SaveScrim = ::SaveScrim;
    using OutsideCatcher = ::OutsideCatcher;

    explicit KRBankBrowser (PluginProcessor& processorToUse);
    ~KRBankBrowser() override;

    // Set by the editor; shows a text on its help line. A hidden browser's status goes there.
    std::function<void (const juce::String&)> onStatus;
    // Set by the editor: a preset was loaded (its name), the loaded preset got a new name.
    std::function<void (const juce::String&)> onPresetLoaded, onPresetNameChanged;

    // Opens (rebuilding the lists and starting a poll pass) or closes the window.
    void showBrowser (bool show);
    void refresh() { rebuildView(); }

    // The inline panels (BrowserPanels.cpp). One panel at a time: a question replaces an open form.
    bool isPanelOpen() const;
    void closeSavePanel();
    void resetSavePanel();
    void confirm (const juce::String& message, std::function<void()> action);
    void updateSavePanelHint();
    static juce::String savePanelHintText (int kind);
    void updateScrim (bool show);
    void placeOutsideCatcher();
    void rememberFocus();
    void restoreFocus();
    // The keys of an open panel: Return is its OK, Escape closes it, Tab walks its ring and every
    // other key stops here. False while no panel is open.
    bool panelKeyPressed (const juce::KeyPress& key);
    // The next entry of the open panel's Tab ring after (or before) the one holding current.
    juce::Component* nextPanelFocus (juce::Component* current, bool forward);

    //==============================================================================================
    // The window: widgets, colours, layout, painting, keys, mouse and focus
    // (BrowserWindow*.cpp, BrowserInfoLine.cpp).

    // Set by the editor: whether a text fits the editor's help line in one line.
    std::function<bool (const juce::String&)> fitsHelpLine;
    // The loaded preset's name; the editor writes it too.
    juce::String loadedName { "INIT" };

    // Brings the shared palette to the editor this browser sits in, then recolours every child.
    void themeChanged();
    // The first half alone: every paint of the browser starts with it.
    void runThemeHook();
    void applyColours();
    // NEW FOLDER, SAVE, SAVE AS, RENAME, DELETE, CLOSE.
    std::array<juce::TextButton*, 6> bottomButtons();
    void focusFileList (bool selectFirst);
    void focusCategoryList();
    // The editor's layout brings some of its controls forward: the catcher and the browser go back
    // above them while the browser is shown.
    void keepAboveEditor();

    // The browser's own keys (origin null) and, through the key hooks, those of cats, files and
    // search before they handle them. False while hidden.
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin);
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

    // The browser listens to the mouse of many children: these act only on its own events.
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    // The information line shows the selected preset and nothing covers it.
    bool isOverInfoLine (juce::Point<float> point) const;
    juce::String noSelectionMessage() const;

    void paint (juce::Graphics&) override;

    // Every design size of the window is multiplied by width / 720.
    float scale() const noexcept { return (float) getWidth() / 720.0f; }

    static inline const juce::String searchPlaceholder { "search names, folders, descriptions and #tags" };

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    void resized() override;

    // Re-reads the folder list, the favourites and the current view from disk and records the
    // bank's fingerprint. Reads no preset file. The walk of the bank has a time budget: when a
    // slow file system spends it, the folder list is completed from the poll thread's index and
    // the next current pass re-lists from its own walk.
    void rebuildView();
    // Re-lists the Favorites or Search view once the current message has been handled, keeping
    // the selected preset; nothing in the folder view or once the browser is gone.
    void rebuildViewLater();

    // The message-thread end of a poll pass: takes over its index (empty when the pass failed)
    // and re-reads the lists when the bank changed on disk since they were last read, unless a
    // rebuild ran after the pass began (rebuildCountAtStart, ignored when negative) or a panel
    // is open. Lists that the last rebuild could read only in part are completed from the
    // pass's walk.
    void applyIndexResult (juce::int64 fingerprint, std::shared_ptr<const BankIndex> newIndex,
                           int ownChangeCountAtStart, int rebuildCountAtStart);

    void setStatus (const juce::String& text);
    void showFolder (int folderIndexToShow);
    // Shows the folder that holds file and selects its category row; false when it is not listed.
    bool showFolderOf (const juce::File& file);
    void showFavorites();
    void applySearch();
    void clearSearch();

    // A category row chosen by a click (row 1 then only focuses the search box) or by the
    // arrow keys: 0 Favorites, 1 Search, n + 2 folder n.
    void chooseCategory (int row, bool byClick);

    // "All / root" for the root; else the folder's bank-relative path joined with " · ".
    juce::String folderLabel (int folderListIndex) const;
    int folderDepth (int folderListIndex) const;
    int folderIndexOf (const juce::File& folder) const;   // -1 when absent or empty
    // The information line when no status, hover text or selection has anything to say.
    juce::String defaultInfoText() const;

    // The presets directly in folder, in bank order, the Default first.
    static juce::Array<juce::File> presetsInFolder (const juce::File& folder);

    // The browser's own changes to the bank that the current index cannot know of yet; the
    // search skips them. Every record counts one own change.
    void noteOwnChange (const juce::String& presetPath);
    void noteOwnFolderChange (const juce::String& folderPath);
    bool isOwnChange (const juce::String& path) const;

    //==============================================================================================
    // Folder operations: NEW FOLDER, RENAME FOLDER and a folder to the Trash (BrowserFolders.cpp).

    // What moving one item of the bank to the desktop Trash came to. An item that vanished on its
    // own is told apart from one that moved, so it is never reported, or unstarred, as deleted.
    struct TrashOutcome
    {
        enum class Kind { moved, alreadyGone, failed };
        Kind kind = Kind::failed;
        juce::String reason;   // a failure's own sentence; may be empty
    };

    // The desktop Trash's move of one item, in the words the folder operations report.
    static TrashOutcome moveToDesktopTrash (const juce::File& item);

    // The one way a folder goes to the Trash: the desktop Trash; tests put a recorder here.
    std::function<TrashOutcome (const juce::File&)> moveToTrash { &KRBankBrowser::moveToDesktopTrash };

    void doNewFolder();
    void doRenameFolder (const juce::File& folder);
    // The form's OK while it creates or renames a folder.
    void commitFolder();
    // Asks, then moves the folder to the Trash. Never the top of the bank, nothing outside it.
    void deleteFolder (const juce::File& folder);
    // The category menus' results: 1 new, 2 rename, 3 delete, 4 show in the file manager. A row
    // without a folder reveals the top of the bank.
    void folderMenuAction (int resultId, const juce::File& folder);
    void bankMenuAction (int resultId);
    // The A/B slots' preset paths at or below from follow to, under the processor's state lock.
    void followFolderMoveLocked (const juce::File& from, const juce::File& to);

    // The preset list's model.
    int getNumRows() override;

    //==============================================================================================
    // The list rows: their painting, clicks, stars and drags, the selected preset's information
    // and the hover help (BrowserRows.cpp, BrowserHoverHelp.cpp).
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    // A click there stars or un-stars the row's preset and never loads it.
    static juce::Rectangle<int> starSquare (int rowHeight);
    static bool isInStarSquare (juce::Point<int> positionInRow, int rowHeight);
    void toggleStar (int row);
    bool isRowFavourite (int row) const;

    // What a category row says, and how far in its text starts in a row of height h.
    juce::String categoryRowText (int row) const;
    int categoryRowTextX (int row, int h) const;
    // The folder a Favorites or Search row lives in; empty in the folder view.
    juce::String folderColumnText (int row) const;

    void updateSelectionInfo (int row);
    // Run by the timer while no form is open: the information line explains what the mouse is over.
    void updateHoverHelp();
    // The hover help for a point in the browser's coordinates.
    juce::String hoverTextAt (juce::Point<int> position);
    static juce::String hoverLineText (const juce::StringArray& tags, const juce::String& description);
    static inline const juce::String unreadableInfo { "(unreadable preset)" };

    // How long closing the window waits for a pass to stop. A read that hangs on one file (a
    // stalled network share) must not hang the host's message thread with it.
    static constexpr int pollerStopTimeoutMs = 1000;
    static constexpr int timerIntervalMs = 250;
    static constexpr int ticksPerPoll = 6;               // a pass at most every 1.5 s
    static constexpr juce::uint32 statusLifeMs = 4000;
    static constexpr int maxSearchRows = 500;
    // What the rebuild's walk of the bank may take on the message thread. A bank of 5,000
    // presets on a local disk takes about a quarter of it; beyond it the file system is slow.
    static constexpr int listingBudgetMs = 80;

    static inline const juce::String bankChangedMessage { "The bank changed on disk; the list has been re-read." };

    //==============================================================================================
    // Renaming a preset (BrowserRenaming.cpp).

    // RENAME and a click on the selected preset's information line: opens the form on the
    // selected preset, or says why there is nothing to rename.
    void doRename();
    // Under the state lock: the loaded-preset record names file, called name, with the given time,
    // and the host state's missing fields are emptied. A time older than the file's keeps a later
    // SAVE warning that the file changed on disk.
    void recordLoadedPresetKeepTime (const juce::File& file, const juce::String& name, juce::int64 time);
    // Saving: SAVE over the loaded preset and SAVE AS into the open folder through the form, and
    // the startup default in one step (BrowserSaving.cpp).

    // Opens the form for SAVE (false) or SAVE AS (true), or says why not.
    void doSave (bool saveAs);
    // Captures the settings, writes them where the store allows, records and reports the result.
    void commitSave (const juce::String& name, const juce::String& description, const juce::String& tagsText,
                     bool modeOff, bool saveAs);
    // Writes the current settings into the Default, keeping its own description and tags.
    void saveStartupDefault();
    // The store's rule sentences begin in lower case; the status line shows them as sentences.
    static juce::String capitalizeFirst (const juce::String& text);
    // A file or folder name as the status sentences show it: between straight double quotes.
    static juce::String quoted (const juce::String& text);
    // The entry with the same path below to as entry has below from, joined name by name through
    // the store's checked join (a name beginning with "~" stays a name); empty when entry is not
    // below from or a name cannot be joined.
    static juce::File reRooted (const juce::File& entry, const juce::File& from, const juce::File& to);
    // The file is the loaded preset now, as it is on disk at this moment.
    void recordLoadedPreset (const juce::File& file, const juce::String& name);

    static inline const juce::String startupDefaultNote { "Loaded on every new instance of Q7384." };
    // Drag and drop: presets and folders dragged onto a folder of the category list move there,
    // a preset dropped on Favorites is starred (BrowserDragAndDrop.cpp). The category list is the
    // only drop target; what it reports lands here.

    // A drop on a category row (0 Favorites, 1 Search, n + 2 folder n, -1 no row).
    void handleCategoryDrop (const juce::String& description, int row);
    // The category row under a drag, -1 when none; the category rows paint their highlight from it.
    void showDropRow (int row);
    // Moves a preset file, or a folder with everything in it, into folders[destinationIndex].
    void movePreset (const juce::String& path, int destinationIndex);
    void moveFolder (const juce::String& path, int destinationIndex);

    static inline const juce::String notFromThisBankMessage {
        "Only presets and folders of this bank can be dropped here. Nothing was moved." };
    // Deleting into the desktop Trash (BrowserDeleting.cpp).

    // DELETE: the selected preset, or the open folder while the category list was worked in last;
    // nothing moves before OK on the question.
    void doDelete();
    // Marks the loaded preset as gone (its file and name kept as the missing pair, which the host
    // state goes on naming) and lets the preset bars show it at once.
    void noteOwnDelete (const juce::File& file, const juce::String& name);
    // noteOwnDelete for the loaded preset when it is item or lies inside item, decided and written
    // in one section under the state lock so a host-state load cannot slip in between. True when
    // the loaded preset was marked.
    bool noteOwnDeleteOfLoadedPresetIn (const juce::File& item);
    // Set by the editor: the loaded preset went to the Trash; its preset bar refreshes now rather
    // than at its next tick.
    std::function<void()> onLoadedPresetGone;
    // Loading and stepping presets (BrowserLoading.cpp).

    // The one way a preset reaches the processor: reads the row's file and has it applied, then
    // records it as the loaded preset. False when the row is not listed or its file cannot be read.
    bool loadPresetAtRow (int row, bool closeAfter);
    // The preset bar's arrows: the previous (delta < 0) or next readable preset of the current
    // view, over the whole bank in the folder view.
    void stepPresetInView (int delta);
    void stepPresetInBank (int delta);
    // Selects the row of file; false when it is not listed.
    bool selectFileRow (const juce::File& file);
    void selectLoadedPreset();
    void updateStepNeighbours (int row);
    // Every preset of the bank in stepping order: folder after folder, each in bank order.
    juce::Array<juce::File> allBankPresets();
    juce::String stepScopeKey() const;
    // The folder list's stamp as the folders on disk give it now; one stat per folder.
    juce::int64 currentFolderFingerprint() const;
    // The longest leading whole sentences, else whole words, of text that fits.
    static juce::String fitDescription (const juce::String& text, const std::function<bool (const juce::String&)>& fits);

    // The loaded-preset record, copied in one section under the processor's state lock, so that a
    // host state loaded meanwhile never pairs one preset's path with another's time.
    struct LoadedPresetCopy
    {
        juce::String path, name;
        juce::int64 modificationTime = 0;
    };
    LoadedPresetCopy loadedPresetCopy() const;
    juce::String loadedPresetPath() const { return loadedPresetCopy().path; }
    static juce::String skippedFileMessage (const juce::File& file);

    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;

    //==============================================================================================
    // The context menus of the two lists, built afresh on every opening (BrowserMenus.cpp).

    // Set by the editor: shows its one menu at a point of relativeTo (the editor itself when null).
    // Unset, or a browser that is not inside that editor yet: no menu opens.
    std::function<void (juce::Component* relativeTo, juce::Point<int> at, InlineMenu::Page items,
                        std::function<void (int)> onChosen)> onShowMenu;

    void showMenuAtEvent (const juce::MouseEvent& e, InlineMenu::Page items, std::function<void (int)> onChosen);
    // Category row (0 Favorites, 1 Search, n + 2 folder n) or -1 for the list's background.
    void showCatMenu (int row, const juce::MouseEvent& e);
    // Preset row, or -1 (or past the end) for no preset.
    void showFileMenu (int row, const juce::MouseEvent& e);
    InlineMenu::Page fileMenuItems (int row) const;
    // preset: the one the menu was opened for (empty when none); folder: the view's folder.
    void fileMenuAction (int resultId, const juce::File& preset, const juce::File& folder, bool hasPreset);
    void backgroundClicked (const juce::MouseEvent& e) override;

    //==============================================================================================
    // Description and tags: EDIT DESCRIPTION AND TAGS through the form, and one tag at a time from
    // the tag menu (BrowserMetadata.cpp).

    // Opens the form on the selected preset, or says why there is nothing to edit.
    void doEditMetadata();
    // Adds the tag when the preset lacks it (letter case ignored), else removes it, and rewrites.
    void toggleTag (const juce::File& preset, const juce::String& tag);

    // The bank's tags as the browser's index knows them: one entry per search-folded key with how
    // many tag entries carry it, the most used first, equal counts by key; displays holds the
    // first form met of each key, in the same order.
    struct BankTags
    {
        std::vector<std::pair<juce::String, int>> counts;
        juce::StringArray displays;
        int countOf (const juce::String& tag) const;
    };
    BankTags collectBankTags() const;

    // The tag menu of one preset: its items and, in the same order, the tags its items toggle.
    void tagMenuItems (const juce::File& preset, std::vector<InlineMenu::Item>& items, juce::StringArray& listedTags) const;
    // Appends tag to listedTags and its item, id 100 + its position there, to items.
    static void addTagMenuItem (const juce::String& tag, bool ticked, const BankTags& bankTags,
                                std::vector<InlineMenu::Item>& items, juce::StringArray& listedTags);
    // The tag menu's result: 1 opens the form on the preset, 100 + i toggles listedTags[i].
    void tagMenuAction (int resultId, const juce::File& preset, const juce::StringArray& listedTags);
    // Opens the tag menu of preset at a point in the editor's coordinates; nothing without an editor.
    void showTagMenu (const juce::File& preset, juce::Point<int> positionInEditor);
    // TAGS: the tag menu of the selected preset, below the button.
    void tagsButtonClicked();

    static constexpr int tagMenuEditId = 1;
    static constexpr int firstTagMenuId = 100;

private:
    // The category list: row 0 Favorites, row 1 Search, row n + 2 folder n.
    class CatModel : public juce::ListBoxModel
    {
    public:
        explicit CatModel (KRBankBrowser& browser) : owner (browser) {}
        ~CatModel() override;
        int getNumRows() override { return owner.folders.size() + 2; }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;
        void backgroundClicked (const juce::MouseEvent& e) override;

    private:
        KRBankBrowser& owner;
    };

    friend struct KRBankBrowserTestAccess;
    friend struct BrowserPanelsTestAccess;
    friend struct BrowserWindowTestAccess;
    friend struct BrowserRowsTestAccess;

    //==============================================================================================
    // Renaming a preset (BrowserRenaming.cpp).

    // What RENAME knew of the file when the form opened. The rewrite starts from this copy, so
    // the stored values and extras the form does not show are kept as they were read.
    struct RenameRequest
    {
        q7384p::Preset preset;
        juce::File file;
        juce::String oldName;              // the file name without its extension
        juce::int64 openedTime = 0;        // the file's time in milliseconds when it was read
    };

    friend struct BrowserRenamingTestAccess;
    void commitRename (const RenameRequest& request);

    friend struct BrowserFoldersTestAccess;
    friend struct BrowserSavingTestAccess;
    friend struct BrowserDeletingTestAccess;

    void timerCallback() override;
    void startPoller();
    void rebuildLists (const BankIndex* listedBy);
    int categoryRowOfView() const;
    juce::File selectedViewFile() const;
    void selectViewFile (const juce::File& file);
    void setUpPanels();
    void layOutPanels();
    void applyPanelColours();
    void panelVisibilityChanged (bool shown, juce::Component& panel);
    void putScrimBehindVisiblePanel();
    void setUpWindow();
    void windowShown();
    void windowHidden();
    void rereadFavourites();
    void tearDownWindow();
    juce::String infoLineText() const;
    // Folder operations (BrowserFolders.cpp).
    juce::String folderMessageLabel (int folderListIndex) const;
    void trashFolderConfirmed (const juce::File& folder);
    void showFolderRow (const juce::File& folder);

    // The list rows (BrowserRows.cpp, BrowserHoverHelp.cpp).
    void setUpRows();
    void heldOnFiles (const juce::MouseEvent& replayed);
    void heldOnCats (const juce::MouseEvent& replayed);
    juce::String hoverLineFor (const juce::File& preset);
    juce::String helpTextUnder (juce::Component* under) const;
    // The selection before and after its last change, and whether a press made that change.
    int previousFileRow = -1, currentFileRow = -1;
    bool selectionByMouse = false;
    juce::Time selectionMouseDownTime;   // of that press; 0 = none
    int dropRow = -1;                    // the category row under a drag; -1 = none

    // Saving (BrowserSaving.cpp).
    struct LoadedRecord
    {
        juce::File file;          // empty when nothing is loaded
        juce::int64 time = 0;     // milliseconds since 1970, as recorded at load or save
        juce::String name;
    };
    LoadedRecord readLoadedRecord() const;
    void acceptSaveForm (bool saveAs);
    // The A/B slots' references follow a file this instance just rewrote or moved.
    void followOwnRewrite (const juce::File& from, const juce::File& to, const juce::String& newName,
                           juce::int64 timeBefore);

    // Description and tags (BrowserMetadata.cpp). What the form knew of the file when it opened:
    // OK writes only over the file as it was then.
    struct MetadataRequest
    {
        juce::File file;
        juce::int64 openedTime = 0, openedSize = 0;
    };
    friend struct BrowserMetadataTestAccess;
    void commitMetadata (const MetadataRequest& request);
    // The loaded-preset record and the A/B slots take the new time of a preset this instance just
    // rewrote in place, in one section under the state lock.
    void followMetadataRewrite (const juce::File& file, juce::int64 timeBefore);
    // Re-reads the lists, keeping the view and the selected preset, and refreshes its information line.
    void relistAfterOwnRewrite();
    // The tag menu of preset in the editor's menu, at a point of relativeTo (the editor when null).
    void openTagMenu (const juce::File& preset, juce::Component* relativeTo, juce::Point<int> position);

    // Deleting (BrowserDeleting.cpp): the action the question's OK runs for a preset.
    void deletePresetConfirmed (const juce::File& file);

    friend struct BrowserMenusTestAccess;
    // The menus (BrowserMenus.cpp): the preset a menu was opened for becomes the selection again
    // before an entry that acts on the selection runs; false, with a status, when it left the list.
    bool selectMenuPreset (const juce::File& preset, const juce::String& whatNotDone);

    BrowserLAF laf;                      // the browser's and, by inheritance, its children's

    PluginProcessor& processor;

    CatListBox cats { "cats" };
    BrowserListBox files { "files" };
    CatModel catModel { *this };
    HoldToMenu filesHold, catsHold;      // time held presses on the lists, for their menus
    juce::TextButton newFolderButton { "NEW FOLDER" }, saveButton { "SAVE" }, saveAsButton { "SAVE AS" },
                     renameButton { "RENAME" }, deleteButton { "DELETE" }, closeButton { "CLOSE" };

    juce::Array<juce::File> folders;     // the bank root, then every sub-folder in path order
    juce::Array<juce::File> viewFiles;   // one per row of files
    int folderIndex = 0;
    int viewMode = 0;                    // 0 folder, 1 Favorites, 2 Search
    juce::StringArray favourites;        // as last read from the store
    bool bankHasContent = false;
    juce::int64 folderFingerprint = 1;   // never 0; stepping compares it to see folder changes
    juce::int64 bankWalkFingerprint = 0; // the stepping cache's stamp; 0 makes it list afresh
    bool listingComplete = true;         // the last rebuild walked the whole bank within its budget
    bool catsActive = false;             // the category list was worked in last

    juce::String selectionInfo;          // the selected preset's information line
    juce::String hoverText;              // hover help for the information line
    juce::String statusText;
    juce::uint32 statusDeadline = 0;     // millisecond counter; 0 = no status
    std::map<juce::String, std::pair<juce::Time, juce::String>> hoverCache;   // path -> time, text
    int tickCount = 0;

    std::shared_ptr<const BankIndex> index;   // null until the first pass delivers one
    std::unordered_set<juce::String> ownChanges;
    std::vector<juce::String> ownFolderChanges;   // each ending in a separator
    int ownChangeEpoch = 0;
    int rebuildCount = 0;

    SearchEditor search;
    juce::TextButton tagsButton { "TAGS" };
    GlyphFitLAF starLaf;
    juce::TextButton starToggle { juce::String::charToString ((juce::juce_wchar) 0x2605) };   // lit: favourites only
    juce::Label countLabel;
    bool favouritesOnly = false;
    int matchCount = 0;

    juce::WeakReference<juce::Component> rememberedFocus;   // where focus goes back when a panel closes

    SavePanel savePanel;
    juce::uint32 panelNoteDeadline = 0;  // millisecond counter; 0 = no status copy in the note
    SaveScrim scrim;
    OutsideCatcher catcher { *this };    // lives in the browser's parent, just below the browser
    bool renameMode = false, metadataMode = false, folderMode = false;   // which form the panel shows
    juce::File folderBeingRenamed, newFolderParent;
    WarningInlinePanel warning;
    juce::Rectangle<int> infoLine;       // the information line, drawn by paint; from resized

    juce::int64 bankFingerprint = 0;     // the bank's fingerprint when the lists were last read

    // Drag and drop (BrowserDragAndDrop.cpp).
    void starDroppedPreset (const juce::String& path);
    juce::String dropTargetLabel (int destinationIndex, bool forFolder) const;
    // Stepping: the loaded preset's neighbours in the order they were recorded in (stepScope), so
    // the arrows continue from the right place after the loaded file was deleted or renamed.
    juce::File stepPrev, stepNext;
    juce::String stepScope;
    // The bank in stepping order, each folder listed when a step first needs it, all valid while
    // the folder list's stamp stays bankWalkFingerprint: an arrow press lists a folder or two,
    // not the whole bank.
    std::vector<juce::Array<juce::File>> bankWalkFolders;
    std::vector<bool> bankWalkFolderListed;
    juce::Array<juce::File> bankWalk;    // allBankPresets: every folder of bankWalkFolders in order
    bool bankWalkComplete = false;
    // The bank list of the step that is loading, for its neighbour update; null otherwise.
    const juce::Array<juce::File>* bankWalkOverride = nullptr;

    struct WalkPosition
    {
        int folder = -1, index = -1;     // in folders, and in that folder's presets
        bool isValid() const noexcept { return folder >= 0 && index >= 0; }
        bool operator== (const WalkPosition& other) const noexcept { return folder == other.folder && index == other.index; }
    };
    void syncBankWalk();
    const juce::Array<juce::File>& bankWalkFolder (int folderListIndex);
    juce::File bankWalkEntry (WalkPosition position);
    WalkPosition bankWalkPositionOf (const juce::File& file);
    // The first (or last) preset of the bank; false when the bank has none.
    bool bankWalkEdge (WalkPosition& position, bool last);
    // Moves to the next preset in direction (+1 or -1), across folders and round the ends.
    WalkPosition bankWalkStep (WalkPosition position, int direction);
    friend struct BrowserLoadingTestAccess;

    // Owned through a pointer: a pass that does not stop in time is left to finish on its own.
    std::unique_ptr<FingerprintThread> poller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KRBankBrowser)
};
