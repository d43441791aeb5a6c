#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PhosphorTheme;

// The editor's look-and-feel: JUCE's stock components in the theme's colours and face wherever
// a widget does not draw itself. The editor sets it on itself, so it reaches every child without
// a look-and-feel of its own, and calls applyTheme after each change of its main theme.
//
// JUCE 7 resolves fonts through the process-wide default look-and-feel only, so the default
// sans-serif typeface set here would never reach a stock label or text field; the label font,
// the text-field font and the button font are therefore routed to the theme's face here.
class PhosphorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit PhosphorLookAndFeel (PhosphorTheme&);

    void applyTheme();

    // A font that names the sans-serif placeholder or either pixel face, moved onto the theme's
    // face (bold kept as the theme's faux bold); any other family is left as it is.
    juce::Font themedFont (const juce::Font&) const;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

private:
    PhosphorTheme& theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorLookAndFeel)
};
