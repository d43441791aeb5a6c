/*
 * Renames presets on disk through the browser's form and checks that everything referring to the
 * old name either follows or is left alone. A case rebuilds the Keys folder and the favourites,
 * sets the processor's record and slots, opens the form, optionally changes the bank behind its
 * back, and presses OK. Snapshots are taken after that outside change, so a difference can only
 * come from the rename itself. The browser is reused between the cases of a test, so a form left
 * open by a refusal is closed before the next case.
 */
#include "BankBrowserFixture.h"
#include "store/SettingsFiles.h"

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

// RENAME over a bank of the test's own: what follows a renamed preset (its star, the A/B slots,
// the loaded-preset record and the name the preset bar shows), and every refusal, which leaves
// the bank and everything pointing into it as it was.

struct BrowserRenamingTestAccess
{
    static SavePanel& form (KRBankBrowser& b) { return b.savePanel; }
    static bool renameMode (const KRBankBrowser& b) { return b.renameMode; }
    // Returned as a writable reference, so a test can choose whether RENAME is aimed at the folder
    // list or at the presets.
    static bool& catsActive (KRBankBrowser& b) { return b.catsActive; }
    static juce::TextButton& renameButton (KRBankBrowser& b) { return b.renameButton; }
    // The area of the browser where a click also opens the rename form.
    static juce::Rectangle<int> infoLine (const KRBankBrowser& b) { return b.infoLine; }
    static void clearStatus (KRBankBrowser& b) { b.statusDeadline = 0; b.statusText.clear(); }
};

namespace
{
using Renaming = BrowserRenamingTestAccess;

// Builds the starred preset and its neighbour, and offers helpers that fill in the form and
// photograph the whole bank for comparison.
class BankBrowserRenaming : public BankBrowser
{
protected:
    // Keys/Warm (starred, with a description and tags) beside Keys/Cold, shown in the Keys folder.
    KRBankBrowser& bankWithWarmAndCold()
    {
        root.getChildFile ("Keys").deleteRecursively();
        EXPECT_TRUE (root.getChildFile ("Keys").createDirectory().wasOk());
        // The favourites are compared as a complete list, so a star left from an earlier case,
        // perhaps under a new name, has to go first.
        KRBankStore::writeFavourites ({});

        q7384p::Preset record;
        record.name = "Warm";
        record.note = "Soft knee, slow ride.";
        record.tags = { "bus", "glue" };
        record.values["kr_q84_drive"] = 3.5f;
        EXPECT_TRUE (KRBankStore::writePreset (warm(), record, nullptr, false));
        preset ("Keys/Cold");
        juce::String message;
        // Comes after the write, so the star is given to a preset that exists.
        EXPECT_TRUE (KRBankStore::addFavourite (warm(), message)) << message;

        // Only the first call in a test creates the browser. Later cases get the same one with its
        // view rebuilt.
        auto& b = browser != nullptr ? *browser : visibleBrowserWithoutPoller();
        b.setBounds (0, 0, 720, 480);
        b.rebuildView();
        b.showFolder (folderIndexOf (root.getChildFile ("Keys")));
        Renaming::clearStatus (b);
        return b;
    }

    juce::File warm() const { return root.getChildFile ("Keys/Warm" + ProductStrings::presetExtension); }
    // Takes a bare name and adds the folder and extension. An empty name still gives a path inside
    // Keys, which one test uses to reach the folder itself.
    juce::File inKeys (const juce::String& name) const { return root.getChildFile ("Keys/" + name + ProductStrings::presetExtension); }

    SavePanel& form() { return Renaming::form (*browser); }

    // Does not check that the form opened, so callers that need it assert this themselves.
    void openRenameOn (const juce::File& file)
    {
        selectFile (file);
        browser->doRename();
    }

    // Fills all three fields without sending change messages, replacing what the form loaded from
    // the preset.
    void type (const juce::String& name, const juce::String& description, const juce::String& tags)
    {
        form().nameField.setText (name, false);
        form().descriptionField.setText (description, false);
        form().tagsField.setText (tags, false);
    }

    // Runs the button's handler directly. The check comes first because calling an empty
    // std::function throws.
    void pressOk()
    {
        ASSERT_TRUE (form().okButton.onClick != nullptr);
        form().okButton.onClick();
    }

