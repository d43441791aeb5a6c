#pragma once

#include "DesignSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PhosphorTheme;

namespace LAFs
{
// Per-widget slider style. Style 1 is the header bar's thin bipolar brightness slider; every other
// style draws JUCE's default slider.
class SliderLAF : public juce::LookAndFeel_V4
{
public:
    SliderLAF (int style, PhosphorTheme&);
    ~SliderLAF() override;

    void setDesignSize (float width, float height, float referenceWidth, float referenceHeight,
                        float centreX, float centreY);

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    // A 1-unit track with a fill growing from a mark (the centre unless told) towards the thumb,
    // a tick at the mark and a thin thumb, with a wider grip unless told; shared with the editor's
    // look-and-feel and the stage-2 intensity slider.
    static void drawBipolarThinSlider (juce::Graphics&, const PhosphorTheme&,
                                       float x, float y, float width, float height, float thumbX,
                                       float markFraction = 0.5f, bool withGrip = true);

    int getStyle() const noexcept { return style; }
    const DesignSize& getDesignSize() const noexcept { return designSize; }

private:
    int style;
    PhosphorTheme* theme;
    DesignSize designSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLAF)
};
}
