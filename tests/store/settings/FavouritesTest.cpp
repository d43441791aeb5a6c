/*
 * Exercises the list of starred presets that KRBankStore keeps in the globals file, from a single
 * toggle to moves, deletions, pruning and refused saves. Each test starts with an empty list, sets
 * up stars and, where needed, bank files, then acts and reads the stored list back. Disk and list
 * change separately, so a rename or deletion takes two steps: first the files, then
 * followFavouriteMove or removeFavourite. The tests share one bank and one globals file, which is
 * why the fixture empties the list before and the bank after each of them.
 */
#include "SettingsTestSupport.h"

// The stars of the bank browser: stored as bank-relative paths in the globals file, compared
// ignoring letter case, and carried along when presets and folders are renamed, moved or deleted.

using q7384p::KRBankStore;

namespace
{
juce::String ext (const juce::String& stem) { return stem + ProductStrings::presetExtension; }

class Favourites : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (KRBankStore::writeFavourites ({})); }

    // The hooks are reset so that a refused save cannot carry over into the next test. The bank is
    // emptied one top-level entry at a time and its root stays, since it is set up once per
    // process.
    void TearDown() override
    {
        SettingsFiles::saveHooks() = {};
        for (const auto& entry : KRBankStore::presetBankRoot().findChildFiles (juce::File::findFilesAndDirectories, false))
            entry.deleteRecursively();
    }

    static void star (const juce::StringArray& entries) { ASSERT_TRUE (KRBankStore::writeFavourites (entries)); }

    static juce::StringArray existing()
    {
        juce::StringArray paths;
        for (const auto& file : KRBankStore::existingFavourites())
            paths.add (KRBankStore::bankRelativePath (file));
        return paths;
    }

    // A rename or move on disk as the bank browser does it: the no-replace rename, then the stars.
    static int moveOnDisk (const juce::String& from, const juce::String& to, juce::String& message)
    {
        inBank (to).getParentDirectory().createDirectory();
        EXPECT_TRUE (KRBankStore::renameNoReplace (inBank (from), inBank (to))) << from << " -> " << to;
        return KRBankStore::followFavouriteMove (inBank (from), inBank (to), message);
    }
};
} // namespace

TEST_F (Favourites, AStarTogglesAndIgnoresLetterCase)
{
    const auto kick = bankFile ("Drums/" + ext ("Kick"));
    juce::String message = "stale";

    // addFavourite toggles, and its return value is the state afterwards: true for starred, false
    // for not starred. The stale text shows that a success clears the message.
    EXPECT_TRUE (KRBankStore::addFavourite (kick, message));
    EXPECT_EQ (message, "");
    EXPECT_EQ (storedValue (globalsFile(), "favourites"), "Drums/" + ext ("Kick"));
    EXPECT_TRUE (KRBankStore::isFavourite (kick));
    EXPECT_TRUE (KRBankStore::isFavourite (inBank ("DRUMS/" + ext ("KICK"))));

    EXPECT_FALSE (KRBankStore::addFavourite (kick, message));
    EXPECT_EQ (KRBankStore::favourites(), juce::StringArray());

    // The same preset spelled in another letter case takes the star away as well.
    EXPECT_TRUE (KRBankStore::addFavourite (kick, message));
    EXPECT_FALSE (KRBankStore::addFavourite (inBank ("drums/kick" + ProductStrings::presetExtension), message));
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray());

    // Several stars are stored one a line, without a final line feed.
    const auto snare = bankFile (ext ("Snare"));
    EXPECT_TRUE (KRBankStore::addFavourite (kick, message));
    EXPECT_TRUE (KRBankStore::addFavourite (snare, message));
    EXPECT_EQ (storedValue (globalsFile(), "favourites"), "Drums/" + ext ("Kick") + "\n" + ext ("Snare"));
}

