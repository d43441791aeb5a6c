/*
 * Each test puts presets on disk, makes one the loaded preset with load(), and then presses the
 * browser's own keys or buttons. Results are read from several sides: the status line, the bytes
 * below the bank root, the record in the processor, and the names given to the callback. Clicks
 * are made by calling the handlers directly, so a save has finished when the call returns. Races
 * and failing writes are staged through KRBankStore::writeHooks(), which is shared state and must
 * be set back before the next ordinary save.
 */
#include "BankBrowserFixture.h"

// SAVE, SAVE AS and the startup default against a bank of the test's own: what each writes, what
// each refuses and leaves untouched, and how the loaded record, the A/B slots, the star and the
// editor's callback follow a save.

struct BrowserSavingTestAccess
{
    // These hand out references, so a test types into and clicks the browser's own controls, and
    // sees a change to them at once.
    static SavePanel& form (KRBankBrowser& b) { return b.savePanel; }
    static juce::TextButton& saveButton (KRBankBrowser& b) { return b.saveButton; }
    static juce::TextButton& saveAsButton (KRBankBrowser& b) { return b.saveAsButton; }
};

namespace
{
using Form = BrowserSavingTestAccess;

// GoogleTest builds a new fixture object for every TEST_F, so loadedCalls begins empty and a test
// can compare the whole list, not just its last entry. Within one test it keeps growing across
// saves.
class BankBrowserSaving : public BankBrowser
{
protected:
    // The base set-up goes first, then the browser is made, and the callback goes on last because
    // it needs the browser to exist. With no poller running, the lists change when a test asks for
    // it and not in the middle of a check.
    void SetUp() override
    {
        BankBrowser::SetUp();
        visibleBrowserWithoutPoller();
        browser->onPresetLoaded = [this] (const juce::String& name) { loadedCalls.add (name); };
    }

    // As a load leaves it: the file is the loaded preset, with the time it has now.
    void load (const juce::File& file)
    {
        // The time taken here is what SAVE later compares with the file on disk. Writing the file
        // between load() and OK therefore makes it count as changed elsewhere, so arrange the
        // file's content first and load it last, unless the refusal is what you want.
        browser->recordLoadedPreset (file, file.getFileNameWithoutExtension());
        browser->loadedName = file.getFileNameWithoutExtension();
        browser->rebuildView();
    }

    PluginProcessor::LoadedPreset record() const
    {
        // The processor's record is shared, so it is copied out under its lock. The caller gets a
        // snapshot: call record() again after a save, because a copy kept from before still shows
        // the old path and time.
        const juce::ScopedLock lock (processor->stateLock);
        return processor->loadedPreset;
    }

    void setGain (float plain)
    {
        // The host-facing setter takes a value from 0 to 1, while tests and preset files speak in
        // plain gain. With the conversion, setGain (4.5f) can be checked against 4.5 in the saved
        // file.
        auto* gain = processor->parameters.getParameter (ParamIDs::gain);
        gain->setValueNotifyingHost (gain->convertTo0to1 (plain));
    }

    static float storedGain (const juce::File& file)
    {
        q7384p::Preset read;
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void. A preset without a gain gives -1000, which no test sets, so a missing value fails
        // the comparison and cannot pass as a real gain.
        EXPECT_TRUE (KRBankStore::readPreset (file, read)) << file.getFullPathName();
        return read.values.count (ParamIDs::gain) != 0 ? read.values[ParamIDs::gain] : -1000.0f;
    }

    // Opens the form as the key would, fills what the row gives, presses OK.
    void saveThroughForm (bool saveAs, const juce::String& name = {}, std::optional<juce::String> description = {},
                          std::optional<juce::String> tags = {})
    {
        browser->doSave (saveAs);
        // An ASSERT that fails here leaves this helper, not the test that called it, so the
        // caller's own checks still run. Use the helper where the form is expected to open; a SAVE
        // refused before that has to call doSave itself.
        ASSERT_TRUE (form().isVisible()) << Access::statusText (*browser);
        if (saveAs)
            form().nameField.setText (name, false);
        // An absent value leaves what the form was filled with, while an empty string clears the
        // field. The difference matters for SAVE, where the form starts with the stored words and
        // tags.
        if (description)
            form().descriptionField.setText (*description, false);
        if (tags)
            form().tagsField.setText (*tags, false);
        ASSERT_TRUE (form().okButton.onClick != nullptr);
        // Calling the handler runs the save right here. triggerClick would post a message instead,
        // and the checks after this call would run before the save.
        form().okButton.onClick();
    }

