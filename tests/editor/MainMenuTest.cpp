// The main menu: its two pages, what every entry does, where the user guides are found, and the
// default size in the Default preset.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "shared/HelpText.h"
#include "store/GlobalSettingsFile.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/DesktopOpener.h"
#include "ui/editor/PluginEditor.h"
#include "ui/editor/XdgOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using q7384p::KRBankStore;

// Opens the main menu through the editor, or hands entry ids straight to its handler, and checks
// the outcome in the menu pages, the shared flags and settings, the Default preset file or the
// help line. Opening a file or an address is caught by a recording opener, so no other program
// starts. The guide lookup is tested apart, over folders the tests fill themselves. This struct
// gives the last test the browser's rebuild counter and save panel; it stands outside the
// anonymous namespace so that its name means the same type in other files.
struct KRBankBrowserTestAccess
{
    static int rebuildCount (const KRBankBrowser& b) { return b.rebuildCount; }
    static juce::Component& savePanel (KRBankBrowser& b) { return b.savePanel; }
};

namespace
{
// Takes the desktop opener's place and keeps the argument lists it would have run.
struct RecordingOpener : DesktopOpener
{
    // replace() hands back the opener it displaces, which the destructor puts in place again.
    RecordingOpener() : previous (DesktopOpener::replace (this)) {}
    ~RecordingOpener() override { DesktopOpener::replace (previous); }

    bool openFile (const juce::File& fileOrFolder) override { return record (fileOrFolder.getFullPathName()); }
    bool openUrl (const juce::String& address) override { return record (address); }
    // Keeps the argument list XdgOpener builds for the target, so the tests see the command as it
    // would be run. Returning true makes the editor carry on as after a successful start.
    bool record (const juce::String& target)
    {
        calls.push_back (XdgOpener::argumentsFor (target));
        return true;
    }

    std::vector<juce::StringArray> calls;
    DesktopOpener* previous;
};

// The target is one argument however many spaces it holds, as the guide paths do.
juce::StringArray opening (const juce::String& target) { return { "xdg-open", target }; }

// An empty folder in the test's own home.
juce::File scratchFolder (const juce::String& name)
{
    // Whatever an earlier test or run left in the folder is removed first, so a guide found later
    // is one the test has put there.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// An editor at design size with the recording opener in place and both switches at known values.
struct MainMenu : ::testing::Test
{
    MainMenu()
    {
        // Both flags are static, so they are set before the editor is built and set again after it
        // closes.
        SharedFlags::tooltipsOn = 0;
        SharedFlags::wheelOn = 1;
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (1442, 643);
    }
    ~MainMenu() override
    {
        editor.reset();
        SharedFlags::tooltipsOn = 0;
        SharedFlags::wheelOn = 1;
    }

    juce::String helpLine() const { return editor->tooltipStrip.getText(); }

    // Clicks a row of the page being shown. Separators and headers count as rows, so an index is
    // the entry's place in the page and not its id.
    void clickMenuRow (int row)
    {
        auto& menu = editor->inlineMenu;
        menu.mouseUp (uitest::mouseEvent (menu, { 30.0f, (float) menu.rowTop (row) + 5.0f }));
    }

    // The suffix carries language, edition and extension: "EN_D.pdf" gives "Q7384 Velloran User
    // Guide-EN_D.pdf".
    static juce::String guideName (const juce::String& suffix) { return "Q7384 Velloran User Guide-" + suffix; }
    static juce::String guidePath (const juce::String& suffix) { return "Korrindel/Q7384 Velloran/User Guides/" + guideName (suffix); }

    // Puts a stub where a guide would be installed under the given data folder. The text in it
    // does not matter, since the recording opener never reads it.
    static juce::File install (const juce::File& dataFolder, const juce::String& suffix)
    {
        const auto file = dataFolder.getChildFile (guidePath (suffix));
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("%PDF-1.4");
        return file;
    }

    // First member, so it is in place before the editor is built and is removed only after the
    // editor has closed.
    RecordingOpener opener;
    const juce::File scratch = scratchFolder ("guides");
    std::unique_ptr<PluginProcessor> processor = makeVst3Processor();
    std::unique_ptr<PluginEditor> editor;
};

// One expected menu row. The two flags at the end default to false, so an ordinary entry lists
// just its first four values.
struct Row { int id; const char* text; bool ticked; const char* help; bool separator = false, header = false; };

void expectPage (const InlineMenu::Page& page, std::vector<Row> rows, const std::string& what)
{
    // Ends this helper if the counts differ, before the loop could index past the shorter list;
    // the calling test goes on.
    ASSERT_EQ (page.size(), rows.size()) << what;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& item = page[i];
        const auto& row = rows[i];
        const auto where = what + ", row " + std::to_string (i);
        EXPECT_EQ (item.separator, row.separator) << where;
        EXPECT_EQ (item.header, row.header) << where;
        // A separator has nothing further to compare, and its id and text in the expected list are
        // placeholders.
        if (row.separator)
            continue;
        // Read as UTF-8 because the Back entry starts with a character outside ASCII.
        EXPECT_EQ (item.text, juce::String::fromUTF8 (row.text)) << where;
        EXPECT_EQ (item.help, juce::String (row.help)) << where;
        // A header shows text but cannot be chosen, so its id, tick and enabled state are left
        // out.
        if (row.header)
            continue;
        EXPECT_EQ (item.id, row.id) << where;
        EXPECT_EQ (item.ticked, row.ticked) << where;
        EXPECT_TRUE (item.enabled) << where;
    }
}
} // namespace

