#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button of the browser's inline panels. Space clicks it; Return is left alone, so it travels
// up to the browser, which takes it as the panel's OK whichever button has the focus. A JUCE
// button would click itself on Return instead, and Return on CANCEL would cancel.
template <typename ButtonType>
class PanelSpaceKeyButton : public ButtonType
{
public:
    using ButtonType::ButtonType;
    ~PanelSpaceKeyButton() override = default;

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.getKeyCode() != juce::KeyPress::spaceKey)
            return false;
        if (this->isEnabled())   // false too while a parent is disabled
            this->triggerClick();
        return true;   // a Space on a disabled button still stops here
    }
};
