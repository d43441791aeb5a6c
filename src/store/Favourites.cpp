#include "KRBankStore.h"
#include "GlobalSettingsFile.h"
#include "SettingsFiles.h"
#include "shared/Identifiers.h"

#include <algorithm>

// The stars of the bank browser: bank-relative paths, one a line, in the globals settings file.
// No copy is held in memory; every operation reads the whole list and writes it back at once, so
// every instance (and every host) of the same user sees the same stars.

namespace q7384p
{
namespace
{
const juce::String saveFailedMessage {
    "The favorites list could not be saved (the settings file is not writable, or the disk is full). "
    "Nothing was changed; the stars are as they were." };

const juce::String cannotStarMessage {
    "That preset cannot be starred: its name or its folder's name holds a character the favorites list "
    "cannot store (a line break or a backslash), or it is not inside the preset bank. Rename it to star it." };

// Entries compare ignoring letter case, everywhere in the list.
bool isSameOrInside (const juce::String& entry, const juce::String& prefix)
{
    if (prefix.isEmpty())
        return false;
    if (entry.equalsIgnoreCase (prefix))
        return true;
    return entry.substring (0, prefix.length() + 1).equalsIgnoreCase (prefix + "/");
}

// Whether the stars of entry belong to the preset or folder at the bank path prefix. Letter case is
// ignored, except where the entry spells its prefix in another case that names an entry of its own
// on disk: on a case-sensitive file system "drums" beside "Drums" is another folder, and deleting
// or moving one of them must leave the other's stars alone.
bool belongsTo (const juce::String& entry, const juce::String& prefix)
{
    if (! isSameOrInside (entry, prefix))
        return false;

    const auto spelled = entry.substring (0, prefix.length());
    if (spelled == prefix)
        return true;

    const auto other = KRBankStore::resolveBankRelativePath (spelled);
    return other == juce::File() || ! other.exists();
}

void removeDuplicatesIgnoringCase (juce::StringArray& list)
{
    list.removeDuplicates (true);   // keeps the first of each group, in order
}

bool hasPresetExtension (const juce::String& name)
{
    return name.endsWithIgnoreCase (ProductStrings::presetExtension);
}

juce::String withoutPresetExtension (const juce::String& name)
{
    return name.dropLastCharacters (ProductStrings::presetExtension.length());
}
} // namespace

//==================================================================================================
juce::StringArray KRBankStore::readFavourites()
{
    const auto settings = GlobalSettingsFile::open();

    juce::StringArray list;
    list.addLines (settings->getValue (GlobalSettingsFile::favouritesKey));
    list.removeEmptyStrings (true);
    removeDuplicatesIgnoringCase (list);
    return list;
}

juce::StringArray KRBankStore::favourites()
{
    return readFavourites();
}

bool KRBankStore::writeFavourites (const juce::StringArray& list)
{
    const auto settings = GlobalSettingsFile::open();
    settings->setValue (GlobalSettingsFile::favouritesKey, list.joinIntoString (newline));
    return SettingsFiles::saveNow (*settings);
}

bool KRBankStore::isFavourite (const juce::File& preset)
{
    const auto relative = bankRelativePath (preset);
    return relative.isNotEmpty() && readFavourites().contains (relative, true);
}

bool KRBankStore::addFavourite (const juce::File& preset, juce::String& message)
{
    message.clear();

    const auto relative = bankRelativePath (preset);
    if (relative.isEmpty())
    {
        message = cannotStarMessage;
        return false;
    }

    auto list = readFavourites();
    const auto index = list.indexOf (relative, true);
    const auto wasStarred = index >= 0;

    if (wasStarred)
        list.remove (index);
    else
        list.add (relative);

    if (writeFavourites (list))
        return ! wasStarred;

    message = saveFailedMessage;
    return wasStarred;
}

int KRBankStore::followFavouriteMove (const juce::File& from, const juce::File& to, juce::String& message)
{
    message.clear();

    const auto relativeFrom = bankRelativePath (from);
    if (relativeFrom.isEmpty())
        return 0;

    const auto relativeTo = bankRelativePath (to);
    if (relativeTo.isEmpty())
    {
        // Moved out of the bank, or to a name the list cannot hold: the stars stay on the old
        // paths, and the caller learns how many could not follow.
        const auto list = readFavourites();
        return -(int) std::count_if (list.begin(), list.end(),
                                     [&] (const juce::String& entry) { return belongsTo (entry, relativeFrom); });
    }

    if (relativeFrom == relativeTo)
        return 0;

    auto list = readFavourites();
    int moved = 0;
    for (auto& entry : list)
    {
        if (! belongsTo (entry, relativeFrom))
            continue;
        entry = relativeTo + entry.substring (relativeFrom.length());
        ++moved;
    }

    if (moved > 0)
    {
        removeDuplicatesIgnoringCase (list);
        if (! writeFavourites (list))
            message = saveFailedMessage;
    }
    return moved;
}

int KRBankStore::removeFavourite (const juce::File& presetOrFolder, juce::String& message)
{
    message.clear();

    const auto relative = bankRelativePath (presetOrFolder);
    if (relative.isEmpty())
        return 0;

    auto list = readFavourites();
    int removed = 0;
    for (int i = list.size(); --i >= 0;)
    {
        if (belongsTo (list[i], relative))
        {
            list.remove (i);
            ++removed;
        }
    }

    if (removed > 0 && ! writeFavourites (list))
        message = saveFailedMessage;
    return removed;
}

int KRBankStore::pruneMissingFavourites (bool enabled)
{
    if (! enabled)
        return 0;

    auto list = readFavourites();
    const auto isMissing = [] (const juce::String& entry)
    {
        const auto file = resolveBankRelativePath (entry);
        return file == juce::File() || ! file.existsAsFile();
    };

    const auto missing = (int) std::count_if (list.begin(), list.end(), isMissing);
    if (missing == 0)
        return 0;

    // Many stars gone at once more likely means a bank that is not there right now (an unmounted
    // disk, a renamed parent folder) than presets the user deleted: keep them for when it is back.
    if (missing >= 2 && 2 * missing >= list.size())
        return 0;

    for (int i = list.size(); --i >= 0;)
        if (isMissing (list[i]))
            list.remove (i);

    return writeFavourites (list) ? missing : 0;
}

juce::Array<juce::File> KRBankStore::existingFavourites()
{
    juce::Array<juce::File> files;
    for (const auto& entry : readFavourites())
    {
        const auto file = resolveBankRelativePath (entry);
        if (file != juce::File() && file.existsAsFile())
            files.add (file);
    }

    // The order is not transitive across a preset and another file of similar name (the names of
    // presets compare without their extension), and std::sort may run past the ends on such an
    // order; a merge sort never does.
    std::stable_sort (files.begin(), files.end(), favouriteOrder);
    return files;
}

bool KRBankStore::favouriteOrder (const juce::File& a, const juce::File& b)
{
    juce::StringArray left, right;
    left.addTokens (a.getFullPathName(), "/", {});
    right.addTokens (b.getFullPathName(), "/", {});

    const auto shared = std::min (left.size(), right.size());
    for (int i = 0; i < shared; ++i)
    {
        const auto& l = left[i];
        const auto& r = right[i];

        // Two preset names side by side sort by their names alone, so "Preset 2" comes before
        // "Preset 10" and "A" before "A 2" whatever the extension does to the order.
        if (i == left.size() - 1 && i == right.size() - 1 && hasPresetExtension (l) && hasPresetExtension (r))
            if (const auto byName = withoutPresetExtension (l).compareNatural (withoutPresetExtension (r)); byName != 0)
                return byName < 0;

        if (const auto byComponent = l.compareNatural (r); byComponent != 0)
            return byComponent < 0;
    }

    return left.size() < right.size();
}
} // namespace q7384p
