/*
 * Exercises a KRBankBrowser through its own entry points (stepping, row loads, list clicks and
 * keys) and reads the outcome from three places: the processor's loadedPreset record, the texts
 * passed to onStatus, and the names passed to onPresetLoaded. The helpers write readable and
 * unreadable presets below the bank root before the browser opens, so its first listing already
 * holds them. Much of the state carries over on purpose: within a test, a step starts from
 * whatever the previous one loaded, so tables of steps depend on their order. The record belongs
 * to the processor and is touched under stateLock, which the test with the second thread puts
 * under load.
 */
#include "BankBrowserFixture.h"

#include <thread>

// Loading presets from the browser's list and stepping through the bank with the preset bar's
// arrows, over a bank of the test's own: which preset each step reaches, what the user is told
// about files it had to skip, and the loaded-preset record the load leaves behind.

struct BrowserLoadingTestAccess
{
    // As if the folder had been listed for stepping with these presets in it.
    static void listedForStepping (KRBankBrowser& b, const juce::File& folder, const juce::Array<juce::File>& presets)
    {
        // Syncing comes first so that both vectors have an entry for the folder. The folder must
        // be one the browser already knows, since its index is used unchecked. The flag marks the
        // folder as done, so a step takes the given list as it is instead of reading the disk.
        b.syncBankWalk();
        const auto i = (size_t) b.folderIndexOf (folder);
        b.bankWalkFolders[i] = presets;
        b.bankWalkFolderListed[i] = true;
    }
    static const juce::Array<juce::File>* bankWalkOverride (const KRBankBrowser& b) { return b.bankWalkOverride; }
    static bool keyOnFiles (KRBankBrowser& b, int keyCode) { return b.files.keyPressed (juce::KeyPress (keyCode)); }
    static bool keyOnCats (KRBankBrowser& b, int keyCode) { return b.cats.keyPressed (juce::KeyPress (keyCode)); }
};

namespace
{
using Loading = BrowserLoadingTestAccess;

// Adds to the shared fixture the means to write good and broken presets and to collect what the
// browser reports. The callbacks set here capture the fixture, so said and loadedNames fill up
// while a test runs, and tests clear them where only the next action's output counts.
class BankBrowserLoading : public BankBrowser
{
protected:
    juce::File good (const juce::String& relativeStem, const juce::String& note = {})
    {
        // The parent folder is made before the preset is written, so a stem such as "Alpha/One"
        // may name a folder that does not exist yet.
        root.getChildFile (relativeStem).getParentDirectory().createDirectory();
        return preset (relativeStem, note);
    }

    juce::File unreadable (const juce::String& relativeStem)
    {
        // Plain text under the preset extension: the browser lists the file like any other preset,
        // and only reading it fails.
        const auto file = root.getChildFile (relativeStem + ProductStrings::presetExtension);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("not a preset"));
        return file;
    }

    // A browser as the editor holds it while closed: what it says goes to the help line.
    KRBankBrowser& hiddenBrowser()
    {
        // Despite the name nothing is hidden here; the browser is simply not shown. Both callbacks
        // are set before any load, so the first load is recorded too.
        auto& b = openBrowser();
        b.onStatus = [this] (const juce::String& text) { said.add (text); };
        b.onPresetLoaded = [this] (const juce::String& name) { loadedNames.add (name); };
        return b;
    }

    juce::File loadedFile() const
    {
        // Path and emptiness are tested in one locked section. An empty record gives a default
        // File, which equals none of the presets a test expects.
        const juce::ScopedLock lock (processor->stateLock);
        return processor->loadedPreset.path.isEmpty() ? juce::File() : juce::File (processor->loadedPreset.path);
    }

    juce::String lastSaid() const { return said.isEmpty() ? juce::String() : said[said.size() - 1]; }

    // Builds a left click by hand, with the component as both the event's target and its origin.
    // The click count is what makes it a double click; the position stays at zero, since the row
    // is passed to the handler separately.
    static juce::MouseEvent click (juce::Component& on, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &on, &on, now, {}, now, clicks, false);
    }

    juce::StringArray said, loadedNames;
};

// The exact wording for a file that was passed over. When a step finds nothing else to load, a
// second sentence follows this one after a space.
juce::String skippedUnreadable (const juce::String& name)
{
    return "Skipped \"" + name + "\". Could not read that file.";
}

