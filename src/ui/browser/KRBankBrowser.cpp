/*
 * Keeps the window's lists in step with the bank on disk. rebuildLists() reads the folders and
 * refills the current view: viewMode 0 is a folder, 1 the favourites, 2 the search results. While
 * the window is shown, a timer starts background passes whose results arrive in
 * applyIndexResult(), which replaces the search index and rebuilds the lists when the fingerprint
 * differs. viewFiles backs the file list, so each view function fills it before updating the list.
 * Counters of rebuilds and own changes tell whether an arriving result is older than the lists.
 */
#include "KRBankBrowser.h"
#include "BankListing.h"
#include "shared/Identifiers.h"
#include "store/BankIndexWalk.h"
#include "store/FingerprintThread.h"
#include "store/GlobalSettingsFile.h"
#include "store/KRBankStore.h"

using q7384p::KRBankStore;

namespace
{
juce::uint32 deadlineAfter (juce::uint32 lifeMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + lifeMs;
    return deadline != 0 ? deadline : 1;   // 0 means "no deadline"
}

// The folders an index walked that the rebuild's own walk did not reach, added to the list.
void addFoldersOf (const BankIndex& source, juce::Array<juce::File>& folders, juce::uint64& stampSum)
{
    // Seeded with the folders already listed, so the insert below both tests for a duplicate and
    // guards against a path that occurs twice in the index.
    std::unordered_set<juce::String> listed;
    for (const auto& folder : folders)
        listed.insert (folder.getFullPathName());

    for (const auto& path : source.folders)
        if (listed.insert (path).second)
        {
            const juce::File folder (path);
            folders.add (folder);
            // No time: asking a file system that was too slow to walk would only stall again.
            stampSum += BankListing::folderStamp (folder, 0);
        }
}

// Goes through fromUTF8 because a juce::String made from a plain char literal expects ASCII, and
// the middle dot takes two bytes in UTF-8.
const juce::String& folderSeparatorText()
{
    static const auto text = juce::String::fromUTF8 (" \xc2\xb7 ");   // space, middle dot, space
    return text;
}
} // namespace

//==================================================================================================
KRBankBrowser::KRBankBrowser (PluginProcessor& processorToUse)
    : processor (processorToUse),
      poller (std::make_unique<FingerprintThread> (*this))
{
    cats.setModel (&catModel);
    files.setModel (this);

    for (auto* list : std::initializer_list<juce::ListBox*> { &cats, &files })
    {
        list->setOutlineThickness (1);
        addAndMakeVisible (*list);
    }

    search.onTextChange = [this] { applySearch(); };
    addAndMakeVisible (search);
    countLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (countLabel);

    setUpPanels();
    setUpWindow();

    // Comes last, since it fills the lists and needs their models and the panels to be set up.
    rebuildView();
}

KRBankBrowser::~KRBankBrowser()
{
    // The timer goes first because its callback can start the poller again. The poller holds a
    // reference to this browser, so it is stopped before the models are detached and the window is
    // torn down.
    stopTimer();
    FingerprintThread::stopWithin (std::move (poller), pollerStopTimeoutMs);
    files.setModel (nullptr);
    cats.setModel (nullptr);
    tearDownWindow();
}

//==================================================================================================
void KRBankBrowser::showBrowser (bool show)
{
    // Visibility changes before the rest because setStatus() uses isVisible() to choose between
    // this window and the onStatus callback.
    setVisible (show);

    if (show)
    {
        // The folders must be reread before the loaded preset is looked up, as the bank may have
        // changed while the window was hidden.
        rebuildView();
        selectLoadedPreset();
        windowShown();
        startTimer (timerIntervalMs);
        startPoller();
        return;
    }

    statusText.clear();
    statusDeadline = 0;
    stopTimer();
    poller->signalThreadShouldExit();   // not waited for: the pass posts nothing once asked
    clearSearch();
    savePanel.setVisible (false);
    warning.setVisible (false);
    windowHidden();
}

void KRBankBrowser::timerCallback()
{
    if (savePanel.isVisible())
    {
        updateSavePanelHint();
    }
    else
    {
        updateHoverHelp();
        panelNoteDeadline = 0;
        if (savePanel.note.isNotEmpty())
        {
            savePanel.note.clear();
            savePanel.repaint();
        }
    }

    // The signed difference keeps the test right when the 32-bit millisecond counter wraps: with a
    // deadline of 5 and the counter at 0xFFFFFFF0 the result is -21, so the status stays.
    if (statusDeadline != 0 && (juce::int32) (juce::Time::getMillisecondCounter() - statusDeadline) > 0)
    {
        statusDeadline = 0;
        statusText.clear();
        repaint();
    }

    if (++tickCount % ticksPerPoll != 0)
        return;

    // Favourites are reread even while the save panel is open; only the start of a new pass waits
    // until it has closed.
    rereadFavourites();
    if (! savePanel.isVisible())
        startPoller();
}

