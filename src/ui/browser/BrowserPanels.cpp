// The browser's inline panels: the form, the question, the scrim behind them, the catcher of
// clicks outside the browser and the focus that goes back where it was when a panel closes.

#include "KRBankBrowser.h"
#include "store/KRBankStore.h"
#include "ui/editor/BankHelpGate.h"
#include "ui/editor/KRBankPalette.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Keeps at most one of two inline panels in front of the browser, a form and a question, since
// opening either hides the other first. Every show or hide comes back through
// panelVisibilityChanged, which rebuilds or drops the blurred scrim and, after a hide, returns the
// keyboard focus. For that to work rememberFocus has to run before a panel is hidden or takes the
// focus. While a panel is open its keys go through panelKeyPressed, which keeps them from the rest
// of the browser. Layout changes place both panels again and renew the scrim's picture.
bool passed (juce::uint32 deadline)
{
    // The unsigned subtraction wraps with the millisecond counter and the signed cast turns it
    // back into a distance. Deadline 0xFFFFFFF0 and a counter of 0x10 give 32, so the deadline has
    // passed although the counter is the smaller number. The exact millisecond does not count as
    // passed, and the test holds for distances below 2^31 ms, about 24 days.
    return (juce::int32) (juce::Time::getMillisecondCounter() - deadline) > 0;
}
} // namespace

void KRBankBrowser::setUpPanels()
{
    // A panel that closes with the focus inside hands it to its parent: the browser takes it, so
    // restoreFocus can give it back to where it was before the panel opened.
    setWantsKeyboardFocus (true);
    // A click on the browser's own surface leaves the focus where it is; only code or a closing
    // panel moves it here.
    setMouseClickGrabsKeyboardFocus (false);

    addChildComponent (scrim);
    // The scrim takes the clicks itself, so they do not reach the rows it covers.
    scrim.setInterceptsMouseClicks (true, false);

    addChildComponent (savePanel);
    savePanel.cancelButton.onClick = [this] { closeSavePanel(); };
    // Both panels report through the same handler, so scrim and focus are right whichever code
    // shows or hides them.
    savePanel.onVisibilityChanged = [this] (bool shown) { panelVisibilityChanged (shown, savePanel); };
    // Coming to the front changes only the panel's place among the children; the scrim has to be
    // moved directly under it again.
    savePanel.onBroughtToFront = [this] { putScrimBehindVisiblePanel(); };

    addChildComponent (warning);
    warning.onVisibilityChanged = [this] (bool shown) { panelVisibilityChanged (shown, warning); };
    warning.onBroughtToFront = [this] { putScrimBehindVisiblePanel(); };

    applyPanelColours();
}

// The panels' share of the browser's colours; the rest of their look comes from the browser's.
void KRBankBrowser::applyPanelColours()
{
    const auto& palette = KRBankPalette::shared();

    for (auto* caption : { &savePanel.nameCaption, &savePanel.descriptionCaption, &savePanel.tagsCaption })
        caption->setColour (juce::Label::textColourId, palette.textDim);
    for (auto* field : { &savePanel.nameField, &savePanel.descriptionField, &savePanel.tagsField })
    {
        field->setColour (juce::TextEditor::backgroundColourId, palette.fieldFill);
        // Setting a colour affects only text entered afterwards; text already in the field is
        // recoloured by this call.
        field->applyColourToAllText (field->findColour (juce::TextEditor::textColourId));
    }

    // OK is solid accentBright: its text takes whichever of text and panelFill stands out more.
    const auto fill = palette.accentBright.getPerceivedBrightness();
    // With brightness 0.7 for the fill, 0.9 for text and 0.1 for panelFill the distances are 0.2
    // and 0.6, so panelFill is taken. A tie goes to text.
    const auto okText = std::abs (palette.text.getPerceivedBrightness() - fill)
                            >= std::abs (palette.panelFill.getPerceivedBrightness() - fill)
                          ? palette.text : palette.panelFill;
    for (auto* ok : { &savePanel.okButton, &warning.okButton })
    {
        ok->setColour (juce::TextButton::buttonColourId, palette.accentBright);
        ok->setColour (juce::TextButton::textColourOffId, okText);
        ok->setColour (juce::TextButton::textColourOnId, okText);
    }
    for (auto* cancel : { &savePanel.cancelButton, &warning.cancelButton })
    {
        cancel->setColour (juce::TextButton::buttonColourId, palette.textDim);
        cancel->setColour (juce::TextButton::textColourOffId, palette.text);
    }

    savePanel.updateDescriptionCounter();
    savePanel.updateTagsCounter();
}

