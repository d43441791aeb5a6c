#pragma once

#include <juce_graphics/juce_graphics.h>

// Captions in spaced capitals: each character laid out on its own, with a fixed gap between
// neighbours, so the spacing does not depend on the face's kerning.
namespace TrackedText
{
// The sum of the characters' own widths in the font plus the spacing between neighbours.
float width (const juce::String& text, const juce::Font& font, float spacing);

// Draws the text with the graphics' current colour and font, centred across the rectangle.
void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float spacing);
} // namespace TrackedText
