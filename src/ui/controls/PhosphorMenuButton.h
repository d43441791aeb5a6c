#pragma once

#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The three-bar button that opens the main menu. Its text names it for hosts and tests; it is
// never drawn.
class PhosphorMenuButton : public juce::Button
{
public:
    explicit PhosphorMenuButton (const juce::String& name);
    ~PhosphorMenuButton() override;

    std::function<void (const juce::String&)> onHoverText;
    PhosphorTheme* theme = nullptr;
    juce::String help;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorMenuButton)
};
