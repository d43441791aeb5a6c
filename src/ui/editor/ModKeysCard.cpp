/*
 * Lays out and paints a card that lists mouse and key moves in columns, with a legend of click
 * symbols and an optional footer below. Setting the content discards the old layout; placing the
 * card then tries font sizes from large to small, and each try stores the column positions, row
 * boxes and line height that painting later reads. Measuring and drawing are separate code paths
 * that must advance by the same amounts, or texts would overlap or sit off centre. A click on the
 * card or on the backdrop behind it hides both.
 */
#include "ModKeysCard.h"

#include "KRBankPalette.h"
#include "KRBankThemeHook.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace
{
// The literal is split before the 2 because a hex escape takes every hex digit that follows, which
// would swallow it.
const juce::String timesTwo { juce::CharPointer_UTF8 ("\xc3\x97" "2") };   // ×2

float widthOf (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

// Words in the order of the bits 1, 2, 4, 8: Command and Control are both Ctrl here.
const std::pair<int, const char*> modifierWords[] { { ModKeysCard::shift, "Shift" }, { ModKeysCard::command, "Ctrl" },
                                                     { ModKeysCard::option, "Alt" }, { ModKeysCard::control, "Ctrl" } };

// A double click also gets L; its ×2 is added by the callers.
juce::String clickLetter (int gesture)
{
    return gesture == ModKeysCard::rightClick ? "R" : "L";
}

bool isClick (int gesture)
{
    return gesture == ModKeysCard::leftClick || gesture == ModKeysCard::leftDoubleClick || gesture == ModKeysCard::rightClick;
}

// Centres the font's full height in the band and returns the baseline. A band at 10 with height 20
// and a font of height 14 and ascent 11 gives 10 + 3 + 11 = 24.
float baselineIn (float bandTop, float bandHeight, const juce::Font& font)
{
    return bandTop + (bandHeight - font.getHeight()) / 2.0f + font.getAscent();
}

void drawText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline)
{
    // Glyphs are placed at a fractional x and baseline without clipping or shortening, so each
    // text can start exactly where the measured width of the last one ended.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, x, baseline);
    glyphs.draw (g);
}

// A pointer arrow with two short arcs beside its tip, in a square of side q whose bottom-left
// corner is (x, bottom).
void drawMousePictogram (juce::Graphics& g, float x, float bottom, float q, float fontHeight)
{
    const auto top = bottom - q;
    // The tip sits left of and above the centre, leaving room for the arrow's body at lower right
    // and the arcs at upper left. With q = 20 the tip is 8 from the left and 6 from the top, the
    // arrow is measured in units of 13.6, and its lowest point lies about 18.9 down, inside the
    // square.
    const juce::Point<float> tip { x + 0.40f * q, top + 0.30f * q };
    const auto u = 0.68f * q;   // the arrow's height

    juce::Path arrow;
    // Points are fractions of u relative to the tip, which is the first point; y grows downwards.
    const std::pair<float, float> outline[] { { 0.0f, 0.0f }, { 0.0f, 0.80f }, { 0.20f, 0.62f }, { 0.33f, 0.95f },
                                              { 0.46f, 0.89f }, { 0.33f, 0.57f }, { 0.58f, 0.57f } };
    for (size_t i = 0; i < std::size (outline); ++i)
    {
        const juce::Point<float> p { tip.x + outline[i].first * u, tip.y + outline[i].second * u };
        if (i == 0)
            arrow.startNewSubPath (p);
        else
            arrow.lineTo (p);
    }
    arrow.closeSubPath();
    g.fillPath (arrow);

    // The click: two arcs up and to the left of the tip, away from the arrow's body.
    const juce::PathStrokeType stroke (juce::jmax (1.0f, 0.085f * fontHeight), juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);
    for (const auto radius : { 0.17f * q, 0.30f * q })
    {
        juce::Path arc;
        // Angles run clockwise from twelve o'clock, so this covers the quarter from nine to
        // twelve, shortened by 0.25 radians at each end. The last argument starts a new subpath,
        // without which the arc would be joined to the path's origin by a line.
        arc.addCentredArc (tip.x, tip.y, radius, radius, 0.0f,
                           -juce::MathConstants<float>::halfPi + 0.25f, -0.25f, true);
        g.strokePath (arc, stroke);
    }
}
} // namespace

