#pragma once

#include <juce_graphics/juce_graphics.h>

// Small shared rules of the control drawings.
namespace ControlGeometry
{
// The drawing rectangle of the themed buttons: the bounds shrunk by 1 px on every side, never
// below an empty size, so a 1 px button draws an empty rectangle.
inline juce::Rectangle<float> insetByOnePixel (juce::Rectangle<float> bounds) noexcept
{
    return { bounds.getX() + 1.0f, bounds.getY() + 1.0f,
             juce::jmax (0.0f, bounds.getWidth() - 2.0f), juce::jmax (0.0f, bounds.getHeight() - 2.0f) };
}

// The copy buttons' captions name the copy's direction from the current slot (0 = A). The
// arrow is drawn by the theme's typeface, which carries the character the pixel faces lack.
inline juce::String copyCaptionFor (int currentSlot)
{
    return juce::String (juce::CharPointer_UTF8 (currentSlot == 0 ? "A\xe2\x86\x92" "B" : "B\xe2\x86\x92" "A"));
}
} // namespace ControlGeometry
