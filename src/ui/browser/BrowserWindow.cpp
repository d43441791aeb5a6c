// The browser window's widgets, colours and theme, and what opening and closing it does beyond
// re-reading the lists.

#include "KRBankBrowser.h"
#include "processor/PluginProcessor.h"
#include "store/KRBankStore.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/editor/KRBankThemeHook.h"

using q7384p::KRBankStore;

// Runs once the widgets exist: it attaches looks, listeners and callbacks, colours everything,
// then picks the starting view. tearDownWindow() detaches the looks and the two hold listeners
// again, so a look or hold listener added here needs its counterpart there.
void KRBankBrowser::setUpWindow()
{
    laf.applyColours();
    setLookAndFeel (&laf);

    // Passing true also delivers events from nested children; without it, presses on the row
    // components inside the lists would not reach the hold listeners.
    files.addMouseListener (&filesHold, true);
    cats.addMouseListener (&catsHold, true);

    // All three widgets feed the same keyPressed(), each passing itself along so that the handler
    // can tell where the key was typed.
    cats.onKeyPress = [this] (const juce::KeyPress& key) { return keyPressed (key, &cats); };
    files.onKeyPress = [this] (const juce::KeyPress& key) { return keyPressed (key, &files); };
    search.onKeyPress = [this] (const juce::KeyPress& key) { return keyPressed (key, &search); };
    cats.onRowChangedByKeys = [this] (int row) { chooseCategory (row, false); };
    setUpRows();
    cats.onDragOverRow = [this] (int row) { showDropRow (row); };
    cats.onDrop = [this] (const juce::String& description, int row) { handleCategoryDrop (description, row); };

    for (auto* button : bottomButtons())
        addAndMakeVisible (*button);
    renameButton.onClick = [this] { doRename(); };
    newFolderButton.onClick = [this] { doNewFolder(); };
    saveButton.onClick = [this] { doSave (false); };
    saveAsButton.onClick = [this] { doSave (true); };
    deleteButton.onClick = [this] { doDelete(); };
    closeButton.onClick = [this] { showBrowser (false); };

    addAndMakeVisible (tagsButton);
    tagsButton.onClick = [this] { tagsButtonClicked(); };
    starToggle.setLookAndFeel (&starLaf);
    starToggle.setClickingTogglesState (true);
    starToggle.onClick = [this]
    {
        // The button flips its own state before onClick runs, so this reads the new value.
        favouritesOnly = starToggle.getToggleState();
        // Mode 2 is the search view, the one view refiltered at once here; in folders and
        // Favorites the click just stores the flag and repaints.
        if (viewMode == 2)
        {
            applySearch();
            files.updateContent();
        }
        repaint();
    };
    addAndMakeVisible (starToggle);

    countLabel.setJustificationType (juce::Justification::centredRight);
    countLabel.setFont (juce::Font (10.0f));

    // The browser hears the pointer over its lists, buttons and fields as well as its own.
    for (auto* child : std::initializer_list<juce::Component*> {
             &cats, &files, &newFolderButton, &saveButton, &saveAsButton, &renameButton, &deleteButton, &closeButton,
             &savePanel.nameField, &savePanel.descriptionField, &savePanel.modeToggle, &search, &tagsButton,
             &starToggle, &savePanel.tagsField })
        child->addMouseListener (this, true);

    applyColours();
    // Only the mode is set here; nothing in this method fills the list.
    if (processor.browserShowsFavorites)
        viewMode = 1;
}

// JUCE expects no component to still use a look-and-feel when that object is destroyed, so both
// are detached here.
void KRBankBrowser::tearDownWindow()
{
    // Only Favorites is remembered: closing from a folder (0) or from search (2) stores false.
    processor.browserShowsFavorites = viewMode == 1;
    files.removeMouseListener (&filesHold);
    cats.removeMouseListener (&catsHold);
    starToggle.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

std::array<juce::TextButton*, 6> KRBankBrowser::bottomButtons()
{
    return { &newFolderButton, &saveButton, &saveAsButton, &renameButton, &deleteButton, &closeButton };
}

//==================================================================================================
void KRBankBrowser::windowShown()
{
    toFront (true);
    files.grabKeyboardFocus();
    catsActive = false;
    updateSelectionInfo (files.getSelectedRow());
}

void KRBankBrowser::windowHidden()
{
    // True counts focus held by a child, such as the search field, as the browser's own.
    if (hasKeyboardFocus (true))
        giveAwayKeyboardFocus();
}

// Another instance's browser may have starred or un-starred presets: the Favorites view follows
// the store, keeping the selected preset while it is still listed. An open form is left alone.
void KRBankBrowser::rereadFavourites()
{
    if (viewMode != 1 || savePanel.isVisible())
        return;

    const auto latest = KRBankStore::favourites();
    // An unchanged list ends here, leaving rows and selection untouched.
    if (latest == favourites)
        return;

    favourites = latest;
    // Taken before showFavorites() rebuilds the rows, and kept as a file rather than a row number:
    // if the preset above it loses its star, row 5 becomes row 4.
    const auto remembered = selectedViewFile();
    showFavorites();
    files.updateContent();
    if (remembered != juce::File())
        selectViewFile (remembered);
    cats.repaint();
}

// Order matters: the catcher is raised first and the browser second, so the browser ends up above
// it. False keeps either call from taking keyboard focus. Nothing moves unless both share a
// parent.
void KRBankBrowser::keepAboveEditor()
{
    if (! isVisible() || catcher.getParentComponent() != getParentComponent())
        return;
    catcher.toFront (false);
    toFront (false);
}

//==================================================================================================
void KRBankBrowser::runThemeHook()
{
    q7384p::krbankThemeHookApplyFor (this);
}

// The hook runs first so that applyColours() reads the palette after it; children are then told of
// the change before the repaint.
void KRBankBrowser::themeChanged()
{
    runThemeHook();
    applyColours();
    sendLookAndFeelChange();
    repaint();
}

void KRBankBrowser::applyColours()
{
    const auto& p = KRBankPalette::shared();

    laf.applyColours();

    search.setColour (juce::TextEditor::backgroundColourId, p.listFill);
    search.setColour (juce::TextEditor::textColourId, p.text);
    search.setColour (juce::TextEditor::highlightedTextColourId, p.text);
    search.setColour (juce::TextEditor::highlightColourId, p.selectionFill);
    // Setting textColourId affects only text entered later, so what is already typed must be
    // recoloured separately.
    search.applyColourToAllText (p.text);
    search.setTextToShowWhenEmpty (searchPlaceholder, p.placeholderText);

    // The casts give the braced list a single element type to deduce.
    for (auto* list : { (juce::ListBox*) &cats, (juce::ListBox*) &files })
    {
        list->setColour (juce::ListBox::backgroundColourId, p.listFill);
        list->setColour (juce::ListBox::outlineColourId, p.outline);
    }

    for (auto* button : bottomButtons())
    {
        button->setColour (juce::TextButton::buttonColourId, p.buttonFill);
        button->setColour (juce::TextButton::textColourOffId, p.text);
    }
    // These also need an on colour: starToggle stays on while favouritesOnly is set.
    for (auto* button : { &tagsButton, &starToggle })
    {
        button->setColour (juce::TextButton::buttonColourId, p.buttonFill);
        button->setColour (juce::TextButton::textColourOffId, p.text);
        button->setColour (juce::TextButton::textColourOnId, p.accent);
    }

    countLabel.setColour (juce::Label::textColourId, p.textDim);

    // The panels' captions, fields, OK and CANCEL, and their counters.
    applyPanelColours();
}