// Reads the panels' own visible flags, so a panel left open still counts while the browser itself
// is hidden.
bool KRBankBrowser::isPanelOpen() const
{
    return warning.isVisible() || savePanel.isVisible();
}

// When one panel gives way to the other, this can run for the hidden one while the other is
// visible: the scrim then stays for the open panel and restoreFocus returns without doing
// anything.
void KRBankBrowser::panelVisibilityChanged (bool shown, juce::Component& panel)
{
    if (! shown)
    {
        // Made focusable by the panel's Tab ring only while it was open.
        if (&panel == &savePanel)
            for (juce::Button* button : { (juce::Button*) &savePanel.okButton, (juce::Button*) &savePanel.cancelButton,
                                          (juce::Button*) &savePanel.modeToggle })
                button->setWantsKeyboardFocus (false);
        else
            for (auto* button : { &warning.okButton, &warning.cancelButton })
                button->setWantsKeyboardFocus (false);
    }

    // Asks for the state of both panels instead of passing on shown, since hiding one does not
    // mean that both are closed.
    updateScrim (isPanelOpen());

    if (! shown)
        restoreFocus();
}

void KRBankBrowser::putScrimBehindVisiblePanel()
{
    // Without a visible scrim there is nothing to order; updateScrim puts it in place when it
    // appears.
    if (! scrim.isVisible())
        return;
    if (warning.isVisible())
        scrim.toBehind (&warning);
    else if (savePanel.isVisible())
        scrim.toBehind (&savePanel);
}

//==================================================================================================
void KRBankBrowser::closeSavePanel()
{
    // Hiding runs panelVisibilityChanged at once, so scrim and focus are settled before the mode
    // flags are cleared.
    savePanel.setVisible (false);
    renameMode = metadataMode = folderMode = false;
}

// Brings the form to a neutral, hidden state. The opener calls this first and then sets its mode
// flag, texts and OK action, because anything set earlier is wiped here. The name and description
// texts are not cleared, so the opener has to fill them.
void KRBankBrowser::resetSavePanel()
{
    // Must come before the panels are hidden: hiding can move the focus, and the component that
    // had it could no longer be found.
    rememberFocus();
    warning.setVisible (false);
    savePanel.setVisible (false);
    renameMode = metadataMode = folderMode = false;
    folderBeingRenamed = juce::File();
    newFolderParent = juce::File();

    // SAVE locks and greys the name; every other form edits it.
    savePanel.nameField.setReadOnly (false);
    // Drops the field's own colour, so findColour on the next line falls back to the look's
    // colour, which is then given to the text already there.
    savePanel.nameField.removeColour (juce::TextEditor::textColourId);
    savePanel.nameField.applyColourToAllText (savePanel.nameField.findColour (juce::TextEditor::textColourId));
    savePanel.nameCaption.setText ("NAME", juce::dontSendNotification);

    for (auto* part : std::initializer_list<juce::Component*> { &savePanel.descriptionCaption, &savePanel.descriptionField,
                                                                &savePanel.descriptionCounter, &savePanel.tagsCaption,
                                                                &savePanel.tagsField, &savePanel.tagsCounter })
        part->setVisible (true);

    savePanel.tagsField.setText ({}, juce::dontSendNotification);
    savePanel.updateTagsCounter();
    savePanel.modeToggle.setVisible (false);
    savePanel.modeToggle.onClick = nullptr;
    savePanel.setHint ({});
    // The Return key runs this same callback, so clearing it keeps the previous form's action from
    // running in the next one.
    savePanel.okButton.onClick = nullptr;
}