    // Maps each path below the root to its bytes, folders included. Comparing two of these maps
    // reveals an entry that was added, removed, renamed or altered anywhere in the bank, not just
    // in Keys.
    std::map<juce::String, juce::MemoryBlock> bankBytes() const
    {
        std::map<juce::String, juce::MemoryBlock> entries;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            entries[entry.getFile().getRelativePathFrom (root)] = bytesOf (entry.getFile());
        return entries;
    }
};

// Makes a single click without dragging: the press and the release share one position and one
// time.
juce::MouseEvent clickAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}
} // namespace

//==================================================================================================
TEST_F (BankBrowserRenaming, TheFileItsTextsItsStarTheSlotsAndTheLoadedRecordFollowTheNewName)
{
    // Used as an index into the records array, so the order of the two must agree.
    enum Loaded { thisOne, thisOneStale, nothingButShownByName, another };
    struct Case
    {
        const char* what;
        const char* newName;
        Loaded loaded;
        bool byInfoLine;
    };
    // Two rows need care when read: "warm" differs from the old name only in letter case, and
    // "Warm" keeps the path, so there the old file is expected to remain.
    const Case cases[] = {
        { "a new name", "Glow", thisOne, false },
        { "letter case only", "warm", thisOneStale, true },
        { "same name, new texts", "Warm", thisOne, false },
        { "nothing loaded, the bar shows the old name", "Glow", nothingButShownByName, true },
        { "another preset loaded", "Glow", another, false },
    };

    for (const auto& c : cases)
    {
        auto& b = bankWithWarmAndCold();
        // Path and time are kept from before the rename, because the old path may lead nowhere
        // afterwards.
        const auto oldPath = warm().getFullPathName();
        const auto oldTime = KRBankStore::modificationTimeMs (warm());
        const auto otherPath = inKeys ("Cold").getFullPathName();

        // The second record is five seconds behind the file. The third has no path at all, only
        // the name of a preset that went missing, which happens to be Warm too.
        const PluginProcessor::LoadedPreset records[] = {
            { oldPath, oldTime, "Warm", {}, {} },
            { oldPath, oldTime - 5000, "Warm", {}, {} },
            { {}, 0, {}, "/gone/Warm.Q7384Preset", "Warm" },
            { otherPath, 77, "Cold", {}, {} },
        };
        processor->loadedPreset = records[c.loaded];
        b.loadedName = c.loaded == another ? "Cold" : "Warm";
        // The slot knows the file's current time and its label equals the preset's name, so path,
        // name, time and label are all expected to move.
        processor->slots.loaded[1] = { oldPath, "Warm", oldTime };
        processor->slots.slotNames[1] = "Warm";
        juce::StringArray barNames;
        // Set again for every case, because the list it fills is local to the loop body.
        b.onPresetNameChanged = [&barNames] (const juce::String& name) { barNames.add (name); };

        selectFile (warm());
        // Both ways in must open the same form: a click in the middle of the information line, or
        // the RENAME button.
        if (c.byInfoLine)
            b.mouseUp (clickAt (b, Renaming::infoLine (b).getCentre().toFloat()));
        else
            Renaming::renameButton (b).onClick();

        ASSERT_TRUE (form().isVisible()) << c.what;
        EXPECT_TRUE (Renaming::renameMode (b)) << c.what;
        EXPECT_EQ (form().nameCaption.getText(), "NAME") << c.what;
        EXPECT_EQ (form().nameField.getText(), "Warm") << c.what;
        EXPECT_EQ (form().descriptionField.getText(), "Soft knee, slow ride.") << c.what;
        // The loaded texts are checked before anything is typed, since typing replaces them.
        EXPECT_EQ (form().tagsField.getText(), "bus, glue") << c.what;

        const juce::String newName { c.newName };
        type (newName, "  Bright and wide. ", "air, bus");
        pressOk();

        const auto target = inKeys (newName);
        const auto targetTime = KRBankStore::modificationTimeMs (target);
        EXPECT_FALSE (form().isVisible()) << c.what;
        EXPECT_FALSE (Renaming::renameMode (b)) << c.what;
        // The sentence is the same when the name did not change and only the texts did.
        EXPECT_EQ (Access::statusText (b), "Renamed to " + newName) << c.what;

        // On disk: one file under the new name, its texts rewritten, its values kept.
        const auto names = inKeys ("").getParentDirectory().findChildFiles (juce::File::findFiles, false, "*");
        // Two means the renamed preset and Cold, with no copy left under the old name.
        EXPECT_EQ (names.size(), 2) << c.what;
        EXPECT_TRUE (target.existsAsFile()) << c.what;
        // The old path may exist only in the row that keeps the name.
        EXPECT_EQ (juce::File (oldPath).existsAsFile(), target == warm()) << c.what;
        q7384p::Preset written;
        ASSERT_TRUE (KRBankStore::readPreset (target, written)) << c.what;
        EXPECT_EQ (written.name, newName) << c.what;
        EXPECT_EQ (written.note, "Bright and wide.") << c.what;
        EXPECT_EQ (written.tags.joinIntoString (","), "air,bus") << c.what;
        // The value was never shown in the form, so it has to be carried over from the old
        // contents.
        EXPECT_FLOAT_EQ (written.values["kr_q84_drive"], 3.5f) << c.what;

        // The star, the slot that held it, the record and the bar.
        EXPECT_EQ (KRBankStore::favourites().joinIntoString (","), "Keys/" + newName + ".Q7384Preset") << c.what;
        EXPECT_EQ (processor->slots.loaded[1].path, target.getFullPathName()) << c.what;
        EXPECT_EQ (processor->slots.loaded[1].name, newName) << c.what;
        EXPECT_EQ (processor->slots.slotNames[1], newName) << c.what;
        // The new texts changed the file's time as well. A slot left with the old one would take
        // this rename for an outside change.
        EXPECT_EQ (processor->slots.loaded[1].modificationTime, targetTime) << c.what;

        const auto& record = processor->loadedPreset;
        switch (c.loaded)
        {
            case thisOne:
            case thisOneStale:
                EXPECT_EQ (record.path, target.getFullPathName()) << c.what;
                EXPECT_EQ (record.name, newName) << c.what;
                // A stale time stays stale, so a later SAVE still sees the file as changed.
                EXPECT_EQ (record.modificationTime, c.loaded == thisOne ? targetTime : oldTime - 5000) << c.what;
                break;
            case nothingButShownByName:
                EXPECT_TRUE (record.path.isEmpty()) << c.what;
                // A record without a path does not point at the renamed file, so it keeps the
                // missing name even though the bar shows the new one.
                EXPECT_EQ (record.missingName, "Warm") << c.what;
                break;
            case another:
                EXPECT_EQ (record.path, otherPath) << c.what;
                EXPECT_EQ (record.name, "Cold") << c.what;
                break;
        }
        // The bar follows whenever it was showing the old name, even with nothing loaded. With
        // Cold loaded it stays as it was.
        const bool barFollows = c.loaded != another;
        EXPECT_EQ (b.loadedName, barFollows ? newName : "Cold") << c.what;
        // Joining the names also counts the calls: a second notification would give "Glow,Glow",
        // and the Cold row expects none.
        EXPECT_EQ (barNames.joinIntoString (","), barFollows ? newName : "") << c.what;

        // The renamed preset stays selected in the re-read list.
        EXPECT_EQ (selectedFile(), target) << c.what;
        // The preset list is the active one afterwards, so another RENAME would act on the preset
        // and not on its folder.
        EXPECT_FALSE (Renaming::catsActive (b)) << c.what;
    }
}

