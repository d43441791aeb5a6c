#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// OK and CANCEL of the browser's inline panels: a solid button for the action, an outlined one
// for backing out, both with a ring inside the edge while they have the keyboard focus.
class EdgeButtonLAF : public juce::LookAndFeel_V4
{
public:
    EdgeButtonLAF() = default;
    ~EdgeButtonLAF() override;

    // Set by the owning panel right after construction: true for OK's solid style.
    bool solidFill = false;

    // Fill and outline in the button's colour, the focus ring in its off-text colour; the text is
    // JUCE's.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;

    static void drawEdgeButton (juce::Graphics&, juce::Colour fill, juce::Colour ring, bool solid,
                                bool over, bool down, juce::Rectangle<float> bounds, bool focused);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EdgeButtonLAF)
};
