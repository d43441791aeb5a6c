/*
 * Offers each key to the owner's hook before the text editor.
 */
#include "SearchEditor.h"

SearchEditor::~SearchEditor() = default;

bool SearchEditor::keyPressed (const juce::KeyPress& key)
{
    if (onKeyPress != nullptr && onKeyPress (key))
        return true;
    return juce::TextEditor::keyPressed (key);
}
