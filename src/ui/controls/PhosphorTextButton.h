#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PhosphorTheme;

// A rectangular text button in the theme's colours that lights up (filled, text in the background
// colour) while its toggle state is on. A click does not toggle it by itself: what it shows is
// whatever its owner or its parameter attachment sets.
class PhosphorTextButton : public juce::TextButton
{
public:
    PhosphorTextButton (const juce::String& text, PhosphorTheme&);
    ~PhosphorTextButton() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // The height the text is drawn at: fontHeight, or a share of the button's height when
    // fontHeightRatio is positive.
    float textHeight() const noexcept;

    std::function<void (const juce::String&)> onHoverText;
    float fontHeight = 11.0f;
    float fontHeightRatio = 0.0f;
    PhosphorTheme* theme;
    juce::String help;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorTextButton)
};
