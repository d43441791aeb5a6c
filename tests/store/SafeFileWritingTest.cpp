/*
 * Checks that saving never loses a preset: not to a crash, a locked file, a folder of the same
 * name or another program writing at the same moment. The store writes a temporary file beside the
 * target and then renames it into place; the tests step in between through the beforeReplace hook,
 * which may change the target or return false to call the write off. Afterwards they compare
 * snapshots of the folder, which also reveals a temporary left behind. A hook stays set until it
 * is replaced, so a test that goes on writing has to clear it.
 */
#include "StoreTestSupport.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using q7384p::KRBankStore;
using q7384p::Preset;

namespace
{
Preset presetWithNote (const juce::String& note)
{
    Preset preset;
    preset.note = note;
    preset.values = { { ParamIDs::gain, 1.0f } };
    return preset;
}

juce::String noteIn (const juce::File& file)
{
    Preset read;
    // Returns a marker text when the file cannot be read, so that a failed comparison shows the
    // reason instead of a blank note.
    return KRBankStore::readPreset (file, read) ? read.note : juce::String ("<unreadable>");
}

// Another writer changing the file in place, to the same size, and putting its time back to the
// nanosecond: nothing that stat reports differs afterwards, only the content does.
void overwriteInPlaceKeepingTimes (const juce::File& file, const juce::String& from, const juce::String& to)
{
    // Text of another length would change the file size, and the store could then notice the edit
    // from the size alone.
    ASSERT_EQ (from.getNumBytesAsUTF8(), to.getNumBytesAsUTF8());
    struct stat before {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);

    auto bytes = bytesOf (file);
    auto* begin = static_cast<char*> (bytes.getData());
    auto* end = begin + bytes.getSize();
    // Searches raw bytes because the file's binary header can contain zeros, at which a C string
    // search would stop.
    auto* found = std::search (begin, end, from.toRawUTF8(), from.toRawUTF8() + from.getNumBytesAsUTF8());
    ASSERT_NE (found, end);
    std::memcpy (found, to.toRawUTF8(), to.getNumBytesAsUTF8());

    // Opened without O_TRUNC and written from offset 0, so the same file keeps its inode; saving
    // through a temporary file would give it a new one.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::pwrite (fd, bytes.getData(), bytes.getSize(), 0), (ssize_t) bytes.getSize());
    // futimens expects the access time first and the modification time second. It has to come
    // after the write, which sets the modification time itself.
    const struct timespec times[2] { before.st_atim, before.st_mtim };
    ASSERT_EQ (::futimens (fd, times), 0);
    ::close (fd);

    struct stat after {};
    ::stat (file.getFullPathName().toRawUTF8(), &after);
    // Proves that the disguise worked. If one of these differed, the store could pass the test by
    // comparing file details without looking at the content.
    ASSERT_EQ (after.st_ino, before.st_ino);
    ASSERT_EQ (after.st_size, before.st_size);
    ASSERT_EQ (after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Another writer replacing the file through a rename, as a second instance saving it would; it
// writes without the store, so the store's own hooks do not see it.
void replaceByAnotherWriter (const juce::File& file, const juce::String& note)
{
    // A sibling lies on the same file system, which rename requires. The target then becomes a
    // different file under the old name.
    const auto elsewhere = file.getSiblingFile ("other-writer.tmp");
    writeBytes (elsewhere, presetBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Q7384Velloran fmt=\"1\">"
                                       "<EXTRA id=\"kr_q7384_presetnote\" value=\"" + note + "\"/></Q7384Velloran>"));
    ASSERT_EQ (::rename (elsewhere.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
}

bool setNote (juce::XmlElement& root, const juce::String& note)
{
    KRBankStore::setExtraChild (root, "kr_q7384_presetnote", note);
    // True tells rewritePresetFile to go on and write the changed document.
    return true;
}
} // namespace

using SafeFileWriting = ScratchFolder;

// The last argument of writePreset asks it to refuse when the target already exists. With false
// the same call replaces the file.
TEST_F (SafeFileWriting, WriterNeverOverwritesWhenAskedNotTo)
{
    const auto target = preset ("taken");
    ASSERT_TRUE (KRBankStore::writePreset (target, presetWithNote ("first"), nullptr, true));
    const auto before = snapshot();

    EXPECT_FALSE (KRBankStore::writePreset (target, presetWithNote ("second"), nullptr, true));
    EXPECT_EQ (snapshot(), before);   // same bytes, no temporary left behind

    EXPECT_TRUE (KRBankStore::writePreset (target, presetWithNote ("third"), nullptr, false));
    EXPECT_EQ (noteIn (target), "third");
}

TEST_F (SafeFileWriting, WriterCreatesMissingFoldersButNotOverAFolder)
{
    // Neither Drums nor Kicks exists yet, so both levels have to be created by the write.
    EXPECT_TRUE (KRBankStore::writePreset (file ("Drums/Kicks/k" + ProductStrings::presetExtension), presetWithNote ("k"), nullptr, true));
    EXPECT_EQ (noteIn (file ("Drums/Kicks/k" + ProductStrings::presetExtension)), "k");

    ASSERT_TRUE (preset ("dir").createDirectory().wasOk());
    EXPECT_EQ (KRBankStore::presetFileProblem (preset ("dir")),
               "\"dir.Q7384Preset\" is a folder on disk, not a preset. Move it or remove it, then try again.");
    // Overwriting is allowed in this call, yet a folder in the way must still stop it.
    EXPECT_FALSE (KRBankStore::writePreset (preset ("dir"), presetWithNote ("x"), nullptr, false));
    EXPECT_TRUE (preset ("dir").isDirectory());
    EXPECT_EQ (KRBankStore::presetFileProblem (preset ("missing")), "");
}

TEST_F (SafeFileWriting, ALockedTargetIsNamedAndLeftAlone)
{
    // Permission bits do not bind the superuser, so the locked file would be writable and the
    // expectations below would not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write every file";

    const auto target = preset ("locked");
    ASSERT_TRUE (KRBankStore::writePreset (target, presetWithNote ("kept"), nullptr, false));
    ASSERT_TRUE (target.setReadOnly (true));
    const auto before = snapshot();

    EXPECT_EQ (KRBankStore::presetFileProblem (target), "\"locked\" is locked (read-only). Unlock it, then save again.");
    // Renaming over a file needs write permission on its folder, not on the file, so the system
    // alone would let the locked preset be replaced. The store has to check for the lock itself.
    EXPECT_FALSE (KRBankStore::writePreset (target, presetWithNote ("lost"), nullptr, false));
    EXPECT_EQ (snapshot(), before);
}

TEST_F (SafeFileWriting, ACrashBeforeTheRenameLeavesTheOldPresetIntact)
{
    const auto target = preset ("safe");
    ASSERT_TRUE (KRBankStore::writePreset (target, presetWithNote ("old"), nullptr, false));
    const auto before = snapshot();

    // Set inside the hook, so it also shows that the hook ran at all; without it the test would
    // pass if both writes failed before making a temporary file.
    bool temporaryWasComplete = false;
    KRBankStore::writeHooks().beforeReplace = [&] (const juce::File& temporary, const juce::File& intended)
    {
        // The new preset is whole beside the target, under a name the store refuses as a preset name.
        temporaryWasComplete = intended == target && temporary.getParentDirectory() == folder
                            && KRBankStore::isTempFileName (temporary.getFileNameWithoutExtension())
                            && noteIn (temporary) == "new";
        // Returning false stands in for the crash: the temporary is complete, but the rename never
        // happens.
        return false;
    };

    EXPECT_FALSE (KRBankStore::writePreset (target, presetWithNote ("new"), nullptr, false));
    EXPECT_FALSE (KRBankStore::writeMetadata (target, "new", {}));
    EXPECT_TRUE (temporaryWasComplete);
    EXPECT_EQ (snapshot(), before);
}

// rewritePresetFile reads the file, lets the step change the document and replaces the file only
// if it still holds what was read. If not, it starts over once from the new content. The two
// writers cover both ways a file can change: the same file with new bytes, and a new file under
// the same name.
TEST_F (SafeFileWriting, RewriteNeverReplacesAFileThatChangedAfterItWasRead)
{
    using Writer = std::function<void (const juce::File&, const juce::String& oldNote, const juce::String& newNote)>;
    const struct { const char* what; Writer otherWriter; } writers[] {
        { "in place, same size, same time",
          [] (const juce::File& f, const juce::String& o, const juce::String& n) { overwriteInPlaceKeepingTimes (f, "\"" + o + "\"", "\"" + n + "\""); } },
        { "replaced by a rename",
          [] (const juce::File& f, const juce::String&, const juce::String& n) { replaceByAnotherWriter (f, n); } },
    };
    const juce::StringArray notes { "aaaa", "bbbb", "cccc" };   // what the file holds after each landing
    // Builds on the note just read instead of setting a fixed one, so the result tells which
    // content our change was applied to.
    const auto appendOurs = [] (juce::XmlElement& root)
    {
        return setNote (root, root.getChildByAttribute ("id", "kr_q7384_presetnote")->getStringAttribute ("value") + "+ours");
    };

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.what);
        const auto target = preset ("shared");

        // With one landing the first attempt reads aaaa, finds bbbb in its place, reads again and
        // stores bbbb+ours. With two the second attempt is disturbed as well, so the call gives
        // up, returns false and leaves cccc from the other writer.
        for (const int landings : { 1, 2 })
        {
            ASSERT_TRUE (KRBankStore::writePreset (target, presetWithNote (notes[0]), nullptr, false));

            // The other writer lands between our read and our rename, on the first attempt only or on both.
            int calls = 0;
            KRBankStore::writeHooks().beforeReplace = [&] (const juce::File&, const juce::File& t)
            {
                // The count of calls picks the note the file holds at this moment, which the
                // in-place writer must find, and the one to put there.
                if (calls < landings)
                    writer.otherWriter (t, notes[calls], notes[calls + 1]);
                ++calls;
                // Lets the store carry on, so that it has to discover the change by itself.
                return true;
            };

            juce::StringArray notesSeen;
            const auto result = KRBankStore::rewritePresetFile (target, [&] (juce::XmlElement& root)
            {
                notesSeen.add (root.getChildByAttribute ("id", "kr_q7384_presetnote")->getStringAttribute ("value"));
                return appendOurs (root);
            });

            // Each attempt read what was there: the second one the other writer's content.
            EXPECT_EQ (notesSeen, juce::StringArray (notes[0], notes[1]));
            EXPECT_EQ (result, landings == 1);
            EXPECT_EQ (noteIn (target), landings == 1 ? notes[1] + "+ours" : notes[2]);
            // The hook refers to calls, which ends with this round, and the writePreset at the
            // start of the next round would run it.
            KRBankStore::writeHooks() = {};
        }

        target.deleteFile();
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);   // no temporary left
    }
}

