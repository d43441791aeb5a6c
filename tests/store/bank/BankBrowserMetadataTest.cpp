/*
 * Drives edits of a preset's description and tags on real preset files and compares three things
 * afterwards: the status sentence, the state of the form and what is on disk. A case starts from a
 * freshly written Keys folder, opens the form or uses the tag menu, and then reads the preset
 * back. The browser object is kept between the cases of a test, so its status line is cleared and
 * an open form closed before the next one starts. Order matters: a change by another writer has to
 * come after the form opens, because the form is judged against what it saw then.
 */
#include "BankBrowserFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

// EDIT DESCRIPTION AND TAGS and the tag menu over a bank of the test's own: what they write, what
// they refuse (leaving the file's bytes as they were), a form that finds its file changed by
// another writer, and the loaded-preset record and A/B slots taking the rewritten file's time.

struct BrowserMetadataTestAccess
{
    // Handed out as a reference to the browser's own panel, so text set through it is the text the
    // OK handler works with.
    static SavePanel& form (KRBankBrowser& b) { return b.savePanel; }
    static bool metadataMode (const KRBankBrowser& b) { return b.metadataMode; }
    // Deadline and text are reset together, so a sentence left by an earlier case cannot satisfy
    // the next expectation.
    static void clearStatus (KRBankBrowser& b) { b.statusDeadline = 0; b.statusText.clear(); }
    // Gives the browser an index directly. The tag menu tests need one that matches files they
    // have just written.
    static void setIndex (KRBankBrowser& b, std::shared_ptr<const BankIndex> index) { b.index = std::move (index); }
};

namespace
{
using Metadata = BrowserMetadataTestAccess;

class BankBrowserMetadata : public BankBrowser
{
protected:
    // Keys/Warm (a description, two tags and a stored value) beside Keys/Cold, shown in Keys.
    KRBankBrowser& bankWithWarm()
    {
        // The folder goes as a whole, so neither an edited Warm nor extra presets from an earlier
        // case are left in it.
        root.getChildFile ("Keys").deleteRecursively();
        q7384p::Preset record;
        record.name = "Warm";
        record.note = "Soft knee, slow ride.";
        record.tags = { "bus", "Glue" };
        // The edits here concern text only, so reading 3.5 back afterwards shows that a rewrite
        // kept the stored values.
        record.values["kr_q84_drive"] = 3.5f;
        EXPECT_TRUE (root.getChildFile ("Keys").createDirectory().wasOk());
        EXPECT_TRUE (KRBankStore::writePreset (warm(), record, nullptr, false));
        preset ("Keys/Cold");
        // Has to follow the write, which would otherwise set the time to the present again.
        ageFile (warm());

        // The first call creates the browser and later calls in the same test reuse it, along with
        // whatever state it still holds.
        auto& b = browser != nullptr ? *browser : visibleBrowserWithoutPoller();
        b.setBounds (0, 0, 720, 480);
        b.rebuildView();
        // The index of Keys is looked up after rebuildView, so it belongs to the folder list as
        // just rebuilt, not to the one from before the folder was replaced.
        b.showFolder (folderIndexOf (root.getChildFile ("Keys")));
        Metadata::clearStatus (b);
        return b;
    }

    juce::File warm() const { return root.getChildFile ("Keys/Warm" + ProductStrings::presetExtension); }

    // A rewrite within the same millisecond as the first write would keep the file's time.
    static void ageFile (const juce::File& file)
    {
        EXPECT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (30)));
    }

    // Dereferences the browser, so bankWithWarm must have run first.
    SavePanel& form() { return Metadata::form (*browser); }

    // Returns void because the ASSERT macros need that. A failed one leaves this helper, not the
    // test that called it.
    void openFormOnWarm()
    {
        // The edit acts on the selected preset, so the row is chosen before the form is asked for.
        selectFile (warm());
        browser->doEditMetadata();
        ASSERT_TRUE (form().isVisible());
        ASSERT_TRUE (form().okButton.onClick != nullptr);
    }

    // Reads from disk, not from the browser, so a test sees what was really stored. A failed read
    // is reported and the test goes on with the record as it stands.
    q7384p::Preset readWarm() const
    {
        q7384p::Preset read;
        EXPECT_TRUE (KRBankStore::readPreset (warm(), read));
        return read;
    }
};