TEST_F (MainMenu, OpenPagesArePicturedInBothThemes)
{
    SharedFlags::tooltipsOn = 1;
    const struct { PhosphorThemeType theme; int page; const char* file; } pictures[] {
        { PhosphorThemeType::amber, 0, "main-menu-amber.png" },
        { PhosphorThemeType::green, 1, "main-menu-guides-green.png" },
    };
    for (const auto& p : pictures)
    {
        editor->setMainThemeType (p.theme);
        // Opened after the theme change, so each picture shows a menu built under its own theme.
        editor->klevMenuButton.onClick();
        editor->inlineMenu.showPage (p.page);
        const auto picture = uitest::snapshot (*editor);
        uitest::savePicture (picture, p.file);

        // The menu's texts stand out from its own background.
        const auto menuArea = editor->getLocalArea (&editor->inlineMenu, editor->inlineMenu.getLocalBounds());
        // Takes the background colour 3 pixels inside the bottom-left corner, below the last row's
        // text.
        const auto menuBackground = picture.getPixelAt (menuArea.getX() + 3, menuArea.getBottom() - 3);
        // The outer 4 pixels are left out, so the menu's edge does not count towards the 300
        // differing pixels.
        EXPECT_GT (uitest::countInk (picture, menuArea.reduced (4), menuBackground), 300) << p.file;
        editor->inlineMenu.close();
    }
}

TEST_F (MainMenu, BothPagesShowTheirEntriesWithTheSwitchesTicksAndHelp)
{
    // The two switches are set opposite to each other and then swapped, so both appear on and off
    // and a row wired to the wrong flag shows up.
    const struct { int tooltips, wheel; } cases[] { { 0, 1 }, { 1, 0 } };
    for (const auto& c : cases)
    {
        SharedFlags::tooltipsOn = c.tooltips;
        SharedFlags::wheelOn = c.wheel;
        const auto what = "tooltips " + std::to_string (c.tooltips) + ", wheel " + std::to_string (c.wheel);

        editor->klevMenuButton.onClick();
        auto& menu = editor->inlineMenu;
        ASSERT_TRUE (menu.isVisible()) << what;
        // Stops here if a page is missing, as the checks below index both.
        ASSERT_EQ (menu.pages.size(), 2u) << what;

        // Just the two switch rows change between the cases: their text names the state and their
        // tick follows the flag.
        expectPage (menu.pages[0], {
            { 1, "About", false, "Shows the version of Q7384 Velloran." },
            { -101, "Manuals", false, "Lists the one-page summary and the user guides." },
            { 19, "Mod Keys", false, "Shows the key and click moves for the controls." },
            { 0, "", false, "", true },
            { 18, c.tooltips ? "Tooltip is ON" : "Tooltip is OFF", c.tooltips != 0, "Shows a help line for the part under the mouse." },
            { 20, c.wheel ? "Mouse Wheel is ON" : "Mouse Wheel is OFF", c.wheel != 0, "Lets the mouse wheel turn the knobs and faders." },
            { 14, "Open Preset Folder", false, "Shows your saved files in the file browser." },
            { 15, "Set Default Size", false, "New instances open at this size." } }, what);

        expectPage (menu.pages[1], {
            { -100, "\xe2\x80\xb9  Back", false, "Shows the first page again." },
            { 0, "Manuals", false, "", false, true },
            { 4, "Quick Guides", false, "Opens a one-page summary in your web browser." },
            { 0, "", false, "", true },
            { 8, "EN - Dark", false, "Opens the English user guide, for the screen." },
            { 9, "EN - Print", false, "Opens the English user guide, for paper." },
            { 10, "DE - Dark", false, "Opens the German user guide, for the screen." },
            { 11, "DE - Print", false, "Opens the German user guide, for paper." },
            { 12, "JA - Dark", false, "Opens the Japanese user guide, for the screen." },
            { 13, "JA - Print", false, "Opens the Japanese user guide, for paper." } }, what);

        // At the button's bottom-left corner; at this size design units are editor pixels.
        const auto button = editor->getLocalArea (&editor->klevMenuButton, editor->klevMenuButton.getLocalBounds());
        // Both sides are in the editor's coordinates; the anchor can be compared directly because
        // the scale is 1 at this size.
        EXPECT_EQ (menu.anchor, button.getBottomLeft()) << what;
        menu.close();
    }

    // The header bar's own menu opens the same menu.
    editor->headerBar.onMenu();
    // The first menu was closed at the end of the loop, so a visible one here was opened by this
    // call.
    EXPECT_TRUE (editor->inlineMenu.isVisible());
    EXPECT_EQ (editor->inlineMenu.pages.size(), 2u);
}

