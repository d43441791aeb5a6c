#pragma once

#include <juce_graphics/juce_graphics.h>

// A typeface that draws everything the product shows in one face. It passes every glyph through
// to the embedded face it wraps, with two additions that JUCE 7 cannot give a typeface loaded
// from memory:
//  - the six characters the product uses but the pixel faces lack (→ △ ★ ☆ ⌕ τ) are drawn as
//    vector outlines sized by the face's own capitals, one monospaced cell wide; JUCE 7 has no font
//    fallback, so without this VT323 would draw nothing and Share Tech Mono a box;
//  - a bold variant that smears the face's own outlines sideways (a faux bold), because
//    Font::boldened() drops a memory typeface and would fall back to a system face.
// Because the additions live in the typeface, every route that draws text - Graphics::drawText,
// stock labels and text fields, glyph arrangements and their widths - gets them.
class PhosphorTypeface : public juce::Typeface
{
public:
    PhosphorTypeface (juce::Typeface::Ptr faceToWrap, bool fauxBold);

    static juce::Typeface::Ptr regular (juce::Typeface::Ptr face);
    static juce::Typeface::Ptr bold (juce::Typeface::Ptr face);

    // The characters drawn from this class's own outlines instead of the face.
    static bool isDrawnAsOutline (juce::juce_wchar character) noexcept;

    bool isFauxBold() const noexcept { return fauxBold; }
    juce::Typeface::Ptr getWrappedFace() const { return face; }

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;

private:
    bool getFaceOutline (int glyphNumber, juce::Path& path);
    void buildOwnOutline (juce::juce_wchar character, juce::Path& path);
    void measureFace();
    float starRadius() const noexcept;

    juce::Typeface::Ptr face;
    const bool fauxBold;

    // In units of the font height, measured from the face when it is wrapped (so nothing changes
    // later, whichever thread lays text out) to make the drawn characters sit on its baseline,
    // reach its capitals and take the width of its cells.
    float cellAdvance = 0.5f;
    float capHeight = 0.6f;
    float xHeight = 0.45f;
    float stemWidth = 0.07f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhosphorTypeface)
};
