/*
 * Sets up files in the older folders and the bank, runs the start-up work, then compares the files
 * on disk, the shared flags and the exact log lines. The work is started through makeProcessor(),
 * which runs it once per process, or by calling migrateLegacySettingsFiles() and
 * migrateLegacyFavourites() directly, which lets one process repeat a pass as several starts
 * would. Old files must be in place before the pass runs, and a RecordingLogger must be alive by
 * then to catch its lines. Hooks that refuse a rename or a save live in scoped objects, so the
 * code after the scope sees normal behaviour again.
 */
#include "SettingsTestSupport.h"
#include "store/StartupJobs.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// The jobs the first processor of a process runs: older settings files move into the Settings
// folder, the old favourites list moves into the current one once, and the UI switches are read.
// Each scenario runs in a process and a home of its own (see CMakeLists.txt): the jobs run once
// per process, and the migration once per user.

using q7384p::KRBankStore;

namespace
{
const juce::String prefix { ProductStrings::folderName + " favourites migration" };
// Compared with the log to the letter, so a change of wording in the store has to be made here
// too.
const juce::String saveFailedSentence { "The favorites list could not be saved (the settings file is not writable, or "
                                        "the disk is full). Nothing was changed; the stars are as they were." };

juce::String ext (const juce::String& stem) { return stem + ProductStrings::presetExtension; }

// A move keeps the file name, so the same name serves for the older folders and for the Settings
// folder.
juce::String settingsName (const juce::String& stem) { return ProductStrings::folderName + "_" + stem + ".settings"; }

// The already starred lines are part of the kept ones and are not added again, while the dropped
// total is outside plus missing. For example, summary (8, 2, 1, 4, 2) reads 8 lines, 2 kept (1
// already starred), 6 dropped (4 outside the bank, 2 file missing), and 2 + 6 gives the 8.
juce::String summary (int lines, int kept, int already, int outside, int missing)
{
    return prefix + ": " + juce::String (lines) + " in " + settingsName ("Presets") + ", " + juce::String (kept)
         + " kept (" + juce::String (already) + " already starred), " + juce::String (outside + missing) + " dropped ("
         + juce::String (outside) + " outside the bank, " + juce::String (missing) + " file missing).";
}

// The second key is a bystander: tests look for it afterwards to see that the migration takes out
// its own key and leaves the rest of the file.
void writeLegacyFavourites (const juce::File& file, const juce::String& lines)
{
    writeSettings (file, { { "favoritePresets", lines }, { "lastFolder", "Drums" } });
}

// Gives "1" once the pass has completed, and "<missing>" while the key or the whole globals file
// is absent.
juce::String marker() { return storedValue (globalsFile(), "favourites_migrated"); }

TEST (StartupJobs, AFirstStartWithNoSettingsCreatesNothing)
{
    RecordingLogger log;
    const auto processor = makeProcessor();

    EXPECT_FALSE (SettingsFiles::legacyMakerFolder().exists());
    // With no globals file the defaults hold: tooltips off, wheel on.
    EXPECT_EQ (SharedFlags::tooltipsOn.load(), 0);
    EXPECT_EQ (SharedFlags::wheelOn.load(), 1);
    EXPECT_EQ (log.lines, juce::StringArray());
}

TEST (StartupJobs, OlderSettingsFilesMoveInBeforeTheyAreRead)
{
    const auto productFolder = SettingsFiles::legacyProductFolder();
    const auto makerFolder = SettingsFiles::legacyMakerFolder();
    // Both values are the opposite of the defaults, so the flags checked at the end can only have
    // come from this file.
    writeSettings (productFolder.getChildFile (settingsName ("Globals")), { { "tooltip_on", "1" }, { "wheel_on", "0" } });
    writeSettings (makerFolder.getChildFile (settingsName ("Extra")), { { "x", "1" } });
    // Two near misses: this one has the right ending but a foreign prefix, the next one the right
    // prefix but another ending. A file needs both to be moved.
    writeText (makerFolder.getChildFile ("Other_Globals.settings"), "not ours");
    writeText (productFolder.getChildFile (ProductStrings::folderName + "_Notes.txt"), "not settings");
    // The Settings folder must not exist yet, so that the move has to create it.
    ASSERT_FALSE (SettingsFiles::settingsFolder().exists());

    const auto processor = makeProcessor();

    const auto settings = SettingsFiles::settingsFolder();
    EXPECT_TRUE (settings.getChildFile (settingsName ("Globals")).existsAsFile());
    EXPECT_TRUE (settings.getChildFile (settingsName ("Extra")).existsAsFile());
    EXPECT_FALSE (productFolder.getChildFile (settingsName ("Globals")).exists());
    EXPECT_FALSE (makerFolder.getChildFile (settingsName ("Extra")).exists());
    EXPECT_TRUE (makerFolder.getChildFile ("Other_Globals.settings").existsAsFile());
    EXPECT_TRUE (productFolder.getChildFile (ProductStrings::folderName + "_Notes.txt").existsAsFile());

    // The switches were read from the file that had just moved in.
    EXPECT_EQ (SharedFlags::tooltipsOn.load(), 1);
    EXPECT_EQ (SharedFlags::wheelOn.load(), 0);
}

TEST (StartupJobs, AFileAlreadyInTheSettingsFolderIsNeverReplaced)
{
    const auto productFolder = SettingsFiles::legacyProductFolder();
    writeSettings (globalsFile(), { { "wheel_on", "0" } });
    writeSettings (productFolder.getChildFile (settingsName ("Globals")), { { "wheel_on", "1" } });
    writeSettings (productFolder.getChildFile (settingsName ("New")), { { "x", "1" } });
    // A folder whose name matches in full. Only files are moved, so it has to stay where it is.
    ASSERT_TRUE (productFolder.getChildFile (settingsName ("Folder")).createDirectory().wasOk());
    const auto newer = bytesOf (globalsFile());
    const auto older = bytesOf (productFolder.getChildFile (settingsName ("Globals")));

    // In the second round "New" has already moved and the clash over "Globals" is still there; the
    // outcome must be the same.
    for (int start = 0; start < 2; ++start)
    {
        migrateLegacySettingsFiles();
        EXPECT_EQ (bytesOf (globalsFile()), newer);
        EXPECT_EQ (bytesOf (productFolder.getChildFile (settingsName ("Globals"))), older);
        EXPECT_TRUE (SettingsFiles::settingsFolder().getChildFile (settingsName ("New")).existsAsFile());
        EXPECT_TRUE (productFolder.getChildFile (settingsName ("Folder")).isDirectory());
        EXPECT_FALSE (SettingsFiles::settingsFolder().getChildFile (settingsName ("Folder")).exists());
    }
}

// Makes every rename out of the older folder fail as a rename onto another file system does.
class OtherFileSystem
{
public:
    // The hook takes the place of the real rename, so it has to set errno as well as return false:
    // EXDEV is how a rename reports that the target is on another file system.
    OtherFileSystem()
    {
        settingsMoveHooks().rename = [] (const juce::File&, const juce::File&)
        {
            errno = EXDEV;
            return false;
        };
    }
    // The write hooks are cleared here too, because a test may install one while this object
    // lives, and it must not reach later writes.
    ~OtherFileSystem()
    {
        settingsMoveHooks() = {};
        KRBankStore::writeHooks() = {};
    }
};

// Fits only files that come from the product folder, since that path is written into the sentence;
// the tail tells what became of the file.
juce::String moveLine (const juce::String& name, const juce::String& tail)
{
    return ProductStrings::folderName + " settings move: " + name + " from "
         + SettingsFiles::legacyProductFolder().getFullPathName() + tail;
}

// Lists folders and hidden files as well, so a leftover temporary copy shows up. The names are
// sorted because a directory scan promises no order.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// Shared by the simulated and the real case. The caller has to provide an existing Settings folder
// and a rename that fails with EXDEV; without the latter the log line would not match.
void expectMovedAcross (const juce::String& what)
{
    const auto older = SettingsFiles::legacyProductFolder().getChildFile (settingsName ("Globals"));
    writeSettings (older, { { "tooltip_on", "1" }, { "favourites", "A.Q7384Preset" } });
    const auto bytes = bytesOf (older);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE (SettingsFiles::settingsFolder().isDirectory()) << what;

    RecordingLogger log;
    migrateLegacySettingsFiles();

    EXPECT_EQ (bytesOf (globalsFile()), bytes) << what;
    EXPECT_FALSE (older.exists()) << what;
    // Comparing the full listing, not just the one file, proves that no intermediate copy stays
    // behind.
    EXPECT_EQ (namesIn (SettingsFiles::settingsFolder()), juce::StringArray (settingsName ("Globals"))) << what;
    EXPECT_EQ (log.lines, juce::StringArray (moveLine (settingsName ("Globals"), " was copied to "
                                                       + SettingsFiles::settingsFolder().getFullPathName()
                                                       + ", on another file system, and the old file removed."))) << what;
    // Reading through the store shows that the copy is usable as the current globals file, beyond
    // having equal bytes.
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("A.Q7384Preset")) << what;
}
} // namespace

