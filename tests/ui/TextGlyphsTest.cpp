/*
 * Paints short texts off screen and judges them by their pixels: symbols must show ink in the
 * theme's colour where the layout puts them, and bold must be a thicker drawing of the same face.
 * symbolBoxes lays a text out and drawLine paints it from the same start point, so a box from the
 * one can be searched in the image from the other. The last test goes through JUCE's process-wide
 * default look-and-feel, which it installs for its own scope.
 */
#include "UiTestSupport.h"

#include "ui/theme/EmbeddedFonts.h"
#include "ui/theme/KlevDraw.h"
#include "ui/theme/PhosphorTheme.h"
#include "ui/theme/PhosphorTypeface.h"

#include <gtest/gtest.h>

namespace
{
// The first literal is split because a hex escape takes in every hex digit that follows, so an
// unbroken B would join the byte before it. Other tests pick entries by index: the first must be
// an arrow between A and B, the second must end in its symbol.
const juce::String textsWithSymbols[] {
    juce::CharPointer_UTF8 ("A\xe2\x86\x92" "B"),             // A→B
    juce::CharPointer_UTF8 ("SKY \xcf\x84"),                  // SKY τ
    juce::CharPointer_UTF8 ("MATCH \xe2\x96\xb3"),            // MATCH △
    juce::CharPointer_UTF8 ("\xe2\x86\x92 TRIM"),             // → TRIM
    juce::CharPointer_UTF8 ("\xe2\x98\x85\xe2\x98\x86"),      // ★☆
    juce::CharPointer_UTF8 ("\xe2\x8c\x95 search"),           // ⌕ search
};

// Both are whole numbers because drawLine casts them to int while the layout uses them as floats;
// a fraction would set the boxes off from the ink.
constexpr float baseline = 40.0f;
constexpr float startX = 10.0f;

// Where each drawn symbol of the text stands when laid out in this font.
std::vector<juce::Rectangle<int>> symbolBoxes (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, startX, baseline);

    std::vector<juce::Rectangle<int>> boxes;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        // The box takes the glyph's width but the font's full height, and grows outwards to whole
        // pixels: edges at 16.4 and 23.1 give 16 to 24.
        if (PhosphorTypeface::isDrawnAsOutline (glyph.getCharacter()))
            boxes.push_back (juce::Rectangle<float>::leftTopRightBottom (glyph.getLeft(), baseline - font.getAscent(),
                                                                        glyph.getRight(), baseline + font.getDescent())
                                 .getSmallestIntegerContainer());
    }
    return boxes;
}

juce::Image drawLine (const juce::Font& font, const juce::String& text, juce::Colour ink, juce::Colour background)
{
    return uitest::render (320, 60, background, [&] (juce::Graphics& g)
    {
        g.setFont (font);
        g.setColour (ink);
        g.drawSingleLineText (text, (int) startX, (int) baseline);
    });
}

juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts as transparent black, which is also what an empty area returns. Antialiased edges
    // blend towards the background, so on a dark one the brightest pixel is the nearest to the
    // pure ink.
    juce::Colour best;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                best = image.getPixelAt (x, y);
    return best;
}
} // namespace

TEST (TextGlyphs, EverySymbolShowsInkInTheThemesColourWhereItStands)
{
    for (const auto type : { PhosphorThemeType::amber, PhosphorThemeType::green })
    {
        PhosphorTheme theme;
        theme.setTheme (type);
        const auto ink = theme.phosphorColour (0.85f);

        for (const auto& text : textsWithSymbols)
        {
            for (const auto& font : { theme.getFont (12.0f), theme.getBoldFont (12.0f) })
            {
                const auto image = drawLine (font, text, ink, theme.getBackgroundColour());
                const auto boxes = symbolBoxes (font, text);
                // Without this, a text with no recognised symbol would skip the loop below and
                // pass.
                ASSERT_FALSE (boxes.empty()) << text;

                for (const auto& box : boxes)
                {
                    EXPECT_GE (uitest::countInk (image, box, theme.getBackgroundColour()), 10)
                        << text << " in " << font.getTypefaceName() << " at " << box.toString();
                    EXPECT_LE (uitest::channelDistance (brightestIn (image, box), ink), 12) << text;
                }
            }
        }
    }
}

TEST (TextGlyphs, TheRawPixelFaceDrawsNothingWhereTheSymbolsStand)
{
    // The fault the drawn symbols mend: JUCE 7 has no fallback for a face loaded from memory.
    const auto raw = juce::Font (EmbeddedFonts::createTypeface (EmbeddedFonts::vt323Regular)).withHeight (17.7f);
    const auto text = textsWithSymbols[0];
    // The letters are the same in both, so equal totals mean the arrow added no ink. Totals are
    // compared, not positions, as the B need not stand in the same place.
    const auto withArrow = drawLine (raw, text, juce::Colours::white, juce::Colours::black);
    const auto withoutArrow = drawLine (raw, "AB", juce::Colours::white, juce::Colours::black);
    EXPECT_EQ (uitest::countInk (withArrow, juce::Colours::black), uitest::countInk (withoutArrow, juce::Colours::black));
}