// The numbers are those updateSavePanelHint chooses; one without a text gives an empty string,
// which clears the note. The limits come from the store's constants, so the sentences follow them.
juce::String KRBankBrowser::savePanelHintText (int kind)
{
    using q7384p::KRBankStore;
    switch (kind)
    {
        case 0: return "The name of the new preset. It is also its file name.";
        case 1: return "The folder is created inside whichever folder is selected on the left.";
        case 2: return "Edit the description and tags here. Use Rename to change the name.";
        case 3: return "Up to " + juce::String (KRBankStore::maxNoteLength) + " characters, read in the browser before loading.";
        case 5: return "Up to " + juce::String (KRBankStore::maxTagCount) + " tags, " + juce::String (KRBankStore::maxTagLength)
                     + " characters each, comma separated. Search #warm to find them.";
        case 6: return "The new name of this folder. Its presets and stars move with it.";
        case 7: return "The new name of this preset. It is also its file name.";
        case 8: return "SAVE writes over the loaded preset. Use SAVE AS for a new name.";
        default: return {};
    }
}

void KRBankBrowser::updateSavePanelHint()
{
    // Zero means that no status is being held in the note. Once the deadline passes it is set to
    // zero and the same call goes on to work out the normal hint.
    if (panelNoteDeadline != 0)
    {
        if (! passed (panelNoteDeadline))
            return;   // a copy of the status is showing in the note
        panelNoteDeadline = 0;
    }

    juce::String text;
    // A gate that was never set counts as help switched on. When it says no, the text stays empty
    // and a hint already showing is removed.
    if (! bankHelpGate || bankHelpGate())
    {
        int kind = -1;
        // Folder mode is tested first, then metadata, then rename; a form with none of these is
        // told apart by its locked name. Folder mode without a folder to rename gives 1, with one
        // 6, and a locked name gives 8. The true argument includes the editor's child components,
        // which also receive the mouse.
        if (savePanel.nameField.isVisible() && savePanel.nameField.isMouseOver (true))
            kind = folderMode ? (folderBeingRenamed == juce::File() ? 1 : 6)
                 : metadataMode ? 2
                 : renameMode ? 7
                 : savePanel.nameField.isReadOnly() ? 8 : 0;
        else if (savePanel.descriptionField.isVisible() && savePanel.descriptionField.isMouseOver (true))
            kind = 3;
        else if (savePanel.tagsField.isVisible() && savePanel.tagsField.isMouseOver (true))
            kind = 5;

        if (kind >= 0)
            text = savePanelHintText (kind);
    }

    // Repaints only when the text differs, so repeated calls with the mouse at rest cost no
    // drawing.
    if (text != savePanel.note)
    {
        savePanel.note = text;
        savePanel.repaint();
    }
}

//==================================================================================================
void KRBankBrowser::confirm (const juce::String& message, std::function<void()> action)
{
    // Taken before the form is hidden. If the focus is inside the form, the component remembered
    // when the form opened is kept.
    rememberFocus();
    savePanel.setVisible (false);
    warning.resized();
    warning.repaint();

    warning.onOk = [this, action = std::move (action)]
    {
        // Closing comes first, so the scrim is gone and the focus handled before the action runs;
        // an empty action just closes the question.
        warning.setVisible (false);
        if (action)
            action();
    };
    warning.onCancel = [this] { warning.setVisible (false); };

    warning.setVisible (true);   // the scrim's picture is taken now, without the panel in it
    warning.message = message;
    warning.repaint();
    warning.toFront (true);
}