    // A refused save changes nothing here and leaves no temporary file behind.
    std::map<juce::String, juce::MemoryBlock> bank() const { return entriesBelow (root); }

    SavePanel& form() { return Form::form (*browser); }
    juce::String status() const { return Access::statusText (*browser); }

    // Names passed to onPresetLoaded, in call order. A refused save must add nothing, and a
    // completed save of the loaded preset adds one name.
    juce::StringArray loadedCalls;
};

// The store's messages are compared as the status line shows them, with a capital first letter. An
// empty string stays empty.
juce::String capitalised (const juce::String& sentence)
{
    return sentence.substring (0, 1).toUpperCase() + sentence.substring (1);
}
} // namespace

//==================================================================================================
TEST_F (BankBrowserSaving, SaveAsRefusalsKeepTheFormOpenAndTheBankAsItWas)
{
    preset ("Warm", "someone else's");
    load (preset ("Loaded", "the loaded one"));

    // One character over the limit, taken from the store's constant, so this row still tests the
    // boundary if the limit is changed.
    const juce::String tooLong = juce::String::repeatedString ("x", KRBankStore::maxNoteLength + 1);
    const juce::String thirteenTags = "a,b,c,d,e,f,g,h,i,j,k,l,m";

    struct Row
    {
        juce::String name, description, tags, expected;
        bool appearsDuringWrite;   // another instance takes the name between the check and the write
    };
    // The order of the checks shows here. " Warm " is trimmed before it is compared, so spaces do
    // not get round a taken name. "Loaded" exists on disk as well, yet gets its own message, so
    // the test for the loaded preset comes before the test for a taken name.
    const Row rows[] = {
        { "Warm", {}, {}, "\"Warm\" is taken here. Pick another name, or rename the other one first.", false },
        { " Warm ", {}, {}, "\"Warm\" is taken here. Pick another name, or rename the other one first.", false },
        { "Loaded", {}, {}, "That IS the loaded preset. Use SAVE.", false },
        { "", {}, {}, "The name is empty.", false },
        { "Fine", tooLong, {}, capitalised (KRBankStore::noteOverLengthMessage (tooLong)), false },
        { "Fine", {}, thirteenTags, capitalised (KRBankStore::validateTagList (thirteenTags)), false },
        { "Late", {}, {}, "\"Late\" is taken here. Pick another name, or rename the other one first.", true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name + " / " + row.expected);
        const auto late = root.getChildFile ("Late" + ProductStrings::presetExtension);
        // Removed before the snapshot is taken, so the file from the race row cannot become part
        // of another row's bank if the rows are reordered.
        late.deleteFile();
        if (row.appearsDuringWrite)
            KRBankStore::writeHooks().beforeReplace = [&late] (const juce::File&, const juce::File&)
            {
                // The result is true when the file was written, which lets the save carry on. The
                // refusal must then come from the write itself finding the name taken. Returning
                // false would stage a failed write, which has a different message.
                return late.replaceWithText ("another instance's preset");
            };
        const auto before = bank();

        saveThroughForm (true, row.name, row.description, row.tags);
        // The hook holds a reference to this round's file object and would also fire on the next
        // write, so it is taken off before anything else happens.
        KRBankStore::writeHooks() = {};

        EXPECT_EQ (status(), row.expected);
        EXPECT_EQ (form().note, row.expected);   // the open form repeats the status
        EXPECT_TRUE (form().isVisible());
        auto after = bank();
        if (row.appearsDuringWrite)
        {
            EXPECT_EQ (late.loadFileAsString(), "another instance's preset");
            // The intruder's file was put there by the test and is not counted. What remains must
            // equal the earlier snapshot, which also shows that no temporary file stayed behind.
            after.erase (late.getFileName());
        }
        EXPECT_TRUE (after == before);
        EXPECT_EQ (record().path, root.getChildFile ("Loaded" + ProductStrings::presetExtension).getFullPathName());
        EXPECT_TRUE (loadedCalls.isEmpty());
        // A refusal leaves the form open, so it is closed here to let the next row start from a
        // closed one.
        browser->closeSavePanel();
    }
}