TEST (StartupJobs, AFileOnAnotherFileSystemIsCopiedCheckedAndOnlyThenRemoved)
{
    // Made by hand because expectMovedAcross() demands that the folder is there.
    SettingsFiles::settingsFolder().createDirectory();
    {
        const OtherFileSystem otherFileSystem;
        expectMovedAcross ("a refused rename");
    }

    // A file that takes the name while the copy is made wins: the copy goes, the old file stays.
    const auto older = SettingsFiles::legacyProductFolder().getChildFile (settingsName ("Extra"));
    writeSettings (older, { { "x", "old" } });
    const auto oldBytes = bytesOf (older);
    const auto appeared = SettingsFiles::settingsFolder().getChildFile (settingsName ("Extra"));
    // Declared after the first one has gone out of scope, since its destructor clears the hooks
    // for everybody.
    const OtherFileSystem otherFileSystem;
    // Creates the rival file at the last moment, just before the copy takes its final name.
    // Returning true lets the write go on, so it is the move itself that has to notice the clash.
    KRBankStore::writeHooks().beforeReplace = [appeared] (const juce::File&, const juce::File& target)
    {
        if (target == appeared)
            writeSettings (appeared, { { "x", "new" } });
        return true;
    };

    RecordingLogger log;
    migrateLegacySettingsFiles();

    EXPECT_EQ (bytesOf (older), oldBytes);
    EXPECT_EQ (storedValue (appeared, "x"), "new");
    // "Globals" is still there from the first half; beyond the rival "Extra" nothing was added, so
    // the abandoned copy is gone.
    EXPECT_EQ (namesIn (SettingsFiles::settingsFolder()), juce::StringArray (settingsName ("Extra"), settingsName ("Globals")));
    EXPECT_EQ (log.lines, juce::StringArray (moveLine (settingsName ("Extra"), " was not copied: a file of that name "
                                                       "appeared in the Settings folder; it stays where it is.")));
}

