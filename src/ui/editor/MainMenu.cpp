// The main menu: its two pages, what each entry does, where the user guides are found and how
// they are opened, the mouse-wheel switch and storing the default size in the Default preset.

#include "PluginEditor.h"

#include "DesktopOpener.h"
#include "MainMenuHelp.h"
#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"
#include "store/GlobalSettingsFile.h"
#include "store/KRBankStore.h"
#include "store/SettingsFiles.h"
#include "ui/browser/KRBankBrowser.h"

namespace
{
juce::String helpFor (int id)
{
    for (const auto& entry : MainMenuHelp::entries)
        if (entry.id == id)
            return entry.text;
    return {};
}

InlineMenu::Item entry (int id, const juce::String& text, bool ticked = false)
{
    return InlineMenu::makeItem (id, text, true, ticked, helpFor (id));
}

// The guides in the order of userGuideFiles: the screen editions, then the print editions.
constexpr const char* guideSuffixes[] { "EN_D.pdf", "DE_D.pdf", "JA_D.pdf", "EN.pdf", "DE.pdf", "JA.pdf" };

// Menu id 8 to 13 (English, German, Japanese; screen then paper for each) to its guide.
constexpr int guideForId[] { 0, 3, 1, 4, 2, 5 };
} // namespace

//==================================================================================================
void PluginEditor::showMainMenu()
{
    const bool tooltips = SharedFlags::tooltipsOn.load() != 0;
    const bool wheel = SharedFlags::wheelOn.load() != 0;

    InlineMenu::Page first {
        entry (1, "About"),
        InlineMenu::makeItem (-101, "Manuals", true, false, MainMenuHelp::guidesPage),
        entry (19, "Mod Keys"),
        InlineMenu::makeSeparator(),
        entry (18, tooltips ? "Tooltip is ON" : "Tooltip is OFF", tooltips),
        entry (20, wheel ? "Mouse Wheel is ON" : "Mouse Wheel is OFF", wheel),
        entry (14, "Open Preset Folder"),
        entry (15, "Set Default Size"),
    };

    InlineMenu::Page second {
        InlineMenu::makeItem (-100, juce::String::fromUTF8 ("\xe2\x80\xb9  Back"), true, false, MainMenuHelp::firstPageAgain),
        InlineMenu::makeHeader ("Manuals"),
        entry (4, "Quick Guides"),
        InlineMenu::makeSeparator(),
        entry (8, "EN - Dark"),
        entry (9, "EN - Print"),
        entry (10, "DE - Dark"),
        entry (11, "DE - Print"),
        entry (12, "JA - Dark"),
        entry (13, "JA - Print"),
    };

    const auto button = getLocalArea (&klevMenuButton, klevMenuButton.getLocalBounds());
    showInlineMenuPages (this, button.getBottomLeft(), { std::move (first), std::move (second) },
                         [this] (int id) { handleMainMenu (id); });
}

void PluginEditor::handleMainMenu (int id)
{
    switch (id)
    {
        case 1:  showVersionWindow(); break;
        case 4:  DesktopOpener::current().openUrl (quickGuideUrl); break;
        case 8: case 9: case 10: case 11: case 12: case 13:
            openUserGuide (userGuideFiles[(size_t) guideForId[id - 8]]);
            break;
        case 14:
        {
            const auto bank = q7384p::KRBankStore::presetBankRoot();
            if (bank.isDirectory())
                DesktopOpener::current().openFile (bank);
            break;
        }
        case 15:
            if (! saveDefaultSize())
                showTimedMessage (defaultSizeFailedMessage, 4000);
            break;
        case 18: toggleTooltips(); break;
        case 19: showModKeysCard(); break;
        case 20: toggleMouseWheel(); break;
        default: break;
    }
}

void PluginEditor::toggleMouseWheel()
{
    const auto on = SharedFlags::wheelOn.exchange (SharedFlags::wheelOn.load() != 0 ? 0 : 1) == 0;
    storeSharedSwitch (GlobalSettingsFile::wheelKey, on);
}

void PluginEditor::storeSharedSwitch (const juce::String& key, bool on)
{
    // Every instance shares the switches, so they live in the global settings, written only when
    // they differ there.
    if (const auto settings = GlobalSettingsFile::open(); settings != nullptr && settings->getBoolValue (key, ! on) != on)
    {
        settings->setValue (key, on);
        SettingsFiles::saveNow (*settings);
    }
}

//==================================================================================================
bool PluginEditor::saveDefaultSize()
{
    storeWindowWidth();

    // The Default's reader refuses a width below the editor's minimum, which a scaled display can
    // undercut: the width stored is one that new instances will really open at.
    const auto width = juce::jlimit (minimumWidth, largestStoredWidth, contentBounds().getWidth());
    const bool written = q7384p::KRBankStore::saveDefaultWindowSize (width, false);

    if (written)
    {
        // The rewritten Default is this editor's own change, not one made outside: the loaded
        // record takes the file's new time when the Default is what is loaded.
        const auto defaultFile = q7384p::KRBankStore::defaultPresetFile();
        juce::String loadedPath;
        {
            const juce::ScopedLock lock (processor.stateLock);
            loadedPath = processor.loadedPreset.path;
        }

        if (loadedPath.isNotEmpty() && loadedPath == defaultFile.getFullPathName())
        {
            const auto time = q7384p::KRBankStore::modificationTimeMs (defaultFile);
            const juce::ScopedLock lock (processor.stateLock);
            if (processor.loadedPreset.path == loadedPath)
            {
                processor.loadedPreset.modificationTime = time;
                processor.loadedPreset.missingPath.clear();
                processor.loadedPreset.missingName.clear();
            }
        }

        if (bankBrowser != nullptr && bankBrowser->isVisible() && ! bankBrowser->isPanelOpen())
            bankBrowser->refresh();
    }

    processor.stateChangedFlag = true;
    return written;
}

//==================================================================================================
PluginEditor::DataFolders PluginEditor::DataFolders::ofThisSystem()
{
    return { q7384p::KRBankStore::userDataFolder(), { juce::File ("/usr/local/share"), juce::File ("/usr/share") } };
}

juce::File PluginEditor::findXdgDataFile (const juce::String& relativePath, const DataFolders& folders)
{
    const auto in = [&relativePath] (const juce::File& folder) { return juce::File (folder.getFullPathName() + "/" + relativePath); };

    if (const auto own = in (folders.user); own.existsAsFile())
        return own;
    for (const auto& folder : folders.system)
        if (const auto shared = in (folder); shared.existsAsFile())
            return shared;
    return in (folders.user);
}

void PluginEditor::userGuidePaths()
{
    const auto folder = "Korrindel/" + ProductStrings::folderName + "/User Guides/";
    for (size_t i = 0; i < userGuideFiles.size(); ++i)
        userGuideFiles[i] = findXdgDataFile (folder + ProductStrings::folderName + " User Guide-" + guideSuffixes[i], guideFolders);
}

void PluginEditor::openUserGuide (const juce::File& guide)
{
    if (guide.existsAsFile())
        DesktopOpener::current().openFile (guide);
    else
        showTimedMessage (guideMissingMessage, 4000);
}
