#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The search box: a text editor whose owner sees every key first, so the browser's own keys keep
// working while the box has the focus.
class SearchEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;
    ~SearchEditor() override;

    // The owner's key hook: true when the owner handled the key, which the editor then never sees.
    std::function<bool (const juce::KeyPress&)> onKeyPress;

    bool keyPressed (const juce::KeyPress&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchEditor)
};