TEST_F (MainMenu, ManualsTurnsToTheGuidesAndBackReturnsWithoutChoosingAnything)
{
    editor->showMainMenu();
    auto& menu = editor->inlineMenu;

    // Page links are handled inside the menu: the page turns, the menu stays open and nothing
    // reaches the opener.
    clickMenuRow (1);   // Manuals
    EXPECT_TRUE (menu.isVisible());
    EXPECT_EQ (menu.page, 1);
    clickMenuRow (0);   // Back
    EXPECT_TRUE (menu.isVisible());
    EXPECT_EQ (menu.page, 0);

    // A chosen entry closes the menu before it acts.
    clickMenuRow (7);   // Set Default Size
    EXPECT_FALSE (menu.isVisible());
    // A stored width above 0 shows that the entry ran after the menu had closed.
    EXPECT_GT (KRBankStore::readDefaultWindowWidth(), 0);
    EXPECT_TRUE (opener.calls.empty());
}

TEST_F (MainMenu, EachEntryDoesItsOwnThing)
{
    auto& e = *editor;

    // Guides: each id opens its own edition, and only through the opener.
    const auto user = scratch.getChildFile ("user");
    // The list of system folders is empty, so guides installed on the machine running the test
    // cannot be found in place of these.
    e.guideFolders = { user, {} };
    const struct { int id; const char* suffix; } guides[] {
        { 8, "EN_D.pdf" }, { 9, "EN.pdf" }, { 10, "DE_D.pdf" }, { 11, "DE.pdf" }, { 12, "JA_D.pdf" }, { 13, "JA.pdf" } };
    for (const auto& g : guides)
        install (user, g.suffix);
    // Called once the folders are set and the files exist, and before an entry is chosen; the test
    // for a missing guide keeps the same order.
    e.userGuidePaths();
    for (const auto& g : guides)
    {
        // Cleared for each entry, so the comparison also fails if an entry opens two things or
        // something from the round before.
        opener.calls.clear();
        e.handleMainMenu (g.id);
        const std::vector<juce::StringArray> expected { opening (user.getChildFile (guidePath (g.suffix)).getFullPathName()) };
        EXPECT_EQ (opener.calls, expected) << g.id;
    }

    const struct { int id; juce::String target; } opened[] {
        { 4, e.quickGuideUrl }, { 14, KRBankStore::presetBankRoot().getFullPathName() } };
    for (const auto& o : opened)
    {
        opener.calls.clear();
        // Entry 4 hands over a web address and entry 14 a folder; both have to arrive as the
        // single target of one call.
        e.handleMainMenu (o.id);
        EXPECT_EQ (opener.calls, std::vector<juce::StringArray> { opening (o.target) }) << o.id;
    }
    EXPECT_TRUE (e.quickGuideUrl.startsWith ("https://"));
    // The address goes to another program as an argument, so it must hold no spaces, quotes or
    // characters a shell would interpret.
    EXPECT_FALSE (e.quickGuideUrl.containsAnyOf (" \"'$`\\;&|<>(){}*?!#~"));

    e.handleMainMenu (1);
    EXPECT_TRUE (e.versionWindow.isVisible());
    // Hidden again, so the window does not stay up while the next entry is tried.
    e.versionWindow.setVisible (false);
    e.handleMainMenu (19);
    EXPECT_TRUE (e.modKeysCard.isVisible());
    e.modKeysCard.setVisible (false);

    // Page links and unknown ids do nothing.
    opener.calls.clear();
    for (const auto id : { -101, -100, 0, 2, 7, 16, 21 })
        e.handleMainMenu (id);
    EXPECT_TRUE (opener.calls.empty());
}

