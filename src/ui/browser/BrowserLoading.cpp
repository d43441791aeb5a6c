// How a preset gets from the bank into the processor: the one load, the arrows' choice of the
// next or previous readable preset, and finding the loaded preset again in the lists.

#include "KRBankBrowser.h"
#include "BankListing.h"
#include "processor/PluginProcessor.h"
#include "store/KRBankStore.h"

using q7384p::KRBankStore;

namespace
{
// Rows and bank entries wrap around at both ends.
int wrapped (int index, int count)
{
    // Only one step past an end is wrapped properly, which is all a walk moving a row at a time
    // needs: with 5 rows, -1 gives 4 and 5 gives 0, but -2 also gives 4.
    return index < 0 ? count - 1 : index >= count ? 0 : index;
}

// Searches from the end, so a file listed twice gives its later row. An empty file gives -1.
int lastIndexOf (const juce::Array<juce::File>& list, const juce::File& file)
{
    if (file == juce::File())
        return -1;
    for (int i = list.size(); --i >= 0;)
        if (list.getReference (i) == file)
            return i;
    return -1;
}

int firstIndexOf (const juce::Array<juce::File>& list, const juce::File& file)
{
    // An empty file stands for "nothing loaded" and must not match a list entry.
    return file == juce::File() ? -1 : list.indexOf (file);
}

// Where a walk begins when the loaded preset cannot be found: just past the remembered
// neighbours, so that deleting or renaming the loaded file does not send the arrows back to the start.
int startFromNeighbours (int prevIndex, int nextIndex, int count, bool back)
{
    // The result may lie one past either end, so the caller has to wrap it: going back with only
    // the next neighbour left at row 0 gives -1, and going forward with only the previous one left
    // at the last row gives count.
    if (back)
        return prevIndex >= 0 ? prevIndex : nextIndex >= 0 ? nextIndex - 1 : count - 1;
    return nextIndex >= 0 ? nextIndex : prevIndex >= 0 ? prevIndex + 1 : 0;
}

// Names are compared in this form on both sides, because a loaded name that is sanitised would
// otherwise miss a file whose raw name differs from it.
juce::String sanitisedStem (const juce::File& file)
{
    return KRBankStore::sanitiseDisplayText (file.getFileNameWithoutExtension());
}
} // namespace

//==================================================================================================
KRBankBrowser::LoadedPresetCopy KRBankBrowser::loadedPresetCopy() const
{
    // The three fields are copied under one lock, so the path, name and time all belong to the
    // same load even if another thread replaces the record.
    const juce::ScopedLock lock (processor.stateLock);
    return { processor.loadedPreset.path, processor.loadedPreset.name, processor.loadedPreset.modificationTime };
}

// Sums a stamp for each folder, so a changed stamp or a different number of folders shows up as a
// new value without reading a single preset.
juce::int64 KRBankBrowser::currentFolderFingerprint() const
{
    // Unsigned, because the sum may overflow and must then wrap in a defined way.
    auto stamp = (juce::uint64) folders.size() + 1;
    for (const auto& folder : folders)
        stamp += BankListing::folderStamp (folder, KRBankStore::modificationTimeMs (folder));
    // Zero is kept free to mean "no walk listed yet" in syncBankWalk, so a sum that happens to be
    // zero becomes 1.
    return stamp != 0 ? (juce::int64) stamp : 1;
}

juce::String KRBankBrowser::skippedFileMessage (const juce::File& file)
{
    return "Skipped \"" + file.getFileNameWithoutExtension() + "\". "
         + (file.exists() ? "Could not read that file." : "Moved or vanished; nothing loaded from it.");
}

// Names the list that the remembered neighbours came from. A search for "pad" gives "?pad", so
// editing the search text makes neighbours from the earlier results unusable, while all folders
// share "walk".
juce::String KRBankBrowser::stepScopeKey() const
{
    return viewMode == 1 ? juce::String ("*") : viewMode == 2 ? "?" + search.getText() : juce::String ("walk");
}

