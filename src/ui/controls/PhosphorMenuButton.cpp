/*
 * Draws a three-bar button in a rounded frame, brightens it when hovered or pressed, and reports
 * its help text while the pointer is over it.
 */
#include "PhosphorMenuButton.h"

PhosphorMenuButton::PhosphorMenuButton (const juce::String& name) : juce::Button (name)
{
    setButtonText (name);
}

PhosphorMenuButton::~PhosphorMenuButton() = default;

void PhosphorMenuButton::mouseEnter (const juce::MouseEvent& e)
{
    if (onHoverText != nullptr)
        onHoverText (help);
    juce::Button::mouseEnter (e);
}

void PhosphorMenuButton::mouseExit (const juce::MouseEvent& e)
{
    if (onHoverText != nullptr)
        onHoverText ({});
    juce::Button::mouseExit (e);
}

void PhosphorMenuButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The theme starts as null and is assigned by the owner; until then nothing is drawn.
    if (theme == nullptr)
        return;

    const auto lit = highlighted || down;
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (theme->phosphorColour (lit ? 0.7f : 0.18f));
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.0f);

    g.setColour (theme->phosphorColour (lit ? 0.7f : 0.3f));
    const auto cx = bounds.getX() + w / 2.0f, cy = bounds.getY() + h / 2.0f;
    // In a 24 px square the bars run from x = 6 to 18 at y = 7.68, 12 and 16.32.
    for (const auto offset : { -0.18f * h, 0.0f, 0.18f * h })
        g.drawLine (cx - w / 4.0f, cy + offset, cx + w / 4.0f, cy + offset, 1.5f);
}