TEST_F (BankBrowserRenaming, ARefusedRenameSaysWhyAndChangesNothing)
{
    const auto quote = [] (const char* text) { return "\"" + juce::String (text) + "\""; };
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> meanwhile;   // done to the bank while the form is open
        const char* newName;
        juce::String sentence;
        // A default for the rows that are refused for some other reason. Only the row with
        // thirteen tags replaces it.
        const char* tags = "bus";
    };
    // The first three rows are refused for what was typed and need no outside change. In the last
    // three the preset is missing from its path, yet each sentence tells a different story:
    // deleted, replaced by a folder, or its whole folder moved.
    const Case cases[] = {
        { "a taken name", {}, "Cold", quote ("Cold") + " already exists there. Nothing was renamed." },
        { "a name the rules refuse", {}, "a/b", "Names cannot contain  / \\ : * ? \" < > |" },
        { "too many tags", {}, "Glow", "That is 13 tags; the limit is 12.", "1,2,3,4,5,6,7,8,9,10,11,12,13" },
        { "changed by another instance",
          [] (const juce::File& file)
          {
              file.appendText (" ");
              // Set five seconds ahead because the preset was written only moments ago, and the
              // present time could fall within the same millisecond.
              file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
          },
          "Glow",
          quote ("Warm") + " changed on disk since you opened RENAME (another instance, or the file manager). "
                           "Nothing was renamed - close this and reopen RENAME to work from the current contents." },
        { "deleted meanwhile", [] (const juce::File& file) { file.deleteFile(); }, "Glow",
          quote ("Warm") + " is gone (moved or deleted outside Q7384). Nothing was renamed." },
        { "a folder in its place",
          [] (const juce::File& file) { file.deleteFile(); file.createDirectory(); }, "Glow",
          "A folder now has the name " + quote ("Warm") + ". The preset file is gone. Nothing was renamed." },
        { "its folder renamed",
          [] (const juce::File& file) { file.getParentDirectory().moveFileTo (file.getParentDirectory().getSiblingFile ("Keys 2")); },
          "Glow",
          "The folder that held " + quote ("Warm") + " was renamed, moved or deleted outside Q7384. Q7384 does not guess "
          "which folder it became. Nothing was renamed - close this, find the preset in the browser and rename it there." },
    };

    for (const auto& c : cases)
    {
        // The helper rebuilds Keys but does not touch this folder, which the last row creates.
        root.getChildFile ("Keys 2").deleteRecursively();
        auto& b = bankWithWarmAndCold();
        const PluginProcessor::LoadedPreset loaded { warm().getFullPathName(), KRBankStore::modificationTimeMs (warm()), "Warm", {}, {} };
        processor->loadedPreset = loaded;
        processor->slots.loaded[0] = { loaded.path, "Warm", loaded.modificationTime };
        b.loadedName = "Warm";

        openRenameOn (warm());
        ASSERT_TRUE (form().isVisible()) << c.what;
        // Rows without an outside change hold an empty function, which must not be called.
        if (c.meanwhile)
            c.meanwhile (warm());
        // Taken after the outside change, so the other writer's work is part of the expected
        // state.
        const auto before = bankBytes();
        const auto starsBefore = KRBankStore::favourites();

        type (c.newName, "New words.", c.tags);
        pressOk();

        EXPECT_EQ (Access::statusText (b), c.sentence) << c.what;
        // The reason is shown in the form as well as on the status line.
        EXPECT_EQ (form().note, c.sentence) << c.what;
        EXPECT_TRUE (form().isVisible()) << c.what;
        EXPECT_TRUE (Renaming::renameMode (b)) << c.what;
        EXPECT_TRUE (bankBytes() == before) << c.what;
        EXPECT_EQ (KRBankStore::favourites(), starsBefore) << c.what;
        EXPECT_EQ (processor->loadedPreset.path, loaded.path) << c.what;
        EXPECT_EQ (processor->loadedPreset.name, "Warm") << c.what;
        // The old time must stay even where another writer changed the file, or a later save would
        // miss that change.
        EXPECT_EQ (processor->loadedPreset.modificationTime, loaded.modificationTime) << c.what;
        EXPECT_EQ (processor->slots.loaded[0].path, loaded.path) << c.what;
        EXPECT_EQ (b.loadedName, "Warm") << c.what;

        b.closeSavePanel();
    }
}

