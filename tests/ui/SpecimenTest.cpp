/*
 * Renders a 960 by 760 sheet for three theme types and saves each as a PNG. The test builds a
 * fresh theme per type and passes it to specimen, which draws row after row down the page while a
 * running y marks the baseline. Stock widgets are drawn as snapshots through drawStockWidget,
 * which lends them a look for that moment. The automatic checks are coarse, a file on disk and
 * enough ink; the detail is left to the eye.
 */
#include "UiTestSupport.h"

#include "ui/theme/ButtonLAF.h"
#include "ui/theme/KlevDraw.h"
#include "ui/theme/PhosphorLookAndFeel.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

// One picture per theme of every text style, symbol, level, glow and stock widget the theme
// draws, written into the build tree for a person to look at.
namespace
{
// The literal is split after the arrow because a hex escape takes in every hex digit that follows:
// \x92 directly before B would be read as one longer escape.
const juce::String symbols = juce::CharPointer_UTF8 (
    "A\xe2\x86\x92" "B   SKY \xcf\x84   MATCH \xe2\x96\xb3   \xe2\x86\x92 TRIM   \xe2\x98\x85 \xe2\x98\x86   \xe2\x8c\x95 SEARCH");

// Draws a widget that has no parent: it is laid out at the origin, photographed, and the image is
// placed at the target. A target of { 150, 300, 200, 28 } gives the widget the bounds { 0, 0, 200,
// 28 }. The look is taken off again before returning, so a widget never keeps a pointer to a look
// that is destroyed before it.
void drawStockWidget (juce::Graphics& g, juce::Component& widget, juce::Rectangle<int> where, juce::LookAndFeel& look)
{
    widget.setLookAndFeel (&look);
    widget.setBounds (where.withZeroOrigin());
    g.drawImageAt (uitest::snapshot (widget), where.getX(), where.getY());
    widget.setLookAndFeel (nullptr);
}

juce::Image specimen (PhosphorTheme& theme)
{
    PhosphorLookAndFeel look (theme);
    // Glow drawings below use slots 1 to 5, one slot per drawing, so that none of them overwrites
    // what another has cached.
    std::vector<PhosphorGlow::Cache> caches (8);

    return uitest::render (960, 760, theme.getBackgroundColour(), [&] (juce::Graphics& g)
    {
        float y = 30.0f;
        // Reads y when called, so it has to run before y moves on to the next row. It also changes
        // the font and colour, which is why each row sets its own before drawing.
        const auto caption = [&] (const juce::String& text)
        {
            g.setFont (theme.getFont (9.0f));
            g.setColour (theme.phosphorColour (0.4f));
            g.drawSingleLineText (text, 10, (int) y);
        };

        for (const auto size : { 9.0f, 12.0f, 16.0f, 24.0f })
        {
            g.setColour (theme.phosphorColour (0.7f));
            g.setFont (theme.getFont (size));
            g.drawSingleLineText ("GAIN -12.3 dB  0123456789 Grip", 150, (int) y);
            g.setFont (theme.getBoldFont (size));
            g.drawSingleLineText ("-12.3 BOLD", 660, (int) y);
            caption ("getFont " + juce::String (size, 0));
            // The step grows with the text: 9 points advance y by 22.4 and 24 points by 46.4.
            y += size * 1.6f + 8.0f;
        }

        g.setColour (theme.phosphorColour (0.85f));
        // No typeface is named here, so this row shows the default sans-serif rather than a font
        // from the theme.
        g.setFont (juce::Font (16.0f, juce::Font::italic));
        g.drawSingleLineText ("Sans-serif italic: Inter SemiBold Italic", 150, (int) y);
        caption ("italic");
        y += 34.0f;

        for (const auto bold : { false, true })
        {
            g.setColour (theme.phosphorColour (0.85f));
            g.setFont (bold ? theme.getBoldFont (16.0f) : theme.getFont (16.0f));
            g.drawSingleLineText (symbols, 150, (int) y);
            caption (bold ? "symbols bold" : "symbols");
            y += 34.0f;
        }

        g.setColour (theme.phosphorColour (0.85f));
        g.setFont (theme.getFont (36.0f));
        const juce::String large = juce::CharPointer_UTF8 ("\xe2\x86\x92\xe2\x96\xb3\xe2\x98\x85\xe2\x98\x86\xe2\x8c\x95\xcf\x84 Ag");
        // The 36 point glyphs sit 24 pixels below the row's caption line to clear the row above;
        // the larger step of 76 makes up for it.
        g.drawSingleLineText (large, 150, (int) y + 24);
        g.setFont (theme.getBoldFont (36.0f));
        g.drawSingleLineText (large, 560, (int) y + 24);
        caption ("symbols large");
        y += 76.0f;

        const float levels[] { 0.18f, 0.3f, 0.4f, 0.55f, 0.7f, 0.85f, 0.95f, 1.0f };
        for (size_t i = 0; i < std::size (levels); ++i)
        {
            // Swatches are 80 wide at a pitch of 90, so the eighth runs from 780 to 860 and stays
            // on the sheet.
            const auto x = 150.0f + (float) i * 90.0f;
            g.setColour (theme.phosphorColour (levels[i]));
            g.fillRect (x, y - 18.0f, 80.0f, 24.0f);
            g.setColour (theme.getBackgroundColour());
            g.setFont (theme.getFont (10.0f));
            g.drawSingleLineText (juce::String (levels[i], 2), (int) x + 6, (int) y);
        }
        caption ("levels");
        y += 50.0f;

        for (int level = 1; level <= 3; ++level)
        {
            g.setFont (theme.getFont (20.0f));
            // The loop counter serves as glow level, cache slot and column: levels 1, 2 and 3
            // start at x 150, 340 and 530.
            KlevDraw::drawGlowTextCached (g, caches[(size_t) level], "-4.2 LUFS", 150.0f + (float) (level - 1) * 190.0f, y,
                                          1.0f, theme.phosphorColour (0.85f), juce::Justification::left, level);
        }
        juce::Path arc;
        // Angles are radians clockwise from twelve o'clock, so this arc sweeps 3.4 radians, a
        // little over half a circle.
        arc.addCentredArc (770.0f, y - 10.0f, 30.0f, 30.0f, 0.0f, -2.2f, 1.2f, true);
        KlevDraw::strokeGlowPathCached (g, caches[4], 1, arc, theme.phosphorColour (0.7f), 3.0f, 2);
        KlevDraw::fillGlowCircleCached (g, caches[5], { 870.0f, y - 10.0f }, 5.0f, theme.phosphorColour (0.95f), 2);
        caption ("glow 1 2 3");
        y += 60.0f;

        juce::Label label ({}, "Stock label -12.3");
        drawStockWidget (g, label, { 150, (int) y - 20, 200, 28 }, look);
        juce::TextEditor field;
        // A hidden caret keeps the picture from depending on whether it happens to be showing.
        field.setCaretVisible (false);
        field.setText ("Stock text field");
        drawStockWidget (g, field, { 370, (int) y - 20, 200, 28 }, look);
        juce::TextButton button ("STOCK BUTTON");
        drawStockWidget (g, button, { 590, (int) y - 20, 180, 28 }, look);
        caption ("stock widgets");
        y += 50.0f;

        LAFs::ButtonLAF lit (1, theme), slots (2, theme);
        juce::TextButton off ("MATCH"), on ("MATCH"), ab ("AB");
        on.setToggleState (true, juce::dontSendNotification);
        drawStockWidget (g, off, { 150, (int) y - 20, 90, 26 }, lit);
        drawStockWidget (g, on, { 250, (int) y - 20, 90, 26 }, lit);
        drawStockWidget (g, ab, { 350, (int) y - 20, 90, 26 }, slots);

        juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        // A juce::Slider starts with the range 0 to 10, so 3.0 puts the pointer at 30 percent of
        // its travel.
        rotary.setValue (0.3 * 10.0);
        drawStockWidget (g, rotary, { 470, (int) y - 40, 60, 60 }, look);
        juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        linear.setRange (-1.0, 1.0);
        // On the range -1 to 1 this is (0.45 + 1) / 2, or 72.5 percent of the way along.
        linear.setValue (0.45);
        drawStockWidget (g, linear, { 560, (int) y - 22, 200, 24 }, look);
        caption ("looks");
    });
}
} // namespace

TEST (Specimen, OnePicturePerThemeOfEveryTextStyleAndGlyphKind)
{
    uitest::ProductFontsInstalled fonts;

    const std::pair<PhosphorThemeType, const char*> themes[] {
        { PhosphorThemeType::amber, "specimen-amber.png" },
        { PhosphorThemeType::green, "specimen-green.png" },
        { PhosphorThemeType::amberStepped, "specimen-amber-stepped.png" } };

    for (const auto& [type, fileName] : themes)
    {
        PhosphorTheme theme;
        theme.setTheme (type);
        // The scale has to be set before specimen runs, because the fonts are requested from the
        // theme while the sheet is drawn.
        if (type == PhosphorThemeType::amberStepped)
            theme.fontScale = 0.80559874f;

        const auto picture = specimen (theme);
        uitest::savePicture (picture, fileName);

        EXPECT_TRUE (uitest::picturesFolder().getChildFile (fileName).existsAsFile());
        // Without an area the whole picture is counted; 20000 is under 3 percent of its 729600
        // pixels, enough to catch a sheet that is nearly blank.
        EXPECT_GT (uitest::countInk (picture, theme.getBackgroundColour()), 20000);
    }
}