TEST_F (BankBrowserSaving, SaveOverAFileChangedOnDiskIsRefusedAndWritesNothing)
{
    const auto file = preset ("Shared", "as loaded");
    load (file);
    const auto loadedTime = record().modificationTime;

    // Another instance saves over it.
    juce::Thread::sleep (20);
    preset ("Shared", "written elsewhere");
    // Guards the set-up: if the file system gave both writes the same time, SAVE could not notice
    // the change, and the test should stop here and not blame the browser.
    ASSERT_NE (KRBankStore::modificationTimeMs (file), loadedTime);
    const auto before = bank();

    setGain (3.0f);
    // The form still opens although the file has already changed, since the helper insists on it.
    // The comparison of times is made on OK, so it also covers a change made while the form is
    // open.
    saveThroughForm (false);

    EXPECT_EQ (status(), "Changed on disk since you loaded it (another instance, or the file manager). "
                         "Reload it, or use SAVE AS.");
    EXPECT_TRUE (bank() == before);
    EXPECT_TRUE (form().isVisible());
    // The record keeps the old time after the refusal. Taking over the new one would let a second
    // OK overwrite the other instance's work.
    EXPECT_EQ (record().modificationTime, loadedTime);
    EXPECT_TRUE (loadedCalls.isEmpty());
}

TEST_F (BankBrowserSaving, SaveWritesOverTheLoadedPresetAndTheRecordAndSlotsFollow)
{
    const auto file = preset ("Bus Glue", "old words", { "warm" });
    load (file);
    const auto loadedTime = record().modificationTime;

    // Slot B holds the same preset as it was loaded.
    auto& slots = processor->slots;
    // The slot keeps its own copy of path, name and time. Since it points at the same file, the
    // save must carry the new time into it as well as into the record.
    slots.loaded[1] = { file.getFullPathName(), "Bus Glue", loadedTime };

    // SAVE shows the fixed name and the stored words, and writes under the loaded file's name.
    Form::saveButton (*browser).onClick();
    ASSERT_TRUE (form().isVisible());
    EXPECT_EQ (form().nameField.getText(), "Bus Glue");
    EXPECT_TRUE (form().nameField.isReadOnly());
    EXPECT_EQ (form().nameCaption.getText(), "NAME (fixed - a different name is SAVE AS or RENAME)");
    EXPECT_EQ (form().descriptionField.getText(), "old words");
    EXPECT_EQ (form().tagsField.getText(), "warm");
    // White at alpha 0x8c, which is 140 of 255 or about 55 percent, so the fixed name looks dimmed
    // beside editable text.
    EXPECT_EQ (form().nameField.findColour (juce::TextEditor::textColourId), juce::Colour (0x8cffffff));

    setGain (4.5f);
    form().descriptionField.setText ("new words", false);
    // Without the pause the save could land in the same millisecond as the first write, and the
    // check that the recorded time moved would fail by chance.
    juce::Thread::sleep (20);
    form().okButton.onClick();

    EXPECT_EQ (status(), "Saved Bus Glue");
    EXPECT_FALSE (form().isVisible());
    EXPECT_FLOAT_EQ (storedGain (file), 4.5f);
    q7384p::Preset read;
    ASSERT_TRUE (KRBankStore::readPreset (file, read));
    EXPECT_EQ (read.note, "new words");
    EXPECT_EQ (read.tags, juce::StringArray ("warm"));

    const auto now = record();
    EXPECT_EQ (now.path, file.getFullPathName());
    EXPECT_EQ (now.name, "Bus Glue");
    EXPECT_EQ (now.modificationTime, KRBankStore::modificationTimeMs (file));
    EXPECT_NE (now.modificationTime, loadedTime);
    EXPECT_EQ (slots.loaded[1].modificationTime, now.modificationTime);
    EXPECT_EQ (browser->loadedName, "Bus Glue");
    EXPECT_EQ (loadedCalls, juce::StringArray ("Bus Glue"));
    EXPECT_EQ (selectedFile(), file);

    // The record knows the file as this save left it: a second SAVE goes through.
    setGain (5.0f);
    saveThroughForm (false);
    EXPECT_EQ (status(), "Saved Bus Glue");
    EXPECT_FLOAT_EQ (storedGain (file), 5.0f);
    EXPECT_EQ (loadedCalls.size(), 2);
}