void KRBankBrowser::startPoller()
{
    if (poller == nullptr || poller->isThreadRunning())
        return;

    // These fields are written only while no pass is running, before the thread starts. The two
    // counts record the state the pass began from, and applyIndexResult() compares them with the
    // current ones.
    poller->cachedIndex = index;
    poller->ownChangeCountAtStart = ownChangeEpoch;
    poller->rebuildCountAtStart = rebuildCount;
    poller->startThread();
}

//==================================================================================================
void KRBankBrowser::rebuildView()
{
    rebuildLists (nullptr);
}

// listedBy: an index whose walk supplies the folder list and the fingerprint in place of a walk
// of the rebuild's own (the own walk ran out of time before). Null: the rebuild walks.
void KRBankBrowser::rebuildLists (const BankIndex* listedBy)
{
    auto root = KRBankStore::presetBankRoot();

    BankListing listing;
    if (listedBy == nullptr)
    {
        listing = BankListing::read (root, listingBudgetMs);
    }
    else
    {
        // Marked complete so that applyIndexResult() does not ask for this completing rebuild
        // again with every later pass.
        listing.complete = true;
        listing.fingerprint = listedBy->fingerprint;
        listing.rootHasVisibleEntry = ! listedBy->entries.empty() || ! listedBy->folders.empty();
    }

    // The folder and the selected preset are remembered as files, not as row numbers, because the
    // rows can shift when the lists are refilled.
    const auto rememberedFolder = juce::isPositiveAndBelow (folderIndex, folders.size()) ? folders[folderIndex] : juce::File();
    const auto rememberedFile = selectedViewFile();

    folders.clear();
    viewFiles.clear();
    hoverCache.clear();

    const bool rootWasMissing = ! root.isDirectory();
    if (rootWasMissing)
        KRBankStore::collectMissingFolders (root);   // a failure leaves the root alone in the list

    auto subFolders = listing.folders;
    auto stampSum = listing.folderStampSum;
    // The listing's own sum does not serve here: a missing root was not there when the listing was
    // read, and a listing filled from an index has no sum set. Both start again from the root's
    // stamp.
    if (rootWasMissing || listedBy != nullptr)
        stampSum = BankListing::folderStamp (root, KRBankStore::modificationTimeMs (root));
    // A walk that ran out of time borrows the folders of the last index, so that folders it did
    // not reach stay in the list.
    if (listedBy != nullptr)
        addFoldersOf (*listedBy, subFolders, stampSum);
    else if (! listing.complete && index != nullptr)
        addFoldersOf (*index, subFolders, stampSum);

    sortFolderList (subFolders);
    // The root is added after the sort so that it keeps index 0, which folderLabel() and
    // folderDepth() rely on when they compute relative paths.
    folders.add (root);
    folders.addArray (subFolders);

    const auto stamp = (juce::uint64) folders.size() + 1 + stampSum;
    folderFingerprint = stamp != 0 ? (juce::int64) stamp : 1;
    bankWalkFingerprint = 0;

    // If the remembered folder no longer exists, the view falls back to the root.
    folderIndex = 0;
    if (rememberedFolder != juce::File())
        for (int i = 0; i < folders.size(); ++i)
            if (folders[i] == rememberedFolder)
                folderIndex = i;

    bankHasContent = listing.rootHasVisibleEntry;
    // Only after a whole walk of the rebuild's own: on a file system that stalls, present files
    // can look gone, and the favourites must not be dropped for that.
    KRBankStore::pruneMissingFavourites (bankHasContent && listedBy == nullptr && listing.complete);
    favourites = KRBankStore::favourites();

    // Said once, where someone can read it: the constructor's rebuild runs before the editor has
    // wired the help line.
    if (isVisible() || onStatus)
        if (const auto notice = GlobalSettingsFile::takeDamagedNotice(); notice.isNotEmpty())
            setStatus (notice);

    // Runs after folders and favourites are final, since the view functions read them. They also
    // drop the file selection, which is why the remembered preset is selected again further down.
    switch (viewMode)
    {
        case 1: showFavorites(); break;
        case 2: applySearch(); break;
        case 0: showFolder (folderIndex); break;
        default: break;
    }

    cats.updateContent();
    cats.selectRow (categoryRowOfView());

    if (rememberedFile != juce::File())
        selectViewFile (rememberedFile);

    // Marks any pass still running as older than these lists, so its fingerprint will not trigger
    // another rebuild.
    ++rebuildCount;
    bankFingerprint = listing.fingerprint;
    listingComplete = listing.complete;
}

