#pragma once

#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The help line at the foot of the stage-1 column. A new text cross-fades in over the old one on
// the strip's own 10 ms timer. One font height is chosen so that every help text of the program
// fits in two lines at the strip's width, so the line keeps its size from one control to the next;
// a text that still does not fit is shortened word by word. Clicks go through to the editor.
// Message thread only.
class TooltipStrip : public juce::Component,
                     public PhosphorTheme::Listener,
                     public juce::MultiTimer
{
public:
    explicit TooltipStrip (PhosphorTheme& themeToUse);
    ~TooltipStrip() override;

    void setText (const juce::String& text);
    void clear();

    // The text asked for last (the one shown, or the one fading in next).
    const juce::String& getText() const noexcept  { return pendingText; }

    int preferredHeight (int base);
    bool fitsText (const juce::String& text) const;
    static juce::StringArray allHelpTexts();

    void resized() override;
    void themeChanged() override;
    void timerCallback (int timerId) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onHeightChanged;

    // The fade's clock in milliseconds; tests replace it to step the fade.
    std::function<double()> clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

    PhosphorTheme& theme;
    juce::String currentText, pendingText;
    float alpha = 1.0f;
    bool fadingOut = false;
    double lastTickMs = 0.0;
    juce::StringArray helpTexts;
    float fontHeight = 10.0f;
    int baseHeight = 22;
    int lastWidth = 0;

    static constexpr int fadeTimer = 0;

    juce::TextLayout layoutAt (const juce::String& text, float height) const;
    bool heightFitsAll (float height) const;
    void fitFont();
    juce::String textToDraw() const;

private:
    float maxTextWidth() const noexcept  { return (float) juce::jmax (0, getWidth() - 8); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipStrip)
};
