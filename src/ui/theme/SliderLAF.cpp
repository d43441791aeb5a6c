/*
 * Draws a flat bipolar slider from plain lines and rectangles in one theme's colours, or leaves
 * the drawing to JUCE. The look-and-feel override chooses between the two and passes its bounds
 * and thumb position to a static routine. That routine keeps no state, so other callers can use it
 * with their own theme and mark. The theme is held by pointer and not owned, so it must outlive
 * this object.
 */
#include "SliderLAF.h"

#include "PhosphorTheme.h"

namespace LAFs
{
SliderLAF::SliderLAF (int styleToUse, PhosphorTheme& themeToUse)
    : style (styleToUse), theme (&themeToUse)
{
}

SliderLAF::~SliderLAF() = default;

void SliderLAF::setDesignSize (float width, float height, float refWidth, float refHeight, float midX, float midY)
{
    designSize.set (width, height, refWidth, refHeight, midX, midY);
}

void SliderLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                  float sliderPos, float minSliderPos, float maxSliderPos,
                                  juce::Slider::SliderStyle sliderStyle, juce::Slider& slider)
{
    // Both conditions must hold: style 1 on a vertical or rotary slider still gets JUCE's drawing.
    if (style != 1 || sliderStyle != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, sliderStyle, slider);
        return;
    }

    drawBipolarThinSlider (g, *theme, (float) x, (float) y, (float) width, (float) height, sliderPos);
}

void SliderLAF::drawBipolarThinSlider (juce::Graphics& g, const PhosphorTheme& theme,
                                       float x, float y, float width, float height, float thumbX,
                                       float markFraction, bool withGrip)
{
    const auto cy = y + height * 0.5f;
    const auto mx = x + width * markFraction;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.setColour (theme.phosphorColour (0.3f));
    g.drawLine (x, cy, x + width, cy, 1.0f);

    // Within half a unit of the mark the fill is left out; with the mark at 50, a thumb at 50.4
    // draws none.
    if (std::abs (thumbX - mx) > 0.5f)
    {
        g.setColour (theme.phosphorColour (0.7f));
        g.drawLine (juce::jmin (thumbX, mx), cy, juce::jmax (thumbX, mx), cy, 1.5f);
    }

    g.setColour (theme.phosphorColour (0.4f));
    g.drawLine (mx, cy - 2.5f, mx, cy + 2.5f, 1.0f);

    // The grip never exceeds the thumb: height 20 gives 18 and 8, height 8 gives 6 and 6.
    const auto thumbHeight = height - 2.0f;
    const auto gripHeight = juce::jmin (thumbHeight, 8.0f);
    g.setColour (theme.phosphorColour (0.85f));
    g.fillRect (thumbX - 0.75f, cy - thumbHeight * 0.5f, 1.5f, thumbHeight);
    if (withGrip)
        g.fillRect (thumbX - 2.5f, cy - gripHeight * 0.5f, 5.0f, gripHeight);
}
}
