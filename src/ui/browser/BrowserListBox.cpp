#include "BrowserListBox.h"

BrowserListBox::~BrowserListBox() = default;

bool BrowserListBox::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPress != nullptr && onKeyPress (key))
        return true;

    const auto rowBefore = getSelectedRow (0);
    if (! juce::ListBox::keyPressed (key))
        return false;

    // Page Down on the last row is handled without moving anything: the owner hears nothing.
    const auto rowAfter = getSelectedRow (0);
    if (onRowChangedByKeys != nullptr && rowAfter != rowBefore)
        onRowChangedByKeys (rowAfter);

    return true;
}
