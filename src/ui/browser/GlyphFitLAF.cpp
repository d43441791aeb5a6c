/*
 * Draws a star path in place of a button's text, sized from the shorter side so that it fits any
 * proportions, and coloured by the toggle state.
 */
#include "GlyphFitLAF.h"

GlyphFitLAF::~GlyphFitLAF() = default;

void GlyphFitLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const auto cx = bounds.getX() + bounds.getWidth() * 0.5f;
    const auto cy = bounds.getY() + bounds.getHeight() * 0.5f;
    const auto outer = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.36f;
    const auto inner = outer * 0.42f;
    constexpr auto pi = juce::MathConstants<float>::pi;

    // Five points, the first one up (y grows downwards), alternating with the inner corners.
    juce::Path star;
    star.startNewSubPath (cx + outer * std::cos (-pi * 0.5f), cy - outer);
    for (int i = 1; i < 10; ++i)
    {
        // Each step turns 36 degrees clockwise from straight up (-0.5 pi): i = 1 gives -0.3 pi, an
        // inner corner, and i = 2 gives -0.1 pi, an outer point.
        const auto angle = ((float) i / 5.0f - 0.5f) * pi;
        const auto radius = (i % 2 == 1) ? inner : outer;
        star.lineTo (cx + std::cos (angle) * radius, cy + std::sin (angle) * radius);
    }
    star.closeSubPath();

    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    g.fillPath (star);
}
