#include "KRBankBrowser.h"
#include "CollectFolders.h"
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

bool hasVisibleEntry (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (! entry.getFile().getFileName().startsWithChar ('.'))
            return true;
    return false;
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

    rebuildView();
}

KRBankBrowser::~KRBankBrowser()
{
    stopTimer();
    FingerprintThread::stopWithin (std::move (poller), pollerStopTimeoutMs);
    files.setModel (nullptr);
    cats.setModel (nullptr);
    tearDownWindow();
}

//==================================================================================================
void KRBankBrowser::showBrowser (bool show)
{
    setVisible (show);

    if (show)
    {
        rebuildView();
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
        panelNoteDeadline = 0;
        if (savePanel.note.isNotEmpty())
        {
            savePanel.note.clear();
            savePanel.repaint();
        }
    }

    if (statusDeadline != 0 && (juce::int32) (juce::Time::getMillisecondCounter() - statusDeadline) > 0)
    {
        statusDeadline = 0;
        statusText.clear();
        repaint();
    }

    if (++tickCount % ticksPerPoll != 0)
        return;

    rereadFavourites();
    if (! savePanel.isVisible())
        startPoller();
}

void KRBankBrowser::startPoller()
{
    if (poller == nullptr || poller->isThreadRunning())
        return;

    poller->cachedIndex = index;
    poller->ownChangeCountAtStart = ownChangeEpoch;
    poller->rebuildCountAtStart = rebuildCount;
    poller->startThread();
}

//==================================================================================================
void KRBankBrowser::rebuildView()
{
    auto root = KRBankStore::presetBankRoot();
    const auto fingerprint = root.isDirectory() ? walkBankFolder (root, root, nullptr, nullptr, nullptr, nullptr)
                                                : (juce::int64) 0;

    const auto rememberedFolder = juce::isPositiveAndBelow (folderIndex, folders.size()) ? folders[folderIndex] : juce::File();
    const auto rememberedFile = selectedViewFile();

    folders.clear();
    viewFiles.clear();
    hoverCache.clear();

    root = KRBankStore::presetBankRoot();
    if (! root.isDirectory())
        KRBankStore::collectMissingFolders (root);   // a failure leaves the root alone in the list

    juce::Array<juce::File> subFolders;
    collectFolders (root, subFolders);
    sortFolderList (subFolders);
    folders.add (root);
    folders.addArray (subFolders);

    juce::uint64 stamp = (juce::uint64) folders.size() + 1;
    for (const auto& folder : folders)
        stamp += (juce::uint64) folder.getFullPathName().hashCode64()
               + (juce::uint64) KRBankStore::modificationTimeMs (folder);
    folderFingerprint = stamp != 0 ? (juce::int64) stamp : 1;
    bankWalkFingerprint = 0;

    folderIndex = 0;
    if (rememberedFolder != juce::File())
        for (int i = 0; i < folders.size(); ++i)
            if (folders[i] == rememberedFolder)
                folderIndex = i;

    bankHasContent = hasVisibleEntry (root);
    KRBankStore::pruneMissingFavourites (bankHasContent);
    favourites = KRBankStore::favourites();

    // Said once, where someone can read it: the constructor's rebuild runs before the editor has
    // wired the help line.
    if (isVisible() || onStatus)
        if (const auto notice = GlobalSettingsFile::takeDamagedNotice(); notice.isNotEmpty())
            setStatus (notice);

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

    ++rebuildCount;
    bankFingerprint = fingerprint;
}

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

    const bool rebuiltSincePassBegan = rebuildCountAtStart >= 0 && rebuildCountAtStart != rebuildCount;
    if (rebuiltSincePassBegan || ! showing || fingerprint == bankFingerprint
        || savePanel.isVisible() || warning.isVisible())
        return;

    bankFingerprint = fingerprint;
    rebuildView();
    setStatus (bankChangedMessage);
}

//==================================================================================================
void KRBankBrowser::setStatus (const juce::String& text)
{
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
    if (! juce::isPositiveAndBelow (folderIndexToShow, folders.size()))
        return;

    viewMode = 0;
    folderIndex = folderIndexToShow;
    viewFiles = presetsInFolder (folders[folderIndex]);
    files.updateContent();
    files.deselectAllRows();
    selectionInfo.clear();
    repaint();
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

//==================================================================================================
void KRBankBrowser::noteOwnChange (const juce::String& presetPath)
{
    ownChanges.insert (presetPath);
    ++ownChangeEpoch;
}

void KRBankBrowser::noteOwnFolderChange (const juce::String& folderPath)
{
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

void KRBankBrowser::paintListBoxItem (int, juce::Graphics&, int, int, bool)
{
}

juce::Array<juce::File> KRBankBrowser::presetsInFolder (const juce::File& folder) const
{
    juce::Array<juce::File> presets;
    if (! folder.isDirectory())
        return presets;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*" + ProductStrings::presetExtension, juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (name.startsWith ("._"))
            continue;
        if (const auto file = KRBankStore::siblingWithName (folder, name); file != juce::File())
            presets.add (file);
    }

    sortFolderList (presets);
    return presets;
}

int KRBankBrowser::categoryRowOfView() const
{
    return viewMode == 1 ? 0 : viewMode == 2 ? 1 : folderIndex + 2;
}

juce::File KRBankBrowser::selectedViewFile() const
{
    const auto row = files.getSelectedRow();
    return juce::isPositiveAndBelow (row, viewFiles.size()) ? viewFiles[row] : juce::File();
}

void KRBankBrowser::selectViewFile (const juce::File& file)
{
    for (int row = 0; row < viewFiles.size(); ++row)
        if (viewFiles[row] == file)
            files.selectRow (row);
}