TEST_F (Favourites, TheListReadsBackWithoutBlankLinesOrCaseDuplicates)
{
    // A carriage return, a line feed and the pair of both each end a line. The blank lines go,
    // a.q7384preset and the last A.Q7384Preset give way to the first spelling, and the spaces
    // around B and the tab before C stay, because they can be part of a file name.
    writeSettings (globalsFile(), { { "favourites", "A.Q7384Preset\r\n\n   \ra.q7384preset\r B.Q7384Preset \n\tC.Q7384Preset\nA.Q7384Preset" },
                                    { "tooltip_on", "1" } });
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("A.Q7384Preset", " B.Q7384Preset ", "\tC.Q7384Preset"));

    // Other keys of the file survive a write of the list.
    star ({ "C.Q7384Preset" });
    EXPECT_EQ (storedValue (globalsFile(), "tooltip_on"), "1");
}

TEST_F (Favourites, APresetTheListCannotHoldIsNotStarred)
{
    star ({ ext ("Kept") });
    const juce::String sentence { "That preset cannot be starred: its name or its folder's name holds a character the "
                                  "favorites list cannot store (a line break or a backslash), or it is not inside the "
                                  "preset bank. Rename it to star it." };

    const struct { const char* what; juce::File file; } cases[] {
        { "outside the bank", juce::File ("/tmp/" + ext ("Elsewhere")) },
        { "the bank root itself", KRBankStore::presetBankRoot() },
        { "a line break in its folder", inBank ("Dr\nums/" + ext ("Kick")) },
        { "a backslash in its name", inBank (ext ("Kick\\Snare")) },
        { "no path at all", juce::File() },
    };
    for (const auto& c : cases)
    {
        juce::String message;
        EXPECT_FALSE (KRBankStore::addFavourite (c.file, message)) << c.what;
        EXPECT_EQ (message, sentence) << c.what;
        EXPECT_FALSE (KRBankStore::isFavourite (c.file)) << c.what;
    }
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray (ext ("Kept")));
}

TEST_F (Favourites, StarsFollowRenamesAndMovesOfPresetsAndFolders)
{
    // DrumsX begins with the same letters as Drums but lies outside it, so its star must stay when
    // Drums moves: a match has to end at a path separator. A changed star keeps its position in
    // the list, and followed counts the changed entries, 2 when Drums takes Kick and Sub/Snare
    // along.
    const struct
    {
        const char* what;
        juce::String from, to;
        int followed;
        juce::StringArray after;   // every star, in list order
    } cases[] {
        { "a preset renamed", "Drums/" + ext ("Kick"), "Drums/" + ext ("Kick 2"), 1,
          { "Drums/" + ext ("Kick 2"), "Drums/Sub/" + ext ("Snare"), "DrumsX/" + ext ("A") } },
        { "a preset moved to another folder", "Drums/" + ext ("Kick"), "DrumsX/" + ext ("Kick"), 1,
          { "DrumsX/" + ext ("Kick"), "Drums/Sub/" + ext ("Snare"), "DrumsX/" + ext ("A") } },
        { "a folder renamed", "Drums", "Percussion", 2,
          { "Percussion/" + ext ("Kick"), "Percussion/Sub/" + ext ("Snare"), "DrumsX/" + ext ("A") } },
        { "a folder moved into another", "Drums", "Perc/Drums", 2,
          { "Perc/Drums/" + ext ("Kick"), "Perc/Drums/Sub/" + ext ("Snare"), "DrumsX/" + ext ("A") } },
        { "a sub-folder moved to the root", "Drums/Sub", "Sub", 1,
          { "Drums/" + ext ("Kick"), "Sub/" + ext ("Snare"), "DrumsX/" + ext ("A") } },
    };

    for (const auto& c : cases)
    {
        // Each row starts from an emptied bank, so files moved by the row before cannot stand in
        // for its own.
        TearDown();
        for (const auto& path : { "Drums/" + ext ("Kick"), "Drums/Sub/" + ext ("Snare"), "DrumsX/" + ext ("A") })
            bankFile (path);
        star ({ "Drums/" + ext ("Kick"), "Drums/Sub/" + ext ("Snare"), "DrumsX/" + ext ("A") });

        juce::String message = "stale";
        EXPECT_EQ (moveOnDisk (c.from, c.to, message), c.followed) << c.what;
        EXPECT_EQ (message, "") << c.what;
        EXPECT_EQ (KRBankStore::readFavourites(), c.after) << c.what;

        // Every star still names a preset that is there.
        EXPECT_EQ (existing().size(), 3) << c.what;
    }
}