//==================================================================================================
bool KRBankBrowser::loadPresetAtRow (int row, bool closeAfter)
{
    // Also catches the -1 that stands for no selected row.
    if (! juce::isPositiveAndBelow (row, viewFiles.size()))
        return false;

    const auto file = viewFiles[row];
    // Taken before the file is read: if it is rewritten in between, the record holds the older
    // time and the change can still be noticed later.
    const auto time = KRBankStore::modificationTimeMs (file);

    q7384p::Preset preset;
    // A failed read returns before anything is changed, so the sound, the record and the selection
    // stay as they were.
    if (! KRBankStore::readPreset (file, preset))
    {
        setStatus (file.existsAsFile() ? "Could not read that file." : "Moved or vanished; nothing loaded.");
        return false;
    }

    loadedName = file.getFileNameWithoutExtension();
    processor.applyPreset (preset, loadedName);
    {
        // The record changes as a whole under the lock, so loadedPresetCopy never sees the new
        // path with the old name. The missing-file fields are cleared because a real file is
        // loaded now.
        const juce::ScopedLock lock (processor.stateLock);
        processor.loadedPreset.path = file.getFullPathName();
        processor.loadedPreset.modificationTime = time;
        processor.loadedPreset.name = loadedName;
        processor.loadedPreset.missingPath.clear();
        processor.loadedPreset.missingName.clear();
    }

    closeSavePanel();
    files.selectRow (row);
    // Remembered now, while the file is certainly in the list; the arrows need these neighbours
    // once it has been deleted or renamed.
    updateStepNeighbours (row);

    if (onPresetLoaded)
        onPresetLoaded (loadedName);
    if (onStatus && preset.note.isNotEmpty())
        onStatus (fitDescription (preset.note, fitsHelpLine));
    // A double click, the return key and the menu's load close the browser; the arrows pass false
    // and leave it as it is.
    if (closeAfter)
        showBrowser (false);
    return true;
}

// Shortens a text to what the caller's test accepts: the longest run of whole sentences from the
// start, or, if not even the first sentence fits, as many whole words as do.
juce::String KRBankBrowser::fitDescription (const juce::String& text, const std::function<bool (const juce::String&)>& fits)
{
    // Without a test there is no limit to apply, so the text comes back whole.
    if (fits == nullptr || text.isEmpty() || fits (text))
        return text;

    juce::String best;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];
        if (c != '!' && c != '.' && c != '?')
            continue;
        // A mark ends a sentence only at the end of the text or before white space, so the point
        // in "1.5" does not cut the text there.
        if (i + 1 < text.length() && ! juce::CharacterFunctions::isWhitespace (text[i + 1]))
            continue;

        const auto candidate = text.substring (0, i + 1).trimEnd();
        // Every later candidate is longer still, so the search ends at the first one that does not
        // fit.
        if (! fits (candidate))
            break;
        best = candidate;
    }
    if (best.isNotEmpty())
        return best;

    // Keeps a cut text from ending on a dangling mark: "Warm pad," becomes "Warm pad". The loop
    // removes several in a row.
    const auto withoutClauseEnd = [] (juce::String words)
    {
        while (words.endsWithChar (',') || words.endsWithChar (';') || words.endsWithChar (':'))
            words = words.dropLastCharacters (1);
        return words;
    };

    juce::String joined, fitting;
    bool first = true;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", {}))
    {
        // Two spaces in a row give an empty word; skipping it joins the words with single spaces.
        if (word.isEmpty())
            continue;
        joined = first ? word : joined + " " + word;
        // Only the trial loses its closing mark. The joined text keeps it, so the comma is back in
        // place when another word follows.
        const auto trial = withoutClauseEnd (joined);
        // A first word that is too wide is returned all the same, so the result can exceed the
        // limit but is not empty.
        if (! fits (trial))
            return first ? word : fitting;
        fitting = trial;
        first = false;
    }
    return fitting;
}

