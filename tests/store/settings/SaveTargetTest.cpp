/*
 * Checks the decision behind SAVE and SAVE AS: where a preset goes, whether the loaded file moves
 * there, and with which sentence a save is refused. saveOverProblem takes the loaded file, its
 * remembered modification time, the folder shown, the mode and the name, and gives back either a
 * problem or a target with an optional renameFrom. Smaller checks on times, case variants and
 * missing folders are tested on their own. The last test joins real saves with the bank index,
 * which must agree with the save checks on one time in milliseconds.
 */
#include "SettingsTestSupport.h"
#include "store/BankIndexWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Where SAVE and SAVE AS put a preset, and every refusal with its sentence.

using q7384p::KRBankStore;

namespace
{
juce::String ext (const juce::String& stem) { return stem + ProductStrings::presetExtension; }

class SaveTarget : public ScratchFolder
{
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        // CON is on disk although the rules for new names refuse it: SAVE may still write over
        // such a preset, while SAVE AS turns the name down.
        for (const auto& name : { "Kick", "Snare", "CON" })
            writeBytes (preset (name), "x", 1);
    }

    juce::int64 timeOf (const juce::String& name) const { return KRBankStore::modificationTimeMs (preset (name)); }
};

const juce::String changedOnDiskSentence { "Changed on disk since you loaded it (another instance, or the file manager). "
                                           "Reload it, or use SAVE AS." };
} // namespace

TEST_F (SaveTarget, EveryRefusalHasItsSentence)
{
    // Written in place: a temporary name beside it would be longer than a file name may be.
    const auto longName = juce::String::repeatedString ("n", 231);
    {
        // At 231 bytes the name is one over the limit of 230 that the refusal gives, yet such a
        // file can exist, so SAVE has to have an answer for it.
        juce::FileOutputStream out (preset (longName));
        ASSERT_TRUE (out.openedOk() && out.write ("x", 1));
    }
    writeBytes (file ("Moved/" + ext ("Pad")), "x", 1);
    ASSERT_TRUE (file ("Folder" + ProductStrings::presetExtension).createDirectory().wasOk());
    writeBytes (file ("Case/" + ext ("Kick")), "x", 1);
    writeBytes (file ("Case/" + ext ("kick")), "x", 1);

    // A link to nowhere looks absent to an existence test that follows links, but it still takes
    // up the name.
    ASSERT_EQ (::symlink ("Nowhere/Gone.Q7384Preset", preset ("Dangling").getFullPathName().toRawUTF8()), 0);
    const auto stale = timeOf ("Kick") - 5000;
    // The rows also fix the order of the checks: a bad name is reported before the lack of a
    // loaded preset, and a reserved name before a taken one, since CON exists in the folder.
    const struct
    {
        const char* what;
        juce::File loaded;
        // 0 means that no time is remembered, and then the file is not judged as changed.
        juce::int64 time;
        bool saveAs;
        juce::String name;
        juce::String problem;
    } cases[] {
        { "SAVE with nothing loaded", {}, 0, false, "Kick 2",
          "Nothing loaded to overwrite. Use SAVE AS (or load a preset first)." },
        { "SAVE with nothing loaded and a bad name: the name first", {}, 0, false, "a/b",
          "Names cannot contain  / \\ : * ? \" < > |" },
        { "SAVE under a new, invalid name", preset ("Kick"), 0, false, "  ",
          "The name is empty." },
        { "SAVE over a name longer than today's limit", preset (longName), 0, false, longName,
          "That preset's file name is too long to save over (the limit is 230 bytes). Use SAVE AS." },
        { "SAVE when the loaded preset's folder is gone", file ("Gone/" + ext ("Pad")), 0, false, "Pad",
          "The folder that held the loaded preset was renamed, moved or deleted outside Q7384. Q7384 does not guess "
          "which folder it became. Open the preset again, or use SAVE AS." },
        { "SAVE when a folder took the preset's name", file ("Folder" + ProductStrings::presetExtension), 0, false, "Folder",
          "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS." },
        { "SAVE when the preset's file is gone", file ("Moved/" + ext ("Lost")), 0, false, "Lost",
          "The loaded preset's file is gone (moved or deleted outside Q7384). Use SAVE AS." },
        { "SAVE after another writer changed the time", preset ("Kick"), stale, false, "Kick",
          changedOnDiskSentence },
        { "SAVE beside a case variant of the file", file ("Case/" + ext ("Kick")),
          KRBankStore::modificationTimeMs (file ("Case/" + ext ("Kick"))), false, "Kick", changedOnDiskSentence },
        { "SAVE under a new name that is taken", preset ("Kick"), 0, false, "Snare",
          "Renaming to \"Snare\" would overwrite an existing preset. Rename or delete it first." },
        { "SAVE AS of a reserved name", {}, 0, true, "CON",
          "That name is reserved on Windows." },
        { "SAVE AS onto the loaded preset", preset ("Kick"), 0, true, "Kick",
          "That IS the loaded preset. Use SAVE." },
        { "SAVE AS onto another preset", preset ("Kick"), 0, true, "Snare",
          "\"Snare\" is taken here. Pick another name, or rename the other one first." },
        { "SAVE AS onto a symbolic link that leads nowhere", {}, 0, true, "Dangling",
          "\"Dangling\" is taken here by a symbolic link that leads to no preset. Pick another name, or remove the link first." },
    };

    for (const auto& c : cases)
    {
        const auto result = KRBankStore::saveOverProblem (c.loaded, c.time, folder, c.saveAs, c.name);
        EXPECT_EQ (result.problem, c.problem) << c.what;
        // A refusal leaves both files empty, so a caller that went on would have no path to write
        // to or rename.
        EXPECT_EQ (result.target, juce::File()) << c.what;
        EXPECT_EQ (result.renameFrom, juce::File()) << c.what;
    }
}