void KRBankBrowser::rebuildViewLater()
{
    // The work runs from a later message, so a caller in the middle of a list event does not have
    // viewFiles replaced under it. The SafePointer covers a browser deleted in the meantime. A
    // folder view is left as it is.
    juce::MessageManager::callAsync ([target = juce::Component::SafePointer<KRBankBrowser> (this)]
    {
        auto* browser = target.getComponent();
        if (browser == nullptr || browser->viewMode == 0)
            return;

        const auto rememberedFile = browser->selectedViewFile();
        if (browser->viewMode == 1)
            browser->showFavorites();
        else
            browser->applySearch();
        browser->files.updateContent();

        if (const auto row = browser->viewFiles.indexOf (rememberedFile); rememberedFile != juce::File() && row >= 0)
        {
            // The second argument stops the list from scrolling to the row. The information text
            // is then fetched again because the view functions clear it.
            browser->files.selectRow (row, true);
            browser->updateSelectionInfo (row);
        }
        browser->cats.repaint();
    });
}

// Works in two stages. A new index is always taken over, even while the window is hidden, so later
// searches are current. The fingerprint is then used to refresh the lists, but only when the
// window is visible, no panel is open and the lists are not newer than the pass.
void KRBankBrowser::applyIndexResult (juce::int64 fingerprint, std::shared_ptr<const BankIndex> newIndex,
                                      int ownChangeCountAtStart, int rebuildCountAtStart)
{
    const bool showing = isVisible();

    if (newIndex != nullptr)
    {
        index = std::move (newIndex);

        // The pass began after the last own change, so its index already shows them all.
        if (ownChangeCountAtStart == ownChangeEpoch)
        {
            ownChanges.clear();
            ownFolderChanges.clear();
        }

        if (showing)
        {
            if (viewMode == 2 && ! savePanel.isVisible())
            {
                const auto rememberedFile = selectedViewFile();
                const auto rememberedInfo = selectionInfo;
                applySearch();
                files.updateContent();
                if (rememberedFile != juce::File() && viewFiles.contains (rememberedFile))
                {
                    selectViewFile (rememberedFile);
                    selectionInfo = rememberedInfo;
                }
            }
            repaint();
        }
    }

    // A negative start count switches this check off.
    const bool rebuiltSincePassBegan = rebuildCountAtStart >= 0 && rebuildCountAtStart != rebuildCount;
    if (rebuiltSincePassBegan || ! showing || savePanel.isVisible() || warning.isVisible())
        return;

    // The lists were read in part only: this pass walked the whole bank since, so its walk
    // completes them. Nothing changed as far as the user can tell, so nothing is said.
    if (! listingComplete)
    {
        // The index must come from the very walk that reported this fingerprint; otherwise the
        // partial lists stay as they are.
        if (index != nullptr && fingerprint != 0 && index->fingerprint == fingerprint)
            rebuildLists (index.get());
        return;
    }

    if (fingerprint == bankFingerprint)
        return;

    bankFingerprint = fingerprint;
    rebuildView();
    setStatus (bankChangedMessage);
}

//==================================================================================================
void KRBankBrowser::setStatus (const juce::String& text)
{
    // A hidden window shows nothing itself: the text goes to onStatus if that is set and is
    // dropped otherwise.
    if (! isVisible())
    {
        if (onStatus)
            onStatus (text);
        return;
    }

    statusText = text;
    statusDeadline = deadlineAfter (statusLifeMs);
    repaint();

    if (savePanel.isVisible())
    {
        panelNoteDeadline = deadlineAfter (statusLifeMs);
        if (savePanel.note != text)
        {
            savePanel.note = text;
            savePanel.repaint();
        }
    }
}

