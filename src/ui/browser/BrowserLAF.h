#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The bank window's own flat look, apart from the editor's glowing phosphor: colours from the
// shared browser palette, bigger button text and toggle text that grows with the button.
class BrowserLAF : public juce::LookAndFeel_V4
{
public:
    BrowserLAF() = default;
    ~BrowserLAF() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    // Copies the shared palette's current colours in. The look keeps colours, not the palette, so
    // this must run again after every theme change.
    void applyColours();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserLAF)
};