TEST_F (BankBrowserSaving, SaveSaysWhyWhenThereIsNothingToOverwrite)
{
    const auto gone = preset ("Gone", {});
    const auto inGoneFolder = preset ("Lost/Inside", {});

    struct Row
    {
        std::function<void()> arrange;
        juce::String expected;
    };
    // The rows share one browser, and load() leaves a record behind. The row that needs nothing
    // loaded must therefore stay first.
    const Row rows[] = {
        { [] {}, "Nothing loaded to overwrite. Use SAVE AS (or load a preset first)." },
        { [&] { load (gone); gone.deleteFile(); },
          "The loaded preset's file is gone (moved or deleted outside Q7384). Use SAVE AS." },
        { [&] { load (gone); gone.deleteFile(); gone.createDirectory(); },
          "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS." },
        { [&] { load (inGoneFolder); inGoneFolder.getParentDirectory().deleteRecursively(); },
          "The folder that held the loaded preset was renamed, moved or deleted outside Q7384. "
          "Q7384 does not guess which folder it became. Open the preset again, or use SAVE AS." },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.expected);
        row.arrange();
        // Taken after arrange(), so the row's own deletions belong to the starting point and the
        // comparison sees just what doSave did.
        const auto before = bank();
        // Called directly because these refusals come before the form opens, unlike the
        // changed-on-disk one, which comes on OK.
        browser->doSave (false);
        EXPECT_EQ (status(), row.expected);
        EXPECT_FALSE (form().isVisible());
        EXPECT_TRUE (bank() == before);
        gone.deleteRecursively();
    }

    // The host restores a state while the form is open: OK has nothing left to write over.
    load (preset ("Restored", "kept"));
    browser->doSave (false);
    ASSERT_TRUE (form().isVisible());
    {
        const juce::ScopedLock lock (processor->stateLock);
        processor->loadedPreset = {};
    }
    const auto before = bank();
    form().okButton.onClick();
    EXPECT_EQ (status(), "There is nothing loaded to overwrite any more (the host restored this session's state). Use SAVE AS.");
    // Here the refusal closes the form, while a taken name or a changed file leaves it open. No
    // edit in the form could help, because SAVE has lost its target.
    EXPECT_FALSE (form().isVisible());
    EXPECT_TRUE (bank() == before);
    EXPECT_TRUE (loadedCalls.isEmpty());
}

TEST_F (BankBrowserSaving, PresetsNamedLikeTheDefaultSayTheDefaultIsKept)
{
    const struct
    {
        const char* stem;
        const char* expected;
    } rows[] = {
        { "Default 2", "Saved Default 2 - your startup Default is kept unchanged" },
        { "Default", "Saved Default" },                // the Default itself
        { "Sub/Default 3", "Saved Default 3" },        // not beside the Default
        { "default 4", "Saved default 4" },            // the word is matched with its capital
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stem);
        const auto file = root.getChildFile (juce::String (row.stem) + ProductStrings::presetExtension);
        // The fixture's bank already has a Default, and that row saves over it as it is. The other
        // stems have no file yet.
        if (! file.existsAsFile())
            preset (row.stem, {});
        load (file);
        saveThroughForm (false);
        EXPECT_EQ (status(), row.expected);
    }
}