//==================================================================================================
ModKeysCard::Backdrop::Backdrop()
{
    // Takes clicks itself, so a click beside the card closes it instead of reaching the controls
    // underneath.
    setInterceptsMouseClicks (true, false);
}

ModKeysCard::Backdrop::~Backdrop() = default;

void ModKeysCard::Backdrop::mouseDown (const juce::MouseEvent&)
{
    if (onClick != nullptr)
        onClick();
}

//==================================================================================================
ModKeysCard::ModKeysCard()
{
    setInterceptsMouseClicks (true, false);
    backdrop.onClick = [this] { hide(); };
}

ModKeysCard::~ModKeysCard() = default;

ModKeysCard::Content ModKeysCard::buildRows()
{
    // Each row holds the modifier bits, the gesture, an optional detail and the action. 0 means no
    // modifier key, and {} leaves the detail out.
    Content content;
    content.sections.push_back ({ "Knobs", {
        { control, drag, {}, "Fine adjust" },
        { 0, rightClick, "and drag", "Fine adjust" },
        { 0, leftDoubleClick, {}, "Back to the default" },
        { shift, drag, "on DRIVE", "KLEV TRIM counters it; the level stays" },
        { 0, leftClick, "on a value under a knob", "Type it" } } });
    content.sections.push_back ({ "Everything else", {
        { 0, leftClick, "on the help line", "Help on or off" } } });
    return content;
}

void ModKeysCard::setContent (Content content, int keyStyleToUse)
{
    sections = std::move (content.sections);
    footer = std::move (content.footer);
    keyStyle = keyStyleToUse;
    // Empty columns no longer match the section count, which makes the next paint lay the card out
    // again. The card's bounds stay as they are until placeIn is called.
    columns.clear();
    rowBoxes.clear();
    repaint();
}

void ModKeysCard::show()
{
    backdrop.setVisible (true);
    setVisible (true);
    // The order matters: raising the card last puts it above the backdrop. Passing false leaves
    // the keyboard focus where it is.
    backdrop.toFront (false);
    toFront (false);
}

void ModKeysCard::hide()
{
    // Read before anything is hidden, so onClose runs once per showing and a repeated hide stays
    // silent.
    const auto wasShown = isVisible() || backdrop.isVisible();
    backdrop.setVisible (false);
    setVisible (false);
    if (wasShown && onClose != nullptr)
        onClose();
}

void ModKeysCard::mouseDown (const juce::MouseEvent&)
{
    hide();
}

//==================================================================================================
std::vector<ModKeysCard::LegendEntry> ModKeysCard::legendEntries() const
{
    // Only symbols that occur in the rows are explained. A double click needs two entries, the
    // left-click symbol and the ×2.
    bool left = false, right = false, twice = false;
    for (const auto& section : sections)
        for (const auto& row : section.rows)
        {
            left = left || row.gesture == leftClick || row.gesture == leftDoubleClick;
            right = right || row.gesture == rightClick;
            twice = twice || row.gesture == leftDoubleClick;
        }

    std::vector<LegendEntry> entries;
    if (left)  entries.push_back (LegendEntry::leftClick);
    if (right) entries.push_back (LegendEntry::rightClick);
    if (twice) entries.push_back (LegendEntry::twice);
    return entries;
}

namespace
{
const char* legendWord (int entry)
{
    // Indexed by the numeric value of LegendEntry, so the words must keep the order of that enum.
    static const char* const words[] { "Left click", "Right click", "Twice" };
    return words[entry];
}
} // namespace

float ModKeysCard::legendEntryWidth (LegendEntry entry, const juce::Font& font) const
{
    // Symbol, space, word: the same steps paint takes for an entry. The 0.15 and 0.95 font heights
    // are the gap and the pictogram's square in drawSymbol.
    const auto h = font.getHeight();
    const auto symbol = entry == LegendEntry::twice ? widthOf (font, timesTwo)
                                                    : widthOf (font, entry == LegendEntry::rightClick ? "R" : "L") + 0.15f * h + 0.95f * h;
    return symbol + widthOf (font, " ") + widthOf (font, legendWord ((int) entry));
}