void KRBankBrowser::updateScrim (bool show)
{
    // The question wins if both panels are visible. The casts give the branches one common pointer
    // type.
    juce::Component* panel = warning.isVisible() ? (juce::Component*) &warning
                           : savePanel.isVisible() ? (juce::Component*) &savePanel : nullptr;

    if (panel == nullptr || ! show)
    {
        scrim.setVisible (false);
        // Lets go of the picture, which would otherwise stay in memory while no panel is open.
        scrim.snapshot = juce::Image();
        return;
    }

    // The panels and the scrim are left out; otherwise a renewed picture would contain the panel
    // or the earlier blur. It is a still image, so a change of size needs a new one.
    scrim.snapshot = SaveScrim::blurredPictureOf (*this, { &savePanel, &warning, &scrim });
    scrim.panelArea = panel->getBounds();
    scrim.setBounds (getLocalBounds());
    scrim.setVisible (true);
    scrim.toBehind (panel);
    scrim.repaint();
}

void KRBankBrowser::placeOutsideCatcher()
{
    catcher.place();
}

// Showing, a new parent and a resized parent can each change what lies outside the browser, so
// each one places the catcher again.
void KRBankBrowser::visibilityChanged()      { placeOutsideCatcher(); }
void KRBankBrowser::parentHierarchyChanged() { placeOutsideCatcher(); }
void KRBankBrowser::parentSizeChanged()      { placeOutsideCatcher(); }

//==================================================================================================
void KRBankBrowser::rememberFocus()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Nothing focused, the browser itself or something outside it is no place to return to, so the
    // earlier memory is kept.
    if (focused == nullptr || focused == this || ! isParentOf (focused))
        return;
    // A question asked from the form finds the focus inside the form; skipping it keeps the place
    // that was in use before the form opened.
    for (auto* panel : std::initializer_list<juce::Component*> { &savePanel, &warning })
        if (focused == panel || panel->isParentOf (focused))
            return;
    rememberedFocus = focused;
}

void KRBankBrowser::restoreFocus()
{
    // With another panel still open the focus belongs there, and a browser that is not showing
    // cannot take it.
    if (! isShowing() || isPanelOpen())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto insideClosedPanel = [focused] (juce::Component& panel) { return focused == &panel || panel.isParentOf (focused); };
    const auto* peer = getPeer();
    // Focus counts as left behind when it sits on the browser or in a closed panel, or when
    // nothing has it although this window is the active one. If the window is not active, nothing
    // is grabbed from the one in use.
    const bool focusLeftBehind = focused == this || insideClosedPanel (savePanel) || insideClosedPanel (warning)
                              || (focused == nullptr && peer != nullptr && peer->isFocused());
    if (! focusLeftBehind)
        return;   // the user has moved on

    // The file list is the fallback when the remembered component is gone or no longer showing.
    juce::Component* target = &files;
    if (auto* remembered = rememberedFocus.get(); remembered != nullptr && remembered->isShowing())
        target = remembered;
    if (target->isShowing())
        target->grabKeyboardFocus();
}

//==================================================================================================
bool KRBankBrowser::panelKeyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key to the browser's normal handling; with a panel open every key
    // is reported as used.
    if (! isPanelOpen())
        return false;

    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        if (auto* next = nextPanelFocus (juce::Component::getCurrentlyFocusedComponent(), ! key.getModifiers().isShiftDown()))
        {
            // Buttons become focusable only when Tab reaches them, and panelVisibilityChanged
            // turns that off again.
            if (dynamic_cast<juce::Button*> (next) != nullptr)
                next->setWantsKeyboardFocus (true);   // until the panel closes
            next->grabKeyboardFocus();
        }
        return true;
    }

    const bool escape = key.isKeyCode (juce::KeyPress::escapeKey);
    // The form ignores Return with Shift or Alt, while the question accepts Return with any
    // modifier.
    const bool plainReturn = key.isKeyCode (juce::KeyPress::returnKey)
                          && ! key.getModifiers().isShiftDown() && ! key.getModifiers().isAltDown();

    if (warning.isVisible())
    {
        if (escape)
            warning.runCancel();
        else if (key.isKeyCode (juce::KeyPress::returnKey))
            warning.runOk();
    }
    else if (escape)
    {
        closeSavePanel();
    }
    else if (plainReturn)
    {
        // Runs a copy, because the action may reach resetSavePanel, which clears the button's
        // callback while it would still be running.
        if (auto action = savePanel.okButton.onClick)
            action();
    }
    return true;
}

