#include "BankListing.h"
#include "store/KRBankStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using q7384p::KRBankStore;

namespace
{
juce::uint32 now()
{
    const auto& clock = BankListing::hooks().clock;
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

juce::int64 milliseconds (const struct timespec& t) noexcept
{
    return ((juce::int64) t.tv_sec * 1000000000 + (juce::int64) t.tv_nsec) / 1000000;
}

struct Walk
{
    BankListing& out;
    juce::uint32 deadline;

    bool outOfTime() const { return (juce::int32) (now() - deadline) >= 0; }

    // False when the budget ran out somewhere below folder; fingerprint then holds a part sum.
    //
    // One open folder and one stat per child, relative to the folder: the walk runs on the
    // message thread, so it costs what the file system costs and little more. Every decision
    // is the one the poll thread's walk makes through JUCE's iteration and the store's file
    // time, on the same names (JUCE's decoding of them), so the fingerprints come out equal.
    bool walk (const juce::File& folder, juce::uint64& fingerprint, bool isRoot)
    {
        if (outOfTime())
            return false;
        if (const auto& hook = BankListing::hooks().beforeListing)
            hook (folder);

        const std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (folder.getFullPathName().toRawUTF8()), &::closedir);
        if (dir == nullptr)
            return true;   // nothing below it can be seen, by either walk
        const auto fd = ::dirfd (dir.get());

        while (const auto* entry = ::readdir (dir.get()))
        {
            if (outOfTime())
                return false;

            if (entry->d_name[0] == '.')
                continue;   // hidden, and "." and ".."

            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
            const auto file = KRBankStore::siblingWithName (folder, name);
            if (file == juce::File())
                continue;

            struct stat info {};
            const bool found = ::fstatat (fd, name.toRawUTF8(), &info, 0) == 0;
            const bool isFolder = found && S_ISDIR (info.st_mode);
            if (isFolder && isLink (fd, *entry, name))
                continue;   // never followed: it could lead out of the bank or round in a circle

            if (isRoot)
                out.rootHasVisibleEntry = true;

            const auto time = found ? milliseconds (info.st_mtim) : (juce::int64) 0;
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

    static bool isLink (int fd, const struct dirent& entry, const juce::String& name)
    {
        if (entry.d_type != DT_UNKNOWN)
            return entry.d_type == DT_LNK;

        struct stat info {};
        return ::fstatat (fd, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK (info.st_mode);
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
