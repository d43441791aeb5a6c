#pragma once

#include "OutsideCatcher.h"
#include "SavePanel.h"
#include "SaveScrim.h"
#include "WarningInlinePanel.h"
#include "store/BankIndex.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
// (BrowserPanels.cpp). The window itself (layout, painting, rows, keys and file operations) is
// not drawn yet.
//
// Everything here runs on the message thread; the only other thread is the poller's pass, which
// touches none of this state and hands its result back through an asynchronous call.
class KRBankBrowser : public juce::Component,
                      public juce::DragAndDropContainer,
                      private juce::Timer,
                      public juce::ListBoxModel
{
public:
    class BrowserLAF;      // the window's look: BrowserLAF.h
    class EdgeButtonLAF;   // OK and CANCEL of the inline panels: EdgeButtonLAF.h
    class GlyphFitLAF;     // the star toggle: GlyphFitLAF.h
    class FingerprintThread;   // the bank poll thread: store/FingerprintThread.h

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

    // The preset list's model.
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;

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

private:
    // The category list: row 0 Favorites, row 1 Search, row n + 2 folder n.
    class CatModel : public juce::ListBoxModel
    {
    public:
        explicit CatModel (KRBankBrowser& browser) : owner (browser) {}
        int getNumRows() override { return owner.folders.size() + 2; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

    private:
        KRBankBrowser& owner;
    };

    friend struct KRBankBrowserTestAccess;
    friend struct BrowserPanelsTestAccess;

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

    PluginProcessor& processor;

    juce::ListBox cats { "cats" };
    juce::ListBox files { "files" };
    CatModel catModel { *this };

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
    juce::String statusText;
    juce::uint32 statusDeadline = 0;     // millisecond counter; 0 = no status
    std::map<juce::String, std::pair<juce::Time, juce::String>> hoverCache;   // path -> time, text
    int tickCount = 0;

    std::shared_ptr<const BankIndex> index;   // null until the first pass delivers one
    std::unordered_set<juce::String> ownChanges;
    std::vector<juce::String> ownFolderChanges;   // each ending in a separator
    int ownChangeEpoch = 0;
    int rebuildCount = 0;

    juce::TextEditor search;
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

    juce::int64 bankFingerprint = 0;     // the bank's fingerprint when the lists were last read

    // Owned through a pointer: a pass that does not stop in time is left to finish on its own.
    std::unique_ptr<FingerprintThread> poller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KRBankBrowser)
};
