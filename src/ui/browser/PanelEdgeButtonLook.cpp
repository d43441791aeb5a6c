/*
 * Paints a button's background in one pass: an optional interior fill, an outline in the fill
 * colour, then an inner focus ring, with all state passed to the static routine as arguments so it
 * can draw without a button object.
 */
#include "PanelEdgeButtonLook.h"

void PanelEdgeButtonLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool highlighted, bool down)
{
    drawEdgeButton (g, button.findColour (juce::TextButton::buttonColourId),
                    button.findColour (juce::TextButton::textColourOffId), solidFill, highlighted, down,
                    button.getLocalBounds().toFloat(), button.hasKeyboardFocus (false));
}

void PanelEdgeButtonLook::drawEdgeButton (juce::Graphics& g, juce::Colour fill, juce::Colour ring, bool solid,
                                          bool over, bool down, juce::Rectangle<float> bounds, bool focused)
{
    // Half a pixel in, so a 1.2 px line sits on whole pixels instead of smearing over two.
    const juce::Rectangle<float> r (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                    juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                    juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    constexpr float corner = 3.0f;
    float thickness = 1.2f;

    if (solid)
    {
        // Pressed wins over hover, here and in the outlined branch.
        g.setColour (down ? fill.darker (0.25f) : over ? fill.brighter (0.12f) : fill);
        g.fillRoundedRectangle (r, corner);
        if (down)
            thickness = 1.6f;
    }
    else if (down || over)
    {
        // An outlined button at rest gets no interior, so whatever lies behind it shows through.
        g.setColour (down ? fill : fill.withAlpha (0.25f));
        g.fillRoundedRectangle (r, corner);
        if (down)
            thickness = 1.6f;
    }

    // The edge keeps the unshaded fill, so it stands out once the interior is darkened or
    // brightened.
    g.setColour (fill);
    g.drawRoundedRectangle (r, corner, thickness);

    if (focused)
    {
        // A 24 px high button gives r a height of 23, hence an inset of 2.875 and a ring about
        // 1.44 px thick; below 16 the minimums of 2 and 1 apply.
        const auto d = juce::jmax (2.0f, r.getHeight() * 0.125f);
        const juce::Rectangle<float> inner (r.getX() + d, r.getY() + d, juce::jmax (0.0f, r.getWidth() - 2.0f * d),
                                            juce::jmax (0.0f, r.getHeight() - 2.0f * d));
        g.setColour (ring);
        g.drawRoundedRectangle (inner, 2.0f, juce::jmax (1.0f, r.getHeight() * 0.0625f));
    }
}
