#pragma once

#include "FineTuneSlider.h"
#include "PhosphorMenuButton.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The ring-and-rays glyph left of a slider and the frame around both; the editor draws it too,
// once it has taken the INTENSITY slider into its header row.
void drawGearGlyph (juce::Graphics&, const PhosphorTheme&, juce::Rectangle<float> sliderBounds);

// The top strip of the stage-2 panel. It owns the INTENSITY slider (the stage-2 panel's display
// brightness only, 0 to 100, default 55) and the menu button; the editor moves both into its own
// header row, after which the strip only explains its area and draws nothing.
class KlevTopStrip : public juce::Component,
                     public PhosphorTheme::Listener
{
public:
    class IntensityLaf : public juce::LookAndFeel_V4
    {
    public:
        explicit IntensityLaf (PhosphorTheme& theme);
        ~IntensityLaf() override;

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               juce::Slider::SliderStyle, juce::Slider&) override;

    private:
        PhosphorTheme& theme;
    };

    explicit KlevTopStrip (PhosphorTheme& theme);
    ~KlevTopStrip() override;

    static constexpr float defaultIntensity = 55.0f;

    std::function<void (float)> onIntensityChange;
    std::function<void (const juce::String&)> onHoverText;
    std::function<void()> onMenu;
    int layoutShiftX = 0;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

private:
    PhosphorTheme& theme;
    IntensityLaf intensityLaf;

public:
    FineTuneSlider intensity;
    PhosphorMenuButton menuButton { "Menu" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlevTopStrip)
};
