// The browser window in a real window: where keyboard focus goes as its keys move between the
// preset list, the category list and the search box, and that keys it does not use reach the
// editor behind it.

#include "ControlsTestSupport.h"
#include "DesktopWindow.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"

#include "shared/Identifiers.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBrowser.h"

#include <gtest/gtest.h>

struct BrowserWindowTestAccess
{
    static juce::ListBox& cats (KRBankBrowser& b) { return b.cats; }
    static juce::ListBox& files (KRBankBrowser& b) { return b.files; }
    static juce::TextEditor& search (KRBankBrowser& b) { return b.search; }
};

using Access = BrowserWindowTestAccess;

namespace
{
// The editor behind the browser: hears the keys that nothing in the browser took.
struct KeyHearingEditor : juce::Component
{
    KeyHearingEditor() { setWantsKeyboardFocus (true); }
    bool keyPressed (const juce::KeyPress& key) override
    {
        heard.add (key.getKeyCode());
        return true;
    }
    juce::Array<int> heard;
};
} // namespace

TEST (BrowserWindowOnDesktop, ItsKeysMoveTheFocusBetweenTheListsAndTheSearchBoxAndPassOnTheRest)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";

    const auto root = q7384p::KRBankStore::presetBankRoot();
    root.createDirectory();
    for (const auto* name : { "Bus Glue", "Drum Room" })
        root.getChildFile (juce::String (name) + ProductStrings::presetExtension).replaceWithText ("<preset/>");

    auto processor = makeVst3Processor();
    KRBankBrowser browser (*processor);
    KeyHearingEditor editor;
    editor.addChildComponent (browser);
    uitest::DesktopWindow window (editor, 1000, 600);
    browser.setBounds (50, 50, 720, 480);

    auto& files = Access::files (browser);
    auto& cats = Access::cats (browser);
    auto& search = Access::search (browser);

    browser.showBrowser (true);
    uitest::runMessages (30);
    EXPECT_TRUE (files.hasKeyboardFocus (false));

    window.key (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_TRUE (cats.hasKeyboardFocus (false));
    EXPECT_EQ (cats.getSelectedRow(), 2);   // the folder shown

    window.key (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_TRUE (files.hasKeyboardFocus (false));
    EXPECT_EQ (files.getSelectedRow(), 0);

    // A key nothing in the browser uses goes on to the editor.
    window.key (juce::KeyPress ('x', {}, 'x'));
    EXPECT_EQ (editor.heard, juce::Array<int> ('x'));
    EXPECT_TRUE (files.hasKeyboardFocus (false));

    // In a search with no rows, Up climbs back into the box, and Return comes down again.
    search.setText ("nothing-matches-this", juce::sendNotification);
    uitest::runMessages (30);
    ASSERT_EQ (browser.getNumRows(), 0);
    files.grabKeyboardFocus();
    window.key (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_TRUE (search.hasKeyboardFocus (false));
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (files.hasKeyboardFocus (false));

    // Escape closes, and the browser keeps no focus while hidden.
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (browser.hasKeyboardFocus (true));
    EXPECT_EQ (editor.heard.size(), 1);

    editor.removeChildComponent (&browser);
}