TEST_F (SaveTarget, AnAcceptedSaveNamesItsTargetAndWhatMovesThere)
{
    ASSERT_TRUE (KRBankStore::saveDefaultWindowSize (1000, false));
    const auto defaultFile = KRBankStore::defaultPresetFile();
    const auto other = folder.getChildFile ("Other");

    const struct
    {
        const char* what;
        juce::File loaded;
        juce::int64 time;
        bool saveAs;
        juce::String name;
        // renameFrom names the file that should move to the target, as Kick does to Kick 2. For
        // the Default it stays empty, so Start becomes a second file and the Default remains.
        juce::File target, renameFrom;
    } cases[] {
        { "SAVE over the loaded preset", preset ("Kick"), timeOf ("Kick"), false, "Kick", preset ("Kick"), {} },
        { "SAVE over a preset whose old name breaks today's rules", preset ("CON"), 0, false, "CON", preset ("CON"), {} },
        { "SAVE under a new name", preset ("Kick"), timeOf ("Kick"), false, "Kick 2", preset ("Kick 2"), preset ("Kick") },
        { "SAVE of the Default under a new name keeps the Default", defaultFile, 0, false, "Start",
          defaultFile.getSiblingFile (ext ("Start")), {} },
        { "SAVE AS into the folder shown", preset ("Kick"), 0, true, "Kick", other.getChildFile (ext ("Kick")), {} },
        { "SAVE AS with nothing loaded", {}, 0, true, "New", preset ("New"), {} },
    };

    for (const auto& c : cases)
    {
        // Just the row with SAVE AS and a loaded preset is shown the other folder; in its own
        // folder the name Kick would be refused as the loaded preset. The test does not create
        // Other, so the target's folder need not exist yet.
        const auto shown = c.saveAs && c.loaded != juce::File() ? other : folder;
        const auto result = KRBankStore::saveOverProblem (c.loaded, c.time, shown, c.saveAs, c.name);
        EXPECT_EQ (result.problem, "") << c.what;
        EXPECT_EQ (result.target.getFullPathName(), c.target.getFullPathName()) << c.what;
        EXPECT_EQ (result.renameFrom.getFullPathName(), c.renameFrom.getFullPathName()) << c.what;
    }
}

TEST_F (SaveTarget, ChangedOnDiskComparesTheRememberedTimeAndLooksForCaseVariants)
{
    const auto time = timeOf ("Kick");
    EXPECT_FALSE (KRBankStore::changedOnDisk (preset ("Kick"), time));
    // A file older than remembered, here by 1 ms, counts as changed too: the times have to be
    // equal, not merely no newer.
    EXPECT_TRUE (KRBankStore::changedOnDisk (preset ("Kick"), time + 1));
    EXPECT_FALSE (KRBankStore::changedOnDisk (preset ("Missing"), 0));
    // A file that vanished counts as changed if a time was remembered; with 0 there is none to
    // compare.
    EXPECT_TRUE (KRBankStore::changedOnDisk (preset ("Missing"), time));

    // The time is compared to the millisecond, not to JUCE's whole seconds.
    const auto second = time - time % 1000;
    // The access time is left alone and the modification time is set to the middle of the second.
    // If time were 7250 ms, second would be 7000 and the file would get 7500, which whole seconds
    // could not tell from 7000.
    const struct timespec times[2] { { 0, UTIME_OMIT }, { (time_t) (second / 1000), 500 * 1000000 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, preset ("Kick").getFullPathName().toRawUTF8(), times, 0), 0);
    EXPECT_EQ (KRBankStore::modificationTimeMs (preset ("Kick")), second + 500);
    EXPECT_TRUE (KRBankStore::changedOnDisk (preset ("Kick"), second));

    EXPECT_EQ (KRBankStore::findCaseVariant (preset ("Kick")), "");
    writeBytes (preset (".kick"), "x", 1);
    writeBytes (preset ("KICK"), "x", 1);
    // The leading dot makes .kick a different name, so KICK is the one found.
    EXPECT_EQ (KRBankStore::findCaseVariant (preset ("Kick")), ext ("KICK"));
    // The time matches exactly, so the variant alone makes the file count as changed.
    EXPECT_TRUE (KRBankStore::changedOnDisk (preset ("Kick"), KRBankStore::modificationTimeMs (preset ("Kick"))));

    // Hidden entries and folders count as variants too.
    EXPECT_EQ (KRBankStore::findCaseVariant (preset (".KICK")), ext (".kick"));
    ASSERT_TRUE (file ("snare" + ProductStrings::presetExtension).createDirectory().wasOk());
    EXPECT_EQ (KRBankStore::findCaseVariant (preset ("Snare")), ext ("snare"));
}

