/*
 * Draws a rotary slider as a dial whose arc and needle start from the top. drawRotarySlider turns
 * the slider's proportional position back into a value, has angleDegreesFor convert it to degrees,
 * then paints from back to front: rings, value arc, zero tick, needle, hub. The geometry is
 * written in 56-unit coordinates and scaled by the shorter side.
 */
#include "TrimKnobLookAndFeel.h"

#include <cmath>

TrimKnobLookAndFeel::Palette TrimKnobLookAndFeel::paletteFor (PhosphorThemeType type) noexcept
{
    if (type == PhosphorThemeType::green)
        return { juce::Colour (0xff3ab03a), juce::Colour (0xff2a9a2a), juce::Colour (0xff4cc04c), juce::Colour (0xffa8f0a8) };
    return { juce::Colour (0xffc49020), juce::Colour (0xffa87618), juce::Colour (0xffd4951c), juce::Colour (0xffffd181) };
}

// With a range of -24 to +12, a value of 6 gives 135 * 6 / 12 = 67.5 degrees and -6 gives -33.75.
// A side with no extent returns 0 instead of dividing by zero. Nothing is clamped here.
float TrimKnobLookAndFeel::angleDegreesFor (double value, double minimum, double maximum) noexcept
{
    if (value >= 0.0)
        return maximum > 0.0 ? (float) (135.0 * value / maximum) : 0.0f;
    return minimum < 0.0 ? (float) (135.0 * value / std::abs (minimum)) : 0.0f;
}

void TrimKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float, float, juce::Slider& slider)
{
    const auto palette = paletteFor (theme->getType());

    // A 56-unit design square, centred in whatever bounds the slider has.
    const auto m = (float) juce::jmin (width, height);
    const auto s = m / 56.0f;
    const auto ox = (float) x + ((float) width - m) / 2.0f;
    const auto oy = (float) y + ((float) height - m) / 2.0f;
    const auto cx = ox + 28.0f * s, cy = oy + 28.0f * s;

    const auto minimum = slider.getMinimum(), maximum = slider.getMaximum();
    // Linear, so it matches the slider's own value across the range only without skew: from -24 to
    // +12, position 0.5 becomes -6.
    const auto value = minimum + (maximum - minimum) * (double) sliderPos;
    const auto degrees = angleDegreesFor (value, minimum, maximum);
    const auto radians = degrees * 0.017453292f;

    const auto circle = [] (float centreX, float centreY, float radius)
    {
        return juce::Rectangle<float> (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius);
    };

    g.setColour (palette.ring.withAlpha (0.3f));
    g.drawEllipse (circle (cx, cy, 23.0f * s), juce::jmax (1.0f, 2.5f * s));
    g.setColour (palette.ring.withAlpha (0.85f));
    g.drawEllipse (circle (cx, cy, 23.0f * s), juce::jmax (0.8f, s));

    g.setColour (palette.innerRing.withAlpha (0.75f));
    g.drawEllipse (circle (ox + 28.7f * s, oy + 28.7f * s, 19.5f * s), juce::jmax (0.7f, 0.8f * s));

    if (std::abs (degrees) > 0.5f)
    {
        juce::Path arc;
        // Midway between the ring radii 23 and 19.5, as 28.35 is between their centres, so the arc
        // runs down the middle of the gap.
        const auto r = 21.25f * s;
        arc.addCentredArc (ox + 28.35f * s, oy + 28.35f * s, r, r, 0.0f, 0.0f, radians, true);
        const auto stroke = [&] (float w) { return juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };
        g.setColour (palette.arcGlow.withAlpha (0.3f));
        g.strokePath (arc, stroke (juce::jmax (1.5f, 4.5f * s)));
        g.setColour (palette.arc.withAlpha (0.8f));
        g.strokePath (arc, stroke (juce::jmax (1.0f, 2.0f * s)));
    }

    g.setColour (palette.arc);
    g.drawLine (cx, oy + 3.5f * s, cx, oy + 7.0f * s, juce::jmax (1.0f, 1.4f * s));

    // The tip is placed from the inner ring's centre, so it meets that ring at every angle. The
    // colour is still the one set for the zero tick.
    juce::Path needle;
    needle.startNewSubPath (cx, cy);
    needle.lineTo (ox + 28.7f * s + 19.5f * s * std::sin (radians), oy + 28.7f * s - 19.5f * s * std::cos (radians));
    g.strokePath (needle, juce::PathStrokeType (juce::jmax (1.0f, 1.5f * s), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto hub = juce::jmax (0.8f, 1.6f * s);
    g.setColour (palette.arc.withAlpha (0.9f));
    g.fillEllipse (circle (cx, cy, hub));
}