TEST_F (Favourites, AMoveOntoAnotherStarMergesTheTwo)
{
    bankFile ("Old/" + ext ("Kick"));
    star ({ "Old/" + ext ("Kick"), "new/" + ext ("kick") });   // a stale star of the target, other case

    juce::String message;
    // Old/Kick becomes New/Kick, which equals new/kick apart from letter case. The list holds one
    // entry per preset, so a single star stays, spelled like the new path.
    EXPECT_EQ (moveOnDisk ("Old", "New", message), 1);
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("New/" + ext ("Kick")));
}

TEST_F (Favourites, StarsThatCannotFollowStayAndAreCounted)
{
    const auto kick = bankFile ("Drums/" + ext ("Kick"));
    bankFile ("Drums/" + ext ("Snare"));
    star ({ "Drums/" + ext ("Kick"), "Drums/" + ext ("Snare") });

    juce::String message;
    // A negative result counts the stars that had to stay: -1 for the one preset, -2 for both
    // below Drums. A target outside the bank and one with a backslash have no form the list can
    // store.
    EXPECT_EQ (KRBankStore::followFavouriteMove (kick, juce::File ("/tmp/" + ext ("Kick")), message), -1);
    EXPECT_EQ (KRBankStore::followFavouriteMove (inBank ("Drums"), inBank ("Dr\\ums"), message), -2);
    // A source outside the bank has no stars to carry along, and a move onto itself changes none,
    // so both give 0.
    EXPECT_EQ (KRBankStore::followFavouriteMove (juce::File ("/tmp/x"), kick, message), 0);
    EXPECT_EQ (KRBankStore::followFavouriteMove (kick, kick, message), 0);
    EXPECT_EQ (message, "");
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("Drums/" + ext ("Kick"), "Drums/" + ext ("Snare")));
}

TEST_F (Favourites, DeletingAFolderRemovesEveryStarBelowIt)
{
    star ({ "Drums/" + ext ("Kick"), "DrumsX/" + ext ("A"), "drums/Sub/" + ext ("Snare"), "Drums" });

    juce::String message = "stale";
    // Three entries match: Drums/Kick, drums/Sub/Snare despite its letter case, and Drums itself.
    // The test creates no such folder, so removal works from the paths in the list.
    EXPECT_EQ (KRBankStore::removeFavourite (inBank ("Drums"), message), 3);
    EXPECT_EQ (message, "");
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("DrumsX/" + ext ("A")));

    EXPECT_EQ (KRBankStore::removeFavourite (inBank ("DrumsX/" + ext ("A")), message), 1);
    EXPECT_EQ (KRBankStore::removeFavourite (juce::File ("/tmp"), message), 0);
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray());
}

TEST_F (Favourites, AFolderBesideItsCaseVariantKeepsItsOwnStars)
{
    // "Drums" and "drums" are two folders here; a star spelled like neither ("DRUMS") is a stale
    // star of whichever one is operated on.
    bankFile ("Drums/" + ext ("Kick"));
    bankFile ("drums/" + ext ("Loop"));
    const juce::StringArray both { "Drums/" + ext ("Kick"), "drums/" + ext ("Loop"), "DRUMS/" + ext ("Old") };

    star (both);
    juce::String message;
    // Kick and the stale DRUMS entry move, which makes 2. Loop stays because the folder drums
    // exists and owns it, although both names are equal when case is ignored.
    EXPECT_EQ (moveOnDisk ("Drums", "Perc/Drums", message), 2);
    EXPECT_EQ (KRBankStore::readFavourites(),
               juce::StringArray ("Perc/Drums/" + ext ("Kick"), "drums/" + ext ("Loop"), "Perc/Drums/" + ext ("Old")));
    EXPECT_EQ (moveOnDisk ("Perc/Drums", "Drums", message), 2);

    star (both);
    // The folder is deleted before its stars, so the store has to decide with only drums left on
    // disk, and Loop must still be kept.
    ASSERT_TRUE (inBank ("Drums").deleteRecursively());
    EXPECT_EQ (KRBankStore::removeFavourite (inBank ("Drums"), message), 2);
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("drums/" + ext ("Loop")));
}