TEST_F (SafeFileWriting, RewriteWhoseStepRefusesWritesNothing)
{
    ASSERT_TRUE (KRBankStore::writePreset (preset ("p"), presetWithNote ("n"), nullptr, false));
    const auto before = snapshot();
    // A step that returns false calls the rewrite off before anything is written.
    EXPECT_FALSE (KRBankStore::rewritePresetFile (preset ("p"), [] (juce::XmlElement&) { return false; }));
    // The step would agree here, but there is no file to read, and a rewrite must not create one.
    EXPECT_FALSE (KRBankStore::rewritePresetFile (preset ("absent"), [] (juce::XmlElement&) { return true; }));
    EXPECT_EQ (snapshot(), before);
}

TEST_F (SafeFileWriting, ExpectedTimeAndSizeMustStillHold)
{
    const auto target = preset ("t");
    ASSERT_TRUE (KRBankStore::writePreset (target, presetWithNote ("mine"), nullptr, false));
    const auto time = modifiedMs (target), size = target.getSize();
    juce::XmlElement document ("Q7384Velloran");

    // The time must match exactly: an expected time earlier than the file's is refused, and so is
    // a size one byte off when the time is right.
    EXPECT_FALSE (KRBankStore::writeFileAtomically (target, document, time - 1, size, false));
    EXPECT_FALSE (KRBankStore::writeFileAtomically (target, document, time, size + 1, false));
    EXPECT_EQ (noteIn (target), "mine");

    // The longer note changes the size too, so the change shows even if both writes fall within
    // the same millisecond.
    replaceByAnotherWriter (target, "a longer note from the other writer");
    EXPECT_FALSE (KRBankStore::writeFileAtomically (target, document, time, size, false));
    EXPECT_EQ (noteIn (target), "a longer note from the other writer");

    // With the values read afresh the same call goes through, so the refusals above were due to
    // the stale expectations and not to the document.
    EXPECT_TRUE (KRBankStore::writeFileAtomically (target, document, modifiedMs (target), target.getSize(), false));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SafeFileWriting, RenameNeverOverwritesOnEitherPath)
{
    // The hook makes the store act as if the system had no rename that refuses to replace. Both
    // ways must then give the same answers for the same cases.
    for (const bool flagUnsupported : { false, true })
    {
        SCOPED_TRACE (flagUnsupported ? "link and unlink, checked folder rename" : "renameat2 without replacing");
        KRBankStore::writeHooks().renameFlagUnsupported = flagUnsupported;

        writeBytes (file ("a"), "A", 1);
        writeBytes (file ("b"), "B", 1);
        ASSERT_TRUE (file ("dir").createDirectory().wasOk());
        ASSERT_TRUE (file ("empty").createDirectory().wasOk());
        writeBytes (file ("full/inner"), "I", 1);
        const auto before = snapshot();

        // A plain rename would silently replace an existing file, and a folder would take the
        // place of an empty one, so these rows show that the store asks for more. The last two
        // rows fail for lack of a usable destination.
        const struct { const char* what; juce::File from, to; } refused[] {
            { "file onto a file",          file ("a"),    file ("b") },
            { "file onto a folder",        file ("a"),    file ("dir") },
            { "folder onto an empty one",  file ("full"), file ("empty") },
            { "folder onto a file",        file ("full"), file ("b") },
            { "into a missing folder",     file ("a"),    file ("missing/a") },
            { "onto a relative path",      file ("a"),    juce::File::createFileWithoutCheckingPath ("relative") },
        };
        for (const auto& c : refused)
            EXPECT_FALSE (KRBankStore::renameNoReplace (c.from, c.to)) << c.what;
        EXPECT_EQ (snapshot(), before);

        // Renaming a file to its own name succeeds although the target exists, as the file in the
        // way is the file itself.
        EXPECT_TRUE (KRBankStore::renameNoReplace (file ("a"), file ("a")));
        EXPECT_TRUE (KRBankStore::renameNoReplace (file ("a"), file ("c")));
        EXPECT_TRUE (KRBankStore::renameNoReplace (file ("full"), file ("moved")));
        EXPECT_FALSE (file ("a").exists());
        EXPECT_EQ (bytesOf (file ("c")), juce::MemoryBlock ("A", 1));
        // A folder moves with its content, on the fallback path too.
        EXPECT_EQ (bytesOf (file ("moved/inner")), juce::MemoryBlock ("I", 1));

        // The second pass creates the same names again, so what the first one left has to go.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            entry.getFile().deleteRecursively();
    }
}
