/*
 * Paints a button's background as a rounded rectangle whose fill, edge and focus ring follow the
 * button's state. The JUCE callback gathers colours, bounds and focus from the button and passes
 * them to a static painter, which reads no member and so can be called without an instance.
 */
#include "EdgeButtonLAF.h"

EdgeButtonLAF::~EdgeButtonLAF() = default;

void EdgeButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                         const juce::Colour&, bool highlighted, bool down)
{
    drawEdgeButton (g, button.findColour (juce::TextButton::buttonColourId),
                    button.findColour (juce::TextButton::textColourOffId), solidFill, highlighted, down,
                    button.getLocalBounds().toFloat(), button.hasKeyboardFocus (false));
}

void EdgeButtonLAF::drawEdgeButton (juce::Graphics& g, juce::Colour fill, juce::Colour ring,
                                                   bool solid, bool over, bool down,
                                                   juce::Rectangle<float> bounds, bool focused)
{
    // Half a pixel in, so a one-pixel outline lands on whole pixels.
    const juce::Rectangle<float> r (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                    juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                    juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    // An outline stroked round an empty rectangle would still paint a line.
    if (r.isEmpty())
        return;

    constexpr float corner = 3.0f;
    auto thickness = 1.2f;

    if (solid)
    {
        // Pressed is tested before hovered, since a button held down is usually hovered as well.
        if (down)
        {
            g.setColour (fill.darker (0.25f));
            thickness = 1.6f;
        }
        else
        {
            g.setColour (over ? fill.brighter (0.12f) : fill);
        }
        g.fillRoundedRectangle (r, corner);
    }
    else if (down || over)
    {
        // At rest this style has no fill at all; hovering tints it at quarter strength and
        // pressing fills it fully.
        g.setColour (down ? fill : fill.withAlpha (0.25f));
        if (down)
            thickness = 1.6f;
        g.fillRoundedRectangle (r, corner);
    }

    g.setColour (fill);
    g.drawRoundedRectangle (r, corner, thickness);

    if (focused)
    {
        const auto inset = juce::jmax (2.0f, r.getHeight() * 0.125f);
        const juce::Rectangle<float> ringArea (r.getX() + inset, r.getY() + inset,
                                               juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
                                               juce::jmax (0.0f, r.getHeight() - 2.0f * inset));
        g.setColour (ring);
        g.drawRoundedRectangle (ringArea, 2.0f, juce::jmax (1.0f, r.getHeight() * 0.0625f));
    }
}