float ModKeysCard::legendLineWidth (size_t from, size_t to, const juce::Font& font) const
{
    // Measures entries from up to but not including to, with a gap of 1.2 font heights before each
    // one but the first.
    const auto entries = legendEntries();
    auto width = 0.0f;
    for (auto i = from; i < to && i < entries.size(); ++i)
        width += (i > from ? 1.2f * font.getHeight() : 0.0f) + legendEntryWidth (entries[i], font);
    return width;
}

float ModKeysCard::movesWidth (const Row& row, const juce::Font& font) const
{
    // The measuring twin of drawMoves: any change to the text, spacing or order there has to be
    // made here too, since the action column starts after the widest result.
    const auto h = font.getHeight();
    const auto sp = widthOf (font, " ");
    auto width = 0.0f;

    for (const auto& [bit, word] : modifierWords)
        if ((row.modifiers & bit) != 0)
            width += widthOf (font, word) + sp;

    if (row.gesture == drag)
        width += widthOf (font, "Drag");
    else if (row.gesture == held)
        width += widthOf (font, "held");
    else if (isClick (row.gesture))
    {
        width += widthOf (font, clickLetter (row.gesture)) + 0.15f * h + 0.95f * h;
        if (row.gesture == leftDoubleClick)
            width += sp + widthOf (font, timesTwo);
    }

    if (row.detail.isNotEmpty())
        width += sp + widthOf (font, row.detail);
    return width;
}

// Computes the whole layout for one body font size and returns the card's size, margins included.
// It overwrites the stored layout even if the result turns out too large, so the last call decides
// what is painted.
juce::Point<int> ModKeysCard::layoutAt (float bodyHeight)
{
    fontSize = bodyHeight;
    // Only the body font shrinks between attempts; the titles keep their height.
    const juce::Font body (bodyHeight), title (titleFontHeight);
    lineHeight = juce::roundToInt (1.4f * bodyHeight);
    headerHeight = juce::roundToInt (1.6f * title.getHeight());

    // Assigning fresh entries matters when several sizes are tried: widths are gathered as maxima,
    // so those of a larger font would otherwise survive.
    columns.assign (sections.size(), {});
    rowBoxes.assign (sections.size(), {});
    maxRows = 0;

    std::vector<float> columnWidths;
    auto contentWidth = 0.0f;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto& column = columns[i];
        for (const auto& row : sections[i].rows)
        {
            column.movesWidth = juce::jmax (column.movesWidth, movesWidth (row, body));
            column.actionWidth = juce::jmax (column.actionWidth, widthOf (body, row.action));
        }
        // A column is as wide as its title or as its moves, gap and action together, whichever is
        // wider.
        columnWidths.push_back (juce::jmax (widthOf (title, sections[i].title),
                                            column.movesWidth + (float) actionGap + column.actionWidth));
        contentWidth += columnWidths.back() + (i > 0 ? (float) columnGap : 0.0f);
        maxRows = juce::jmax (maxRows, (int) sections[i].rows.size());
    }

    // The legend goes on two lines only when one is too wide, split where the wider half is
    // narrowest.
    const auto entries = legendEntries();
    auto legendWidth = legendLineWidth (0, entries.size(), body);
    legendSplit = 0;
    if (legendWidth > legendMaxWidth && entries.size() >= 2)
    {
        auto best = std::numeric_limits<float>::max();
        for (size_t k = 1; k < entries.size(); ++k)
        {
            // With entries 60, 70 and 40 wide and a gap of 12, a split after the first gives 60
            // and 122, after the second 142 and 40. The first wins with 122. On a tie the earlier
            // split stays.
            const auto wider = juce::jmax (legendLineWidth (0, k, body), legendLineWidth (k, entries.size(), body));
            if (wider < best)
            {
                best = wider;
                legendSplit = k;
            }
        }
        legendWidth = best;
    }

    const auto footerWidth = footer.isNotEmpty() ? widthOf (body, footer) : 0.0f;
    const auto inner = juce::jmax (contentWidth, legendWidth, footerWidth);

    // The tallest column sets the height of the row area, so legend and footer start below every
    // column.
    auto height = lineHeight * maxRows + 2 * margin + headerHeight;
    if (! entries.empty())
        height += lineHeight / 2 + lineHeight * (legendSplit > 0 ? 2 : 1);
    // The half-line gap above the legend or footer is counted once: the legend has already added
    // it if there is one.
    if (footer.isNotEmpty())
        height += lineHeight + (entries.empty() ? lineHeight / 2 : 0);
    const auto width = juce::roundToInt (inner) + 2 * margin;

    // When the legend or footer is wider than the columns, the columns are centred as a group.
    auto x = (inner - contentWidth) / 2.0f + (float) margin;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        columns[i].x = x;
        for (size_t j = 0; j < sections[i].rows.size(); ++j)
            rowBoxes[i].push_back ({ x, (float) (margin + headerHeight + (int) j * lineHeight), columnWidths[i], (float) lineHeight });
        x += columnWidths[i] + (float) columnGap;
    }

    return { width, height };
}

