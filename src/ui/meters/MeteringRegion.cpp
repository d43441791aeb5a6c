/*
 * Gives the three child meters one shared help-text callback and splits the width between them,
 * the two side columns first and the middle strip from what is left.
 */
#include "MeteringRegion.h"

MeteringRegion::MeteringRegion (PhosphorTheme& themeToUse)
    : theme (themeToUse), inputMeter (themeToUse), grStrip (themeToUse), loudnessPanel (themeToUse)
{
    theme.addListener (this);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (grStrip);
    addAndMakeVisible (loudnessPanel);
}

MeteringRegion::~MeteringRegion()
{
    theme.removeListener (this);
}

void MeteringRegion::setHoverTextCallback (const std::function<void (const juce::String&)>& callback)
{
    inputMeter.onHoverText = callback;
    grStrip.onHoverText = callback;
    loudnessPanel.onHoverText = callback;
}

void MeteringRegion::paint (juce::Graphics& g)
{
    g.fillAll (theme.getBackgroundColour());
}

void MeteringRegion::resized()
{
    // Each jmin keeps a later width from going negative. At w = 500 the strip spans x 88 to 292;
    // at w = 200 the panel shrinks to 112 and the strip to 0.
    const auto w = getWidth(), h = getHeight();
    const auto inputWidth = juce::jmin (w, 80);
    const auto gap = juce::jmin (w - inputWidth, 8);
    const auto rest = w - inputWidth - gap;
    const auto panelWidth = juce::jmin (rest, 200);
    const auto stripSpace = rest - panelWidth;

    inputMeter.setBounds (0, 0, inputWidth, h);
    loudnessPanel.setBounds (w - panelWidth, 0, panelWidth, h);
    grStrip.setBounds (inputWidth + gap, 0, stripSpace - juce::jmin (stripSpace, 8), h);
}