//==================================================================================================
TEST_F (BankBrowserLoading, TheArrowsWalkTheBankFolderAfterFolderAndSkipWhatCannotBeRead)
{
    // The walk under test is Default, Alpha/One, Alpha/Two (broken), Beta/Three. The files must
    // exist before the browser is opened.
    const auto defaultFile = KRBankStore::defaultPresetFile();
    const auto one = good ("Alpha/One"), three = good ("Beta/Three");
    unreadable ("Alpha/Two");
    auto& b = hiddenBrowser();
    q7384p::Preset defaultPreset;
    // The Default's note is read from its file, so the test does not depend on how that
    // description is worded.
    ASSERT_TRUE (KRBankStore::readPreset (defaultFile, defaultPreset));
    const auto description = defaultPreset.note;   // what a load puts on the help line

    // One step of the walk: the direction, the preset that must end up loaded, and the last text
    // said. The presets made by good() here have no note, so an empty text is expected after
    // loading them without a skip.
    struct Step { int delta; juce::File loads; juce::String says; };
    // The order matters, as each step goes on from the preset the one before it loaded. For
    // example, the third step leaves One, fails on Two, loads Three and reports Two; the last goes
    // from Three back over Two to One and reports Two again.
    const std::vector<Step> steps {
        { +1, defaultFile, description },                   // nothing loaded yet: the root comes first
        { +1, one, {} },
        { +1, three, skippedUnreadable ("Two") },           // across folders, over the broken file
        { +1, defaultFile, description },                   // past the end of the bank: the root again
        { -1, three, {} },
        { -1, one, skippedUnreadable ("Two") },
    };

    for (const auto& step : steps)
    {
        // Without clearing, a step that says nothing would be judged by the text of the step
        // before it.
        said.clear();
        b.stepPresetInView (step.delta);
        EXPECT_EQ (loadedFile(), step.loads) << step.loads.getFullPathName();
        EXPECT_EQ (lastSaid(), step.says) << step.loads.getFullPathName();
        EXPECT_EQ (b.loadedName, step.loads.getFileNameWithoutExtension());
        // StringArray returns an empty string for an index out of range, so a load that reported
        // no name fails the comparison and does not crash.
        EXPECT_EQ (loadedNames[loadedNames.size() - 1], b.loadedName);
        EXPECT_EQ (Loading::bankWalkOverride (b), nullptr);   // never left pointing at a finished step's list
    }
}

TEST_F (BankBrowserLoading, AfterTheLoadedFileWentTheArrowsGoOnFromItsNeighbours)
{
    // Second sits between the two others in one folder, so each direction has exactly one right
    // answer once it is gone: Third for +1 and First for -1.
    const auto first = good ("Alpha/First"), second = good ("Alpha/Second"), third = good ("Alpha/Third");
    auto& b = hiddenBrowser();

    for (const auto& [delta, expected] : { std::pair { +1, third }, std::pair { -1, first } })
    {
        // The previous pass put Second back on disk, so the browser is refreshed before the file
        // is looked up by row again.
        b.refresh();
        ASSERT_TRUE (b.showFolderOf (second));
        ASSERT_TRUE (b.loadPresetAtRow (Access::viewFiles (b).indexOf (second), false));
        // Moved aside and not deleted, so the end of the loop can bring it back for the other
        // direction. The browser is not refreshed after the move: the step itself has to cope with
        // a loaded file that has gone.
        ASSERT_TRUE (second.moveFileTo (root.getChildFile ("elsewhere.bin")));

        b.stepPresetInView (delta);
        EXPECT_EQ (loadedFile(), expected) << delta;
        ASSERT_TRUE (root.getChildFile ("elsewhere.bin").moveFileTo (second));
    }
}

TEST_F (BankBrowserLoading, InFavoritesTheArrowsGoOnFromTheNeighboursOfAnUnstarredPreset)
{
    // One preset per folder, so the neighbours must come from the Favorites view and not from the
    // folder of the loaded preset.
    const auto first = good ("Alpha/First"), second = good ("Beta/Second"), third = good ("Gamma/Third");
    juce::String message;
    for (const auto& file : { first, second, third })
        ASSERT_TRUE (KRBankStore::addFavourite (file, message)) << message;
    auto& b = hiddenBrowser();

    for (const auto& [delta, expected] : { std::pair { +1, third }, std::pair { -1, first } })
    {
        b.showFavorites();
        ASSERT_TRUE (b.loadPresetAtRow (Access::viewFiles (b).indexOf (second), false));
        // The preset stays on disk and loaded; only its star goes. The 1 is the count of entries
        // removed, and showing Favorites again leaves a view of two without the loaded preset.
        ASSERT_EQ (KRBankStore::removeFavourite (second, message), 1) << message;
        b.showFavorites();
        ASSERT_EQ (Access::viewFiles (b).size(), 2);

        b.stepPresetInView (delta);
        EXPECT_EQ (loadedFile(), expected) << delta;
        // Starred again for the second pass. That pass expects First one step back, which holds
        // only if Second is shown between First and Third again, not at the end as the latest one
        // starred.
        ASSERT_TRUE (KRBankStore::addFavourite (second, message)) << message;
    }
}

