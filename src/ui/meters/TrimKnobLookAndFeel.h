#pragma once

#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The stage-1 TRIM knob: a small bipolar dial with zero at the top, cuts swept anticlockwise and
// boosts clockwise, each side scaled to its own end of the range so that both ends sit at 135
// degrees however lopsided the range is. It keeps two fixed palettes of its own (the knob is lit
// like a physical part, not by phosphor levels) and picks one by the theme's type.
class TrimKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit TrimKnobLookAndFeel (PhosphorTheme& themeToUse) : theme (&themeToUse) {}
    ~TrimKnobLookAndFeel() override = default;

    struct Palette { juce::Colour ring, innerRing, arcGlow, arc; };
    static Palette paletteFor (PhosphorThemeType type) noexcept;

    // The needle's angle in degrees for a value of the range: +135 at the maximum, -135 at the
    // minimum, 0 straight up.
    static float angleDegreesFor (double value, double minimum, double maximum) noexcept;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    PhosphorTheme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrimKnobLookAndFeel)
};
