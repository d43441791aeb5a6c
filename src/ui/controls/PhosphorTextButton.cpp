/*
 * Paints a flat rectangle from the theme, filled or outlined according to the toggle state and the
 * press, and passes the help text to a hover callback. Colours and font are fetched on each paint,
 * so a repaint picks up a changed theme.
 */
#include "PhosphorTextButton.h"

#include "ControlGeometry.h"

#include "ui/theme/PhosphorTheme.h"

PhosphorTextButton::PhosphorTextButton (const juce::String& buttonText, PhosphorTheme& themeToUse)
    : juce::TextButton (buttonText), theme (&themeToUse)
{
    setClickingTogglesState (false);
}

PhosphorTextButton::~PhosphorTextButton() = default;

float PhosphorTextButton::textHeight() const noexcept
{
    // A ratio of 0.5 gives 10 px on a button 20 px high, but 6 px, not 4, on one 8 px high.
    return fontHeightRatio > 0.0f ? juce::jmax (6.0f, (float) getHeight() * fontHeightRatio) : fontHeight;
}

void PhosphorTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = ControlGeometry::insetByOnePixel (getLocalBounds().toFloat());

    // A press inverts the look: an unlit button fills while held, a lit one empties.
    const auto lit = getToggleState() != down;
    juce::Colour textColour;

    if (lit)
    {
        g.setColour (theme->phosphorColour (0.85f));
        g.fillRect (r);
        g.drawRect (r, 1.0f);
        textColour = theme->getBackgroundColour();
    }
    else
    {
        g.setColour (theme->phosphorColour (highlighted ? 0.7f : 0.18f));
        g.drawRect (r, 1.0f);
        textColour = theme->phosphorColour (! isEnabled() ? 0.18f : (highlighted ? 0.7f : 0.3f));
    }

    g.setColour (textColour);
    g.setFont (theme->getFont (textHeight()));
    g.drawText (getButtonText(), r, juce::Justification::centred, false);
}

void PhosphorTextButton::mouseEnter (const juce::MouseEvent& e)
{
    if (onHoverText != nullptr)
        onHoverText (help);
    // The base handler still has to run, because juce::Button updates its own hover state there.
    juce::TextButton::mouseEnter (e);
}

void PhosphorTextButton::mouseExit (const juce::MouseEvent& e)
{
    if (onHoverText != nullptr)
        onHoverText ({});
    juce::TextButton::mouseExit (e);
}