// The same move as above with no hook installed: the kernel itself refuses the rename.
TEST (StartupJobs, ASettingsFolderOnATmpfsReceivesTheOlderFiles)
{
    struct stat shm, home;
    const auto base = SettingsFiles::legacyProductFolder();
    // Created first because stat() can only give the device number of a path that exists.
    ASSERT_TRUE (base.createDirectory().wasOk());
    // An equal device number would mean one file system, where the rename succeeds and the copy
    // path is never taken, so the test is skipped.
    if (::stat ("/dev/shm", &shm) != 0 || ! S_ISDIR (shm.st_mode) || ::access ("/dev/shm", W_OK) != 0
        || ::stat (base.getFullPathName().toRawUTF8(), &home) != 0 || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "no writable /dev/shm on a file system of its own";

    // mkdtemp() replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/dev/shm/velloran-settings-XXXXXX";
    ASSERT_NE (::mkdtemp (pattern), nullptr);
    // Removes the folder in its destructor, so it also goes when an ASSERT below leaves the test
    // early.
    const struct Elsewhere
    {
        juce::File folder;
        ~Elsewhere() { folder.deleteRecursively(); }
    } elsewhere { juce::File (pattern) };
    // The link takes the place of the Settings folder, so nothing may exist under that name
    // before; symlink() fails on an existing path.
    ASSERT_EQ (::symlink (pattern, SettingsFiles::settingsFolder().getFullPathName().toRawUTF8()), 0);

    expectMovedAcross ("a real tmpfs");
}

TEST (StartupJobs, ADamagedGlobalsFileIsKeptAsideSoTheMarkerHolds)
{
    const auto kick = bankFile ("Drums/" + ext ("Kick"));
    // Cut off in the middle of an attribute, so the file cannot be parsed as XML.
    writeText (globalsFile(), "<PROPERTIES><VALUE name=\"favourites\" val=\"Dru");
    writeLegacyFavourites (legacyPresetsFile(), kick.getFullPathName());

    RecordingLogger log;
    const auto processor = makeProcessor();

    // The damaged file must not block the pass: both the marker and the star are found in a
    // globals file that can be read again.
    EXPECT_EQ (marker(), "1");
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("Drums/" + ext ("Kick")));
    EXPECT_EQ (log.lines, juce::StringArray (summary (1, 1, 0, 0, 0)));
    // The ending is added after the full name, giving "….settings.damaged", so the kept copy no
    // longer ends like a settings file.
    const auto keptAs = globalsFile().getSiblingFile (globalsFile().getFileName() + ".damaged");
    EXPECT_EQ (keptAs.loadFileAsString(), "<PROPERTIES><VALUE name=\"favourites\" val=\"Dru");
    EXPECT_TRUE (GlobalSettingsFile::takeDamagedNotice().contains (keptAs.getFileName()));
}