// Builds texts of an exact length, to land on a limit or just past it.
juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}
} // namespace

//==================================================================================================
TEST_F (BankBrowserMetadata, TheFormRewritesOnlyTheDescriptionAndTagsOrSaysWhyNot)
{
    struct Case
    {
        juce::String description, tags, status;
        // Decides every later expectation: true means the form closes and the new texts are on
        // disk, false means it stays open and the bytes are unchanged.
        bool written;
    };
    // The second row sits exactly on the limits: 200 characters, and eleven one-letter tags plus
    // one of 24 letters, which makes twelve. The refusals go just past them: 201 characters is 1
    // over, a to m is 13 tags, and a tag of 26 letters is 2 too long.
    const Case cases[] = {
        { "  Bright and wide. ", "air, Bus", "Description and tags updated for \"Warm\".", true },
        { repeated ("x", 200), "a,b,c,d,e,f,g,h,i,j,k," + repeated ("y", 24), "Description and tags updated for \"Warm\".", true },
        { repeated ("x", 201), "", "Description is 1 character over; the strip shows 200.", false },
        { "", "a,b,c,d,e,f,g,h,i,j,k,l,m", "That is 13 tags; the limit is 12.", false },
        { "", "#warm", "A tag cannot start with # - typing #warm in the search box means \"the tag warm\", "
                       "so a tag that started with one could never be searched for.", false },
        { "", "Bus, bus", "\"bus\" and \"Bus\" are the same tag (case does not make two). Remove one.", false },
        { "", repeated ("y", 26), "That tag is 2 characters too long (the limit is 24).", false },
    };

    for (const auto& c : cases)
    {
        auto& b = bankWithWarm();
        // Taken before the form opens, so a refused case also shows that opening it wrote nothing.
        const auto before = bytesOf (warm());
        openFormOnWarm();

        EXPECT_TRUE (Metadata::metadataMode (b));
        EXPECT_TRUE (form().nameField.isReadOnly());
        EXPECT_EQ (form().nameCaption.getText(), "NAME (fixed - this edits the description and tags only)");
        EXPECT_EQ (form().nameField.getText(), "Warm");
        EXPECT_EQ (form().descriptionField.getText(), "Soft knee, slow ride.");
        EXPECT_EQ (form().tagsField.getText(), "bus, Glue");

        // Whatever reaches the name field, the file keeps its name.
        form().nameField.setText ("Renamed", false);
        // The false argument sets the text without sending the editor's change message.
        form().descriptionField.setText (c.description, false);
        form().tagsField.setText (c.tags, false);
        form().okButton.onClick();

        EXPECT_EQ (Access::statusText (b), c.status) << c.description << " / " << c.tags;
        // A refusal keeps the form on screen and the mode on, so the text can be corrected and OK
        // pressed again.
        EXPECT_EQ (form().isVisible(), ! c.written) << c.status;
        EXPECT_EQ (Metadata::metadataMode (b), ! c.written) << c.status;
        // Catches a rewrite that used the typed name and left a second preset beside Warm.
        EXPECT_FALSE (root.getChildFile ("Keys/Renamed" + ProductStrings::presetExtension).exists());

        const auto read = readWarm();
        EXPECT_EQ (read.name, "Warm");
        EXPECT_FLOAT_EQ (read.values.at ("kr_q84_drive"), 3.5f);
        if (c.written)
        {
            // The first row is typed with spaces at both ends and has to be stored as "Bright and
            // wide.".
            EXPECT_EQ (read.note, c.description.trim());
            // The typed text goes through the store's own parser, so spacing around the commas
            // does not count as a difference.
            EXPECT_EQ (read.tags.joinIntoString ("|"), KRBankStore::parseTagList (c.tags).joinIntoString ("|"));
            EXPECT_TRUE (Access::selectionInfo (b).contains (read.note)) << "the information line follows";
            // The next poll pass does not take this instance's own rewrite for a change on disk.
            handOver (pass(), -1);
            // The sentence from the edit is still showing and the row still selected after the
            // pass, so nothing was announced or reloaded over them.
            EXPECT_EQ (Access::statusText (b), c.status);
            EXPECT_EQ (selectedFile(), warm());
        }
        else
        {
            // Comparing whole bytes also catches a rewrite that reads back with the same fields
            // but is laid out differently.
            EXPECT_EQ (bytesOf (warm()), before) << c.status;
        }
        // Needed after a refusal, where the form is still open and would carry its mode into the
        // next case.
        b.closeSavePanel();
    }
}

