#pragma once

#include "PhosphorGlow.h"

#include <juce_graphics/juce_graphics.h>

// The drawing helpers through which widgets draw text, strokes and dots with their cached glow.
// Callers pick the colour (normally a phosphor level of their theme) and a glow level.
namespace KlevDraw
{
    // Advance width including any spaces at the end. Cached per text and font on the message
    // thread; measured directly elsewhere.
    float getStringWidthCached (const juce::Font&, const juce::String&);

    // Empties the process-wide width map. The fonts it keeps hold their typefaces, so it is
    // emptied when the last editor closes rather than left to the static destructors.
    void clearStringWidthCache();
    size_t stringWidthCacheKeyCount();

    // Text in the context's current font, character by character with `tracking` between
    // characters, from x at the baseline; only the horizontal part of the justification counts.
    void drawGlowTextCached (juce::Graphics&, PhosphorGlow::Cache&, const juce::String& text,
                             float x, float baselineY, float tracking, juce::Colour,
                             juce::Justification, int level);

    // The caller's key must change whenever the path's shape does: the path itself is not hashed.
    void strokeGlowPathCached (juce::Graphics&, PhosphorGlow::Cache&, std::uint64_t callerKey,
                               const juce::Path&, juce::Colour, float thickness, int level);

    void fillGlowCircleCached (juce::Graphics&, PhosphorGlow::Cache&, juce::Point<float> centre,
                               float radius, juce::Colour, int level);
}
