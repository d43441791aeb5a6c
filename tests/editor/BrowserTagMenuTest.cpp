// The tag menu as the editor shows it: the TAGS button opens the selected preset's tag menu in the
// editor's own menu, and what is chosen there reaches the preset.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

using q7384p::KRBankStore;

struct BrowserMetadataTestAccess
{
    static juce::TextButton& tagsButton (KRBankBrowser& b) { return b.tagsButton; }
    static juce::ListBox& files (KRBankBrowser& b) { return b.files; }
    static const juce::Array<juce::File>& viewFiles (KRBankBrowser& b) { return b.viewFiles; }
    static const juce::String& statusText (KRBankBrowser& b) { return b.statusText; }
    static juce::Component& form (KRBankBrowser& b) { return b.savePanel; }
};

namespace
{
using Access = BrowserMetadataTestAccess;

juce::File writeTagged (const juce::String& name, const juce::StringArray& tags)
{
    const auto file = KRBankStore::presetBankRoot().getChildFile (name + ProductStrings::presetExtension);
    file.getParentDirectory().createDirectory();
    q7384p::Preset record;
    record.tags = tags;
    EXPECT_TRUE (KRBankStore::writePreset (file, record, nullptr, false));
    return file;
}

// The choice the menu would hand over, as a click on the item makes it.
void choose (InlineMenu& menu, int id)
{
    ASSERT_TRUE (menu.isVisible());
    auto chosen = menu.onChosen;
    menu.close();
    ASSERT_TRUE (chosen != nullptr);
    chosen (id);
}

juce::StringArray pageTexts (const InlineMenu& menu)
{
    juce::StringArray texts;
    for (const auto& item : menu.pages.at (0))
        texts.add (item.separator ? "---" : juce::String (item.id) + (item.ticked ? "+" : "") + item.text);
    return texts;
}
} // namespace

TEST (BrowserTagMenu, TagsOpensTheSelectedPresetsMenuBelowTheButtonAndItsChoicesReachThePreset)
{
    const auto warm = writeTagged ("Warm", { "bus" });
    auto processor = makeVst3Processor();
    auto editor = std::make_unique<PluginEditor> (*processor);
    editor->setSize (1442, 643);
    editor->setVisible (true);
    auto& browser = *editor->bankBrowser;
    editor->bankBar->mouseDown (uitest::mouseEvent (*editor->bankBar, editor->bankBar->nameArea.getCentre().toFloat()));
    ASSERT_TRUE (browser.isVisible());
    auto& menu = editor->inlineMenu;
    auto& tags = Access::tagsButton (browser);

    Access::files (browser).deselectAllRows();
    tags.onClick();
    EXPECT_EQ (Access::statusText (browser), "Select a preset first; TAGS edits the tags of one preset.");
    EXPECT_FALSE (menu.isVisible());

    const auto row = Access::viewFiles (browser).indexOf (warm);
    ASSERT_GE (row, 0);
    Access::files (browser).selectRow (row);
    tags.onClick();
    ASSERT_TRUE (menu.isVisible());
    const auto texts = pageTexts (menu);
    EXPECT_EQ (texts[0], "0Warm - tags");
    EXPECT_TRUE (texts[1].startsWith ("100+bus  (")) << texts[1];
    EXPECT_EQ (texts[texts.size() - 1], "1New tag...");

    // The menu hangs from the button's bottom-left corner.
    const auto corner = editor->getLocalPoint (&tags, juce::Point<int> (0, tags.getHeight()));
    const auto menuTopLeft = editor->getLocalArea (&menu, menu.getLocalBounds()).getTopLeft();
    EXPECT_LE (std::abs (menuTopLeft.x - corner.x), 2);
    EXPECT_LE (std::abs (menuTopLeft.y - corner.y), 2);

    choose (menu, 100);
    EXPECT_EQ (Access::statusText (browser), "\"bus\" removed from \"Warm\".");
    q7384p::Preset read;
    ASSERT_TRUE (KRBankStore::readPreset (warm, read));
    EXPECT_TRUE (read.tags.isEmpty());

    // The menu opened at a point of the editor; its "New tag..." opens the form on the preset.
    browser.showTagMenu (warm, { 300, 200 });
    choose (menu, 1);
    EXPECT_TRUE (Access::form (browser).isVisible());
    EXPECT_EQ (Access::files (browser).getSelectedRow(), row);

    editor.reset();
}
