/*
 * These tests build real folder trees in a temporary folder, run the walk and the index builder
 * over them, and compare entries, fingerprints and the number of preset reads. The order test
 * works on path text alone. ReadRecorder hooks into the walk's shared hooks to count reads and to
 * act during one. Tests of repeated passes hand the index of one pass to the next as its cache, so
 * the running read count shows what was carried over and what was read anew.
 */
#include "shared/Identifiers.h"
#include "store/BankIndexWalk.h"
#include "store/KRBankStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The bank index and the walk behind it, on banks in folders of the tests' own.

namespace
{
juce::String presetFileName (const juce::String& stem) { return stem + ProductStrings::presetExtension; }

// Builds a preset in memory with just a note and tags. Both are stored as EXTRA children, even
// when empty, and the XML is packed with JUCE's binary wrapper, the form the reader accepts.
juce::MemoryBlock presetBytes (const juce::String& note, const juce::String& tags)
{
    juce::XmlElement document (ProductStrings::stateType);
    document.setAttribute ("fmt", 1);
    for (const auto& [id, value] : { std::pair<const char*, juce::String> { "kr_q7384_presetnote", note },
                                     std::pair<const char*, juce::String> { "kr_q7384_presettags", tags } })
    {
        auto* extra = document.createNewChildElement ("EXTRA");
        extra->setAttribute ("id", id);
        extra->setAttribute ("value", value);
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (document, blob);
    return blob;
}

// Counts the reads of the walk and lets a test act inside one.
struct ReadRecorder
{
    // The hook captures this object's address, so a recorder must not be copied or moved while
    // installed. A read is counted before duringRead runs, and the real reader still follows, so a
    // read during which a test asks for an exit is counted and completed.
    ReadRecorder()
    {
        bankWalkHooks().readPreset = [this] (const juce::File& file, q7384p::Preset& preset)
        {
            ++reads;
            if (duringRead)
                duringRead (file);
            return q7384p::KRBankStore::readPreset (file, preset);
        };
    }
    // Without this the shared hooks would keep a lambda pointing at a destroyed recorder, and the
    // next walk would call it.
    ~ReadRecorder() { bankWalkHooks() = {}; }

    // A running total over all passes of one test; it is not reset between builds.
    int reads = 0;
    std::function<void (const juce::File&)> duringRead;
};

// A thread that is never started: the walk polls only its exit flag.
struct ExitFlag : juce::Thread
{
    ExitFlag() : juce::Thread ("exit flag") {}
    void run() override {}
};

// GoogleTest makes a new fixture object for each test, so each starts with its own empty root and
// a read count of zero.
class BankIndexFixture : public ::testing::Test
{
protected:
    // TemporaryFile only picks a free name, so the folder has to be made here.
    void SetUp() override { ASSERT_TRUE (root.createDirectory().wasOk()); }
    void TearDown() override { root.deleteRecursively(); }

    // Joined by hand: getChildFile would read a name beginning with "~" as the home folder.
    juce::File at (const juce::String& relativePath) const { return juce::File (root.getFullPathName() + "/" + relativePath); }

    // Writes a preset under a stem that may include folders, which are created as needed. Calling
    // it again with the same stem replaces the file.
    juce::File preset (const juce::String& relativeStem, const juce::String& note = {}, const juce::String& tags = {})
    {
        const auto file = at (relativeStem + ProductStrings::presetExtension);
        file.getParentDirectory().createDirectory();
        const auto bytes = presetBytes (note, tags);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    juce::File plainFile (const juce::String& relativePath, const juce::String& text = "x")
    {
        const auto file = at (relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (text.isEmpty() ? file.create().wasOk() : file.replaceWithText (text));
        return file;
    }

    // Runs one pass that is expected to succeed; tests of failure call buildBankIndex directly.
    // The cache is the index of an earlier pass, and the budget caps the preset reads of this one.
    // The default of 2000 exceeds the number of presets in any bank here, so nothing is left
    // unread.
    BankIndex build (const BankIndex* cache = nullptr, int budget = 2000, juce::Thread* thread = nullptr)
    {
        BankIndex index;
        EXPECT_TRUE (buildBankIndex (root, thread, index, cache, budget));
        return index;
    }

    juce::int64 walkOnly() const { return walkBankFolder (root, root, nullptr, nullptr, nullptr, nullptr); }

    // Keeps the index's own order, so comparing the joined result checks the sorting as well as
    // the contents.
    juce::StringArray relativePaths (const BankIndex& index) const
    {
        juce::StringArray paths;
        for (const auto& entry : index.entries)
            paths.add (juce::File (entry.path).getRelativePathFrom (root));
        return paths;
    }

    // Throws because a fatal GoogleTest assertion needs a function returning void; the exception
    // still fails the test. The result refers into the index passed in, so that index must outlive
    // it.
    const BankIndex::Entry& entryFor (const BankIndex& index, const juce::File& file) const
    {
        const auto found = index.pathToEntry.find (file.getFullPathName());
        if (found == index.pathToEntry.end())
            throw std::runtime_error (("no entry for " + file.getFullPathName()).toStdString());
        return index.entries[(size_t) found->second];
    }

    // Must be declared before root, which is initialised from it.
    const juce::TemporaryFile scratch;
    const juce::File root { scratch.getFile() };
    ReadRecorder recorder;
};

// Reduces a comparison result to -1, 0 or 1, since only its sign matters: 7 gives 1 and -3 gives
// -1.
int signOf (int x) { return (x > 0) - (x < 0); }
} // namespace

//==================================================================================================
TEST (BankIndexOrder, PathsSortByComponentsNaturallyIgnoringCase)
{
    const auto p = [] (const char* stem) { return "/bank/" + juce::String (stem) + ProductStrings::presetExtension; };
    // A difference in case decides only when the paths are otherwise equal, and then the first
    // differing component wins: Keys/a comes before keys/A, although the file names alone would
    // sort the other way.
    const struct { juce::String a, b; int sign; } cases[] = {
        { p ("Lead 9"), p ("Lead 10"), -1 },                   // digits by value
        { p ("Pad"), p ("Pad 2"), -1 },                        // the stem decides before the extension
        { p ("pad 1"), p ("Pad 2"), -1 },                      // case ignored
        { p ("Lead"), "/bank/lead" + ProductStrings::presetExtension.toLowerCase(), -1 },   // a case tie: capitals first
        { p ("pad"), p ("Pad"), 1 },
        { "/bank/Keys/" + presetFileName ("a"), "/bank/keys/" + presetFileName ("A"), -1 },
        { "/bank/Bass", "/bank/Bass/Deep", -1 },               // a folder before what it holds
        { "/bank/Bass/Deep", "/bank/Bass2", -1 },
        { "/bank/Bass/" + presetFileName ("Zed"), "/bank/Bass2", -1 },
        { "/bank/Pad 10", "/bank/Pad 2", 1 },
        { "/bank", "/bank", 0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (signOf (BankIndex::entryOrder (c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        // The swapped call must give the opposite sign, because sorting needs an order that agrees
        // with itself in both directions.
        EXPECT_EQ (signOf (BankIndex::entryOrder (c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }

    juce::Array<juce::File> folders { juce::File ("/bank/Pad 10"), juce::File ("/bank/Bass2"), juce::File ("/bank/pad 1"),
                                      juce::File ("/bank/Bass/Deep"), juce::File ("/bank/Pad 2"), juce::File ("/bank/Bass") };
    // Sorts in place, and must put Bass/Deep directly after Bass and before Bass2, so that a
    // folder stays together with its contents.
    sortFolderList (folders);
    juce::StringArray names;
    for (const auto& folder : folders)
        names.add (folder.getRelativePathFrom (juce::File ("/bank")));
    EXPECT_EQ (names.joinIntoString (","), "Bass,Bass/Deep,Bass2,pad 1,Pad 2,Pad 10");
}

//==================================================================================================
TEST_F (BankIndexFixture, AnEmptyBankGivesNoEntriesAndFingerprintZero)
{
    const auto index = build();
    EXPECT_TRUE (index.entries.empty());
    EXPECT_EQ (index.fingerprint, 0);
    EXPECT_EQ (walkOnly(), 0);
}

TEST_F (BankIndexFixture, ListsEveryVisiblePresetInPathOrderWithItsTexts)
{
    const auto lead = preset ("Lead 10", juce::String::fromUTF8 ("Br\xc3\xbc" "ght lead"), "Warm, Bright");
    preset ("Lead 9");
    const auto room = preset ("Drums/Room/Kick", "tight");
    preset ("Pad");
    plainFile ("notes.txt");
    plainFile (presetFileName ("Lead_temp1a2b"));     // a save in progress
    preset (".Hidden");
    preset (".cache/Inside");

    // The linked folder has to exist and hold a preset, or its absence from the index would prove
    // nothing; create also makes the missing parent folder. A link to a preset file, by contrast,
    // is listed as an entry of its own.
    const juce::TemporaryFile outsideScratch;
    const auto outside = outsideScratch.getFile();
    outside.getChildFile (presetFileName ("Elsewhere")).create();
    ASSERT_TRUE (outside.createSymbolicLink (root.getChildFile ("Linked"), true));
    ASSERT_TRUE (lead.createSymbolicLink (root.getChildFile (presetFileName ("Lead alias")), true));
    ASSERT_TRUE (at ("back\\slash").createDirectory());    // a name the checked join refuses
    preset ("back\\slash/Stray");
    preset ("~home/Kept");                                  // a leading "~" is an ordinary character

    // Both walks run before the link's target is deleted, so they see the same tree and their
    // fingerprints can be compared.
    const auto index = build();
    const auto fingerprint = walkOnly();
    outside.deleteRecursively();

    EXPECT_EQ (relativePaths (index).joinIntoString (","),
               "~home/Kept.Q7384Preset,Drums/Room/Kick.Q7384Preset,Lead 9.Q7384Preset,Lead 10.Q7384Preset,Lead alias.Q7384Preset,Pad.Q7384Preset");
    EXPECT_EQ (index.unreadCount, 0);
    EXPECT_EQ (index.fingerprint, fingerprint);
    // The map holds positions in the sorted list, so it has to match the final order of the
    // entries.
    for (size_t i = 0; i < index.entries.size(); ++i)
        EXPECT_EQ (index.pathToEntry.at (index.entries[i].path), (int) i);

    const auto& leadEntry = entryFor (index, lead);
    EXPECT_TRUE (leadEntry.parsed && leadEntry.readable);
    EXPECT_EQ (leadEntry.modificationTime, q7384p::KRBankStore::modificationTimeMs (lead));
    EXPECT_EQ (leadEntry.note, juce::String::fromUTF8 ("Br\xc3\xbc" "ght lead"));
    EXPECT_EQ (leadEntry.tags, juce::StringArray ("Warm", "Bright"));
    EXPECT_EQ (leadEntry.foldedTags, juce::StringArray ("warm", "bright"));
    // The folder part is empty for a preset directly in the bank, which leaves two spaces after
    // the name. Tags are added without their comma, and the whole text is folded.
    EXPECT_EQ (leadEntry.searchText, q7384p::KRBankStore::foldForSearch (juce::String::fromUTF8 ("Lead 10  Br\xc3\xbc" "ght lead Warm Bright")));

    const auto& roomEntry = entryFor (index, room);
    EXPECT_TRUE (roomEntry.searchText.contains ("drums/room")) << roomEntry.searchText;
    EXPECT_TRUE (roomEntry.searchText.contains ("tight"));
}

TEST_F (BankIndexFixture, EveryVisibleFileAndFolderMovesTheFingerprint)
{
    preset ("Pads/Warm");
    const auto before = walkOnly();
    ASSERT_EQ (build().fingerprint, before);

    // Neither a text file nor a safe-writer temporary becomes an entry, but both change the bank.
    for (const auto* name : { "readme.txt", "Warm_temp00ff.Q7384Preset", "Pads/Empty" })
    {
        // Measured anew for each name, so each addition has to change the fingerprint by itself.
        const auto previous = walkOnly();
        if (juce::String (name).contains ("Empty"))
            ASSERT_TRUE (root.getChildFile (name).createDirectory());
        else
            plainFile (name);
        EXPECT_NE (walkOnly(), previous) << name;
        EXPECT_EQ (build().entries.size(), 1u) << name;
    }

    // Nothing below a dot name or a linked folder counts.
    const auto settled = walkOnly();
    preset (".cache/Hidden");
    ASSERT_TRUE (root.getChildFile ("Pads").createSymbolicLink (root.getChildFile ("PadsLink"), true));
    // PadsLink has a visible name of its own, yet the link does not count either, not just what
    // lies behind it.
    EXPECT_EQ (walkOnly(), settled);
}

TEST_F (BankIndexFixture, FilesTheReaderRefusesAreFlaggedAndStillFoundByName)
{
    preset ("Good");
    plainFile (presetFileName ("Garbage"), "not a preset at all");
    plainFile (presetFileName ("Empty"), {});
    const auto huge = root.getChildFile (presetFileName ("Huge"));
    ASSERT_TRUE (huge.create());
    // Sets the length to 1048577 bytes, one more than 1 MiB, without writing any data.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 0x100001), 0);   // beyond any preset
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The reader
    // has to refuse it without such a wait, or this test would hang.
    ASSERT_EQ (::mkfifo (root.getChildFile (presetFileName ("Pipe")).getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (root.getChildFile ("missing-target").createSymbolicLink (root.getChildFile (presetFileName ("Dangling")), true));

    const auto index = build();

    ASSERT_EQ (index.entries.size(), 6u);
    for (const auto& entry : index.entries)
    {
        const auto stem = juce::File (entry.path).getFileNameWithoutExtension();
        // parsed means that a read was tried, and readable that it succeeded. A refused file is
        // therefore finished and does not count as unread.
        EXPECT_TRUE (entry.parsed) << stem;
        EXPECT_EQ (entry.readable, stem == "Good") << stem;
        EXPECT_TRUE (entry.note.isEmpty() && entry.tags.isEmpty()) << stem;
        EXPECT_TRUE (q7384p::KRBankStore::matchesSearchWord (stem.toLowerCase(), entry.searchText, entry.foldedTags)) << stem;
    }
}

TEST_F (BankIndexFixture, TheReadBudgetIsSharedByTheWholeTreeAndPassesConverge)
{
    // The remainder of i picks the folder, which gives 9 presets in the root, 8 in Drums and 8 in
    // Drums/Room. A budget of 10 for each folder would read all 25 in one pass, so stopping at 10
    // shows that the tree shares one budget.
    for (int i = 0; i < 25; ++i)
        preset (juce::StringArray ({ "", "Drums/", "Drums/Room/" })[i % 3] + "Preset " + juce::String (i), "note " + juce::String (i));

    const auto first = build (nullptr, 10);
    EXPECT_EQ (recorder.reads, 10);
    EXPECT_EQ (first.entries.size(), 25u);
    EXPECT_EQ (first.unreadCount, 15);
    for (const auto& entry : first.entries)
        if (! entry.parsed)
        {
            EXPECT_FALSE (entry.readable);
            EXPECT_TRUE (entry.note.isEmpty());
            EXPECT_FALSE (entry.searchText.contains ("note"));   // name and folder only
            EXPECT_TRUE (entry.searchText.startsWith ("preset "));
        }

    const auto second = build (&first, 10);
    EXPECT_EQ (recorder.reads, 20);   // the ten read before are carried over
    EXPECT_EQ (second.unreadCount, 5);

    // Only five presets are left, so this pass uses half its budget: 10 + 10 + 5 = 25.
    const auto third = build (&second, 10);
    EXPECT_EQ (recorder.reads, 25);
    EXPECT_EQ (third.unreadCount, 0);
    for (const auto& entry : third.entries)
        EXPECT_TRUE (entry.parsed && entry.readable && entry.note.startsWith ("note "));
    // The fingerprint describes the files, not the progress of reading them. It cannot show that
    // presets are still unread; unreadCount does.
    EXPECT_EQ (third.fingerprint, first.fingerprint);
}

TEST_F (BankIndexFixture, ChangedAndRenamedPresetsAreReadAgain)
{
    const auto kept = preset ("Kept", "kept");
    const auto edited = preset ("Edited", "old note");
    const auto renamed = preset ("Renamed", "renamed");
    const auto first = build();
    ASSERT_EQ (recorder.reads, 3);
    const auto fingerprint = first.fingerprint;

    // Rewritten with its time put back to the nanosecond: the walk cannot tell, so the old entry stays.
    struct stat before {};
    ASSERT_EQ (::stat (edited.getFullPathName().toRawUTF8(), &before), 0);
    // Changes only the nanoseconds of the modification time and passes the old access time along,
    // as utimensat sets both. The value must stay below one billion, hence the remainder in the
    // later call: 700000000 + 500000000 becomes 200000000. The time may thus move backwards, which
    // counts as a change too.
    const auto setTime = [&edited, &before] (long nanoseconds)
    {
        const struct timespec times[2] { before.st_atim, { before.st_mtim.tv_sec, nanoseconds } };
        return ::utimensat (AT_FDCWD, edited.getFullPathName().toRawUTF8(), times, 0) == 0;
    };
    // The new note is longer than the old one, so keeping the old entry also shows that file size
    // plays no part in the comparison.
    const auto rewritten = presetBytes ("same second", {});
    ASSERT_TRUE (edited.replaceWithData (rewritten.getData(), rewritten.getSize()));
    ASSERT_TRUE (setTime (before.st_mtim.tv_nsec));
    const auto unchanged = build (&first);
    EXPECT_EQ (recorder.reads, 3);
    EXPECT_EQ (unchanged.fingerprint, fingerprint);
    EXPECT_EQ (entryFor (unchanged, edited).note, "old note");

    // Half a second later within the same second: read again, where whole seconds would miss it.
    ASSERT_TRUE (setTime ((before.st_mtim.tv_nsec + 500000000) % 1000000000));
    struct stat after {};
    ASSERT_EQ (::stat (edited.getFullPathName().toRawUTF8(), &after), 0);
    // Skipping ends the test here, so the rename checks below do not run on such a file system.
    if (after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
        GTEST_SKIP() << "this file system keeps whole seconds";
    const auto sameSecond = build (&unchanged);
    EXPECT_EQ (recorder.reads, 4);
    EXPECT_EQ (entryFor (sameSecond, edited).note, "same second");
    EXPECT_NE (sameSecond.fingerprint, fingerprint);

    // A new name is read again; the old name is gone.
    const auto renamedTo = root.getChildFile (presetFileName ("Renamed 2"));
    ASSERT_TRUE (renamed.moveFileTo (renamedTo));
    // A rename keeps the modification time, yet the preset is read again because cached entries
    // are matched by path.
    const auto next = build (&sameSecond);
    EXPECT_EQ (recorder.reads, 5);
    EXPECT_EQ (entryFor (next, edited).note, "same second");
    EXPECT_EQ (entryFor (next, renamedTo).note, "renamed");
    EXPECT_EQ (next.pathToEntry.count (renamed.getFullPathName()), 0u);
    EXPECT_EQ (entryFor (next, kept).note, "kept");
    EXPECT_NE (next.fingerprint, fingerprint);
}

TEST_F (BankIndexFixture, AMissingRootOrAnExitRequestGivesNoIndex)
{
    BankIndex index;
    // A marker value that a finished pass over this bank would not produce, so it shows whether a
    // failed build touched the index.
    index.unreadCount = 7;
    EXPECT_FALSE (buildBankIndex (root.getChildFile ("missing"), nullptr, index, nullptr, 2000));
    EXPECT_EQ (index.unreadCount, 7);   // left as it was

    for (int i = 0; i < 5; ++i)
        preset ("Folder " + juce::String (i) + "/Preset");

    ExitFlag alreadyAsked;
    alreadyAsked.signalThreadShouldExit();
    // A stopped walk returns 0, just as an empty bank does. Only the false from buildBankIndex
    // tells the two apart.
    EXPECT_EQ (walkBankFolder (root, root, &alreadyAsked, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE (buildBankIndex (root, &alreadyAsked, index, nullptr, 2000));
    EXPECT_EQ (recorder.reads, 0);

    // Asked while reading: the walk stops at its next check, before any further read.
    ExitFlag askedLater;
    // The lambda refers to a local flag while the recorder outlives it, so no walk may run after
    // this test's body ends.
    recorder.duringRead = [&] (const juce::File&) { askedLater.signalThreadShouldExit(); };
    EXPECT_FALSE (buildBankIndex (root, &askedLater, index, nullptr, 2000));
    EXPECT_EQ (recorder.reads, 1);
}