TEST_F (BankBrowserRenaming, TheDefaultAndPlacesThatAreNoPresetAreNeverOpenedForRename)
{
    struct Case
    {
        const char* what;
        // Brings the browser into the state to be refused, and may also damage or delete the
        // preset.
        std::function<void (KRBankBrowser&)> select;
        juce::String sentence;
    };
    // Order inside the rows matters. The unreadable preset is spoiled before it is selected, while
    // the vanished one is selected first and then deleted, so its row is out of date. The last row
    // clears the search left by the row before it.
    const Case cases[] = {
        { "the Default", [this] (KRBankBrowser& b) { b.showFolder (0); selectFile (KRBankStore::defaultPresetFile()); },
          "\"Default\" is the startup preset and cannot be renamed. Every new instance looks for it by that name." },
        { "a file that cannot be read",
          [this] (KRBankBrowser&) { writeBytes (warm(), "junk", 4); selectFile (warm()); },
          "Could not read that file." },
        { "a file gone since the list was read",
          [this] (KRBankBrowser&) { selectFile (warm()); warm().deleteFile(); },
          "Moved or vanished; nothing renamed." },
        { "no preset selected", [] (KRBankBrowser& b) { Renaming::catsActive (b) = false; },
          "Select a preset to rename, or pick a folder on the left." },
        { "the Favorites view", [] (KRBankBrowser& b) { b.showFavorites(); Renaming::catsActive (b) = true; },
          "Favorites is a view, not a folder. Click a preset to rename it, or pick a folder on the left." },
        { "the Search view",
          [] (KRBankBrowser& b) { Access::search (b).setText ("zzz", false); b.applySearch(); Renaming::catsActive (b) = true; },
          "Search is a view, not a folder. Click a preset to rename it, or pick a folder on the left." },
        { "the bank root", [] (KRBankBrowser& b) { b.clearSearch(); b.showFolder (0); Renaming::catsActive (b) = true; },
          "That is the preset bank itself, not a folder. Select a folder to rename it." },
    };

    for (const auto& c : cases)
    {
        auto& b = bankWithWarmAndCold();
        c.select (b);
        // Taken after the selection step, which may itself have changed files.
        const auto before = bankBytes();

        b.doRename();

        EXPECT_EQ (Access::statusText (b), c.sentence) << c.what;
        EXPECT_FALSE (form().isVisible()) << c.what;
        EXPECT_TRUE (bankBytes() == before) << c.what;
        // The row is recognised by its address, so the Default has to stay first in the array.
        if (&c == &cases[0])   // the Default: the form it began to open is reset
        {
            EXPECT_FALSE (Renaming::renameMode (b)) << c.what;
        }
    }
    EXPECT_TRUE (KRBankStore::defaultPresetFile().existsAsFile());
}