//==================================================================================================
void KRBankBrowser::updateStepNeighbours (int row)
{
    // A row outside the view forgets the neighbours and their scope together, so a later step
    // cannot start from half of an old record.
    if (! juce::isPositiveAndBelow (row, viewFiles.size()))
    {
        stepPrev = stepNext = juce::File();
        stepScope.clear();
        return;
    }

    const auto file = viewFiles[row];
    if (viewMode == 0)
    {
        // Set while stepPresetInBank loads a preset: a short list of the entry between its two
        // neighbours, used in place of the full walk so that this load does not sync the bank
        // again.
        if (bankWalkOverride != nullptr)
        {
            const auto& walk = *bankWalkOverride;
            const auto n = walk.size();
            if (const auto i = walk.indexOf (file); i >= 0)
            {
                stepPrev = walk[(i + n - 1) % n];
                stepNext = walk[(i + 1) % n];
                stepScope = "walk";
                return;
            }
        }
        else if (syncBankWalk(); bankWalkPositionOf (file).isValid())
        {
            // In the folder view the neighbours come from the whole bank, so the last preset of
            // one folder has the first of the next non-empty folder after it.
            const auto at = bankWalkPositionOf (file);
            stepPrev = bankWalkEntry (bankWalkStep (at, -1));
            stepNext = bankWalkEntry (bankWalkStep (at, +1));
            stepScope = "walk";
            return;
        }
    }

    // Neighbours within the view, also used for a file the bank walk does not hold. Adding n - 1
    // avoids a negative remainder: row 0 of 5 has rows 4 and 1 beside it. A single row is its own
    // neighbour on both sides.
    const auto n = viewFiles.size();
    stepPrev = viewFiles[(row + n - 1) % n];
    stepNext = viewFiles[(row + 1) % n];
    stepScope = stepScopeKey();
}

// Drops the cached listings when the bank has changed, but lists nothing itself; bankWalkFolder
// fills each folder on first use. It must run before the other walk methods, which index the
// arrays sized here.
void KRBankBrowser::syncBankWalk()
{
    const auto fingerprint = currentFolderFingerprint();
    if (fingerprint == bankWalkFingerprint && bankWalkFingerprint != 0 && bankWalkFolders.size() == (size_t) folders.size())
        return;

    bankWalkFolders.assign ((size_t) folders.size(), {});
    bankWalkFolderListed.assign ((size_t) folders.size(), false);
    bankWalk.clearQuick();
    bankWalkComplete = false;
    bankWalkFingerprint = fingerprint;
}

// Lists one folder at most once between resets, so a step usually reads only the folders it
// touches. The index is not checked, and the reference holds only until syncBankWalk rebuilds the
// arrays.
const juce::Array<juce::File>& KRBankBrowser::bankWalkFolder (int folderListIndex)
{
    const auto i = (size_t) folderListIndex;
    if (! bankWalkFolderListed[i])
    {
        bankWalkFolders[i] = presetsInFolder (folders[folderListIndex]);
        bankWalkFolderListed[i] = true;
    }
    return bankWalkFolders[i];
}

juce::File KRBankBrowser::bankWalkEntry (WalkPosition position)
{
    if (! position.isValid())
        return {};
    const auto& presets = bankWalkFolder (position.folder);
    // An index beyond the folder's listing gives an empty file instead of reading past the end.
    return juce::isPositiveAndBelow (position.index, presets.size()) ? presets[position.index] : juce::File();
}

// Finds the folder from the file's parent first, so only that one folder has to be listed.
KRBankBrowser::WalkPosition KRBankBrowser::bankWalkPositionOf (const juce::File& file)
{
    const auto folder = file == juce::File() ? -1 : folderIndexOf (file.getParentDirectory());
    if (folder < 0)
        return {};
    const auto row = bankWalkFolder (folder).indexOf (file);
    return row < 0 ? WalkPosition {} : WalkPosition { folder, row };
}