TEST_F (MainMenu, AMissingGuideSaysSoAndAMissingBankOpensNothing)
{
    auto& e = *editor;
    // Both folders are named but hold no guide, because scratchFolder emptied their parent when
    // the fixture was built.
    e.guideFolders = { scratch.getChildFile ("user"), { scratch.getChildFile ("system") } };
    e.userGuidePaths();
    e.handleMainMenu (11);
    EXPECT_EQ (helpLine(), "MANUALS - that guide is not installed yet.");

    // With the bank gone, entry 14 has no folder to show and must not pass a dead path to the
    // opener.
    ASSERT_TRUE (KRBankStore::presetBankRoot().deleteRecursively());
    e.handleMainMenu (14);
    EXPECT_TRUE (opener.calls.empty());
}

TEST_F (MainMenu, TheTwoSwitchesFlipTheirFlagAndTheSharedSettings)
{
    // Holds references to the real flags and keys, so the loop works on the same atomics the
    // editor flips.
    const struct { int id; std::atomic<int>& flag; const juce::String& key; } switches[] {
        { 18, SharedFlags::tooltipsOn, GlobalSettingsFile::tooltipKey },
        { 20, SharedFlags::wheelOn, GlobalSettingsFile::wheelKey } };

    for (const auto& s : switches)
    {
        // Two rounds flip each switch there and back, which tests both directions and leaves the
        // flag as it was found.
        for (int round = 0; round < 2; ++round)
        {
            const auto before = s.flag.load();
            // A message with 4000 ms to run stands on the line first, to show which switch
            // replaces it: the wheel switch leaves "held", while the help switch puts up the intro
            // when turned on and empties the line when turned off.
            editor->showTimedMessage ("held", 4000);
            editor->handleMainMenu (s.id);
            const bool on = s.flag.load() != 0;
            EXPECT_EQ (on, before == 0) << s.id;
            // The fallback is the opposite of the expected value, so a setting that was not
            // written cannot pass.
            EXPECT_EQ (GlobalSettingsFile::open()->getBoolValue (s.key, ! on), on) << s.id;

            // Only the help-line switch speaks on the help line.
            const auto expected = s.id == 20 ? juce::String ("held") : (on ? HelpText::editorIntro : juce::String());
            EXPECT_EQ (helpLine(), expected) << s.id << " round " << round;
        }
    }
}

TEST (GuideLookup, TheUserFolderComesFirstThenLocalThenTheSystemsOwn)
{
    const auto scratch = scratchFolder ("lookup");
    const auto user = scratch.getChildFile ("user"), local = scratch.getChildFile ("local"),
               shared = scratch.getChildFile ("share");
    const PluginEditor::DataFolders folders { user, { local, shared } };
    const auto relative = "Korrindel/Q7384 Velloran/User Guides/Q7384 Velloran User Guide-EN.pdf";

    // The flags tell which folders hold the guide. With false, true, true the local copy wins over
    // the shared one; with none at all the path in the user folder comes back, although no file is
    // there.
    const struct { bool inUser, inLocal, inShared; juce::File expected; } cases[] {
        { true, true, true, user }, { false, true, true, local }, { false, false, true, shared },
        { true, false, false, user }, { false, false, false, user } };
    for (const auto& c : cases)
    {
        // Removes the files of the case before, which would otherwise be found ahead of this
        // case's own; createDirectory makes the whole path again.
        scratch.deleteRecursively();
        for (const auto& [held, folder] : { std::pair { c.inUser, user }, { c.inLocal, local }, { c.inShared, shared } })
            if (held)
            {
                folder.getChildFile (relative).getParentDirectory().createDirectory();
                folder.getChildFile (relative).replaceWithText ("%PDF");
            }
        const auto found = PluginEditor::findXdgDataFile (relative, folders);
        EXPECT_EQ (found, c.expected.getChildFile (relative)) << c.inUser << c.inLocal << c.inShared;
    }
}

