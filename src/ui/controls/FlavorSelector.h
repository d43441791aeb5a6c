#pragma once

#include "ui/theme/PhosphorGlow.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

// The clipper's three flavours under the drive dial, VINTAGE, MODERN and SHARP, bound to the
// flavour parameter. Draws in the stage-2 panel's design units, shifted like the drive dial.
class FlavorSelector : public juce::Component,
                       public PhosphorTheme::Listener
{
public:
    FlavorSelector (PhosphorTheme& theme, juce::RangedAudioParameter& parameter);
    ~FlavorSelector() override;

    std::function<void (int)> onIndexChanged;
    std::function<void (const juce::String&)> onHoverText;
    std::function<void (int oldIndex, int newIndex)> onFlavorChanged;
    float originShiftX = 0.0f;

    // The parameter's value rounded (halves away from zero) and kept to 0..2.
    int currentIndex() const;
    static int indexForValue (float value) noexcept;

    // The segment under a point in design units; -1 in the gaps and outside the row.
    static int segmentAt (juce::Point<float> designPoint) noexcept;
    juce::Point<float> toDesign (juce::Point<float> local) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void themeChanged() override;

private:
    void drawSegment (juce::Graphics&, int index, bool current);

    PhosphorTheme& theme;
    juce::RangedAudioParameter& parameter;
    std::array<PhosphorGlow::Cache, 3> dotGlow, nameGlow;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlavorSelector)
};