// Finds the first or last preset of the bank, passing over empty folders. When it returns false,
// the position is left unchanged.
bool KRBankBrowser::bankWalkEdge (WalkPosition& position, bool last)
{
    const auto count = folders.size();
    for (int k = 0; k < count; ++k)
    {
        const auto folder = last ? count - 1 - k : k;
        if (const auto& presets = bankWalkFolder (folder); ! presets.isEmpty())
        {
            position = { folder, last ? presets.size() - 1 : 0 };
            return true;
        }
    }
    return false;
}

KRBankBrowser::WalkPosition KRBankBrowser::bankWalkStep (WalkPosition position, int direction)
{
    if (! position.isValid())
        return {};
    // Still inside the same folder: no other folder needs listing.
    if (juce::isPositiveAndBelow (position.index + direction, bankWalkFolder (position.folder).size()))
        return { position.folder, position.index + direction };

    // Into the next folder that has presets; round the ends, back into the same one at worst.
    const auto count = folders.size();
    // Counting up to and including count brings the search back to the starting folder, so in a
    // bank with one filled folder the step after its last preset is its first.
    for (int k = 1; k <= count; ++k)
    {
        // The remainder of a negative number is negative in C++, hence the second one: from folder
        // 0 of 4 going back, -1 becomes 3.
        const auto folder = ((position.folder + direction * k) % count + count) % count;
        if (const auto& presets = bankWalkFolder (folder); ! presets.isEmpty())
            return { folder, direction > 0 ? 0 : presets.size() - 1 };
    }
    return {};
}

// Joins every folder's presets in bank order. This may list the whole bank, so the result is kept
// until syncBankWalk sees a change.
juce::Array<juce::File> KRBankBrowser::allBankPresets()
{
    syncBankWalk();
    if (! bankWalkComplete)
    {
        bankWalk.clearQuick();
        for (int folder = 0; folder < folders.size(); ++folder)
            bankWalk.addArray (bankWalkFolder (folder));
        bankWalkComplete = true;
    }
    return bankWalk;
}

bool KRBankBrowser::selectFileRow (const juce::File& file)
{
    const auto row = firstIndexOf (viewFiles, file);
    if (row < 0)
        return false;

    files.selectRow (row);   // scrolls it into view and deselects the others
    // From here on keys such as DELETE mean the preset, not the open folder.
    catsActive = false;
    return true;
}

void KRBankBrowser::selectLoadedPreset()
{
    const juce::File loaded (loadedPresetPath());   // an empty path gives no file
    // Nothing loaded, or its file is gone: a row left selected would pass for the loaded preset.
    if (loaded == juce::File() || ! loaded.existsAsFile())
    {
        files.deselectAllRows();
        return;
    }

    // Only the folder view may switch its list to reach the preset; Favorites and Search keep
    // theirs and show no selection if it is not among them.
    if (viewMode == 0)
        showFolderOf (loaded);

    if (const auto row = firstIndexOf (viewFiles, loaded); row >= 0)
    {
        files.selectRow (row);
        catsActive = false;
        updateStepNeighbours (row);
    }
    else
    {
        files.deselectAllRows();
    }
}