TEST (StartupJobs, OldFavouritesMoveInOncePerProcessAndTheOldKeyGoes)
{
    const auto kick = bankFile ("Drums/" + ext ("Kick"));
    const auto snare = bankFile ("Drums/" + ext ("Snare"));
    // Still in an older folder: the file move runs first, so the migration finds it.
    const auto olderPlace = SettingsFiles::legacyProductFolder().getChildFile (settingsName ("Presets"));
    // Three lines, of which two are counted: the lower-case path repeats the first when case is
    // ignored. The third is relative, not a full path, and so counts as outside the bank, which
    // gives summary (2, 1, 0, 1, 0).
    writeLegacyFavourites (olderPlace, kick.getFullPathName() + "\n" + kick.getFullPathName().toLowerCase()
                                           + "\nDrums/" + ext ("Kick"));

    RecordingLogger log;
    {
        const auto first = makeProcessor();
        const auto second = makeProcessor();
    }

    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("Drums/" + ext ("Kick")));
    EXPECT_EQ (marker(), "1");
    EXPECT_EQ (log.lines, juce::StringArray (summary (2, 1, 0, 1, 0)));
    // Only the migrated key goes; the file stays with its other values.
    EXPECT_EQ (storedValue (legacyPresetsFile(), "favoritePresets"), "<missing>");
    EXPECT_EQ (storedValue (legacyPresetsFile(), "lastFolder"), "Drums");

    // The jobs ran once for this process: a later processor moves nothing, whatever the files say.
    writeLegacyFavourites (legacyPresetsFile(), snare.getFullPathName());
    // This rewrite also drops the marker, so the once-per-process rule alone can keep the third
    // processor from starring the snare.
    writeSettings (globalsFile(), { { "favourites", "Drums/" + ext ("Kick") } });
    const auto third = makeProcessor();
    EXPECT_FALSE (KRBankStore::isFavourite (snare));
    EXPECT_EQ (log.lines.size(), 1);
}

