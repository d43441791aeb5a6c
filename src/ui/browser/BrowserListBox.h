#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A list box whose owner sees every key before the list does, and hears when the keyboard moved
// the selection (a click moves it too, but the owner learns of clicks through its model).
class BrowserListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;
    ~BrowserListBox() override;

    // The owner's key hook: true when the owner handled the key, which the list then never sees.
    std::function<bool (const juce::KeyPress&)> onKeyPress;
    // The new first selected row, after a key that the list handled moved the selection.
    std::function<void (int)> onRowChangedByKeys;

    bool keyPressed (const juce::KeyPress&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserListBox)
};