//==================================================================================================
void KRBankBrowser::stepPresetInView (int delta)
{
    // A hidden browser's listing may have gone stale, so it is refreshed before rows are counted.
    if (! isVisible() && currentFolderFingerprint() != folderFingerprint)
        rebuildView();

    const auto record = loadedPresetCopy();
    const juce::File loaded (record.path);

    if (viewMode == 0)
    {
        // Only a hidden browser turns to the loaded preset's folder first; in a visible one the
        // folder the user opened stays until a preset is loaded.
        if (! isVisible() && loaded != juce::File() && loaded.existsAsFile() && ! viewFiles.contains (loaded))
            showFolderOf (loaded);
        stepPresetInBank (delta);
        return;
    }

    const auto n = viewFiles.size();
    if (n == 0)
    {
        setStatus (viewMode == 1 ? "Favorites is empty. Pick a folder." : "Search is empty. Pick a folder.");
        return;
    }

    // Only the sign of delta counts; a larger value still moves by one readable preset.
    const bool back = delta < 0;
    const int d = back ? -1 : 1;
    // No wrapped row equals -1, so without a loaded row to stop at the walk may try all n rows.
    int start = 0, stop = -1;

    auto found = lastIndexOf (viewFiles, loaded);
    if (found < 0)
    {
        // The file is not listed under its path, so look for its name, in the same folder if a
        // path is known. An empty name matches nothing.
        const auto name = KRBankStore::sanitiseDisplayText (loadedName);
        for (int i = n; --i >= 0 && name.isNotEmpty();)
            if (sanitisedStem (viewFiles[i]) == name
                && (loaded == juce::File() || viewFiles[i].getParentDirectory() == loaded.getParentDirectory()))
            {
                found = i;
                break;
            }
    }

    if (found >= 0)
    {
        // With 3 rows and row 2 loaded, a step forward starts at 3, which wraps to 0, then tries 1
        // and ends on reaching 2 again.
        start = found + d;
        stop = found;
        updateStepNeighbours (found);
    }
    else if (stepScope.isNotEmpty() && stepScope == stepScopeKey())
    {
        // The loaded file has left this list, but the neighbours were remembered from the same
        // list, so the walk goes on from there.
        start = startFromNeighbours (lastIndexOf (viewFiles, stepPrev), lastIndexOf (viewFiles, stepNext), n, back);
    }
    else
    {
        start = back ? n - 1 : 0;
    }

    juce::File lastSkipped;
    auto row = start;
    for (int step = 0; step < n; ++step, row += d)
    {
        row = wrapped (row, n);
        if (row == stop)
            break;

        // A file that went between this read and the load's own counts as skipped too.
        q7384p::Preset preset;
        // Reading first keeps the load's own error message from appearing for each unreadable file
        // on the way.
        if (KRBankStore::readPreset (viewFiles[row], preset) && loadPresetAtRow (row, false))
        {
            if (lastSkipped != juce::File())
                setStatus (skippedFileMessage (lastSkipped));
            return;
        }
        lastSkipped = viewFiles[row];
    }

    const juce::String nothing ("No other preset here can be read.");
    setStatus (lastSkipped != juce::File() ? skippedFileMessage (lastSkipped) + " " + nothing : nothing);
}