TEST_F (BankBrowserSaving, SaveAsWritesANewPresetIntoTheOpenFolderOnly)
{
    preset ("Keys/Piano", {});
    // folderIndexOf looks in the browser's list, which does not know a folder made on disk until
    // it is rebuilt.
    browser->rebuildView();
    browser->showFolder (folderIndexOf (root.getChildFile ("Keys")));

    // The key opens an empty form with an editable name.
    ASSERT_TRUE (browser->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0),
                                      nullptr));
    ASSERT_TRUE (form().isVisible());
    EXPECT_FALSE (form().nameField.isReadOnly());
    EXPECT_EQ (form().nameCaption.getText(), "NAME");
    EXPECT_TRUE (form().nameField.getText().isEmpty());
    EXPECT_TRUE (form().descriptionField.getText().isEmpty());
    EXPECT_FALSE (form().modeToggle.isVisible());

    setGain (2.0f);
    // The spaces around the name are dropped, giving "Fresh Start" as file name, record and
    // callback argument. The tags are split at the comma and trimmed too, so "warm, wide" is
    // stored as two tags.
    form().nameField.setText (" Fresh Start ", false);
    form().descriptionField.setText ("bright and wide", false);
    form().tagsField.setText ("warm, wide", false);
    form().okButton.onClick();

    const auto target = root.getChildFile ("Keys/Fresh Start" + ProductStrings::presetExtension);
    EXPECT_EQ (status(), "Saved Fresh Start");
    ASSERT_TRUE (target.existsAsFile());
    q7384p::Preset read;
    ASSERT_TRUE (KRBankStore::readPreset (target, read));
    EXPECT_EQ (read.note, "bright and wide");
    EXPECT_EQ (read.tags, juce::StringArray ("warm", "wide"));
    EXPECT_FLOAT_EQ (storedGain (target), 2.0f);
    EXPECT_EQ (record().path, target.getFullPathName());
    EXPECT_EQ (record().modificationTime, KRBankStore::modificationTimeMs (target));
    EXPECT_EQ (browser->loadedName, "Fresh Start");
    EXPECT_EQ (loadedCalls, juce::StringArray ("Fresh Start"));
    EXPECT_EQ (selectedFile(), target);

    // Favorites and Search are views: SAVE AS has no folder there, and opens nothing.
    const struct
    {
        std::function<void()> open;
        const char* view;
    } views[] = {
        { [&] { browser->showFavorites(); }, "Favorites" },
        { [&] { Access::search (*browser).setText ("fresh", false); browser->applySearch(); }, "Search" },
    };
    for (const auto& view : views)
    {
        view.open();
        const auto before = bank();
        Form::saveAsButton (*browser).onClick();
        EXPECT_EQ (status(), "Pick a folder on the left to save into; " + juce::String (view.view)
                                 + " is a view, not a folder. SAVE (overwrite the loaded preset) still works from here.");
        EXPECT_FALSE (form().isVisible());
        EXPECT_TRUE (bank() == before);
    }

    // Ctrl+S alone is SAVE: the loaded preset's fixed name.
    ASSERT_TRUE (browser->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0), nullptr));
    ASSERT_TRUE (form().isVisible());
    EXPECT_TRUE (form().nameField.isReadOnly());
    EXPECT_EQ (form().nameField.getText(), "Fresh Start");
}