TEST_F (BankBrowserLoading, APresetThatVanishedBeforeItsFolderWasListedAgainIsReportedAsSkipped)
{
    // The bank list is cached by folder times: a file that goes without changing them is still in
    // the walk but has no row once its folder is listed again. A hidden file stands in for one.
    const auto real = good ("Alpha/Real");
    // The leading dot makes the file hidden, so it gets no row when Alpha is listed, while the
    // walk list set below names it explicitly.
    const auto ghost = good ("Alpha/.Ghost");
    auto& b = hiddenBrowser();
    // Loading the Default fixes the starting point: the next step enters Alpha at the head of its
    // list, meets .Ghost, finds no row for it and goes on to Real.
    ASSERT_TRUE (b.loadPresetAtRow (0, false));   // the Default
    Loading::listedForStepping (b, real.getParentDirectory(), { ghost, real });

    b.stepPresetInView (+1);
    EXPECT_EQ (loadedFile(), real);
    EXPECT_EQ (lastSaid(), skippedUnreadable (".Ghost"));
}

TEST_F (BankBrowserLoading, WhenNothingElseCanBeReadTheArrowsSaySoAndLoadNothing)
{
    // Two switches span the four cases: whether the arrows walk Favorites or the bank, and whether
    // a broken file is there to be skipped. The view decides the closing sentence, and the broken
    // file adds the skip report in front of it.
    struct Case { juce::String name; bool favoritesView; bool withBrokenFile; juce::String says; };
    const std::vector<Case> cases {
        { "a one-preset Favorites view", true, false, "No other preset here can be read." },
        { "Favorites with a broken file", true, true, skippedUnreadable ("Broken") + " No other preset here can be read." },
        { "a bank of the Default alone", false, false, "Only the Default is in the bank." },
        { "the bank with a broken file", false, true, skippedUnreadable ("Broken") + " No other preset in the bank can be read." },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh bank. The third one needs this, because the Broken file written
        // by the second would otherwise still be there to skip.
        SetUp();
        // Favorites are emptied explicitly, so the view holds the Default and, where asked for,
        // the broken file. The stars are set in the bank cases as well, where they have no bearing
        // on the walk.
        ASSERT_TRUE (KRBankStore::writeFavourites ({}));
        const auto defaultFile = KRBankStore::defaultPresetFile();
        juce::String message;
        ASSERT_TRUE (KRBankStore::addFavourite (defaultFile, message)) << message;
        if (c.withBrokenFile)
        {
            ASSERT_TRUE (KRBankStore::addFavourite (unreadable ("Broken"), message)) << message;
        }

        auto& b = hiddenBrowser();
        if (c.favoritesView)
            b.showFavorites();
        ASSERT_TRUE (b.loadPresetAtRow (Access::viewFiles (b).indexOf (defaultFile), false)) << c.name;
        // The load above has itself spoken and reported a name; both lists are emptied so that
        // what follows comes from the step alone.
        said.clear();
        loadedNames.clear();

        b.stepPresetInView (+1);
        EXPECT_EQ (lastSaid(), c.says) << c.name;
        EXPECT_EQ (loadedFile(), defaultFile) << c.name;
        // The record alone could not tell staying put from loading the Default a second time. An
        // empty name list shows that no load took place.
        EXPECT_TRUE (loadedNames.isEmpty()) << c.name;
        // The browser goes before the next SetUp prepares the fixture again.
        browser.reset();
    }
}

