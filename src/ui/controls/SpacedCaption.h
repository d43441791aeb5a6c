#pragma once

#include "ui/theme/KlevDraw.h"

#include <juce_graphics/juce_graphics.h>

// Plain captions of the stage-2 panel, laid out character by character with a fixed gap, measured
// through the theme's width cache so that a repaint measures nothing twice.
namespace SpacedCaption
{
inline float width (const juce::Font& font, const juce::String& text, float spacing)
{
    float total = 0.0f;
    int count = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        total += KlevDraw::getStringWidthCached (font, juce::String::charToString (p.getAndAdvance()));

    return count > 1 ? total + spacing * (float) (count - 1) : total;
}

// In the graphics' current font and colour, centred on centreX, on the baseline.
inline void drawCentred (juce::Graphics& g, const juce::String& text, float centreX, float baseline, float spacing)
{
    const auto font = g.getCurrentFont();
    auto x = centreX - 0.5f * width (font, text, spacing);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = juce::String::charToString (p.getAndAdvance());
        g.drawSingleLineText (character, juce::roundToInt (x), juce::roundToInt (baseline));
        x += KlevDraw::getStringWidthCached (font, character) + spacing;
    }
}
} // namespace SpacedCaption
