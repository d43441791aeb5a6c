/*
 * Measures and draws text one character at a time, so that drawing and width agree on each advance
 * and the centring holds.
 */
#include "TrackedText.h"

namespace
{
float characterWidth (const juce::Font& font, juce::juce_wchar character)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (character), 0.0f, 0.0f);
    // The arguments cover all glyphs and count white space, so a space keeps its width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace

namespace TrackedText
{
float width (const juce::String& text, const juce::Font& font, float spacing)
{
    float total = 0.0f;
    int count = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++count)
        total += characterWidth (font, p.getAndAdvance());

    // Gaps lie between characters: four of 8 px with spacing 2 make 38, and an empty text makes 0.
    return count > 1 ? total + spacing * (float) (count - 1) : total;
}

void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float spacing)
{
    const auto font = g.getCurrentFont();
    // Text wider than the area overhangs equally on both sides.
    auto x = area.getX() + (area.getWidth() - width (text, font, spacing)) * 0.5f;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = p.getAndAdvance();
        const auto w = characterWidth (font, character);
        g.drawText (juce::String::charToString (character), juce::Rectangle<float> (x, area.getY(), w, area.getHeight()),
                    juce::Justification::centred, false);
        x += w + spacing;
    }
}
} // namespace TrackedText
