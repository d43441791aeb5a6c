#pragma once

#include "SkyTauSlider.h"
#include "ui/theme/ButtonLAF.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class ABSlotManager;

// Stage 1's utility buttons: the A/B slot toggle, the copy button, MATCH (bound to its parameter)
// and a BYPASS button the editor does not show. The row never switches or copies slots itself:
// it asks through onSlotSelected / onCopy and then shows what the slot manager holds.
class TavrinUtilityRow : public juce::Component,
                         public PhosphorTheme::Listener
{
public:
    // Drawn entirely by the look-and-feel they are given.
    class ABToggleButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
    };

    class PhosphorButton : public juce::TextButton
    {
    public:
        explicit PhosphorButton (const juce::String& buttonText) : juce::TextButton (buttonText) { setClickingTogglesState (false); }
    };

    TavrinUtilityRow (PhosphorTheme&, juce::AudioProcessorValueTreeState&, ABSlotManager&);
    ~TavrinUtilityRow() override;

    void refreshSlotState();
    void setSkyTau (float seconds);

    void themeChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    std::function<void (const juce::String&)> onHoverText;
    std::function<void (float)> onSkyTauChanged;
    std::function<void()> onBrowserToggle;
    std::function<void (int)> onSlotSelected;
    std::function<void()> onCopy;

private:
    PhosphorTheme& theme;
    juce::AudioProcessorValueTreeState& parameters;
    ABSlotManager& slots;

public:
    SkyTauSlider skyTauSlider;

    // Set by the owner before the first layout: only the A/B toggle and the copy button are laid
    // out, scaled to the row's height; the owner places MATCH itself.
    bool compact = false;

private:
    LAFs::ButtonLAF abButtonLaf;

public:
    ABToggleButton abButton { "AB" };

private:
    LAFs::ButtonLAF copyButtonLaf;

public:
    PhosphorButton copyButton;

private:
    LAFs::ButtonLAF matchButtonLaf;

public:
    PhosphorButton matchButton { "MATCH" };

private:
    LAFs::ButtonLAF bypassButtonLaf;

public:
    PhosphorButton bypassButton { "BYPASS" };

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> matchAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrinUtilityRow)
};