TEST (GuideLookup, TheUserDataFolderFollowsTheBanksRule)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto* saved = std::getenv ("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    const std::string previous = saved != nullptr ? saved : "";

    // A relative path or one starting with another user's name falls back to .local/share in the
    // home folder, "~/data" is resolved against the home folder, and an absolute path is taken as
    // it stands.
    const struct { const char* value; juce::File expected; } cases[] {
        { "relative/share", home.getChildFile (".local/share") },
        { "~other/share", home.getChildFile (".local/share") },
        { "", home.getChildFile (".local/share") },
        { "~/data", home.getChildFile ("data") },
        { "/tmp/velloran-data", juce::File ("/tmp/velloran-data") } };
    for (const auto& c : cases)
    {
        ::setenv ("XDG_DATA_HOME", c.value, 1);
        const auto folders = PluginEditor::DataFolders::ofThisSystem();
        EXPECT_EQ (folders.user, c.expected) << c.value;
        // The preset bank has to follow the same rule, or presets and guides would end up under
        // different data folders.
        EXPECT_EQ (KRBankStore::computeBankRoot(), c.expected.getChildFile ("Korrindel/Q7384 Velloran/Presets")) << c.value;
        // The system folders are the same in each case, with /usr/local/share ahead of /usr/share.
        EXPECT_EQ (folders.system, (juce::Array<juce::File> { juce::File ("/usr/local/share"), juce::File ("/usr/share") }));
    }

    // A guide in ~/.local/share is found while XDG_DATA_HOME names a relative folder.
    ::setenv ("XDG_DATA_HOME", "relative/share", 1);
    const auto relative = "Korrindel/Q7384 Velloran/User Guides/Q7384 Velloran User Guide-JA_D.pdf";
    const auto guide = home.getChildFile (".local/share").getChildFile (relative);
    ASSERT_TRUE (guide.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (guide.replaceWithText ("%PDF"));
    // Without a folders argument the lookup uses those of this system, so it depends on the
    // variable set just above.
    EXPECT_EQ (PluginEditor::findXdgDataFile (relative), guide);

    ::setenv ("XDG_DATA_HOME", previous.c_str(), 1);
}

TEST_F (MainMenu, TheDefaultSizeIsAWidthTheDefaultsReaderTakes)
{
    // A width of 600 comes back as 721, half the design width, so what is stored can differ from
    // the editor's own width.
    const struct { int editorWidth, stored; } cases[] { { 1442, 1442 }, { 2000, 2000 }, { 600, 721 } };
    for (const auto& c : cases)
    {
        // The height follows from the design aspect: at 1442 to 643, a width of 2000 gives 891.8,
        // rounded to 892.
        editor->setSize (c.editorWidth, (int) std::lround (c.editorWidth / PluginEditor::designAspect));
        // Confirms that the content fills the editor's width; with borders at the sides the stored
        // width would be another number.
        ASSERT_EQ (editor->contentBounds().getWidth(), c.editorWidth);
        processor->stateChangedFlag = false;
        editor->handleMainMenu (15);
        EXPECT_EQ (KRBankStore::readDefaultWindowWidth(), c.stored) << c.editorWidth;
        // Besides the Default preset the entry also changes this instance's own state, so the host
        // has to be told.
        EXPECT_TRUE (processor->stateChangedFlag.load());
        EXPECT_NE (helpLine(), PluginEditor::defaultSizeFailedMessage);
    }
}

TEST_F (MainMenu, AFailedDefaultWriteSaysTheSizeWasNotChanged)
{
    const auto bank = KRBankStore::presetBankRoot();
    const auto defaultFile = KRBankStore::defaultPresetFile();

    // breakIt reports whether writing is really blocked and mendIt undoes it. The permission
    // change does not stop the superuser, so that case is passed over for uid 0; a folder where
    // the file belongs blocks the write for any user.
    const struct { const char* what; std::function<bool()> breakIt; std::function<void()> mendIt; } cases[] {
        { "a read-only bank", [&] { return ::geteuid() != 0 && ::chmod (bank.getFullPathName().toRawUTF8(), 0555) == 0; },
                              [&] { ::chmod (bank.getFullPathName().toRawUTF8(), 0755); } },
        { "a folder in the Default's place", [&] { return defaultFile.deleteFile() && defaultFile.createDirectory().wasOk(); },
                                             [&] { defaultFile.deleteRecursively(); } } };
    int ran = 0;
    for (const auto& c : cases)
    {
        if (! c.breakIt())
            continue;   // the superuser writes into a read-only folder
        ++ran;
        processor->stateChangedFlag = false;
        {
            // The state is touched under its lock, in a scope of its own that releases the lock
            // before the menu entry runs.
            const juce::ScopedLock lock (processor->stateLock);
            // Zero is a width the editor does not have, so finding 1442 later proves that the
            // entry wrote it.
            processor->parameters.state.setProperty (StateKeys::windowWidth, 0, nullptr);
        }

        // Read after the damage is done, so the comparison below shows what the failed attempt
        // changed and not what breakIt did.
        const auto before = defaultFile.loadFileAsString();

        editor->handleMainMenu (15);
        EXPECT_EQ (helpLine(), "SIZE - could not write the Default preset. The default size was NOT changed.") << c.what;
        EXPECT_EQ (defaultFile.loadFileAsString(), before) << c.what;
        // The window's own width is stored and reported to the host even though the Default preset
        // could not be written.
        EXPECT_TRUE (processor->stateChangedFlag.load()) << c.what;
        {
            const juce::ScopedLock lock (processor->stateLock);
            EXPECT_EQ ((int) processor->parameters.state.getProperty (StateKeys::windowWidth), 1442) << c.what;
        }
        // Has to run before the next case, which deletes the file and needs a writable bank for
        // that.
        c.mendIt();
        // Takes the message away, so the next case cannot pass on this one's text.
        editor->tooltipStrip.clear();
    }
    // Guards against a run in which each case was passed over and nothing was tested.
    EXPECT_GE (ran, 1);
}

// Rewriting the Default preset while it is the loaded one changes its file time, and the
// processor's record of the loaded preset has to move along with it.
TEST_F (MainMenu, SettingTheSizeWhileTheDefaultIsLoadedKeepsTheRecordInStepWithTheFile)
{
    const auto defaultFile = KRBankStore::defaultPresetFile();
    ASSERT_TRUE (KRBankStore::saveDefaultWindowSize (1000, false));
    // Dates the file 30 days back, so the rewrite gets a different time even where file times are
    // coarse.
    ASSERT_TRUE (defaultFile.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (30)));
    const auto loadedTime = KRBankStore::modificationTimeMs (defaultFile);
    {
        const juce::ScopedLock lock (processor->stateLock);
        // Set up as if the Default were loaded after another preset had gone missing; the last two
        // fields have to be empty once the size is stored.
        processor->loadedPreset = { defaultFile.getFullPathName(), loadedTime, "Default", "/gone.Q7384Preset", "gone" };
    }

    editor->handleMainMenu (15);

    // Held to the end of the test, because record is a reference into the processor and not a
    // copy.
    const juce::ScopedLock lock (processor->stateLock);
    const auto& record = processor->loadedPreset;
    EXPECT_EQ (KRBankStore::readDefaultWindowWidth(), 1442);
    EXPECT_NE (record.modificationTime, loadedTime);
    // With the old time still in the record, the editor's own write would look like a change made
    // to the file from outside.
    EXPECT_FALSE (KRBankStore::changedOnDisk (defaultFile, record.modificationTime));
    EXPECT_EQ (record.path, defaultFile.getFullPathName());
    EXPECT_EQ (record.name, "Default");
    EXPECT_TRUE (record.missingPath.isEmpty());
    EXPECT_TRUE (record.missingName.isEmpty());
}

TEST_F (MainMenu, ASizeStoredWhileTheBrowserShowsReListsItUnlessAPanelIsOpen)
{
    auto& browser = *editor->bankBrowser;
    // Storing a size rebuilds the list once if the browser shows without a panel. An open save
    // panel or a hidden browser means no rebuild.
    const struct { bool shown, panel; int rebuilds; } cases[] { { true, false, 1 }, { true, true, 0 }, { false, false, 0 } };
    for (const auto& c : cases)
    {
        browser.setVisible (c.shown);
        KRBankBrowserTestAccess::savePanel (browser).setVisible (c.panel);
        // Read after the visibility changes, which may rebuild the list themselves, so the
        // difference counts just what the menu entry caused.
        const auto before = KRBankBrowserTestAccess::rebuildCount (browser);
        editor->handleMainMenu (15);
        EXPECT_EQ (KRBankBrowserTestAccess::rebuildCount (browser) - before, c.rebuilds) << c.shown << c.panel;
    }
}