// Takes one browser through three ways of having nothing to edit: no row, a row whose file is
// unreadable, and a row whose file is gone. Each has its own sentence.
TEST_F (BankBrowserMetadata, NothingSelectedOrAFileThatCannotBeReadOpensNoForm)
{
    auto& b = bankWithWarm();
    Access::files (b).deselectAllRows();
    b.doEditMetadata();
    EXPECT_EQ (Access::statusText (b), "Select a preset first, then EDIT DESCRIPTION AND TAGS.");

    // The row is selected while the preset is still good and the list is not rebuilt afterwards,
    // so the edit has to notice the bad contents by reading the file itself.
    selectFile (warm());
    ASSERT_TRUE (warm().replaceWithText ("not a preset"));
    b.doEditMetadata();
    EXPECT_EQ (Access::statusText (b), "Could not read that file.");

    ASSERT_TRUE (warm().deleteFile());
    b.doEditMetadata();
    EXPECT_EQ (Access::statusText (b), "Moved or vanished; nothing changed.");
    EXPECT_FALSE (form().isVisible());
}

TEST_F (BankBrowserMetadata, AnEditIsRefusedWhenAnotherWriterChangedTheFileSinceTheFormOpened)
{
    const juce::String changed { "\"Warm\" changed on disk since you opened EDIT DESCRIPTION AND TAGS (another instance, "
                                 "or the file manager). Nothing was written - close this and reopen it to work from the "
                                 "current contents." };
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> otherWriter;
        juce::String status;
    };
    // A rewrite, a new time alone and a new size alone must all be noticed, so comparing only the
    // time or only the size would let one of these rows through. A deleted file gets a sentence of
    // its own.
    const Case cases[] = {
        { "another instance rewrote its tags",
          [] (const juce::File& f) { EXPECT_TRUE (KRBankStore::writeMetadata (f, "Theirs.", { "theirs" })); }, changed },
        { "a new time, the same size",
          [] (const juce::File& f) { EXPECT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime())); }, changed },
        { "a new size, the time put back",
          [] (const juce::File& f)
          {
              // The times are recorded before the append, which would move the modification time.
              struct stat before {};
              ASSERT_EQ (::stat (f.getFullPathName().toRawUTF8(), &before), 0);
              EXPECT_TRUE (f.appendText (" "));
              // The order is fixed by utimensat: access time first, then modification time. Both
              // go back at full nanosecond precision, so the extra byte is the only difference
              // left to find.
              const timespec times[2] { before.st_atim, before.st_mtim };
              EXPECT_EQ (::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, 0), 0);
          }, changed },
        { "deleted", [] (const juce::File& f) { EXPECT_TRUE (f.deleteFile()); },
          "\"Warm\" is gone (moved or deleted outside Q7384). Nothing was written." },
    };

    for (const auto& c : cases)
    {
        auto& b = bankWithWarm();
        openFormOnWarm();
        c.otherWriter (warm());
        // Taken after the other writer is done. For the deleted file an empty block stands in, so
        // a preset written back by OK would show up as a difference.
        const auto theirs = warm().existsAsFile() ? bytesOf (warm()) : juce::MemoryBlock();

        form().descriptionField.setText ("Mine.", false);
        form().okButton.onClick();

        EXPECT_EQ (Access::statusText (b), c.status) << c.what;
        // The form stays open even when its file is gone.
        EXPECT_TRUE (form().isVisible()) << c.what;
        EXPECT_EQ (warm().existsAsFile() ? bytesOf (warm()) : juce::MemoryBlock(), theirs) << c.what;
        b.closeSavePanel();
    }
}

