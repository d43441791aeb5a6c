#pragma once

#include "DesignSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PhosphorTheme;

namespace LAFs
{
// Per-widget text-button style. Style 1: a lit or dark text button (toggled on lights, pressing
// inverts while the mouse is down). Style 2: the split "A"/"B" slot toggle, drawn entirely in the
// background pass. Style 0: JUCE's default drawing; any other style: JUCE's background, no text.
class ButtonLAF : public juce::LookAndFeel_V4
{
public:
    ButtonLAF (int style, PhosphorTheme&);
    ~ButtonLAF() override;

    void setDesignSize (float width, float height, float referenceWidth, float referenceHeight,
                        float centreX, float centreY);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    int getStyle() const noexcept { return style; }
    const DesignSize& getDesignSize() const noexcept { return designSize; }

private:
    void drawSlotToggle (juce::Graphics&, juce::Button&, bool highlighted);

    int style;
    PhosphorTheme* theme;
    DesignSize designSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonLAF)
};
}
