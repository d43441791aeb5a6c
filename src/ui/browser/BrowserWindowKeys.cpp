// The browser window's keyboard: an open panel takes every key first; otherwise the keys move
// between the search box and the two lists, and Escape closes the window. Keys the browser does
// not use go back unhandled, so the editor and the host keep theirs.

#include "KRBankBrowser.h"

bool KRBankBrowser::keyPressed (const juce::KeyPress& key)
{
    return keyPressed (key, nullptr);
}

bool KRBankBrowser::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (! isVisible())
        return false;

    if (panelKeyPressed (key))
        return true;

    const auto code = key.getKeyCode();
    const bool escape = code == juce::KeyPress::escapeKey;

    if (origin == &search)
    {
        if (code == juce::KeyPress::returnKey || code == juce::KeyPress::downKey)
        {
            focusFileList (true);
            return true;
        }
        if (escape)
        {
            if (search.getText().isNotEmpty())
                clearSearch();
            else
                showBrowser (false);
            return true;
        }
        return false;   // the box edits
    }

    if (escape)
    {
        showBrowser (false);
        return true;
    }

    if (const auto mods = key.getModifiers(); mods.isCommandDown() && ! mods.isAltDown()
                                              && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == 's')
    {
        doSave (mods.isShiftDown());
        return true;
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        if (origin == &cats)
            catsActive = true;
        else if (origin == &files)
            catsActive = viewFiles.isEmpty();
        doDelete();
        return true;
    }

    if (origin == &cats && (code == juce::KeyPress::rightKey || code == juce::KeyPress::returnKey))
    {
        focusFileList (true);
        if (files.getSelectedRow() < 0)
            setStatus (noSelectionMessage());
        else
            loadPresetAtRow (files.getSelectedRow(), false);
        return true;
    }

    if (origin == &files)
    {
        if (code == juce::KeyPress::upKey && viewMode == 2
            && (files.getSelectedRow() == 0 || viewFiles.isEmpty()))
        {
            search.grabKeyboardFocus();
            return true;
        }
        if (code == juce::KeyPress::returnKey && files.getSelectedRow() < 0)
        {
            setStatus (noSelectionMessage());
            return true;
        }
        if (code == juce::KeyPress::leftKey)
        {
            focusCategoryList();
            files.deselectAllRows();
            return true;
        }
    }

    return false;   // the lists move their selection
}

bool KRBankBrowser::keyStateChanged (bool)
{
    // No key reaches the host or the editor while a panel is open.
    return isVisible() && isPanelOpen();
}

juce::String KRBankBrowser::noSelectionMessage() const
{
    return viewFiles.isEmpty() ? "No preset here to load." : "Select a preset first.";
}

//==================================================================================================
void KRBankBrowser::focusFileList (bool selectFirst)
{
    if (selectFirst && files.getSelectedRow() < 0 && ! viewFiles.isEmpty())
        files.selectRow (0);
    files.grabKeyboardFocus();
    catsActive = false;
    updateSelectionInfo (files.getSelectedRow());
}

void KRBankBrowser::focusCategoryList()
{
    if (cats.getSelectedRow() < 0)
        cats.selectRow (categoryRowOfView());
    cats.grabKeyboardFocus();
    catsActive = true;
}
