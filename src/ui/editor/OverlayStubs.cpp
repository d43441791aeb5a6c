// Until the version window and the card of mouse and key moves are built, their entries show the
// panels that hold their places.

#include "PluginEditor.h"

void PluginEditor::showVersionWindow()
{
    versionWindow.setVisible (true);
    versionWindow.toFront (false);
}

void PluginEditor::showModKeysCard()
{
    modKeysCard.setVisible (true);
    modKeysCard.toFront (false);
}
