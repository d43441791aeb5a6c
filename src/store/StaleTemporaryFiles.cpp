/*
 * Walks the bank folder by folder and deletes a file only after it passes three tests: name, type
 * and age. The wildcard narrows the search, isTempFileName then judges the name without its
 * extension, and one lstat supplies both type and modification time. The form without a time
 * passes the current one to the other.
 */
#include "StaleTemporaryFiles.h"
#include "KRBankStore.h"
#include "shared/Identifiers.h"

#include <sys/stat.h>
#include <unistd.h>

namespace q7384p
{
int StaleTemporaryFiles::sweep (const juce::File& bankRoot)
{
    return sweep (bankRoot, juce::Time::currentTimeMillis());
}

int StaleTemporaryFiles::sweep (const juce::File& bankRoot, juce::int64 nowMs)
{
    if (! bankRoot.isDirectory())
        return 0;

    const auto& extension = ProductStrings::presetExtension;
    int deleted = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (bankRoot, true, "*_temp*" + extension,
                                                            juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();

        // The wildcard ignores letter case; the save's own form does not.
        if (! name.endsWith (extension)
            || ! KRBankStore::isTempFileName (name.dropLastCharacters (extension.length())))
            continue;

        const auto path = file.getFullPathName();
        struct stat info;
        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;

        // A save still under way in another instance writes a file seconds old.
        const auto modifiedMs = (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000;
        // With the minimum at 300000 ms, a file 299999 ms old stays and one of 300000 ms goes; a
        // time stamp in the future gives a negative age and stays.
        if (nowMs - modifiedMs < minimumAgeMs)
            continue;

        if (::unlink (path.toRawUTF8()) == 0)
            ++deleted;
    }

    return deleted;
}
} // namespace q7384p
