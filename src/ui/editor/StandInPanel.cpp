/*
 * Draws a frame with a caption or a text put in its place, and passes each timer tick to provider
 * if one is set. The timer runs only between pollProvider with a positive rate and one with zero
 * or less.
 */
#include "StandInPanel.h"

StandInPanel::StandInPanel (PhosphorTheme& themeToUse, const juce::String& caption)
    : theme (themeToUse)
{
    setName (caption);
    setInterceptsMouseClicks (false, false);
    theme.addListener (this);
}

StandInPanel::~StandInPanel()
{
    stopTimer();
    theme.removeListener (this);
}

void StandInPanel::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (theme.phosphorColour (0.18f));
    g.drawRect (area, 1.0f);

    const auto shown = text.isNotEmpty() ? text : getName();
    g.setColour (theme.phosphorColour (text.isNotEmpty() ? 0.7f : 0.4f));
    // The font takes 60 % of the height, held between 8 and 16: 20 high gives 12, 40 high gives
    // 16.
    g.setFont (theme.getFont (juce::jmin (16.0f, juce::jmax (8.0f, area.getHeight() * 0.6f))));
    g.drawFittedText (shown, getLocalBounds().reduced (4, 1), juce::Justification::centred, 1, 0.9f);
}

void StandInPanel::pollProvider (int hz)
{
    if (hz > 0)
        startTimerHz (hz);
    else
        stopTimer();
}

void StandInPanel::setText (const juce::String& newText)
{
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void StandInPanel::timerCallback()
{
    if (provider)
        provider();
}