TEST_F (BankBrowserSaving, ASuffixedPresetIsSavedUnderItsPlainNameWithStarAndSlotFollowing)
{
    const auto suffixed = preset ("Warm" + KRBankStore::modeSuffix (1), "mid only");
    const auto plain = root.getChildFile ("Warm" + ProductStrings::presetExtension);
    juce::String message;
    ASSERT_TRUE (KRBankStore::addFavourite (suffixed, message)) << message;
    load (suffixed);

    auto& slots = processor->slots;
    slots.loaded[1] = { suffixed.getFullPathName(), suffixed.getFileNameWithoutExtension(), record().modificationTime };
    slots.slotNames[1] = suffixed.getFileNameWithoutExtension();

    // The sound is written to the suffixed file first and the file is renamed after that. The
    // star, the slot and the record then have to move to the new path, or they would point at a
    // file that no longer exists.
    browser->doSave (false);
    EXPECT_EQ (form().nameField.getText(), "Warm");   // what the file will be called
    setGain (1.5f);
    form().okButton.onClick();

    EXPECT_EQ (status(), "Saved Warm");
    EXPECT_FALSE (suffixed.exists());
    ASSERT_TRUE (plain.existsAsFile());
    EXPECT_FLOAT_EQ (storedGain (plain), 1.5f);
    EXPECT_TRUE (KRBankStore::isFavourite (plain));
    EXPECT_FALSE (KRBankStore::isFavourite (suffixed));
    EXPECT_EQ (slots.loaded[1].path, plain.getFullPathName());
    EXPECT_EQ (slots.loaded[1].name, "Warm");
    EXPECT_EQ (slots.slotNames[1], "Warm");
    EXPECT_EQ (slots.loaded[1].modificationTime, KRBankStore::modificationTimeMs (plain));
    EXPECT_EQ (record().path, plain.getFullPathName());
    EXPECT_EQ (record().name, "Warm");
    EXPECT_EQ (loadedCalls, juce::StringArray ("Warm"));
    EXPECT_EQ (selectedFile(), plain);

    // Something takes the plain name while the sound is written: the sound stays saved under the
    // suffixed name, which remains the loaded preset.
    const auto late = preset ("Late" + KRBankStore::modeSuffix (3), {});
    const auto lateTarget = root.getChildFile ("Late" + ProductStrings::presetExtension);
    load (late);
    // The plain name is still free when OK checks it and is taken during the write. Had the file
    // been there earlier, the save would have been refused before writing, as the "Soft" case
    // below shows.
    KRBankStore::writeHooks().beforeReplace = [&lateTarget] (const juce::File&, const juce::File&)
    {
        return lateTarget.replaceWithText ("another instance's preset");
    };
    setGain (2.5f);
    saveThroughForm (false);
    KRBankStore::writeHooks() = {};
    EXPECT_EQ (status(), "Saved, but could not rename the file to \"Late\" (something took that name, or permissions). "
                         "The name will follow on the next save.");
    EXPECT_FLOAT_EQ (storedGain (late), 2.5f);
    EXPECT_EQ (lateTarget.loadFileAsString(), "another instance's preset");
    EXPECT_EQ (record().path, late.getFullPathName());
    EXPECT_EQ (record().name, late.getFileNameWithoutExtension());
    EXPECT_EQ (record().modificationTime, KRBankStore::modificationTimeMs (late));
    // The first save in this test already added "Warm", so the last entry is the one to look at.
    EXPECT_EQ (loadedCalls.getReference (loadedCalls.size() - 1), late.getFileNameWithoutExtension());
    EXPECT_FALSE (form().isVisible());

    // The plain name is taken: nothing is written or moved.
    const auto again = preset ("Soft" + KRBankStore::modeSuffix (2), {});
    preset ("Soft", "the other one");
    load (again);
    const auto before = bank();
    saveThroughForm (false);
    EXPECT_EQ (status(), "Renaming to \"Soft\" would overwrite an existing preset. Rename or delete it first.");
    EXPECT_TRUE (bank() == before);
}

TEST_F (BankBrowserSaving, TheStartupDefaultKeepsItsOwnWordsAndTagsAndShowsTheBankRoot)
{
    const auto defaultFile = KRBankStore::defaultPresetFile();
    preset ("Keys/Piano", {});
    ASSERT_TRUE (KRBankStore::saveDefaultWindowSize (1100, false));

    const struct
    {
        // A note of nothing but spaces counts as no note and gets the stock sentence. A real note
        // is kept exactly, including its outer spaces. The tags survive in both cases. The third
        // column also makes the save start from a different view in each row.
        bool exists;
        const char* note;
        juce::StringArray tags;
        const char* expectedNote;
        int view;   // 0 a folder, 1 Favorites, 2 Search
    } rows[] = {
        { false, "", {}, "Loaded on every new instance of Q7384.", 0 },
        { true, "   ", { "start" }, "Loaded on every new instance of Q7384.", 1 },
        { true, "  My own start point ", { "start", "clean" }, "  My own start point ", 2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.expectedNote);
        defaultFile.deleteFile();
        if (row.exists)
        {
            preset ("Default", row.note, row.tags);
            // preset() writes the Default anew, so the window width is stored again afterwards.
            // The save must carry it over: 1100 goes in here and 1100 is expected back below. The
            // first row has no Default to keep a width from.
            ASSERT_TRUE (KRBankStore::saveDefaultWindowSize (1100, false));
        }
        browser->rebuildView();
        if (row.view == 0)
            browser->showFolder (folderIndexOf (root.getChildFile ("Keys")));
        else if (row.view == 1)
            browser->showFavorites();
        else
        {
            Access::search (*browser).setText ("piano", false);
            browser->applySearch();
        }

        setGain (6.0f);
        browser->saveStartupDefault();

        EXPECT_EQ (status(), "Saved as the startup default (in the bank root); every new insert of Q7384 starts here. "
                             "Save over it again to change it.");
        q7384p::Preset read;
        ASSERT_TRUE (KRBankStore::readPreset (defaultFile, read));
        EXPECT_EQ (read.name, "Default");
        EXPECT_EQ (read.note, row.expectedNote);
        EXPECT_EQ (read.tags, row.tags);
        EXPECT_FLOAT_EQ (read.values[ParamIDs::gain], 6.0f);
        if (row.exists)
        {
            EXPECT_EQ (KRBankStore::readDefaultWindowWidth(), 1100);
        }

        EXPECT_EQ (Access::viewMode (*browser), 0);
        EXPECT_EQ (Access::folderIndex (*browser), 0);
        // The bank root is folder 0 but sits at row 2, so list rows run two ahead of folder
        // indexes.
        EXPECT_EQ (Access::cats (*browser).getSelectedRow(), 2);
        EXPECT_TRUE (Access::search (*browser).getText().isEmpty());
        EXPECT_EQ (selectedFile(), defaultFile);
        EXPECT_TRUE (loadedCalls.isEmpty());   // the Default is not what is loaded
    }

    // A folder in the Default's place is not overwritten.
    defaultFile.deleteFile();
    ASSERT_TRUE (defaultFile.createDirectory().wasOk());
    browser->saveStartupDefault();
    EXPECT_EQ (status(), "\"" + defaultFile.getFileName() + "\" is a folder on disk, not a preset. Move it or remove it, then try again.");
    EXPECT_TRUE (defaultFile.isDirectory());
}

