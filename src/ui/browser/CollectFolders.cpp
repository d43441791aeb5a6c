/*
 * Walks a folder tree by recursion, each level appending to the same array.
 */
#include "CollectFolders.h"

void collectFolders (const juce::File& folder, juce::Array<juce::File>& out)
{
    if (! folder.isDirectory())
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto child = entry.getFile();
        // Tested before the recursion, so a skipped folder takes its whole subtree with it.
        if (child.getFileName().startsWithChar ('.') || child.isSymbolicLink())
            continue;

        out.add (child);
        collectFolders (child, out);
    }
}