juce::Component* KRBankBrowser::nextPanelFocus (juce::Component* current, bool forward)
{
    std::vector<juce::Component*> ring;
    // Orders the two buttons by where they stand, so Tab follows the screen whichever side OK is
    // on. Equal positions keep the order given.
    const auto leftFirst = [] (juce::Component* a, juce::Component* b) { return a->getX() <= b->getX() ? std::pair { a, b } : std::pair { b, a }; };

    if (warning.isVisible())
    {
        const auto [left, right] = leftFirst (&warning.okButton, &warning.cancelButton);
        ring = { left, right };
    }
    else if (savePanel.isVisible())
    {
        // A read-only field is left out, so Tab passes over the name when SAVE has locked it.
        for (auto* field : { &savePanel.nameField, &savePanel.descriptionField, &savePanel.tagsField })
            if (field->isVisible() && field->isShowing() && ! field->isReadOnly())
                ring.push_back (field);
        if (savePanel.modeToggle.isVisible() && savePanel.modeToggle.isShowing())
            ring.push_back (&savePanel.modeToggle);
        const auto [left, right] = leftFirst (&savePanel.okButton, &savePanel.cancelButton);
        ring.push_back (left);
        ring.push_back (right);
    }

    if (ring.empty())
        return nullptr;

    const auto size = (int) ring.size();
    // The focus may sit in a child of a ring member, hence isParentOf. Going back adds size - 1 to
    // avoid a negative index: from 0 in a ring of 5, (0 + 4) % 5 gives 4, the last; forward from 4
    // gives 0.
    for (int i = 0; i < size; ++i)
        if (current != nullptr && (ring[(size_t) i] == current || ring[(size_t) i]->isParentOf (current)))
            return ring[(size_t) ((i + (forward ? 1 : size - 1)) % size)];

    // Focus outside the ring enters at its start going forward and at its end going back.
    return forward ? ring.front() : ring.back();
}

//==================================================================================================
void KRBankBrowser::layOutPanels()
{
    const auto width = getWidth(), height = getHeight();

    // Leaves a sixth of the width at each side and an eighth of the height above and below. At 960
    // x 640 that is 640 x 480 with k = 1.33; the 368 pixels needed fit, so the area stays.
    auto formArea = getLocalBounds().reduced (width / 6, height / 8);
    const auto k = (float) formArea.getWidth() / 480.0f;
    if (formArea.getHeight() < juce::roundToInt (276.0f * k))
    {
        // Wide and low: the form keeps its proportion and stays clear of the top and bottom.
        const auto edge = juce::jmax (4, height / 40);
        // At 1200 x 300 the area is 800 x 226 but would need 460. With an edge of 7, k2 is 286 /
        // 276 = 1.036 and the form becomes 497 x 286, centred.
        const auto k2 = juce::jmin ((float) (height - 2 * edge) / 276.0f, k);
        const auto formHeight = juce::jmin (juce::roundToInt (276.0f * k2), height - 2 * edge);
        formArea = juce::Rectangle<int> (juce::roundToInt (480.0f * k2), formHeight).withCentre (getLocalBounds().getCentre());
    }
    savePanel.setBounds (formArea);

    warning.setBounds (juce::roundToInt (0.1f * (float) width), juce::roundToInt (0.3f * (float) height),
                       juce::roundToInt (0.8f * (float) width), juce::roundToInt (0.4f * (float) height));

    // Has to follow both setBounds calls, since updateScrim copies the panel's new bounds and
    // takes the picture at the new size.
    if (scrim.isVisible())
        updateScrim (true);
}
