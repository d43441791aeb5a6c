#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the OK and CANCEL buttons of the browser's inline panels: a solid button for the
// action, an outlined one for backing out, and a ring inside either while it has keyboard focus,
// so a Tab through the panel always shows where Return and Space will land. The fill is the
// button's buttonColourId, the ring its textColourOffId; the text is drawn by the base class.
class PanelEdgeButtonLook : public juce::LookAndFeel_V4
{
public:
    PanelEdgeButtonLook() = default;
    ~PanelEdgeButtonLook() override = default;

    bool solidFill = false;   // set once by the panel that owns it: true for OK

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;

    static void drawEdgeButton (juce::Graphics&, juce::Colour fill, juce::Colour ring, bool solid, bool over,
                                bool down, juce::Rectangle<float> bounds, bool focused);

private:
    JUCE_DECLARE_NON_COPYABLE (PanelEdgeButtonLook)
};