TEST_F (BankBrowserMetadata, TheLoadedRecordAndTheSlotsTakeTheRewrittenFilesTime)
{
    // The enumerators index the records array below, so both must keep the same order.
    enum Loaded { thisOne, thisOneStale, another };
    struct Case
    {
        Loaded loaded;
        bool byTagMenu;
    };
    // Each record state is tried through the form and through the tag menu, since both rewrite the
    // file.
    const Case cases[] = { { thisOne, false }, { thisOne, true }, { thisOneStale, false }, { thisOneStale, true },
                           { another, false }, { another, true } };

    for (const auto& c : cases)
    {
        auto& b = bankWithWarm();
        const auto path = warm().getFullPathName();
        // About 30 seconds in the past because the helper aged the file, so the rewrite is sure to
        // give a different time.
        const auto oldTime = KRBankStore::modificationTimeMs (warm());
        const PluginProcessor::LoadedPreset records[] = {
            { path, oldTime, "Warm", "/gone/Old.Q7384Preset", "Old" },
            { path, oldTime - 5000, "Warm", {}, {} },
            { root.getChildFile ("Keys/Cold.Q7384Preset").getFullPathName(), 77, "Cold", {}, {} },
        };
        processor->loadedPreset = records[c.loaded];
        // Slot 0 knows the file as it is now, while slot 1 holds a time five seconds older, as if
        // it had missed an outside change.
        processor->slots.loaded[0] = { path, "Warm", oldTime };
        processor->slots.loaded[1] = { path, "Warm", oldTime - 5000 };
        processor->slots.slotNames[0] = "Mine";

        if (c.byTagMenu)
        {
            b.toggleTag (warm(), "air");
            EXPECT_EQ (Access::statusText (b), "\"air\" added to \"Warm\".");
        }
        else
        {
            openFormOnWarm();
            form().descriptionField.setText ("New words.", false);
            form().okButton.onClick();
            EXPECT_EQ (Access::statusText (b), "Description and tags updated for \"Warm\".");
        }

        const auto newTime = KRBankStore::modificationTimeMs (warm());
        // If the two times were equal, the comparisons below would pass without showing that
        // anything was updated.
        ASSERT_NE (newTime, oldTime);
        const auto& record = processor->loadedPreset;
        EXPECT_EQ (record.path, records[c.loaded].path);
        EXPECT_EQ (record.name, records[c.loaded].name);
        // Only the record whose time matched the file moves on. The stale one keeps oldTime - 5000
        // and the one for Cold keeps 77.
        EXPECT_EQ (record.modificationTime, c.loaded == thisOne ? newTime : records[c.loaded].modificationTime);
        // The first record starts with a missing path, which has to be cleared along with the
        // update. The other two start without one and stay that way.
        EXPECT_EQ (record.missingPath.isEmpty(), c.loaded == thisOne || records[c.loaded].missingPath.isEmpty());
        // A SAVE over it right after does not take this instance's own rewrite for a change on disk.
        if (c.loaded == thisOne)
        {
            EXPECT_FALSE (KRBankStore::changedOnDisk (warm(), record.modificationTime));
        }

        // Only a slot that knew the file as it was takes the new time; paths, names and labels stay.
        EXPECT_EQ (processor->slots.loaded[0].modificationTime, newTime);
        // Giving this slot the new time would hide that the file had already changed since the
        // slot last knew it.
        EXPECT_EQ (processor->slots.loaded[1].modificationTime, oldTime - 5000);
        EXPECT_EQ (processor->slots.loaded[0].path, path);
        EXPECT_EQ (processor->slots.loaded[0].name, "Warm");
        EXPECT_EQ (processor->slots.slotNames[0], "Mine");
    }
}

