/*
 * Declares a button that JUCE's button machinery calls to paint and to handle the pointer entering
 * and leaving.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A forward declaration is enough, since the header uses the theme by reference and pointer alone.
class PhosphorTheme;

// A small pill-shaped outline button whose name is its caption.
class PhosphorPillButton : public juce::Button
{
public:
    PhosphorPillButton (const juce::String& name, PhosphorTheme&);
    ~PhosphorPillButton() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    std::function<void (const juce::String&)> onHoverText;
    PhosphorTheme* theme;
    juce::String help;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorPillButton)
};
