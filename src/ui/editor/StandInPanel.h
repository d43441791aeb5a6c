#pragma once

#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Holds the place of a panel the editor has not got yet: it takes its bounds and transform from
// the editor's layout like the panel will, draws a quiet frame with its caption, and pulls its
// provider at the panel's own rate, so that the duties the editor carries out through the panel's
// provider run while the window is open.
class StandInPanel : public juce::Component,
                     public PhosphorTheme::Listener,
                     private juce::Timer
{
public:
    StandInPanel (PhosphorTheme& themeToUse, const juce::String& caption);
    ~StandInPanel() override;

    void paint (juce::Graphics&) override;
    void themeChanged() override { repaint(); }

    // Calls provider every 1000 / hz ms while the panel exists; hz 0 stops it.
    void pollProvider (int hz);
    std::function<void()> provider;

    // The height the panel asks for, never below base (the help line's strip grows with its text).
    int preferredHeight (int base) const noexcept { return juce::jmax (base, wantedHeight); }
    int wantedHeight = 0;

    // What the panel shows instead of its caption while not empty (the help line's text).
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    // A press on the panel, for a stand-in that is clicked (the preset bar opens the browser); the
    // panel lets clicks through until its owner also makes it take them.
    std::function<void()> onClick;
    void mouseDown (const juce::MouseEvent&) override
    {
        if (onClick)
            onClick();
    }

private:
    void timerCallback() override;

    PhosphorTheme& theme;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInPanel)
};
