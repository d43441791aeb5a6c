// The browser's inline panels in a real window: keyboard focus going back where it was when a
// question closes, and the form's note explaining the field under the pointer.

#include "ControlsTestSupport.h"
#include "DesktopWindow.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"

#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/BankHelpGate.h"

#include <gtest/gtest.h>

struct BrowserPanelsTestAccess
{
    static SavePanel& savePanel (KRBankBrowser& b) { return b.savePanel; }
    static WarningInlinePanel& warning (KRBankBrowser& b) { return b.warning; }
    static juce::ListBox& files (KRBankBrowser& b) { return b.files; }
};

using Access = BrowserPanelsTestAccess;

TEST (BrowserPanelsOnDesktop, ACancelledQuestionGivesTheFocusBackAndTheNoteExplainsTheFieldUnderThePointer)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "needs an X display";

    auto processor = makeVst3Processor();
    KRBankBrowser browser (*processor);
    juce::Component editor;
    editor.addChildComponent (browser);
    uitest::DesktopWindow window (editor, 1000, 600);
    browser.setBounds (50, 50, 720, 480);
    browser.setVisible (true);

    auto& files = Access::files (browser);
    auto& question = Access::warning (browser);
    files.setBounds (10, 10, 300, 400);
    files.grabKeyboardFocus();
    uitest::runMessages (30);
    ASSERT_TRUE (files.hasKeyboardFocus (true));

    int deletions = 0;
    browser.confirm ("Delete?", [&] { ++deletions; });
    uitest::runMessages (30);
    EXPECT_TRUE (question.hasKeyboardFocus (true));

    const auto at = [&editor] (juce::Component& c) { return editor.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); };
    window.click (at (question.cancelButton));
    EXPECT_FALSE (question.isVisible());
    EXPECT_EQ (deletions, 0);
    EXPECT_TRUE (files.hasKeyboardFocus (true));

    // SAVE: the name is fixed, and the pointer on it says why.
    auto& form = Access::savePanel (browser);
    browser.resetSavePanel();
    form.nameField.setReadOnly (true);
    form.setVisible (true);

    const struct { juce::Component* over; bool helpLineOn; juce::String note; } hovers[] {
        { &form.nameField, true, KRBankBrowser::savePanelHintText (8) },
        { &form.nameField, false, {} },
        { &form.descriptionField, true, KRBankBrowser::savePanelHintText (3) },
        { &form.tagsField, true, KRBankBrowser::savePanelHintText (5) },
        { &form.nameCaption, true, {} },
    };
    for (const auto& h : hovers)
    {
        bankHelpGate = [on = h.helpLineOn] { return on; };
        // The hover test reads the pointer from the X server, as it would under a real mouse.
        juce::Desktop::setMousePosition (editor.localPointToGlobal (at (*h.over)).roundToInt());
        window.mouse (at (*h.over), {});
        uitest::runMessages (30);
        browser.updateSavePanelHint();
        EXPECT_EQ (form.note, h.note) << h.over->getName();
    }
    bankHelpGate = nullptr;

    // Tab walks the fields that can be edited, then CANCEL and OK, and round again.
    form.descriptionField.grabKeyboardFocus();
    const juce::Component* ring[] { &form.tagsField, &form.cancelButton, &form.okButton, &form.descriptionField };
    for (auto* expected : ring)
    {
        EXPECT_TRUE (browser.panelKeyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
        uitest::runMessages (10);
        EXPECT_TRUE (expected->hasKeyboardFocus (true)) << expected->getName();
    }
    browser.panelKeyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE (form.okButton.hasKeyboardFocus (false));

    form.setVisible (false);
    EXPECT_FALSE (form.okButton.getWantsKeyboardFocus());
    EXPECT_TRUE (files.hasKeyboardFocus (true));
}
