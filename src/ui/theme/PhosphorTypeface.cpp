/*
 * Wraps a typeface so that six symbols are drawn from paths built here, sized to the face's own
 * measurements, and so that a bold can be made from a regular face. getGlyphPositions gives such a
 * symbol its character code as glyph number, and getOutlineForGlyph recognises that number and
 * builds the shape; other glyphs come from the wrapped face. The measurements are taken once, in
 * the constructor. Outlines are in units of the font height with the baseline at y = 0 and
 * negative y above it.
 */
#include "PhosphorTypeface.h"

namespace
{
constexpr juce::juce_wchar rightArrow     = 0x2192;   // →
constexpr juce::juce_wchar whiteTriangle  = 0x25b3;   // △
constexpr juce::juce_wchar blackStar      = 0x2605;   // ★
constexpr juce::juce_wchar whiteStar      = 0x2606;   // ☆
constexpr juce::juce_wchar searchGlyph    = 0x2315;   // ⌕
constexpr juce::juce_wchar greekTau       = 0x03c4;   // τ

// Sideways offset of the faux bold's furthest copy, in units of the font height: about one pixel
// at the editor's usual text sizes, enough to read as bold without closing the pixel faces' gaps.
constexpr float fauxBoldSmear = 0.06f;

// Gives an empty rectangle when the face has no glyph or outline for the character, which
// measureFace takes as a sign to keep the value it had.
juce::Rectangle<float> outlineBoundsOf (juce::Typeface& face, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

    juce::Path outline;
    if (glyphs.isEmpty() || ! face.getOutlineForGlyph (glyphs.getFirst(), outline))
        return {};

    return outline.getBounds();
}

juce::Path starPolygon (juce::Point<float> centre, float outerRadius, float innerRadius)
{
    juce::Path star;
    // addStar takes the inner radius before the outer one, the reverse of this function's order.
    star.addStar (centre, 5, innerRadius, outerRadius);
    return star;
}
} // namespace

// The face must not be null: the base class reads its name and style first, before it is moved
// into the member. The style "Bold" makes a font built on this typeface report itself as bold, so
// PhosphorLookAndFeel::themedFont picks the bold face for it again.
PhosphorTypeface::PhosphorTypeface (juce::Typeface::Ptr faceToWrap, bool isFauxBold)
    : juce::Typeface (faceToWrap->getName(), isFauxBold ? juce::String ("Bold") : faceToWrap->getStyle()),
      face (std::move (faceToWrap)),
      fauxBold (isFauxBold)
{
    measureFace();
}

juce::Typeface::Ptr PhosphorTypeface::regular (juce::Typeface::Ptr face)
{
    return new PhosphorTypeface (std::move (face), false);
}

juce::Typeface::Ptr PhosphorTypeface::bold (juce::Typeface::Ptr face)
{
    return new PhosphorTypeface (std::move (face), true);
}

// Both the positions and the outlines depend on this list. A symbol added here needs a case in
// buildOwnOutline as well, or it takes up a cell and draws nothing.
bool PhosphorTypeface::isDrawnAsOutline (juce::juce_wchar character) noexcept
{
    switch (character)
    {
        case rightArrow: case whiteTriangle: case blackStar: case whiteStar: case searchGlyph: case greekTau:
            return true;
        default:
            return false;
    }
}

float PhosphorTypeface::getAscent() const               { return face->getAscent(); }
float PhosphorTypeface::getDescent() const              { return face->getDescent(); }
float PhosphorTypeface::getHeightToPointsFactor() const { return face->getHeightToPointsFactor(); }

float PhosphorTypeface::getStringWidth (const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The last offset is the end of the text, since getGlyphPositions adds one offset more than
    // there are glyphs.
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

// With a cell and letter advance of 0.5, "a→b" yields three glyphs and the offsets 0, 0.5, 1 and
// 1.5. The faux bold plays no part, so bold text is exactly as wide as regular text.
void PhosphorTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    float x = 0.0f;
    juce::Array<int> runGlyphs;
    juce::Array<float> runOffsets;

    // Runs of ordinary characters go to the face as a whole, so its kerning still applies
    // inside them; the drawn characters sit between runs with one cell each.
    const auto addRun = [&] (juce::String::CharPointerType start, juce::String::CharPointerType end)
    {
        if (start == end)
            return;

        runGlyphs.clearQuick();
        runOffsets.clearQuick();
        face->getGlyphPositions (juce::String (start, end), runGlyphs, runOffsets);

        // Offsets within a run start from 0, so they are shifted by x. The loop goes by glyph
        // count and leaves out the run's closing offset, which instead moves x to where the next
        // piece starts.
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs.getUnchecked (i));
            xOffsets.add (x + runOffsets[i]);
        }

        if (! runOffsets.isEmpty())
            x += runOffsets.getLast();
    };

    auto runStart = text.getCharPointer();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // Kept from before the advance, so the run ends in front of the symbol, while p already
        // stands behind it for the next run.
        const auto here = p;
        const auto character = p.getAndAdvance();

        if (! isDrawnAsOutline (character))
            continue;

        addRun (runStart, here);
        glyphs.add ((int) character);
        xOffsets.add (x);
        x += cellAdvance;
        runStart = p;
    }

    // Flushes the characters after the last symbol, or the whole text if it has none. Empty text
    // still gets its closing offset of 0.
    addRun (runStart, text.getCharPointer().findTerminatingNull());
    xOffsets.add (x);
}