TEST_F (BankBrowserLoading, ClicksKeysAndReturnLoadAndOnlyTheFinalOnesClose)
{
    // Only Beta has a description, long enough to be cut, and the last case of the table loads it
    // so that its text is the one checked afterwards.
    const auto alpha = good ("Alpha"), beta = good ("Beta", "Warm. Glues the bus gently.");
    const auto broken = unreadable ("Broken");
    auto& b = visibleBrowserWithoutPoller();
    b.onStatus = [this] (const juce::String& text) { said.add (text); };
    // A limit of 10 characters stands in for the width of the help line: "Warm." fits, the full
    // note does not.
    b.fitsHelpLine = [] (const juce::String& text) { return text.length() <= 10; };
    const auto rowOf = [&b] (const juce::File& f) { return Access::viewFiles (b).indexOf (f); };
    // The broken file has a row too, so a preset need not be readable to be listed.
    ASSERT_EQ (Access::viewFiles (b), (juce::Array<juce::File> { KRBankStore::defaultPresetFile(), alpha, beta, broken }));

    enum class Way { click, doubleClick, returnKey, downKey, catsReturn };
    // row is selected before the input and loads is what must be loaded and selected after it.
    // They differ for Down, which moves from Alpha to Beta and loads what it lands on.
    struct Case { const char* name; Way way; juce::File row; juce::File loads; bool staysOpen; };
    const std::vector<Case> cases {
        { "click", Way::click, alpha, alpha, true },
        { "double click", Way::doubleClick, beta, beta, false },
        { "Return", Way::returnKey, alpha, alpha, false },
        { "Down", Way::downKey, alpha, beta, true },
        { "Return on the folders", Way::catsReturn, beta, beta, true },
    };

    for (const auto& c : cases)
    {
        // A double click or Return in the case before has closed the browser.
        b.setVisible (true);
        {
            // The record is wiped before each case. The last two both expect Beta, so a leftover
            // record would let the final one pass without loading.
            const juce::ScopedLock lock (processor->stateLock);
            processor->loadedPreset = {};
        }
        // The handlers below are called directly and not through the ListBox, which on a real
        // click would select the row by itself.
        Access::files (b).selectRow (rowOf (c.row));
        switch (c.way)
        {
            case Way::click: b.listBoxItemClicked (rowOf (c.row), click (Access::files (b))); break;
            case Way::doubleClick: b.listBoxItemDoubleClicked (rowOf (c.row), click (Access::files (b), 2)); break;
            case Way::returnKey: Loading::keyOnFiles (b, juce::KeyPress::returnKey); break;
            case Way::downKey: Loading::keyOnFiles (b, juce::KeyPress::downKey); break;
            case Way::catsReturn: Loading::keyOnCats (b, juce::KeyPress::returnKey); break;
        }
        EXPECT_EQ (loadedFile(), c.loads) << c.name;
        EXPECT_EQ (b.isVisible(), c.staysOpen) << c.name;
        EXPECT_EQ (selectedFile(), c.loads) << c.name;
    }

    // The loaded preset's description goes to the help line, cut after its last whole sentence.
    EXPECT_EQ (lastSaid(), "Warm.");

    // A failed load says why and leaves the record and the selection as they were.
    b.setVisible (true);
    ASSERT_TRUE (broken.replaceWithText ("still not a preset"));
    // Alpha is loaded first to give both failures a known record and selection to leave alone.
    ASSERT_TRUE (b.loadPresetAtRow (rowOf (alpha), false));
    // prepare runs just before the load. The deleted Beta keeps its row because the view has not
    // been rebuilt, so the load is attempted on a file that is no longer there.
    struct Failure { juce::File row; std::function<void()> prepare; juce::String says; };
    for (const auto& failure : { Failure { broken, [] {}, "Could not read that file." },
                                 Failure { beta, [&beta] { beta.deleteFile(); }, "Moved or vanished; nothing loaded." } })
    {
        failure.prepare();
        EXPECT_FALSE (b.loadPresetAtRow (rowOf (failure.row), true));
        EXPECT_EQ (Access::statusText (b), failure.says);
        EXPECT_EQ (loadedFile(), alpha);
        EXPECT_EQ (selectedFile(), alpha);
        EXPECT_TRUE (b.isVisible());
    }
}

TEST_F (BankBrowserLoading, OpeningTheWindowSelectsTheLoadedPresetInItsFolder)
{
    const auto deep = good ("Alpha/Deep");
    auto& b = hiddenBrowser();
    ASSERT_TRUE (b.showFolderOf (deep));
    ASSERT_TRUE (b.loadPresetAtRow (0, false));
    // The view is moved away to the bank root, so finding Alpha again must come from opening the
    // window and not from the view left behind.
    b.showFolder (0);

    b.showBrowser (true);
    EXPECT_EQ (Access::folders (b)[Access::folderIndex (b)], deep.getParentDirectory());
    EXPECT_EQ (selectedFile(), deep);
    b.showBrowser (false);
}