bool ModKeysCard::fits (juce::Point<int> cardSize, juce::Point<int> usable) noexcept
{
    // A card exactly as large as the usable area still fits.
    return cardSize.x <= usable.x && cardSize.y <= usable.y;
}

void ModKeysCard::placeIn (juce::Rectangle<int> area)
{
    const juce::Point<int> usable { area.getWidth() - areaInset, area.getHeight() - areaInset };

    // Whole tenths: a float loop stepping by 0.1 would miss the last size.
    const auto largestTenths = juce::roundToInt (largestFontSize * 10.0f);
    const auto smallestTenths = juce::roundToInt (smallestFontSize * 10.0f);
    // Stops at the first size that fits, so the stored layout is the one belonging to the returned
    // size.
    const auto tryAll = [&]
    {
        for (int tenths = largestTenths; tenths >= smallestTenths; --tenths)
            if (const auto size = layoutAt ((float) tenths / 10.0f); fits (size, usable))
                return std::optional<juce::Point<int>> (size);
        return std::optional<juce::Point<int>>();
    };

    // The first pass sets no real limit on the legend and thus keeps it on one line. Only if no
    // font size fits that way may it be split, so a smaller font with one legend line is preferred
    // to a larger font with two.
    legendMaxWidth = 1.0e9f;
    auto size = tryAll();
    if (! size)
    {
        legendMaxWidth = (float) (usable.x - 2 * margin);
        size = tryAll();
    }
    if (! size)
        size = layoutAt (smallestFontSize);   // too small an area: drawn at the smallest size anyway

    setBounds (area.getX() + area.getWidth() / 2 - size->x / 2, area.getY() + area.getHeight() / 2 - size->y / 2,
               size->x, size->y);
    // Covers the whole area, including the inset kept free around the card.
    backdrop.setBounds (area);
}

//==================================================================================================
float ModKeysCard::drawSymbol (juce::Graphics& g, int gesture, const juce::Font& font, float x, float baseline) const
{
    const auto h = font.getHeight();
    const auto letter = clickLetter (gesture);
    drawText (g, font, letter, x, baseline);
    x += widthOf (font, letter) + 0.15f * h;
    // The pictogram stands on the text's baseline, and the returned x is the square's right edge.
    drawMousePictogram (g, x, baseline, 0.95f * h, h);
    return x + 0.95f * h;
}

float ModKeysCard::drawMoves (juce::Graphics& g, const Row& row, const juce::Font& font, float x, float baseline) const
{
    // Returns the x after the last piece drawn. Each modifier brings its own trailing space, so a
    // row without modifiers starts directly with its gesture.
    const auto sp = widthOf (font, " ");
    for (const auto& [bit, word] : modifierWords)
        if ((row.modifiers & bit) != 0)
        {
            drawText (g, font, word, x, baseline);
            x += widthOf (font, word) + sp;
        }

    if (row.gesture == drag || row.gesture == held)
    {
        const juce::String word (row.gesture == drag ? "Drag" : "held");
        drawText (g, font, word, x, baseline);
        x += widthOf (font, word);
    }
    else if (isClick (row.gesture))
    {
        x = drawSymbol (g, row.gesture, font, x, baseline);
        if (row.gesture == leftDoubleClick)
        {
            x += sp;
            drawText (g, font, timesTwo, x, baseline);
            x += widthOf (font, timesTwo);
        }
    }

    if (row.detail.isNotEmpty())
    {
        x += sp;
        drawText (g, font, row.detail, x, baseline);
        x += widthOf (font, row.detail);
    }
    return x;
}