void KRBankBrowser::showFolder (int folderIndexToShow)
{
    // An index outside the folder list leaves the current view untouched.
    if (! juce::isPositiveAndBelow (folderIndexToShow, folders.size()))
        return;

    viewMode = 0;
    folderIndex = folderIndexToShow;
    viewFiles = presetsInFolder (folders[folderIndex]);
    files.updateContent();
    // The selection is a row number, which would now point at an unrelated preset in the new list.
    files.deselectAllRows();
    selectionInfo.clear();
    repaint();
}

bool KRBankBrowser::showFolderOf (const juce::File& file)
{
    const auto i = folderIndexOf (file.getParentDirectory());
    if (i < 0)
        return false;

    // Showing a folder drops the file selection, so this is skipped when the folder is already on
    // view.
    if (viewMode != 0 || i != folderIndex)
        showFolder (i);
    cats.selectRow (i + 2);
    return true;
}

void KRBankBrowser::showFavorites()
{
    viewMode = 1;
    viewFiles = KRBankStore::existingFavourites();
    files.updateContent();
    files.deselectAllRows();
    selectionInfo.clear();
    repaint();
}

// Filters the index, not the disk. Every word has to match, and an empty search goes back to the
// folder view through clearSearch(). Without an index the result is empty and defaultInfoText()
// explains that the bank is still being read.
void KRBankBrowser::applySearch()
{
    const auto words = KRBankStore::splitSearchWords (search.getText());
    if (words.isEmpty())
    {
        clearSearch();
        return;
    }

    viewMode = 2;
    viewFiles.clear();
    matchCount = 0;

    if (index != nullptr)
        for (const auto& entry : index->entries)
        {
            // The index still describes these presets as they were before the browser changed
            // them, so they stay out of the results until a newer pass covers them.
            if (isOwnChange (entry.path))
                continue;

            if (favouritesOnly)
            {
                const auto relative = KRBankStore::bankRelativePath (juce::File (entry.path));
                if (relative.isEmpty() || ! favourites.contains (relative, true))
                    continue;
            }

            bool matchesAll = true;
            for (const auto& word : words)
                if (! KRBankStore::matchesSearchWord (word, entry.searchText, entry.foldedTags))
                {
                    matchesAll = false;
                    break;
                }
            if (! matchesAll)
                continue;

            // Counting goes on past the row limit, so the label can show the rows listed against
            // all matches.
            ++matchCount;
            if (viewFiles.size() < maxSearchRows)
                viewFiles.add (juce::File (entry.path));
        }

    countLabel.setText (juce::String (viewFiles.size()) + " / " + juce::String (matchCount), juce::dontSendNotification);
    files.updateContent();
    files.deselectAllRows();
    selectionInfo.clear();
    cats.repaint();
    repaint();
}

void KRBankBrowser::clearSearch()
{
    // Sent without a notification, because a text change would run applySearch(), which calls this
    // method again for an empty box.
    search.setText ({}, juce::dontSendNotification);
    matchCount = 0;
    countLabel.setText ({}, juce::dontSendNotification);

    if (viewMode == 2)
    {
        showFolder (folderIndex);
        cats.selectRow (categoryRowOfView());
    }

    cats.repaint();
    repaint();
}

// Row 0 is the favourites, row 1 the search, and from row 2 on the folders, so row 5 shows
// folders[3]. byClick separates a real click from a mere selection change: only a click moves the
// focus to the search box or selects the row here.
void KRBankBrowser::chooseCategory (int row, bool byClick)
{
    catsActive = true;

    if (row == 0)
    {
        showFavorites();
    }
    else if (row == 1)
    {
        if (byClick)
            search.grabKeyboardFocus();   // the view changes once something is typed
    }
    else if (row >= 2)
    {
        const bool alreadyShown = byClick && viewMode == 0 && folderIndex == row - 2;
        if (! alreadyShown)
        {
            // showFolder() comes first because it sets viewMode to 0; clearSearch() in search mode
            // would first bring back the previously shown folder.
            showFolder (row - 2);
            clearSearch();
        }
    }

    if (byClick)
        cats.selectRow (row);
}

//==================================================================================================
juce::String KRBankBrowser::folderLabel (int folderListIndex) const
{
    if (folderListIndex <= 0 || folderListIndex >= folders.size())
        return "All / root";
    // Shows the path below the root with dots for slashes, so Bass/Dark under the root reads "Bass
    // · Dark".
    return folders[folderListIndex].getRelativePathFrom (folders[0]).replace ("/", folderSeparatorText());
}