TEST (TextGlyphs, GlowingTextDrawsItsSymbolsToo)
{
    PhosphorTheme theme;
    theme.setTheme (PhosphorThemeType::amberStepped);
    PhosphorGlow::Cache cache;
    const auto text = textsWithSymbols[1];
    const auto font = theme.getFont (12.0f);

    const auto image = uitest::render (320, 60, theme.getBackgroundColour(), [&] (juce::Graphics& g)
    {
        g.setFont (font);
        KlevDraw::drawGlowTextCached (g, cache, text, startX, baseline, 0.0f, theme.phosphorColour (0.85f),
                                      juce::Justification::left, 1);
    });

    const auto tauLeft = startX + KlevDraw::getStringWidthCached (font, "SKY ");
    const auto tauBox = juce::Rectangle<float> (tauLeft, baseline - font.getAscent(),
                                                KlevDraw::getStringWidthCached (font, text.getLastCharacters (1)), font.getHeight())
                            .getSmallestIntegerContainer();
    // The threshold of 90, against the default 40, keeps faint glow from counting as the symbol's
    // strokes.
    EXPECT_GE (uitest::countInk (image, tauBox, theme.getBackgroundColour(), 90), 10);
}

TEST (TextGlyphs, BoldIsAFauxBoldOfTheThemesOwnFace)
{
    for (const auto type : { PhosphorThemeType::amber, PhosphorThemeType::green })
    {
        PhosphorTheme theme;
        theme.setTheme (type);
        const auto regular = theme.getFont (16.0f);
        const auto bold = theme.getBoldFont (16.0f);

        EXPECT_EQ (bold.getTypefaceName(), regular.getTypefaceName());
        // Text that turns bold must keep its width, or a layout measured with the regular font
        // would no longer fit it.
        EXPECT_FLOAT_EQ (bold.getStringWidthFloat ("-12.3"), regular.getStringWidthFloat ("-12.3"));

        const auto plainImage = drawLine (regular, "-12.3 dB", juce::Colours::white, juce::Colours::black);
        const auto boldImage = drawLine (bold, "-12.3 dB", juce::Colours::white, juce::Colours::black);
        const auto plainInk = uitest::countInk (plainImage, juce::Colours::black);
        const auto boldInk = uitest::countInk (boldImage, juce::Colours::black);

        EXPECT_GT (boldInk, plainInk * 5 / 4) << regular.getTypefaceName();

        // The plain strokes lie inside the bold ones: the same face, thickened, not another face.
        int kept = 0;
        for (int y = 0; y < plainImage.getHeight(); ++y)
            for (int x = 0; x < plainImage.getWidth(); ++x)
                if (plainImage.getPixelAt (x, y).getBrightness() > 0.5f && boldImage.getPixelAt (x, y).getBrightness() > 0.5f)
                    ++kept;
        // For white on black, a channel distance above 127 picks the same pixels as a brightness
        // above 0.5, so both counts use one measure. Of 200 plain pixels, 194 must be kept.
        EXPECT_GE (kept, uitest::countInk (plainImage, juce::Colours::black, 127) * 97 / 100);
    }
}

TEST (TextGlyphs, ABoldSansSerifFontKeepsTheProductFaceThroughTheDefaultLookAndFeel)
{
    uitest::ProductFontsInstalled fonts;
    const auto vt323 = EmbeddedFonts::createTypeface (EmbeddedFonts::vt323Regular);

    const auto systemBold = drawLine (juce::Font (20.0f, juce::Font::bold), "-12.3", juce::Colours::white, juce::Colours::black);
    const auto fauxBold = drawLine (juce::Font (PhosphorTypeface::bold (vt323)).withHeight (20.0f), "-12.3", juce::Colours::white, juce::Colours::black);
    const auto plain = drawLine (juce::Font (20.0f), "-12.3", juce::Colours::white, juce::Colours::black);

    EXPECT_EQ (uitest::countDifferentPixels (systemBold, fauxBold), 0);
    // The match above would also hold if both bold requests gave the regular face, so bold must
    // differ from plain as well.
    EXPECT_GT (uitest::countDifferentPixels (systemBold, plain), 20);
    EXPECT_FLOAT_EQ (juce::Font (20.0f, juce::Font::bold).getStringWidthFloat ("-12.3"),
                     juce::Font (20.0f).getStringWidthFloat ("-12.3"));
}
