#include "BankBrowserFixture.h"
#include "store/DesktopTrash.h"

#include <cerrno>

// DELETE in the browser: the question first, then the preset into the desktop Trash, with its
// star, the loaded-preset record and the host state following; and every case in which nothing
// may move, or the user must be told the preset was not ours to trash.

using q7384p::DesktopTrash;

struct BrowserDeletingTestAccess
{
    static WarningInlinePanel& warning (KRBankBrowser& b) { return b.warning; }
    static juce::Component& files (KRBankBrowser& b) { return b.files; }
    static juce::Component& cats (KRBankBrowser& b) { return b.cats; }
};

namespace
{
using Deleting = BrowserDeletingTestAccess;

class BankBrowserDeleting : public BankBrowser
{
protected:
    void TearDown() override
    {
        DesktopTrash::hooks() = {};
        BankBrowser::TearDown();
    }

    juce::File trashed (const juce::String& name) const { return DesktopTrash::trashFolder().getChildFile ("files/" + name); }
    juce::File record (const juce::String& name) const { return DesktopTrash::trashFolder().getChildFile ("info/" + name + ".trashinfo"); }

    // Written in place, as a file manager would: the store's writer needs room for a longer
    // temporary name beside it.
    juce::File presetInPlace (const juce::String& relativeStem)
    {
        const auto file = root.getChildFile (relativeStem + ProductStrings::presetExtension);
        file.getParentDirectory().createDirectory();
        const auto blob = presetBlob (juce::String ("<Q7384Velloran fmt=\"1\"/>"));
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && out.write (blob.getData(), blob.getSize())) << file.getFullPathName();
        return file;
    }

    void star (const juce::File& file)
    {
        juce::String message;
        ASSERT_TRUE (KRBankStore::addFavourite (file, message)) << message;
    }

    void load (const juce::File& file, const juce::String& name)
    {
        const juce::ScopedLock lock (processor->stateLock);
        processor->loadedPreset = { file.getFullPathName(), KRBankStore::modificationTimeMs (file), name, {}, {} };
    }

    PluginProcessor::LoadedPreset loaded() const
    {
        const juce::ScopedLock lock (processor->stateLock);
        return processor->loadedPreset;
    }

    juce::String loadedPathInHostState() const
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        return xml != nullptr ? xml->getStringAttribute (StateKeys::loadedPath) : juce::String ("<no state>");
    }

    // Shows the preset's folder, selects it and asks to delete it; true when the question is up.
    bool askToDelete (const juce::File& file)
    {
        browser->showFolder (folderIndexOf (file.getParentDirectory()));
        selectFile (file);
        browser->doDelete();
        return Deleting::warning (*browser).isVisible();
    }

    void answer (bool ok)
    {
        auto& panel = Deleting::warning (*browser);
        (ok ? panel.okButton : panel.cancelButton).onClick();
    }
};
} // namespace

//==================================================================================================
TEST_F (BankBrowserDeleting, AskedFirstThenThePresetItsStarAndTheLoadedRecordGoToTheTrash)
{
    const auto warm = preset ("Pads/Warm"), keep = preset ("Pads/Keep"), twin = preset ("Keys/Warm");
    star (warm);
    star (keep);
    load (warm, "Warm");
    processor->slots.copyToOther();   // slot B comes from the same file

    auto& b = visibleBrowserWithoutPoller();
    int barRefreshes = 0;
    b.onLoadedPresetGone = [&] { ++barRefreshes; };

    // CANCEL moves nothing.
    ASSERT_TRUE (askToDelete (warm));
    EXPECT_EQ (Deleting::warning (b).message, "Delete \"Warm\"?");
    answer (false);
    EXPECT_TRUE (warm.existsAsFile());
    EXPECT_FALSE (DesktopTrash::trashFolder().exists());

    ASSERT_TRUE (askToDelete (warm));
    EXPECT_TRUE (warm.existsAsFile());   // nothing before OK
    answer (true);

    EXPECT_EQ (Access::statusText (b), "Deleted (moved to the Trash).");
    EXPECT_FALSE (warm.exists());
    EXPECT_TRUE (trashed ("Warm.Q7384Preset").existsAsFile());
    EXPECT_TRUE (record ("Warm.Q7384Preset").loadFileAsString().contains ("\nPath=" + DesktopTrash::encodePath (warm.getFullPathName()) + "\n"));
    EXPECT_FALSE (KRBankStore::isFavourite (warm));
    EXPECT_TRUE (KRBankStore::isFavourite (keep));
    EXPECT_FALSE (Access::viewFiles (b).contains (warm));
    EXPECT_TRUE (b.isOwnChange (warm.getFullPathName()));

    // The record keeps the gone preset as its missing pair, and the host state goes on naming it.
    const auto after = loaded();
    EXPECT_EQ (after.path, "");
    EXPECT_EQ (after.modificationTime, 0);
    EXPECT_EQ (after.name, "Warm");
    EXPECT_EQ (after.missingPath, warm.getFullPathName());
    EXPECT_EQ (after.missingName, "Warm");
    EXPECT_EQ (barRefreshes, 1);
    EXPECT_EQ (loadedPathInHostState(), "Pads/Warm.Q7384Preset");

    // The Delete key on the preset list: a preset of the same name goes in beside the first, and
    // a preset that was not loaded leaves the record alone.
    b.showFolder (folderIndexOf (twin.getParentDirectory()));
    selectFile (twin);
    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), &Deleting::files (b)));
    ASSERT_TRUE (Deleting::warning (b).isVisible());
    answer (true);
    EXPECT_TRUE (trashed ("Warm.Q7384Preset.2").existsAsFile());
    EXPECT_TRUE (record ("Warm.Q7384Preset.2").loadFileAsString().contains ("/Keys/Warm.Q7384Preset\n"));
    EXPECT_EQ (loaded().missingPath, warm.getFullPathName());
    EXPECT_EQ (barRefreshes, 1);

    // Slot B still names the trashed file, so switching to it shows a preset that is gone, and
    // the host state goes on naming it.
    ASSERT_EQ (processor->slots.switchTo (1), 2);
    EXPECT_EQ (loaded().path, warm.getFullPathName());
    EXPECT_FALSE (warm.exists());
    EXPECT_EQ (loadedPathInHostState(), "Pads/Warm.Q7384Preset");
}