TEST_F (BankBrowserRenaming, WhatCouldNotFollowIsSaidAndTheRenameNeverTakesAnotherEntrysName)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> meanwhile;   // done while the form is open
        juce::String sentence;
        // False means the preset keeps its old name and the form stays open. True means the new
        // name holds even though something else failed.
        bool renamed;
        // When the list cannot be saved, it still names the old path although the preset has
        // moved.
        const char* stars;   // the favourites afterwards
    };
    // The first row is refused outright. The other two end up renamed, with a sentence about the
    // part that did not follow.
    const Case cases[] = {
        // A name held by a link to nothing: no file is there to check, but the name is taken.
        { "a dangling link holds the name",
          [this] (const juce::File&) { ASSERT_TRUE (root.getChildFile ("nowhere").createSymbolicLink (inKeys ("Glow"), true)); },
          "Could not rename that file to \"Glow\". Something took that name just now, or the folder refused the write. "
          "Nothing was renamed.",
          false, "Keys/Warm.Q7384Preset" },
        // Other bytes under the time the form saw: the rename goes ahead, the rewrite cannot.
        { "the contents cannot be rewritten",
          [] (const juce::File& file)
          {
              // Read before the overwrite, so the original times can be put back on the new
              // contents.
              struct stat info {};
              ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
              // These four bytes are no preset and differ in size from the real one, yet a rename
              // is still expected because the time matches.
              writeBytes (file, "junk", 4);
              const struct timespec times[2] { info.st_atim, info.st_mtim };
              ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
          },
          "Renamed to Glow, but could not update the file's contents - its description and tags are still the old ones.",
          true, "Keys/Glow.Q7384Preset" },
        { "the star cannot be saved",
          [] (const juce::File&) { SettingsFiles::saveHooks().allowSave = [] (const juce::File&) { return false; }; },
          "Renamed to Glow. Its star DID NOT FOLLOW: the favorites list could not be saved.",
          true, "Keys/Warm.Q7384Preset" },
    };

    for (const auto& c : cases)
    {
        auto& b = bankWithWarmAndCold();
        openRenameOn (warm());
        ASSERT_TRUE (form().isVisible()) << c.what;
        c.meanwhile (warm());
        // Taken after the outside change, so in the second row these are the junk bytes.
        const auto bytesBefore = bytesOf (warm());

        type ("Glow", "New words.", "bus");
        pressOk();
        // The hooks are shared state. They are reset right after OK, so the refusing one cannot
        // affect the next case, whose setup saves the favourites again.
        SettingsFiles::saveHooks() = {};

        EXPECT_EQ (Access::statusText (b), c.sentence) << c.what;
        EXPECT_EQ (form().isVisible(), ! c.renamed) << c.what;
        EXPECT_EQ (KRBankStore::favourites().joinIntoString (","), c.stars) << c.what;
        // A rename refused, or one whose rewrite failed, leaves the bytes as they were.
        const auto now = c.renamed ? inKeys ("Glow") : warm();
        EXPECT_EQ (warm().existsAsFile(), ! c.renamed) << c.what;
        EXPECT_TRUE (now.existsAsFile()) << c.what;
        // The star row is left out because its rewrite succeeded and the new texts changed the
        // bytes.
        if (c.sentence.contains ("could not update") || ! c.renamed)
        {
            EXPECT_EQ (bytesOf (now), bytesBefore) << c.what;
        }
        if (! c.renamed)
        {
            // The link that held the name must still be there, neither replaced nor removed.
            EXPECT_TRUE (inKeys ("Glow").isSymbolicLink()) << c.what;
        }
        b.closeSavePanel();
    }
}
