#pragma once

#include "PhosphorThemeType.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The single source of the editor's colours and text fonts. Everything is coloured by a phosphor
// level between 0 (barely lit) and 1 (fully lit), which the theme turns into a colour for its
// display type and brightness. Message thread only.
class PhosphorTheme
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void themeChanged() = 0;
    };

    PhosphorTheme();
    ~PhosphorTheme();

    PhosphorThemeType getType() const noexcept         { return type; }
    float getIntensityOffset() const noexcept          { return intensityOffset; }
    juce::Colour getBackgroundColour() const noexcept  { return backgroundColour; }

    juce::Colour phosphorColour (float level) const noexcept;

    juce::Font getFont (float height) const;
    // The same face and height as getFont with a faux bold: what the product draws bold.
    juce::Font getBoldFont (float height) const;

    juce::Typeface::Ptr getTypeface() const;
    juce::Typeface::Ptr getBoldTypeface() const;

    void addListener (Listener*);
    void removeListener (Listener*);   // safe during a notification

    void setTheme (PhosphorThemeType newType);
    void setIntensityOffset (float newOffset);

    // Scales every font this theme hands out; the editor sets it once on the stage-2 theme.
    float fontScale = 1.0f;

private:
    void updateColours();
    void notifyListeners();
    bool drawsInShareTech() const noexcept;
    float fontHeightFor (float height) const noexcept;

    PhosphorThemeType type = PhosphorThemeType::amber;
    float intensityOffset = 0.0f;

    juce::Colour dimColour, brightColour, backgroundColour;

    juce::Typeface::Ptr vt323Typeface, shareTechTypeface;
    juce::Typeface::Ptr vt323BoldTypeface, shareTechBoldTypeface;

    // In order of registration. juce::ListenerList calls in reverse, and the widgets rely on
    // being told in the order they registered. A listener removed during a pass leaves a hole
    // that the outermost pass closes, so no one is skipped or called after removal.
    std::vector<Listener*> listeners;
    int notificationDepth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorTheme)
};
