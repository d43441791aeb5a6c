#include "BankListing.h"
#include "store/KRBankStore.h"

using q7384p::KRBankStore;

namespace
{
juce::uint32 now()
{
    const auto& clock = BankListing::hooks().clock;
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

struct Walk
{
    BankListing& out;
    juce::uint32 deadline;

    bool outOfTime() const { return (juce::int32) (now() - deadline) >= 0; }

    // False when the budget ran out somewhere below folder; fingerprint then holds a part sum.
    bool walk (const juce::File& folder, juce::uint64& fingerprint, bool isRoot)
    {
        if (outOfTime())
            return false;
        if (const auto& hook = BankListing::hooks().beforeListing)
            hook (folder);

        for (const auto& child : juce::RangedDirectoryIterator (folder, false, "*",
                                                                juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        {
            if (outOfTime())
                return false;

            const auto name = child.getFile().getFileName();
            if (name.startsWithChar ('.'))
                continue;

            // The same children as the poll thread's walk: its fingerprint must come out equal.
            const auto file = KRBankStore::siblingWithName (folder, name);
            if (file == juce::File())
                continue;

            const bool isFolder = child.isDirectory();
            if (isFolder && file.isSymbolicLink())
                continue;   // never followed: it could lead out of the bank or round in a circle

            if (isRoot)
                out.rootHasVisibleEntry = true;

            const auto time = KRBankStore::modificationTimeMs (file);
            fingerprint += (juce::uint64) file.getFullPathName().hashCode64() + (juce::uint64) time;

            if (isFolder)
            {
                out.folders.add (file);
                out.folderStampSum += BankListing::folderStamp (file, time);
                if (! walk (file, fingerprint, false))
                    return false;
            }
        }
        return true;
    }
};
} // namespace

BankListing::Hooks& BankListing::hooks()
{
    static Hooks hooks;
    return hooks;
}

juce::uint64 BankListing::folderStamp (const juce::File& folder, juce::int64 modificationTime)
{
    return (juce::uint64) folder.getFullPathName().hashCode64() + (juce::uint64) modificationTime;
}

BankListing BankListing::read (const juce::File& root, int budgetMs)
{
    BankListing listing;
    if (! root.isDirectory())
    {
        listing.complete = true;   // nothing to walk: the rebuild creates the root
        return listing;
    }

    listing.folderStampSum = folderStamp (root, KRBankStore::modificationTimeMs (root));

    juce::uint64 fingerprint = 0;   // unsigned: the sum wraps by design
    Walk walk { listing, now() + (juce::uint32) juce::jmax (0, budgetMs) };
    listing.complete = walk.walk (root, fingerprint, true);
    listing.fingerprint = listing.complete ? (juce::int64) fingerprint : 0;
    return listing;
}