TEST_F (BankBrowserDeleting, RefusalsAskNothingAndMoveNothing)
{
    const auto warm = preset ("Pads/Warm");
    auto& b = visibleBrowserWithoutPoller();
    const auto& files = Deleting::files (b);
    const auto& cats = Deleting::cats (b);

    const struct
    {
        const char* what;
        std::function<void()> arrange;
        const juce::Component* origin;   // the Backspace key's origin, or none for the button
        juce::String status;
    } cases[] {
        { "no preset selected", [&] { b.showFolder (folderIndexOf (warm.getParentDirectory())); Access::files (b).deselectAllRows(); },
          nullptr, "Select a preset to delete, or pick a folder on the left." },
        { "the Default", [&] { b.showFolder (0); selectFile (KRBankStore::defaultPresetFile()); },
          nullptr, "\"Default\" is the startup preset and cannot be deleted here. Save over it to change what a new instance starts with." },
        { "the Favorites view from the category list", [&] { b.showFavorites(); },
          &cats, "Favorites is a view, not a folder. Click a preset to delete it, or pick a folder on the left." },
        { "an empty Search view from the preset list", [&] { b.showFolder (0); Access::search (b).setText ("nothing matches this", false); b.applySearch(); },
          &files, "Search is a view, not a folder. Click a preset to delete it, or pick a folder on the left." },
        { "the bank root from the category list", [&] { b.clearSearch(); b.showFolder (0); selectFile (KRBankStore::defaultPresetFile()); },
          &cats, "That is the preset bank itself, not a folder. Select a folder to delete it." },
    };

    for (const auto& c : cases)
    {
        c.arrange();
        if (c.origin != nullptr)
            EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey), const_cast<juce::Component*> (c.origin))) << c.what;
        else
            b.doDelete();

        EXPECT_EQ (Access::statusText (b), c.status) << c.what;
        EXPECT_FALSE (Deleting::warning (b).isVisible()) << c.what;
    }

    EXPECT_TRUE (warm.existsAsFile());
    EXPECT_TRUE (KRBankStore::defaultPresetFile().existsAsFile());
    EXPECT_FALSE (DesktopTrash::trashFolder().exists());
}

TEST_F (BankBrowserDeleting, APresetThatCouldNotBeTrashedKeepsItsStarAndTheLoadedRecordAndSaysWhy)
{
    const auto gone = " is already gone (deleted or moved outside Q7384). It was NOT moved to the Trash.";
    const auto failWith = [] (int error)
    {
        return [error] (const juce::File&, const juce::File&) { errno = error; return false; };
    };

    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> beforeOk;
        std::function<bool (const juce::File&, const juce::File&)> move;
        juce::String status;
        bool stays;
    } cases[] {
        { "Moved Away", [] (const juce::File& f) { f.deleteFile(); }, {}, juce::String ("\"Moved Away\"") + gone, false },
        { "Vanishing", {}, [] (const juce::File& from, const juce::File&) { from.deleteFile(); errno = ENOENT; return false; },
          juce::String ("\"Vanishing\"") + gone, false },
        { "Far", {}, failWith (EXDEV),
          "Could not move that preset to the Trash: the Trash is on another file system than the bank, and a move there "
          "would be a copy. It was NOT deleted.", true },
        { "Locked", {}, failWith (EACCES), "Could not move that preset to the Trash (permissions?). It was NOT deleted.", true },
        { nullptr, {}, {},
          "Could not move that preset to the Trash: the name is too long for the Trash's record of where it came from. "
          "It was NOT deleted.", true },
    };

    auto& b = visibleBrowserWithoutPoller();
    int barRefreshes = 0;
    b.onLoadedPresetGone = [&] { ++barRefreshes; };

    const auto longName = juce::String::repeatedString ("n", 240);   // 252 bytes with the extension
    for (const auto& c : cases)
    {
        const auto name = c.name != nullptr ? juce::String (c.name) : longName;
        const auto file = presetInPlace ("Pads/" + name);
        star (file);
        load (file, name);
        b.rebuildView();

        ASSERT_TRUE (askToDelete (file)) << name;
        if (c.beforeOk)
            c.beforeOk (file);
        DesktopTrash::hooks().move = c.move;
        answer (true);
        DesktopTrash::hooks() = {};

        EXPECT_EQ (Access::statusText (b), c.status) << name;
        EXPECT_EQ (file.existsAsFile(), c.stays) << name;
        // A gone preset's star is the re-list's to prune, as for any preset missing from the bank.
        EXPECT_TRUE (! c.stays || KRBankStore::isFavourite (file)) << name;
        EXPECT_EQ (loaded().path, file.getFullPathName()) << name;
        EXPECT_EQ (loaded().missingPath, "") << name;
        EXPECT_FALSE (record (file.getFileName()).exists()) << name;
        EXPECT_FALSE (trashed (file.getFileName()).exists()) << name;
        EXPECT_EQ (Access::viewFiles (b).contains (file), c.stays) << name;
    }
    EXPECT_EQ (barRefreshes, 0);
}
