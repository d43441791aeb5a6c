#include "BankIndexWalk.h"
#include "KRBankStore.h"
#include "shared/Identifiers.h"

#include <algorithm>

namespace
{
using q7384p::KRBankStore;

bool asked (const juce::Thread* thread)
{
    return thread != nullptr && thread->threadShouldExit();
}

juce::String folderLabel (const juce::File& root, const juce::File& file)
{
    const auto parent = file.getParentDirectory();
    return parent == root ? juce::String() : parent.getRelativePathFrom (root);
}

bool readPreset (const juce::File& file, q7384p::Preset& preset)
{
    if (const auto& hook = bankWalkHooks().readPreset)
        return hook (file, preset);
    return KRBankStore::readPreset (file, preset);
}

juce::StringArray foldedEach (const juce::StringArray& texts)
{
    juce::StringArray folded;
    for (const auto& text : texts)
        folded.add (KRBankStore::foldForSearch (text));
    return folded;
}

// A copy of the cached entry when the file has not changed since that entry was read.
const BankIndex::Entry* carriedOver (const BankIndex* cache, const juce::String& path, juce::int64 modificationTime)
{
    if (cache == nullptr)
        return nullptr;

    const auto found = cache->pathToEntry.find (path);
    if (found == cache->pathToEntry.end() || found->second < 0 || (size_t) found->second >= cache->entries.size())
        return nullptr;

    const auto& entry = cache->entries[(size_t) found->second];
    return entry.parsed && entry.modificationTime == modificationTime ? &entry : nullptr;
}
} // namespace

BankWalkHooks& bankWalkHooks()
{
    static BankWalkHooks hooks;
    return hooks;
}

juce::int64 walkBankFolder (const juce::File& root, const juce::File& folder, juce::Thread* thread,
                            BankIndex* index, const BankIndex* cache, int* readBudget)
{
    juce::uint64 fingerprint = 0;   // unsigned: the sum wraps by design

    for (const auto& child : juce::RangedDirectoryIterator (folder, false, "*",
                                                            juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        if (asked (thread))
            return 0;

        const auto name = child.getFile().getFileName();
        if (name.startsWithChar ('.'))
            continue;

        const auto file = KRBankStore::siblingWithName (folder, name);
        if (file == juce::File())
            continue;   // a name the checked join refuses (a backslash) names nothing of the bank

        const bool isFolder = child.isDirectory();
        if (isFolder && file.isSymbolicLink())
            continue;   // a link could lead out of the bank or round in a circle

        // The store's one file time, to the millisecond: with JUCE's whole seconds a save within
        // the same second would leave both the fingerprint and the carried-over entry unchanged.
        fingerprint += (juce::uint64) file.getFullPathName().hashCode64()
                     + (juce::uint64) KRBankStore::modificationTimeMs (file);

        if (isFolder)
        {
            // The browser's folder list when its own walk on the message thread runs out of time.
            if (index != nullptr)
                index->folders.push_back (file.getFullPathName());

            const auto below = walkBankFolder (root, file, thread, index, cache, readBudget);
            if (asked (thread))
                return 0;
            fingerprint += (juce::uint64) below;
            continue;
        }

        if (index == nullptr || ! file.hasFileExtension (ProductStrings::presetExtension))
            continue;

        const auto stem = file.getFileNameWithoutExtension();
        if (KRBankStore::isTempFileName (stem))
            continue;

        const auto path = file.getFullPathName();
        const auto modificationTime = KRBankStore::modificationTimeMs (file);

        if (const auto* cached = carriedOver (cache, path, modificationTime))
        {
            index->entries.push_back (*cached);
            continue;
        }

        BankIndex::Entry entry;
        entry.path = path;
        entry.modificationTime = modificationTime;
        const auto label = folderLabel (root, file);

        if (readBudget == nullptr || *readBudget <= 0)
        {
            ++index->unreadCount;
            entry.searchText = KRBankStore::foldForSearch (stem + " " + label);
        }
        else
        {
            if (asked (thread))
                return 0;
            --*readBudget;

            // A file that is no preset, or vanished since it was listed, stays listed by its name.
            q7384p::Preset preset;
            entry.parsed = true;
            entry.readable = readPreset (file, preset);
            if (entry.readable)
            {
                entry.note = preset.note;
                entry.tags = preset.tags;
                entry.foldedTags = foldedEach (preset.tags);
            }
            entry.searchText = KRBankStore::foldForSearch (stem + " " + label + " " + entry.note + " "
                                                           + entry.tags.joinIntoString (" "));
        }

        index->entries.push_back (std::move (entry));
    }

    return (juce::int64) fingerprint;
}

bool buildBankIndex (const juce::File& root, juce::Thread* thread, BankIndex& index,
                     const BankIndex* cache, int readBudget)
{
    if (! root.isDirectory())
        return false;

    index = BankIndex();
    index.fingerprint = walkBankFolder (root, root, thread, &index, cache, &readBudget);
    if (asked (thread))
        return false;

    // Stable: names from disk must not be able to upset the sort, whatever the comparison makes
    // of them; an unstable sort may run off the range under an inconsistent order.
    std::stable_sort (index.entries.begin(), index.entries.end(), [] (const auto& a, const auto& b)
    {
        return BankIndex::entryOrder (a.path, b.path) < 0;
    });

    index.pathToEntry.clear();
    index.pathToEntry.reserve (index.entries.size());
    for (size_t i = 0; i < index.entries.size(); ++i)
        index.pathToEntry[index.entries[i].path] = (int) i;

    return true;
}

void sortFolderList (juce::Array<juce::File>& files)
{
    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return BankIndex::entryOrder (a.getFullPathName(), b.getFullPathName()) < 0;
    });
}