bool PhosphorTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    path.clear();

    // Telling the two kinds apart by number relies on the wrapped face having no glyph of its own
    // at these six codes.
    if (isDrawnAsOutline ((juce::juce_wchar) glyphNumber))
    {
        buildOwnOutline ((juce::juce_wchar) glyphNumber, path);
        return true;
    }

    return getFaceOutline (glyphNumber, path);
}

bool PhosphorTypeface::getFaceOutline (int glyphNumber, juce::Path& path)
{
    juce::Path outline;
    if (! face->getOutlineForGlyph (glyphNumber, outline))
        return false;

    if (! fauxBold)
    {
        path = std::move (outline);
        return true;
    }

    // Copies of the outline side by side: TrueType contours all wind one way, so under the
    // non-zero rule their sum is exactly the union, counters included.
    path.addPath (outline);
    // The middle copy keeps thin stems in one piece: with the full shift alone, a stem narrower
    // than 0.06 would split in two. At height 16 the furthest copy lies 0.96 pixels to the right.
    path.addPath (outline, juce::AffineTransform::translation (fauxBoldSmear * 0.5f, 0.0f));
    path.addPath (outline, juce::AffineTransform::translation (fauxBoldSmear, 0.0f));
    return true;
}

void PhosphorTypeface::measureFace()
{
    if (const auto width = face->getStringWidth ("0"); width > 0.0f)
        cellAdvance = width;

    if (const auto capitals = outlineBoundsOf (*face, 'H'); ! capitals.isEmpty())
        capHeight = -capitals.getY();

    if (const auto lower = outlineBoundsOf (*face, 'x'); ! lower.isEmpty())
        xHeight = -lower.getY();

    stemWidth = juce::jmax (0.05f, capHeight * 0.13f);
}

float PhosphorTypeface::starRadius() const noexcept
{
    // A star may reach a little past its cell's margins: at the cell's width alone it would
    // read as a dot beside the capitals.
    return juce::jmin (cellAdvance * 0.56f, capHeight * 0.6f);
}

// Most symbols are collected as centre lines and stroked together at the end; the two stars write
// the path themselves and return early. Bold comes from thicker strokes here, not from the shifted
// copies used for the face's glyphs.
void PhosphorTypeface::buildOwnOutline (juce::juce_wchar character, juce::Path& path)
{
    const auto stem = stemWidth * (fauxBold ? 1.5f : 1.0f);
    const auto margin = cellAdvance * 0.1f;
    const auto left = margin, right = cellAdvance - margin, width = right - left;
    const auto centreX = cellAdvance * 0.5f;
    const juce::PathStrokeType stroke (stem, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path lines;

    switch (character)
    {
        case rightArrow:
        {
            // The head goes back as far as it goes up and down, so its barbs lie at 45 degrees.
            const auto y = -xHeight * 0.55f, head = width * 0.38f;
            lines.startNewSubPath (left, y);
            lines.lineTo (right, y);
            lines.startNewSubPath (right - head, y - head);
            lines.lineTo (right, y);
            lines.lineTo (right - head, y + head);
            break;
        }

        case whiteTriangle:
            // The corners are inset by half a stem at top and bottom, so that the stroked shape
            // spans exactly from the baseline to the capitals' height.
            lines.addTriangle (centreX, -capHeight + stem * 0.5f, right, -stem * 0.5f, left, -stem * 0.5f);
            break;

        case blackStar:
        {
            // A filled star has no stroke to thicken, so bold enlarges it by 8 % instead.
            const auto radius = starRadius() * (fauxBold ? 1.08f : 1.0f);
            path = starPolygon ({ centreX, -capHeight * 0.5f }, radius, radius * 0.45f);
            return;
        }

        case whiteStar:
        {
            // Kept thin in bold too: a thicker ring fills the star in at text sizes.
            const auto ring = stemWidth * (fauxBold ? 0.65f : 0.5f);
            // Half the ring comes off the radius because the stroke spreads that far outside its
            // line.
            const auto radius = starRadius() - ring * 0.5f;
            lines = starPolygon ({ centreX, -capHeight * 0.5f }, radius, radius * 0.45f);
            juce::PathStrokeType (ring, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
                .createStrokedPath (path, lines);
            return;
        }

        case searchGlyph:
        {
            // A lens up and to the right with its handle towards the lower left, as the sign is drawn.
            const auto radius = juce::jmin (width * 0.32f, capHeight * 0.3f);
            const juce::Point<float> lens { centreX + width * 0.14f, -capHeight * 0.62f };
            lines.addEllipse (lens.x - radius, lens.y - radius, radius * 2.0f, radius * 2.0f);
            // Half the square root of two is the sine and cosine of 45 degrees, so the handle
            // starts on the lens's circle at its lower left.
            const auto diagonal = juce::MathConstants<float>::sqrt2 * 0.5f;
            lines.startNewSubPath (lens.x - radius * diagonal, lens.y + radius * diagonal);
            lines.lineTo (left + stem * 0.5f, -stem * 0.5f);
            break;
        }

        case greekTau:
        {
            // Half a stem below the x-height, so the bar's upper edge lines up with the tops of
            // lowercase letters.
            const auto top = -xHeight + stem * 0.5f;
            lines.startNewSubPath (left, top);
            lines.lineTo (right, top);
            lines.startNewSubPath (centreX - width * 0.05f, top);
            lines.lineTo (centreX - width * 0.05f, -xHeight * 0.3f);
            // Bends the stem into a tail to the right; ending half a stem above the baseline lets
            // the stroke's lower edge rest on it.
            lines.quadraticTo (centreX - width * 0.05f, -stem * 0.5f, centreX + width * 0.3f, -stem * 0.5f);
            break;
        }

        default:
            return;
    }

    stroke.createStrokedPath (path, lines);
}
