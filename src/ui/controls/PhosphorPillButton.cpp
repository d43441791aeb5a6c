/*
 * Draws a pill-shaped text button in the theme's colours and reports its help text on hover.
 */
#include "PhosphorPillButton.h"

#include "ControlGeometry.h"

#include "ui/theme/PhosphorTheme.h"

PhosphorPillButton::PhosphorPillButton (const juce::String& name, PhosphorTheme& themeToUse)
    : juce::Button (name), theme (&themeToUse)
{
}

PhosphorPillButton::~PhosphorPillButton() = default;

void PhosphorPillButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = ControlGeometry::insetByOnePixel (getLocalBounds().toFloat());

    // Pressed takes precedence over hovered.
    g.setColour (theme->phosphorColour (down ? 0.85f : (highlighted ? 0.7f : 0.4f)));
    // A radius of half the height turns both ends into semicircles.
    g.drawRoundedRectangle (r, 0.5f * r.getHeight(), 1.2f);
    g.setFont (theme->getFont (9.0f));
    // The caption is the component's name, so setButtonText() does not change it.
    g.drawText (getName(), r, juce::Justification::centred, false);
}

void PhosphorPillButton::mouseEnter (const juce::MouseEvent& e)
{
    if (onHoverText != nullptr)
        onHoverText (help);
    juce::Button::mouseEnter (e);
}

void PhosphorPillButton::mouseExit (const juce::MouseEvent& e)
{
    if (onHoverText != nullptr)
        onHoverText ({});
    juce::Button::mouseExit (e);
}
