/*
 * Builds a small folder tree on disk, runs collectFolders over it and checks which folders are
 * listed, that parents precede their children, and that a missing root adds nothing.
 */
#include "ui/browser/CollectFolders.h"

#include <gtest/gtest.h>

TEST (CollectFolders, WalksDepthFirstAndSkipsHiddenFoldersAndLinks)
{
    const juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    // Inner has no leading dot, so its absence below shows that hidden folders are not entered
    // either.
    for (const auto* path : { "Drums/Room", "Drums/Room/Wide", "Mix", ".hidden/Inner" })
        ASSERT_TRUE (root.getChildFile (path).createDirectory());
    ASSERT_TRUE (root.getChildFile ("Mix").createSymbolicLink (root.getChildFile ("LinkToMix"), true));
    ASSERT_TRUE (root.getChildFile ("notes.txt").create());

    juce::Array<juce::File> folders;
    collectFolders (root, folders);

    juce::StringArray names;
    for (const auto& f : folders)
        names.add (f.getRelativePathFrom (root));
    names.sort (false);   // the file system's order is not fixed; the depth-first order is checked below
    EXPECT_EQ (names.joinIntoString (","), "Drums,Drums/Room,Drums/Room/Wide,Mix");

    const auto indexOf = [&] (const char* path) { return folders.indexOf (root.getChildFile (path)); };
    // An absent folder would give -1 and pass as earlier; the name check above rules that out.
    EXPECT_LT (indexOf ("Drums"), indexOf ("Drums/Room"));
    EXPECT_LT (indexOf ("Drums/Room"), indexOf ("Drums/Room/Wide"));

    juce::Array<juce::File> none;
    collectFolders (root.getChildFile ("missing"), none);
    EXPECT_TRUE (none.isEmpty());
    root.deleteRecursively();
}