TEST_F (Favourites, PruningKeepsTheStarsWhenMuchOfTheListIsGone)
{
    // Losing five of ten removes nothing, since so large a gap may mean that the presets are
    // merely out of reach for now; four of ten are removed. Very short lists are treated
    // otherwise: one missing of two is also half, yet it goes.
    const struct { const char* what; int present, missing; bool enabled; int removed; } cases[] {
        { "half of ten gone", 5, 5, true, 0 },
        { "four of ten gone", 6, 4, true, 4 },
        { "the only star gone", 0, 1, true, 1 },
        { "one of two gone", 1, 1, true, 1 },
        { "nothing gone", 3, 0, true, 0 },
        { "pruning not enabled", 1, 1, false, 0 },
    };
    for (const auto& c : cases)
    {
        TearDown();
        juce::StringArray list, present;
        for (int i = 0; i < c.present; ++i)
        {
            bankFile (ext ("Here " + juce::String (i)));
            present.add (ext ("Here " + juce::String (i)));
        }
        list = present;
        for (int i = 0; i < c.missing; ++i)
            list.add (ext ("Gone " + juce::String (i)));
        star (list);

        EXPECT_EQ (KRBankStore::pruneMissingFavourites (c.enabled), c.removed) << c.what;
        EXPECT_EQ (KRBankStore::readFavourites(), c.removed > 0 ? present : list) << c.what;
    }

    // An entry that names no file at all counts as missing.
    star ({ ext ("Here 0"), ext ("Here 1"), "a/../" + ext ("Here 0") });
    bankFile (ext ("Here 0"));
    bankFile (ext ("Here 1"));
    // Two of the three names are real. The one with .. in it is not accepted as a path, although
    // it would lead to Here 0 once resolved.
    EXPECT_EQ (KRBankStore::pruneMissingFavourites (true), 1);
}

TEST_F (Favourites, TheViewListsExistingStarsInNaturalPathOrder)
{
    for (const auto& path : { "A/" + ext ("Preset 10"), "A/" + ext ("Preset 2"), ext ("B"), "A/Sub/" + ext ("Z") })
        bankFile (path);
    star ({ ext ("B"), "A/" + ext ("Preset 10"), "A/" + ext ("Gone"), "A/Sub/" + ext ("Z"), "A/" + ext ("Preset 2") });

    // Natural order compares digits as numbers, so Preset 2 stands before Preset 10. The order of
    // the stored list plays no part, and Gone is left out.
    EXPECT_EQ (existing(), juce::StringArray ("A/" + ext ("Preset 2"), "A/" + ext ("Preset 10"), "A/Sub/" + ext ("Z"), ext ("B")));
}

TEST_F (Favourites, AFailedSaveChangesNothingAndSaysSo)
{
    const auto kick = bankFile ("Drums/" + ext ("Kick"));
    const auto snare = bankFile ("Drums/" + ext ("Snare"));
    star ({ "Drums/" + ext ("Kick"), ext ("Gone") });
    const auto before = bytesOf (globalsFile());
    const juce::String sentence { "The favorites list could not be saved (the settings file is not writable, or the "
                                  "disk is full). Nothing was changed; the stars are as they were." };

    // Saves of the globals file are refused while this object lives.
    RefusedSaves refused (globalsFile());
    // The return values keep their meaning when a save fails: addFavourite gives the unchanged
    // state, while the move and the removal still give the number of matching stars. A caller
    // therefore learns of the failure from the message, not from the count.
    juce::String message;
    EXPECT_FALSE (KRBankStore::addFavourite (snare, message));   // it was not starred before
    EXPECT_EQ (message, sentence);
    EXPECT_TRUE (KRBankStore::addFavourite (kick, message));     // it still is
    EXPECT_EQ (message, sentence);
    EXPECT_EQ (KRBankStore::followFavouriteMove (inBank ("Drums"), inBank ("Perc"), message), 1);
    EXPECT_EQ (message, sentence);
    EXPECT_EQ (KRBankStore::removeFavourite (kick, message), 1);
    EXPECT_EQ (message, sentence);
    EXPECT_EQ (KRBankStore::pruneMissingFavourites (true), 0);   // one of two gone, but not saved

    // Nothing reached the file later either.
    EXPECT_EQ (bytesOf (globalsFile()), before);
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("Drums/" + ext ("Kick"), ext ("Gone")));
}