TEST_F (BankBrowserMetadata, TheTagMenuListsTheBanksTagsAndTogglesOneAtATime)
{
    auto& b = bankWithWarm();
    preset ("Keys/A", {}, { "glue", "drums" });
    preset ("Keys/B", {}, { "Drums", "air" });
    preset ("Keys/C", {}, { "drums", "zip" });
    b.rebuildView();
    Metadata::setIndex (b, pass());

    const auto counts = b.collectBankTags();
    // Letter case is ignored when counting: drums is on A, B and C, glue on Warm and A, and the
    // rest once each. Higher counts come first and equal counts run alphabetically.
    EXPECT_EQ (counts.displays.joinIntoString (","), "drums,glue,air,bus,zip");
    EXPECT_EQ (counts.counts[0], std::make_pair (juce::String ("drums"), 3));

    std::vector<InlineMenu::Item> items;
    juce::StringArray listed;
    b.tagMenuItems (warm(), items, listed);
    juce::StringArray texts;
    // Puts each item into one string: its id, a plus sign if ticked, then the text, or dashes for
    // a separator.
    for (const auto& item : items)
        texts.add (juce::String (item.id) + (item.ticked ? "+" : "") + (item.separator ? "---" : item.text));
    // The preset's own tags lead, ticked and in its own spelling, so Glue appears although the
    // bank list says glue. The others follow in bank order.
    EXPECT_EQ (texts.joinIntoString ("|"),
               "0Warm - tags|100+bus  (1)|101+Glue  (2)|102drums  (3)|103air  (1)|104zip  (1)|0---|1New tag...");
    // Position i here belongs to menu id 100 + i, so 102 means drums.
    EXPECT_EQ (listed.joinIntoString (","), "bus,Glue,drums,air,zip");

    // Each id toggles the tag it was listed with, whatever its letter case on the preset.
    struct Step
    {
        int id;
        juce::String status, tagsAfter;
    };
    // Starting from bus and Glue, the tags go to bus, then bus and drums, then drums. Id 99 lies
    // below the tag ids and 105 is one past the five listed, so both leave the third step's
    // sentence standing.
    const Step steps[] = {
        { 101, "\"Glue\" removed from \"Warm\".", "bus" },
        { 102, "\"drums\" added to \"Warm\".", "bus,drums" },
        { 100, "\"bus\" removed from \"Warm\".", "drums" },
        { 99, "\"bus\" removed from \"Warm\".", "drums" },    // no item: nothing happens
        { 105, "\"bus\" removed from \"Warm\".", "drums" },
    };
    for (const auto& step : steps)
    {
        // The list from when the menu was built is passed each time, so an id keeps its tag
        // although the preset's tags have changed since.
        b.tagMenuAction (step.id, warm(), listed);
        EXPECT_EQ (Access::statusText (b), step.status) << step.id;
        EXPECT_EQ (readWarm().tags.joinIntoString (","), step.tagsAfter) << step.id;
    }
    // Finds the stored drums despite the capitals, while the sentence repeats the tag as it was
    // given.
    b.toggleTag (warm(), "DRUMS");
    EXPECT_EQ (Access::statusText (b), "\"DRUMS\" removed from \"Warm\".");
    handOver (pass(), -1);
    EXPECT_EQ (Access::statusText (b), "\"DRUMS\" removed from \"Warm\".");

    // Refusals leave the file's bytes as they were.
    ASSERT_TRUE (KRBankStore::writeMetadata (warm(), "", { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l" }));
    const auto full = bytesOf (warm());
    b.toggleTag (warm(), "m");
    EXPECT_EQ (Access::statusText (b), "That is 13 tags; the limit is 12.");
    // This tag would also be the thirteenth, yet the sentence is about the leading #.
    b.toggleTag (warm(), "#m");
    EXPECT_TRUE (Access::statusText (b).startsWith ("A tag cannot start with # - typing #warm"));
    EXPECT_EQ (bytesOf (warm()), full);

    // Twelve own tags fill the menu; the rest of the bank is behind "More tags...".
    Metadata::setIndex (b, pass());
    // The bank now holds 16 tags: Warm's twelve letters plus drums, glue, air and zip. The tag bus
    // went when Warm was rewritten.
    b.tagMenuItems (warm(), items, listed);
    EXPECT_EQ (listed.size(), 12);
    EXPECT_TRUE (items.back().text == "More tags... (16 in the bank)" && items.back().id == 1);
    // Item 0 is the title, so index 12 is the twelfth tag.
    EXPECT_TRUE (items[12].ticked);

    // 1 opens the form on the menu's preset, not on the row selected now.
    selectFile (root.getChildFile ("Keys/Cold" + ProductStrings::presetExtension));
    b.tagMenuAction (1, warm(), listed);
    EXPECT_TRUE (form().isVisible());
    EXPECT_TRUE (Metadata::metadataMode (b));
    EXPECT_EQ (form().nameField.getText(), "Warm");
    // The selection has moved from Cold to the preset the menu was opened for.
    EXPECT_EQ (selectedFile(), warm());

    ASSERT_TRUE (warm().replaceWithText ("not a preset"));
    b.tagMenuItems (warm(), items, listed);
    // The title and one disabled line are all that remain, which also shows that the earlier items
    // were replaced, not added to.
    ASSERT_EQ (items.size(), 2u);
    EXPECT_FALSE (items[1].enabled);
    EXPECT_EQ (items[1].text, "(could not read that preset)");
    b.toggleTag (warm(), "m");
    EXPECT_EQ (Access::statusText (b), "Could not read that preset.");
}
