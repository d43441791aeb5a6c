/*
 * Moves real files and folders to a desktop Trash and checks both halves of the result: the item
 * under Trash/files and its .trashinfo record under Trash/info. The fixture points XDG_DATA_HOME
 * at a folder inside the scratch folder, so the code under test builds its Trash there. Failures
 * that are hard to cause for real come from a replaceable move function in DesktopTrash::hooks(),
 * which is shared by the whole process and has to be cleared again. A failed move must leave
 * neither a record nor an entry in Trash/files. Two tests depend on the machine, one on a second
 * file system and one on gio, and skip themselves where it is lacking.
 */
#include "StoreTestSupport.h"
#include "store/DesktopTrash.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using q7384p::DesktopTrash;

namespace
{
// Every test has a data folder of its own: the Trash goes inside it, and nothing else sees it.
class DesktopTrashTest : public ScratchFolder
{
protected:
    // The base goes first because file() and folder come from it. XDG_DATA_HOME is changed last,
    // once the folder it names exists.
    void SetUp() override
    {
        ScratchFolder::SetUp();
        const auto* previous = std::getenv ("XDG_DATA_HOME");
        previousDataHome = previous != nullptr ? juce::String::fromUTF8 (previous) : juce::String();
        data = file ("data");   // the user's data folder exists wherever a bank does
        ASSERT_TRUE (data.createDirectory().wasOk());
        ::setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The hooks outlive the fixture, so a move function left in place would also act in the
        // next test.
        DesktopTrash::hooks() = {};
        ::setenv ("XDG_DATA_HOME", previousDataHome.toRawUTF8(), 1);
        ScratchFolder::TearDown();
    }

    // Joined as text because getChildFile would take a name with a leading "~" as a path in the
    // home folder. The name may contain a slash, to reach a file inside a trashed folder.
    juce::File trashed (const juce::String& name) const { return data.getFullPathName() + "/Trash/files/" + name; }
    juce::File record (const juce::String& name) const { return data.getFullPathName() + "/Trash/info/" + name + ".trashinfo"; }

    // Made by string, so names with "~" stay where they are meant to be.
    juce::File item (const juce::String& relativePath, bool asFolder = false) const
    {
        // Missing parent folders are created on the way. The checks below are EXPECT, not ASSERT,
        // because a fatal assertion cannot be used in a function that returns a value.
        const juce::File made (folder.getFullPathName() + "/" + relativePath);
        made.getParentDirectory().createDirectory();
        if (asFolder)
            EXPECT_TRUE (made.createDirectory().wasOk());
        else   // written in place: JUCE's own writer takes a longer temporary name first
            EXPECT_TRUE (juce::FileOutputStream (made).writeText ("preset bytes", false, false, nullptr));
        return made;
    }

    // Counts what lies in Trash/info, whatever its name, so a leftover record is noticed even
    // under an unexpected name.
    int recordCount() const { return data.getChildFile ("Trash/info").getNumberOfChildFiles (juce::File::findFiles); }

    juce::File data;
    juce::String previousDataHome;
};

// The date line, as the local time it names, in seconds since 1970; -1 when it is malformed.
juce::int64 deletionSeconds (const juce::String& recordText)
{
    // The search includes the line break before the key. Line breaks in a path are encoded as %0A,
    // so a file name cannot imitate this line.
    const auto line = recordText.fromFirstOccurrenceOf ("\nDeletionDate=", false, false).upToFirstOccurrenceOf ("\n", false, false);
    std::tm local {};
    const auto* end = ::strptime (line.toRawUTF8(), "%Y-%m-%dT%H:%M:%S", &local);
    // strptime also accepts single digits, as in "2026-1-2T3:4:5", so the length is checked too:
    // 10 characters of date, the "T" and 8 of time make 19.
    if (end == nullptr || *end != 0 || line.length() != 19)
        return -1;
    // Makes mktime work out for itself whether daylight saving time applied; a fixed 0 could shift
    // the result by an hour in summer.
    local.tm_isdst = -1;
    return (juce::int64) std::mktime (&local);
}
} // namespace