TEST (StartupJobs, TheSummaryCountsEveryKindOfLine)
{
    const auto starred = bankFile (ext ("Starred"));
    const auto fresh = bankFile ("Pads/" + ext ("Fresh"));
    // A backslash is an ordinary character in a Linux file name. The file exists below the bank
    // root, yet its line is counted as outside.
    const auto odd = bankFile ("Odd\\Folder/" + ext ("Bass"));
    // Starred beforehand, so that one old line meets an entry that is already in the list.
    ASSERT_TRUE (KRBankStore::writeFavourites ({ ext ("Starred") }));
    // Mixes CRLF, LF and a lone CR, with an empty and a blank line that are not counted. Of the 8
    // lines left, Starred and Fresh are kept; /tmp, ~/, the relative path and the backslash folder
    // are outside; Gone and the folder Pads are missing.
    writeLegacyFavourites (legacyPresetsFile(),
                           starred.getFullPathName() + "\r\n\n  \n" + fresh.getFullPathName() + "\r"
                               + inBank ("Pads/" + ext ("Gone")).getFullPathName() + "\n/tmp/" + ext ("Outside")
                               + "\n~/" + ext ("Home") + "\nrelative/" + ext ("Path") + "\n" + odd.getFullPathName()
                               + "\n" + inBank ("Pads").getFullPathName());

    RecordingLogger log;
    migrateLegacyFavourites();

    // Already starred and new both count as kept; a folder is no preset file.
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray (ext ("Starred"), "Pads/" + ext ("Fresh")));
    EXPECT_EQ (log.lines, juce::StringArray (summary (8, 2, 1, 4, 2)));
    EXPECT_EQ (marker(), "1");

    // Once per user: with the marker stored the pass never runs again.
    writeLegacyFavourites (legacyPresetsFile(), inBank ("Pads/" + ext ("Fresh 2")).getFullPathName());
    // The preset really exists, so only the marker can be the reason that it is not starred.
    bankFile ("Pads/" + ext ("Fresh 2"));
    migrateLegacyFavourites();
    EXPECT_EQ (log.lines.size(), 1);
    EXPECT_EQ (KRBankStore::readFavourites().size(), 2);
}

// An empty value differs from an absent key: the pass completes, logs its zeros and sets the
// marker.
TEST (StartupJobs, AnEmptyOldListIsMigratedAndItsKeyRemoved)
{
    writeLegacyFavourites (legacyPresetsFile(), "");
    RecordingLogger log;
    migrateLegacyFavourites();

    EXPECT_EQ (log.lines, juce::StringArray (summary (0, 0, 0, 0, 0)));
    EXPECT_EQ (marker(), "1");
    EXPECT_EQ (storedValue (legacyPresetsFile(), "favoritePresets"), "<missing>");
    EXPECT_EQ (storedValue (legacyPresetsFile(), "lastFolder"), "Drums");
}

TEST (StartupJobs, NoOldListMeansNoMarker)
{
    RecordingLogger log;
    migrateLegacyFavourites();                      // no old file at all
    writeSettings (legacyPresetsFile(), { { "lastFolder", "Drums" } });
    migrateLegacyFavourites();                      // an old file without the key
    writeText (legacyPresetsFile(), "<PROPERTIES><VALUE name=\"favoritePresets\" val=\"/x");
    const auto damaged = bytesOf (legacyPresetsFile());
    migrateLegacyFavourites();                      // an old file that cannot be read

    // Without a marker, an old list that turns up later can still be moved in.
    EXPECT_FALSE (globalsFile().exists());
    EXPECT_EQ (bytesOf (legacyPresetsFile()), damaged);
    EXPECT_EQ (log.lines, juce::StringArray());
}