TEST_F (BankBrowserSaving, TheStartupDefaultWhileItIsLoadedMovesTheRecordAndTheBaselineAlong)
{
    const auto defaultFile = KRBankStore::defaultPresetFile();
    load (defaultFile);
    const auto loadedTime = record().modificationTime;
    processor->slots.loaded[1] = { defaultFile.getFullPathName(), "Default", loadedTime };

    setGain (7.0f);
    juce::Thread::sleep (20);
    browser->saveStartupDefault();

    EXPECT_NE (record().modificationTime, loadedTime);
    EXPECT_EQ (record().modificationTime, KRBankStore::modificationTimeMs (defaultFile));
    EXPECT_EQ (record().path, defaultFile.getFullPathName());
    EXPECT_EQ (processor->slots.loaded[1].modificationTime, record().modificationTime);
    // The callback fires here because the file written is also the loaded preset. In the test
    // above the Default was not loaded, and the same call reported nothing.
    EXPECT_EQ (loadedCalls, juce::StringArray ("Default"));

    // SAVE right after finds the Default as this instance left it.
    setGain (8.0f);
    saveThroughForm (false);
    EXPECT_EQ (status(), "Saved Default");
    EXPECT_FLOAT_EQ (storedGain (defaultFile), 8.0f);
}

TEST_F (BankBrowserSaving, AWriteThatFailsSaysSoAndChangesNothing)
{
    const auto plainFile = preset ("Plain", "kept");
    const auto suffixed = preset ("Wide" + KRBankStore::modeSuffix (2), "kept");

    // The suffixed preset has a longer message, since its save both writes and renames. The failed
    // write must stop it before the rename, so the file keeps its old name and content.
    const struct
    {
        std::function<void()> save;
        const char* expected;
    } rows[] = {
        { [&] { load (plainFile); saveThroughForm (false); }, "Could not write that file." },
        { [&] { load (plainFile); saveThroughForm (true, "Brand New"); }, "Could not write that file." },
        { [&] { load (suffixed); saveThroughForm (false); }, "Could not write that file. Nothing was changed." },
        { [&] { load (plainFile); browser->saveStartupDefault(); }, "Could not write the startup default." },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.expected);
        const auto before = bank();
        // Returning false makes the write fail before the target is replaced. The changed gain set
        // next means that a write slipping through would alter the bytes and show in the
        // comparison.
        KRBankStore::writeHooks().beforeReplace = [] (const juce::File&, const juce::File&) { return false; };
        setGain (9.0f);
        row.save();
        KRBankStore::writeHooks() = {};

        EXPECT_EQ (status(), row.expected);
        EXPECT_TRUE (bank() == before);
        EXPECT_TRUE (loadedCalls.isEmpty());
        browser->closeSavePanel();
    }
}