void ModKeysCard::paint (juce::Graphics& g)
{
    // Must come before any colour is read: another editor may have left its own colours in the
    // shared palette.
    q7384p::krbankThemeHookApplyFor (this);
    const auto& palette = KRBankPalette::shared();
    // Catches content that was replaced after the last placement. It lays out at the current font
    // size and does not resize the card.
    if (columns.size() != sections.size())
        layoutAt (fontSize);

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.menuFill);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (palette.outline);
    // The inset of 0.7 is more than half the 1.2 stroke, so the outline isn't cut off at the
    // component's edge.
    g.drawRoundedRectangle (bounds.reduced (0.7f), 6.0f, 1.2f);

    const juce::Font body (fontSize), title (titleFontHeight);
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& column = columns[i];
        g.setColour (palette.textDim);
        drawText (g, title, sections[i].title, column.x, baselineIn ((float) margin, (float) headerHeight, title));

        g.setColour (palette.text);
        for (size_t j = 0; j < sections[i].rows.size(); ++j)
        {
            const auto& row = sections[i].rows[j];
            const auto& box = rowBoxes[i][j];
            const auto baseline = baselineIn (box.getY(), box.getHeight(), body);
            drawMoves (g, row, body, column.x, baseline);
            // Starts after the column's widest moves, so the actions line up whatever the length
            // of their own row.
            drawText (g, body, row.action, column.x + column.movesWidth + (float) actionGap, baseline);
        }

        if (i + 1 < sections.size())
        {
            g.setColour (palette.outlineFaint);
            // The divider stands in the middle of the gap and reaches down as far as the rows of
            // the column to its left.
            g.fillRect (juce::Rectangle<float> (columns[i + 1].x - (float) columnGap / 2.0f, (float) margin, 1.0f,
                                                (float) ((int) sections[i].rows.size() * lineHeight + headerHeight)));
        }
    }

    const auto entries = legendEntries();
    // Repeats the vertical sums of layoutAt; if the two differ, the legend or footer leaves the
    // space reserved for it.
    auto y = margin + headerHeight + maxRows * lineHeight + lineHeight / 2;
    if (! entries.empty())
    {
        g.setColour (palette.textDim);
        const auto sp = widthOf (body, " ");
        // Index ranges of the two legend lines. Unsplit with three entries they are 0 to 3 and the
        // empty 0 to 0, which is skipped; split at 1 they are 0 to 1 and 1 to 3.
        const std::pair<size_t, size_t> lines[] { { 0, legendSplit > 0 ? legendSplit : entries.size() },
                                                  { legendSplit, legendSplit > 0 ? entries.size() : 0 } };
        for (const auto& [from, to] : lines)
        {
            if (to <= from)
                continue;
            // Each line is centred by its own width, so two lines of different length both sit in
            // the middle.
            auto x = ((float) getWidth() - legendLineWidth (from, to, body)) / 2.0f;
            const auto baseline = baselineIn ((float) y, (float) lineHeight, body);
            for (auto k = from; k < to; ++k)
            {
                if (k > from)
                    x += 1.2f * body.getHeight();
                if (entries[k] == LegendEntry::twice)
                {
                    drawText (g, body, timesTwo, x, baseline);
                    x += widthOf (body, timesTwo);
                }
                else
                {
                    x = drawSymbol (g, entries[k] == LegendEntry::rightClick ? rightClick : leftClick, body, x, baseline);
                }
                x += sp;
                const juce::String word (legendWord ((int) entries[k]));
                drawText (g, body, word, x, baseline);
                x += widthOf (body, word);
            }
            y += lineHeight;
        }
    }

    if (footer.isNotEmpty())
    {
        g.setColour (palette.textDim);
        g.setFont (body);
        // After the legend lines y already points at the footer's line; without a legend it is
        // still half a line below the rows.
        g.drawText (footer, juce::Rectangle<int> (0, y, getWidth(), lineHeight), juce::Justification::centred, false);
    }
}
