#include "PanelKeyButton.h"

template <typename ButtonType>
PanelKeyButton<ButtonType>::~PanelKeyButton() = default;

template <typename ButtonType>
bool PanelKeyButton<ButtonType>::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::spaceKey)
        return false;

    // Consumed even when disabled, so Space never falls through to the browser's own keys.
    if (this->isEnabled())
        this->triggerClick();
    return true;
}

template class PanelKeyButton<juce::TextButton>;
template class PanelKeyButton<juce::ToggleButton>;