// Follows one list through a refused star, a refused marker and at last a full pass.
TEST (StartupJobs, AListThatCannotBeSavedStopsThePassUntilTheNextStart)
{
    const auto kick = bankFile (ext ("Kick"));
    writeLegacyFavourites (legacyPresetsFile(), kick.getFullPathName());
    RecordingLogger log;

    {
        RefusedSaves refused (globalsFile());
        migrateLegacyFavourites();
    }
    EXPECT_EQ (log.lines, juce::StringArray (prefix + " stopped after 0 kept: " + saveFailedSentence));
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray());
    // Neither the marker is set nor the old key removed, so the next pass starts again from the
    // complete list.
    EXPECT_EQ (marker(), "<missing>");
    EXPECT_EQ (storedValue (legacyPresetsFile(), "favoritePresets"), kick.getFullPathName());

    // Every old star already there and only the marker failing: said at every start, nothing starred twice.
    ASSERT_TRUE (KRBankStore::writeFavourites ({ ext ("Kick") }));
    log.lines.clear();
    {
        // The star is already in the list, so this time the pass gets as far as the marker before
        // the refusal is felt.
        RefusedSaves refused (globalsFile());
        migrateLegacyFavourites();
        migrateLegacyFavourites();
    }
    const auto markerLine = prefix + ": the marker could not be written, so the pass runs again at the next start "
                                     "(it stars nothing twice).";
    EXPECT_EQ (log.lines, juce::StringArray (markerLine, markerLine));
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray (ext ("Kick")));

    log.lines.clear();
    migrateLegacyFavourites();
    // Counted as kept and as already starred, so the kept number does not mean newly added stars.
    EXPECT_EQ (log.lines, juce::StringArray (summary (1, 1, 1, 0, 0)));
    EXPECT_EQ (marker(), "1");
}

TEST (StartupJobs, AnOldKeyThatCannotBeDeletedIsReportedAndTheMarkerHolds)
{
    const auto kick = bankFile (ext ("Kick"));
    writeLegacyFavourites (legacyPresetsFile(), kick.getFullPathName());
    RecordingLogger log;

    {
        // Only the old file refuses saves; the star and the marker go into the globals file as
        // usual.
        RefusedSaves refused (legacyPresetsFile());
        migrateLegacyFavourites();
        migrateLegacyFavourites();
    }
    // Both passes together log one summary and one failure, so the second does not migrate the
    // list again although its key is still there.
    EXPECT_EQ (log.lines, juce::StringArray (summary (1, 1, 0, 0, 0),
                                             prefix + ": the old favourites key could not be deleted (the marker still "
                                                      "stops a second move)."));
    EXPECT_EQ (storedValue (legacyPresetsFile(), "favoritePresets"), kick.getFullPathName());
    EXPECT_EQ (marker(), "1");
}

TEST (StartupJobs, TheUiSwitchesAreReadOncePerProcess)
{
    writeSettings (globalsFile(), { { "tooltip_on", "1" }, { "wheel_on", "0" } });
    const auto first = makeProcessor();
    EXPECT_EQ (SharedFlags::tooltipsOn.load(), 1);
    EXPECT_EQ (SharedFlags::wheelOn.load(), 0);

    // The editor's menu flips the shared flags from here on; a later processor does not read again.
    writeSettings (globalsFile(), { { "tooltip_on", "0" }, { "wheel_on", "1" } });
    const auto second = makeProcessor();
    EXPECT_EQ (SharedFlags::tooltipsOn.load(), 1);
    EXPECT_EQ (SharedFlags::wheelOn.load(), 0);
}