TEST_F (BankBrowserLoading, ALoadAppliesThePresetUnderItsNameAndLeavesTheWholeRecord)
{
    const auto file = root.getChildFile ("Pads/Glue" + ProductStrings::presetExtension);
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    q7384p::Preset record;
    // The value is written into the file in the parameter's own units and looked up again there
    // after the load.
    record.values[ParamIDs::gain] = 3.0f;
    ASSERT_TRUE (KRBankStore::writePreset (file, record, nullptr, false));
    // Set one hour back (3600 * 1000 ms), so the time in the record can only match if it comes
    // from the file and not from the moment of loading.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (juce::Time::currentTimeMillis() - 3600 * 1000)));
    {
        // Leftovers of a preset that could not be found are planted here, so the empty fields
        // checked at the end prove that the load cleared them.
        const juce::ScopedLock lock (processor->stateLock);
        processor->loadedPreset.missingPath = root.getChildFile ("Gone" + ProductStrings::presetExtension).getFullPathName();
        processor->loadedPreset.missingName = "Gone";
    }

    auto& b = visibleBrowserWithoutPoller();
    b.showFolder (folderIndexOf (file.getParentDirectory()));
    ASSERT_TRUE (b.loadPresetAtRow (Access::viewFiles (b).indexOf (file), false));

    auto* gain = processor->parameters.getParameter (ParamIDs::gain);
    ASSERT_NE (gain, nullptr);
    // A parameter holds its value scaled to 0..1, so it is converted back before being compared
    // with the 3.0 from the file.
    EXPECT_FLOAT_EQ (gain->convertFrom0to1 (gain->getValue()), 3.0f);
    // Held to the end of the test, so the slot name and the record are read as one state.
    const juce::ScopedLock lock (processor->stateLock);
    EXPECT_EQ (processor->slots.slotNames[processor->slots.currentSlot], "Glue");
    EXPECT_EQ (processor->loadedPreset.path, file.getFullPathName());
    EXPECT_EQ (processor->loadedPreset.modificationTime, KRBankStore::modificationTimeMs (file));
    EXPECT_EQ (processor->loadedPreset.name, "Glue");
    EXPECT_TRUE (processor->loadedPreset.missingPath.isEmpty());
    EXPECT_TRUE (processor->loadedPreset.missingName.isEmpty());
}

TEST_F (BankBrowserLoading, TheLoadedRecordIsReadInOneSectionUnderTheStateLock)
{
    // A host state load rewrites the record field by field under the lock; a reader that took
    // path and time in two sections could pair one preset's path with another's time.
    auto& b = hiddenBrowser();
    // Atomic because one thread sets it while the other polls it.
    std::atomic<bool> stop { false };
    std::thread host ([this, &stop]
    {
        for (juce::int64 i = 1; ! stop; ++i)
        {
            const juce::ScopedLock lock (processor->stateLock);
            processor->loadedPreset.path = "/bank/" + juce::String (i);
            // Yielding between the two writes, with the lock held, widens the gap in which an
            // unlocked reader would see a new path with an old time.
            std::this_thread::yield();
            processor->loadedPreset.modificationTime = i;
        }
    });

    int torn = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const auto copy = b.loadedPresetCopy();
        // Path and time carry the same number, so "/bank/7" with time 6 is a torn copy. An empty
        // path is passed over, since the host thread may not have written yet.
        if (copy.path.isNotEmpty() && copy.path != "/bank/" + juce::String (copy.modificationTime))
            ++torn;
    }
    // The thread must be joined before stop, which it holds by reference, goes out of scope.
    stop = true;
    host.join();
    EXPECT_EQ (torn, 0);
}

TEST_F (BankBrowserLoading, DescriptionsAreCutAfterWholeSentencesElseWholeWords)
{
    // Builds the predicate fitDescription asks about a candidate text; here width is simply a
    // number of characters.
    const auto fitsIn = [] (int length) { return [length] (const juce::String& t) { return t.length() <= length; }; };
    struct Case { juce::String text; int width; juce::String shown; };
    // "One. Two words." has 15 characters and fits in 16, so whole sentences win. With no whole
    // sentence fitting, words are kept and a trailing comma is dropped. "Enormous" stays whole
    // though it exceeds 3, and "Ends at v" would fit in 9 exactly but splits a word, so "Ends at"
    // is shown.
    const std::vector<Case> cases {
        { "Short.", 10, "Short." },
        { "One. Two words. Three more words here.", 16, "One. Two words." },
        { "Wide clean glue, tight low end", 17, "Wide clean glue" },
        { "Enormous words", 3, "Enormous" },
        { "Ends at v1.2 now", 9, "Ends at" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KRBankBrowser::fitDescription (c.text, fitsIn (c.width)), c.shown) << c.text;
    // Without a predicate there is no limit and the text comes back whole.
    EXPECT_EQ (KRBankBrowser::fitDescription ("No predicate. At all.", nullptr), "No predicate. At all.");
}
} // namespace