TEST_F (SaveTarget, TheLoadedFolderGoneSentencesDependOnWhatIsThere)
{
    EXPECT_EQ (KRBankStore::loadedFolderGoneMessage (file ("Nowhere/" + ext ("Pad"))),
               "The folder that held the loaded preset was renamed, moved or deleted outside Q7384. Q7384 does not "
               "guess which folder it became. Open the preset again, or use SAVE AS.");
    EXPECT_EQ (KRBankStore::loadedFolderGoneMessage (folder),
               "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS.");
    EXPECT_EQ (KRBankStore::loadedFolderGoneMessage (preset ("Gone")),
               "The loaded preset's file is gone (moved or deleted outside Q7384). Use SAVE AS.");
}

TEST_F (SaveTarget, SavingAgainWithinOneSecondFindsNothingChangedAndEveryoneSeesTheSave)
{
    // The bank index, its fingerprint and the save checks all judge "changed since" by one time:
    // a save, a load and a second save within one second must neither be refused as changed on
    // disk nor be missed by the index.
    const auto root = KRBankStore::presetBankRoot();
    const auto target = juce::File (root.getFullPathName() + "/Within One Second" + ProductStrings::presetExtension);
    // The note marks which save a document came from, so the index entries below show whether they
    // hold the first or the second.
    const auto note = [] (const juce::String& text)
    {
        juce::XmlElement document (ProductStrings::stateType);
        KRBankStore::setExtraChild (document, "kr_q7384_presetnote", text);
        return document;
    };

    // Starts early in a second, so that everything below happens inside it.
    while (juce::Time::currentTimeMillis() % 1000 > 200)
        juce::Thread::sleep (10);

    // The loop above ends at most 200 ms into a second, which leaves about 800 ms for two saves
    // and two index runs.
    ASSERT_TRUE (KRBankStore::writeFileAtomically (target, note ("first"), 0, -1, false));
    struct stat written {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &written), 0);
    // Without fractions of a second both saves would carry the same time and could not be told
    // apart.
    if (written.st_mtim.tv_nsec == 0)
        GTEST_SKIP() << "this file system keeps whole seconds";

    BankIndex loaded;
    ASSERT_TRUE (buildBankIndex (root, nullptr, loaded, nullptr, 2000));
    const auto& entry = loaded.entries[(size_t) loaded.pathToEntry.at (target.getFullPathName())];
    EXPECT_EQ (entry.note, "first");
    const auto loadedTime = entry.modificationTime;   // what a load from the list remembers
    EXPECT_EQ (loadedTime, KRBankStore::modificationTimeMs (target));

    EXPECT_FALSE (KRBankStore::changedOnDisk (target, loadedTime));
    const auto check = KRBankStore::saveOverProblem (target, loadedTime, root, false, "Within One Second");
    EXPECT_EQ (check.problem, juce::String());
    juce::Thread::sleep (20);   // past the file system's clock tick
    EXPECT_TRUE (KRBankStore::writeFileAtomically (check.target, note ("second"), loadedTime, target.getSize(), false));

    BankIndex after;
    // The first index is passed in as well, so an entry wrongly taken over from it would still
    // show the note "first".
    ASSERT_TRUE (buildBankIndex (root, nullptr, after, &loaded, 2000));
    EXPECT_EQ (after.entries[(size_t) after.pathToEntry.at (target.getFullPathName())].note, "second");
    EXPECT_NE (after.fingerprint, loaded.fingerprint);
    // The bank lies outside the scratch folder, so the test removes its preset itself.
    target.deleteFile();
}