//==================================================================================================
TEST_F (DesktopTrashTest, ThePathIsEncodedBytewiseInUpperCaseHex)
{
    // Letters, digits and "-", ".", "_", "~" and "/" stay as they are. Everything else is encoded
    // byte by byte from the UTF-8 form, so the single letter é becomes the two groups %C3%A9.
    const struct { const char* path; const char* encoded; } cases[] {
        { "/a-b.c/d_e~f/G9", "/a-b.c/d_e~f/G9" },
        { "/bank/Warm Pad", "/bank/Warm%20Pad" },
        { "/bank/Caf\xc3\xa9", "/bank/Caf%C3%A9" },
        { "/x/$(touch p)'\"\n%\x7f", "/x/%24%28touch%20p%29%27%22%0A%25%7F" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DesktopTrash::encodePath (juce::String::fromUTF8 (c.path)), c.encoded) << c.path;

    // juce::Time counts months from 0, so month 0 and day 2 give 2026-01-02.
    const auto text = DesktopTrash::recordText ("/a b", juce::Time (2026, 0, 2, 3, 4, 5));
    EXPECT_EQ (text, "[Trash Info]\nPath=/a%20b\nDeletionDate=2026-01-02T03:04:05\n");
}

TEST_F (DesktopTrashTest, ItemsGoToFilesWithARecordOfTheirPathAndTime)
{
    // Names a file manager may well have made: none of them may leave the Trash or change the record.
    const juce::StringArray names { "Warm Pad.Q7384Preset", "~home.Q7384Preset", "~", "$(touch pwned).Q7384Preset",
                                    "it's \"quoted\".Q7384Preset", "two\nlines.Q7384Preset",
                                    juce::String::fromUTF8 ("Caf\xc3\xa9 Bus") };
    for (const auto& name : names)
    {
        // Names without the preset extension, here "~" and the accented one, are made as folders
        // with a file inside, to show that a folder moves together with its contents.
        const auto asFolder = ! name.endsWith (ProductStrings::presetExtension);
        const auto source = item ("bank/" + name, asFolder);
        if (asFolder)
            item ("bank/" + name + "/inside.Q7384Preset");

        // Whole seconds, because the record keeps no fractions. The checks below allow one more
        // second on either side.
        const auto before = juce::Time::getCurrentTime().toMilliseconds() / 1000;
        const auto result = DesktopTrash::trashFile (source);
        const auto after = juce::Time::getCurrentTime().toMilliseconds() / 1000;

        ASSERT_EQ (result.outcome, DesktopTrash::Outcome::moved) << name;
        EXPECT_EQ (result.trashedAs.getFullPathName(), trashed (name).getFullPathName()) << name;
        EXPECT_FALSE (source.exists()) << name;
        EXPECT_TRUE (asFolder ? trashed (name + "/inside.Q7384Preset").existsAsFile() : trashed (name).existsAsFile()) << name;

        const auto text = record (name).loadFileAsString();
        EXPECT_TRUE (text.startsWith ("[Trash Info]\nPath=" + DesktopTrash::encodePath (source.getFullPathName()) + "\nDeletionDate=")) << text;
        // Header, path and date make three lines. An unencoded line break from the "two\nlines"
        // name would add a fourth.
        EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 3) << text;
        EXPECT_TRUE (text.endsWith ("\n")) << name;
        const auto when = deletionSeconds (text);
        EXPECT_GE (when, before - 1) << text;
        EXPECT_LE (when, after + 1) << text;
    }

    // Would exist if a name had been passed through a shell and its "$(touch pwned)" part had run
    // there.
    EXPECT_FALSE (file ("pwned").exists());
    EXPECT_EQ (recordCount(), names.size());
    // Nothing went to the real home for a name beginning with "~".
    EXPECT_FALSE (juce::File ("~/home.Q7384Preset").exists());

    for (const auto& folderOfTrash : { "Trash", "Trash/files", "Trash/info" })
    {
        // Created by the moves above, since the fixture makes only the data folder. Each must be
        // open to its owner alone, whatever the umask.
        struct stat info {};
        ASSERT_EQ (::stat (data.getChildFile (folderOfTrash).getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << folderOfTrash;
    }
}

TEST_F (DesktopTrashTest, TakenNamesGetTheNextFreeNumberAndNothingInTheTrashIsReplaced)
{
    // A folder of the same name already sits at ".3", a link that leads nowhere at ".4".
    ASSERT_TRUE (trashed ("Warm.Q7384Preset.3").createDirectory().wasOk());
    ASSERT_TRUE (trashed ("Warm.Q7384Preset.3/kept.txt").replaceWithText ("kept"));
    // createSymbolicLink is called on the target and given the place of the link. An existence
    // check that follows links reports this name as free, though it is taken.
    ASSERT_TRUE (juce::File ("/nonexistent-target").createSymbolicLink (trashed ("Warm.Q7384Preset.4"), false));

    juce::StringArray trashNames;
    for (const auto* folderName : { "Pads", "Keys", "Bass" })
    {
        // The three items share one file name but come from different folders, so only the path in
        // the record tells them apart.
        const auto result = DesktopTrash::trashFile (item (juce::String (folderName) + "/Warm.Q7384Preset"));
        ASSERT_EQ (result.outcome, DesktopTrash::Outcome::moved) << folderName;
        trashNames.add (result.trashedAs.getFileName());
        EXPECT_TRUE (record (result.trashedAs.getFileName()).loadFileAsString().contains ("/" + juce::String (folderName) + "/Warm.Q7384Preset\n"));
    }

    // The first item keeps its name and the second gets ".2". For the third, ".3" and ".4" are
    // occupied, so it becomes ".5".
    EXPECT_EQ (trashNames.joinIntoString (","), "Warm.Q7384Preset,Warm.Q7384Preset.2,Warm.Q7384Preset.5");
    EXPECT_TRUE (trashed ("Warm.Q7384Preset.3/kept.txt").existsAsFile());
    EXPECT_TRUE (trashed ("Warm.Q7384Preset.4").isSymbolicLink());
    // One record for each moved item; the occupied names ".3" and ".4" must not gain one.
    EXPECT_EQ (recordCount(), 3);
}

TEST_F (DesktopTrashTest, WithoutTheNoReplaceFlagTheStoresFallbackMovesFilesAndFolders)
{
    // Set on the store and not on DesktopTrash, because the Trash move relies on the store's
    // rename and its fallback.
    q7384p::KRBankStore::writeHooks().renameFlagUnsupported = true;

    for (const auto asFolder : { false, true })
    {
        // The two names differ, so neither pass needs a number and each record can be looked up
        // under the plain name.
        const auto name = juce::String (asFolder ? "Bass" : "Bass.Q7384Preset");
        const auto source = item ("bank/" + name, asFolder);
        const auto result = DesktopTrash::trashFile (source);
        EXPECT_EQ (result.outcome, DesktopTrash::Outcome::moved) << name;
        EXPECT_FALSE (source.exists()) << name;
        EXPECT_TRUE (asFolder ? trashed (name).isDirectory() : trashed (name).existsAsFile()) << name;
        EXPECT_TRUE (record (name).existsAsFile()) << name;
    }
}

TEST_F (DesktopTrashTest, FailuresSayWhyAndLeaveTheItemWithoutARecord)
{
    // Builds a move function that does nothing but fail with the given errno, from which the
    // reason for the failure is derived.
    const auto failWith = [] (int error)
    {
        return [error] (const juce::File&, const juce::File&) { errno = error; return false; };
    };

    const struct
    {
        const char* what;
        juce::String name;
        // Replaces the real move for one case. An empty function equals the cleared state of the
        // hooks, so that case runs the real code.
        std::function<bool (const juce::File&, const juce::File&)> move;
        DesktopTrash::Outcome outcome;
        DesktopTrash::Failure failure;
        bool itemStays;
    } cases[] {
        { "another file system", "Far.Q7384Preset", failWith (EXDEV), DesktopTrash::Outcome::failed, DesktopTrash::Failure::otherFileSystem, true },
        { "refused", "Locked.Q7384Preset", failWith (EACCES), DesktopTrash::Outcome::failed, DesktopTrash::Failure::other, true },
        { "name too long for the record", juce::String::repeatedString ("n", 240) + ".Q7384Preset", {},
          DesktopTrash::Outcome::failed, DesktopTrash::Failure::nameTooLong, true },
        { "vanished during the move", "Gone.Q7384Preset",
          [] (const juce::File& from, const juce::File&) { from.deleteFile(); errno = ENOENT; return false; },
          DesktopTrash::Outcome::alreadyGone, DesktopTrash::Failure::none, false },
    };

    for (const auto& c : cases)
    {
        const auto source = item ("bank/" + c.name);
        DesktopTrash::hooks().move = c.move;
        const auto result = DesktopTrash::trashFile (source);
        // Cleared straight after the call, before the checks and the next case.
        DesktopTrash::hooks() = {};

        EXPECT_EQ (result.outcome, c.outcome) << c.what;
        EXPECT_EQ (result.failure, c.failure) << c.what;
        EXPECT_EQ (source.existsAsFile(), c.itemStays) << c.what;
        EXPECT_EQ (recordCount(), 0) << c.what;
        // Nothing may remain under Trash/files either, not even a placeholder for the name.
        EXPECT_EQ (data.getChildFile ("Trash/files").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.what;
    }

    EXPECT_TRUE (DesktopTrash::failureReason (DesktopTrash::Failure::otherFileSystem).contains ("another file system"));
    EXPECT_TRUE (DesktopTrash::failureReason (DesktopTrash::Failure::nameTooLong).contains ("too long"));
    // An item that was missing from the start counts as already gone, not as a failure, just like
    // one that vanishes during the move.
    EXPECT_EQ (DesktopTrash::trashFile (file ("bank/never there")).outcome, DesktopTrash::Outcome::alreadyGone);

    // A Trash whose files folder is a file takes nothing.
    const auto source = item ("bank/Blocked.Q7384Preset");
    // The folder has to go before a plain file can take its name.
    ASSERT_TRUE (data.getChildFile ("Trash/files").deleteRecursively());
    ASSERT_TRUE (data.getChildFile ("Trash/files").replaceWithText ("in the way"));
    EXPECT_EQ (DesktopTrash::trashFile (source).outcome, DesktopTrash::Outcome::failed);
    EXPECT_TRUE (source.existsAsFile());
    EXPECT_EQ (recordCount(), 0);
}

TEST_F (DesktopTrashTest, AnItemOnARealSecondFileSystemStaysWhereItIs)
{
    struct stat shm {}, here {};
    const juce::File other ("/dev/shm");
    // A differing st_dev shows that the two folders are on different file systems. On the same one
    // the rename would simply succeed and there would be nothing to test.
    if (::stat ("/dev/shm", &shm) != 0 || ::stat (folder.getFullPathName().toRawUTF8(), &here) != 0
        || shm.st_dev == here.st_dev || ::access ("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system here; the seam's case covers the path";

    const auto source = other.getNonexistentChildFile ("velloran-trash-test", ".Q7384Preset");
    ASSERT_TRUE (source.replaceWithText ("far away"));
    const auto result = DesktopTrash::trashFile (source);
    // Noted and cleaned up before the checks, because this file lies outside the scratch folder
    // and would otherwise remain in /dev/shm.
    const bool stayed = source.existsAsFile();
    source.deleteFile();

    EXPECT_EQ (result.outcome, DesktopTrash::Outcome::failed);
    EXPECT_EQ (result.failure, DesktopTrash::Failure::otherFileSystem);
    EXPECT_TRUE (stayed);
    EXPECT_EQ (recordCount(), 0);
}

TEST_F (DesktopTrashTest, TheDesktopsOwnReaderListsTheItemWithItsOriginalPath)
{
    // gio reads the Trash through a daemon of the desktop's session bus: a session of its own
    // when the machine has none.
    const auto gio = [] (const juce::StringArray& arguments, juce::String& output)
    {
        // The "--" ends the options of dbus-run-session, so what follows is taken as the command
        // to run.
        juce::StringArray command;
        if (std::getenv ("DBUS_SESSION_BUS_ADDRESS") == nullptr && juce::File ("/usr/bin/dbus-run-session").existsAsFile())
            command.addArray ({ "dbus-run-session", "--" });
        command.add ("gio");
        command.addArray (arguments);

        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return false;
        // Read before waiting: a child that fills the pipe would block until someone reads it. The
        // 20 seconds below therefore start only once the output has ended.
        output = process.readAllProcessOutput();
        return process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
    };

    juce::String listing;
    // This first listing is only a probe. It must succeed before anything is trashed, so a later
    // failure points to the Trash contents and not to a missing tool.
    if (! juce::File ("/usr/bin/gio").existsAsFile() || ! gio ({ "list", "trash:///" }, listing))
        GTEST_SKIP() << "gio cannot read trash:/// here (no gio, or no Trash backend)";

    const auto source = item (juce::String::fromUTF8 ("bank/Read Back $(x) ~ \"Caf\xc3\xa9\".Q7384Preset"));
    ASSERT_EQ (DesktopTrash::trashFile (source).outcome, DesktopTrash::Outcome::moved);

    // Asks for the original path as gio has read and decoded it from the record, which checks the
    // encoding with a reader other than the tests' own.
    ASSERT_TRUE (gio ({ "list", "-a", "trash::orig-path", "trash:///" }, listing)) << listing;
    // gio prints bytes above ASCII as \xNN.
    juce::String printed;
    // é is stored as the bytes C3 A9 and is expected as \xc3\xa9. The casts matter where char is
    // signed: such a byte would be negative, pass the test for ASCII and be added unescaped.
    for (const auto* p = source.getFullPathName().toRawUTF8(); *p != 0; ++p)
        printed += (unsigned char) *p < 0x80 ? juce::String::charToString (*p)
                                             : "\\x" + juce::String::toHexString ((int) (unsigned char) *p);
    EXPECT_TRUE (listing.contains ("trash::orig-path=" + printed)) << listing;
}
