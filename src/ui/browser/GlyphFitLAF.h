#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The star toggle's look. The browser's faces have no star glyph (and JUCE 7 no font fallback for
// them), so the star is a path fitted to the button, lit in the on-text colour while toggled on.
class GlyphFitLAF : public juce::LookAndFeel_V4
{
public:
    GlyphFitLAF() = default;
    ~GlyphFitLAF() override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlyphFitLAF)
};