void KRBankBrowser::stepPresetInBank (int delta)
{
    // Must come before any walk position is taken, since a reset changes what the positions refer
    // to.
    syncBankWalk();

    WalkPosition first;
    if (! bankWalkEdge (first, false))
    {
        setStatus ("The bank has no presets.");
        return;
    }
    // A step that comes back to where it began means the bank holds exactly one preset.
    if (bankWalkStep (first, +1) == first)
    {
        setStatus (bankWalkEntry (first) == KRBankStore::defaultPresetFile() ? "Only the Default is in the bank." : "No other preset in the bank.");
        return;
    }

    const bool back = delta < 0;
    const int d = back ? -1 : 1;

    const auto record = loadedPresetCopy();
    const juce::File loaded (record.path);
    auto found = bankWalkPositionOf (loaded);

    if (const auto name = KRBankStore::sanitiseDisplayText (loadedName); ! found.isValid() && name.isNotEmpty())
    {
        const auto matches = [&name] (const juce::File& f) { return sanitisedStem (f) == name; };
        if (loaded != juce::File())
        {
            // The path's folder is still in the bank: only a preset of that name in it counts, not
            // one of the same name elsewhere.
            if (const auto folder = folderIndexOf (loaded.getParentDirectory()); folder >= 0)
            {
                const auto& presets = bankWalkFolder (folder);
                for (int i = 0; i < presets.size() && ! found.isValid(); ++i)
                    if (matches (presets[i]))
                        found = { folder, i };
            }
        }
        else
        {
            // The listed presets first, the earliest in bank order; only a name listed nowhere in
            // the view (a name without a file, from a host state) costs a listing of the bank.
            for (const auto& file : viewFiles)
                if (matches (file))
                    if (const auto at = bankWalkPositionOf (file); at.isValid() && (! found.isValid()
                            || at.folder < found.folder || (at.folder == found.folder && at.index < found.index)))
                        found = at;

            if (! found.isValid())
            {
                const auto walk = allBankPresets();
                for (const auto& file : walk)
                    if (matches (file))
                    {
                        found = bankWalkPositionOf (file);
                        break;
                    }
            }
        }
    }

    WalkPosition start, stop;
    if (found.isValid())
    {
        // The loaded preset is where the walk ends, so it is not loaded again when all others
        // fail.
        start = bankWalkStep (found, d);
        stop = found;
    }
    else if (stepScope == stepScopeKey())
    {
        // If B is gone from between A and C, going back starts at A and forward at C. If A is gone
        // too, going back starts one step before C.
        const auto p = bankWalkPositionOf (stepPrev), q = bankWalkPositionOf (stepNext);
        if (back)
            start = p.isValid() ? p : q.isValid() ? bankWalkStep (q, -1) : WalkPosition {};
        else
            start = q.isValid() ? q : p.isValid() ? bankWalkStep (p, +1) : WalkPosition {};
    }
    // No trace of the loaded preset: forward begins at the bank's first preset, back at its last.
    if (! start.isValid())
        bankWalkEdge (start, back);

    // Each preset of the bank once at most: the walk ends at the loaded one, or back at its start.
    juce::File lastSkipped;
    for (auto at = start;;)
    {
        if (at == stop)
            break;

        const auto entry = bankWalkEntry (at);
        q7384p::Preset preset;
        // Read before the folder is shown, so an unreadable preset does not switch the visible
        // list.
        if (KRBankStore::readPreset (entry, preset))
        {
            // The entry's folder is listed afresh: a file removed since the walk read it has no row
            // there, and is skipped like one that cannot be read.
            if (showFolderOf (entry))
                if (const auto row = firstIndexOf (viewFiles, entry); row >= 0)
                {
                    const juce::Array<juce::File> neighbourhood { bankWalkEntry (bankWalkStep (at, -1)), entry,
                                                                  bankWalkEntry (bankWalkStep (at, +1)) };
                    // The pointer goes back to null when this scope ends, also on the return
                    // below, and before the list it points to is destroyed.
                    const juce::ScopedValueSetter<const juce::Array<juce::File>*> walkForNeighbours (bankWalkOverride, &neighbourhood, nullptr);
                    if (loadPresetAtRow (row, false))
                    {
                        if (lastSkipped != juce::File())
                            setStatus (skippedFileMessage (lastSkipped));
                        return;
                    }
                }
        }
        lastSkipped = entry;

        at = bankWalkStep (at, d);
        // Without a loaded preset to stop at, coming round to the start ends the walk.
        if (at == start || ! at.isValid())
            break;
    }

    const juce::String nothing ("No other preset in the bank can be read.");
    setStatus (lastSkipped != juce::File() ? skippedFileMessage (lastSkipped) + " " + nothing : nothing);
}

//==================================================================================================
// The loading half of the preset list's model; the rows' painting, single clicks and their stars
// live in BrowserRows.cpp.
void KRBankBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    // A double click on the star is two star clicks, never a load.
    if (juce::isPositiveAndBelow (row, viewFiles.size()) && isInStarSquare (e.getPosition(), files.getRowHeight()))
        return;
    loadPresetAtRow (row, true);
}

void KRBankBrowser::returnKeyPressed (int lastRowSelected)
{
    // With nothing selected the row is -1, which loadPresetAtRow turns down.
    loadPresetAtRow (lastRowSelected, true);
}