int KRBankBrowser::folderDepth (int folderListIndex) const
{
    if (folderListIndex <= 0 || folderListIndex >= folders.size())
        return 0;
    // Counts the path parts below the root: Bass is 1 and Bass/Dark is 2, while the root and
    // invalid indexes give 0.
    return juce::StringArray::fromTokens (folders[folderListIndex].getRelativePathFrom (folders[0]), "/", {}).size();
}

int KRBankBrowser::folderIndexOf (const juce::File& folder) const
{
    return folder == juce::File() ? -1 : folders.indexOf (folder);
}

juce::String KRBankBrowser::defaultInfoText() const
{
    if (viewMode != 2)
        return "hover a preset to read what it does. Click loads; double-click loads and closes.";

    const auto q = search.getText().trim();
    const auto quoted = "\"" + q + "\"";

    // The cases are ordered by what limits the answer: no index yet, then too many matches, then
    // some, then none. An empty result is called final only when no preset is left unread.
    if (index == nullptr)
        return "still reading the bank - " + quoted + " will be answered as soon as the first pass finishes.";

    if (matchCount > maxSearchRows)
        return "showing the first " + juce::String (maxSearchRows) + " of " + juce::String (matchCount)
             + " matches - type another word.";

    if (matchCount > 0)
    {
        auto text = juce::String (matchCount) + (matchCount == 1 ? " match" : " matches") + " for " + quoted
                  + " - the folder each one lives in is on the right.";
        if (index->unreadCount > 0)
            text << " Still reading " << index->unreadCount << " presets.";
        return text;
    }

    if (index->unreadCount > 0)
        return "no match yet for " + quoted + " - still reading " + juce::String (index->unreadCount) + " of "
             + juce::String ((int) index->entries.size()) + " presets.";

    juce::String text ("nothing matches " + quoted + ". Descriptions and tags are searched too; type #tag to search tags only.");
    if (favouritesOnly)
        text << " The star is lit, so only favorites were considered.";
    return text;
}

//==================================================================================================
void KRBankBrowser::noteOwnChange (const juce::String& presetPath)
{
    ownChanges.insert (presetPath);
    ++ownChangeEpoch;
}

void KRBankBrowser::noteOwnFolderChange (const juce::String& folderPath)
{
    // The closing slash keeps the prefix test to whole folder names: "/bank/Bass/" does not match
    // a preset in "/bank/Bass 2/".
    ownFolderChanges.push_back (folderPath.endsWithChar ('/') ? folderPath : folderPath + "/");
    ++ownChangeEpoch;
}

bool KRBankBrowser::isOwnChange (const juce::String& path) const
{
    if (ownChanges.count (path) != 0)
        return true;
    for (const auto& prefix : ownFolderChanges)
        if (path.startsWith (prefix))
            return true;
    return false;
}

//==================================================================================================
int KRBankBrowser::getNumRows()
{
    return viewFiles.size();
}

juce::Array<juce::File> KRBankBrowser::presetsInFolder (const juce::File& folder)
{
    juce::Array<juce::File> presets;
    if (! folder.isDirectory())
        return presets;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*" + ProductStrings::presetExtension, juce::File::findFiles))
    {
        // Hidden files, among them the "._" copies that other systems leave on shared drives.
        const auto name = entry.getFile().getFileName();
        if (name.startsWithChar ('.'))
            continue;
        // A name for which siblingWithName() returns no file is left out of the list.
        if (const auto file = KRBankStore::siblingWithName (folder, name); file != juce::File())
            presets.add (file);
    }

    sortFolderList (presets);

    // A preset named Default, in any letter case, moves to the top and the others keep their
    // sorted order: A, Default, Z becomes Default, A, Z.
    for (int i = 0; i < presets.size(); ++i)
        if (presets[i].getFileNameWithoutExtension().equalsIgnoreCase ("Default"))
        {
            presets.move (i, 0);
            break;
        }
    return presets;
}

int KRBankBrowser::categoryRowOfView() const
{
    // The inverse of the mapping in chooseCategory(): folder index 3 is row 5.
    return viewMode == 1 ? 0 : viewMode == 2 ? 1 : folderIndex + 2;
}

juce::File KRBankBrowser::selectedViewFile() const
{
    const auto row = files.getSelectedRow();
    // The range check covers both no selection (-1) and a row left over from a longer list.
    return juce::isPositiveAndBelow (row, viewFiles.size()) ? viewFiles[row] : juce::File();
}

void KRBankBrowser::selectViewFile (const juce::File& file)
{
    for (int row = 0; row < viewFiles.size(); ++row)
        if (viewFiles[row] == file)
            files.selectRow (row);
}
