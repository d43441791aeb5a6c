#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button of the browser's inline panels. Space clicks it; Return is left to the browser, which
// takes it as the panel's OK whichever button has the focus, so Return on CANCEL never cancels.
template <typename ButtonType>
class PanelKeyButton : public ButtonType
{
public:
    using ButtonType::ButtonType;
    ~PanelKeyButton() override;

    bool keyPressed (const juce::KeyPress&) override;
};

extern template class PanelKeyButton<juce::TextButton>;
extern template class PanelKeyButton<juce::ToggleButton>;
