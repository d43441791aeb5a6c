/*
 * Keeps a menu of pages as plain data and turns pointer and key input into one chosen id. show()
 * stores the pages and the callback and has layout() size and place the first page; pointer moves
 * and arrow keys then move hoverRow and hoverCell, which paint() highlights and publishHelp()
 * reports. Mouse release and Return meet in activate(), which turns to another page or goes on to
 * choose(). Sizing, hit testing and drawing each walk the rows by rowHeight(), starting 4 pixels
 * down, so a change to that geometry must be made in all of them.
 */
#include "InlineMenu.h"

#include "KRBankPalette.h"
#include "KRBankThemeHook.h"

#include <cmath>

namespace
{
int textWidth (const juce::String& text, float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (height), text, 0.0f, 0.0f);
    // Rounded up, so that a fractional width does not cost the text its last pixel; the count of
    // -1 takes in all glyphs.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// t is the vertical middle of the row. The strokes run from x + 7 to x + 16, which keeps them left
// of the text at 22 or 24.
void drawTick (juce::Graphics& g, float x, float t, juce::Colour colour)
{
    juce::Path tick;
    tick.startNewSubPath (x + 7.0f, t);
    tick.lineTo (x + 10.5f, t + 3.5f);
    tick.lineTo (x + 16.0f, t - 4.0f);
    g.setColour (colour);
    g.strokePath (tick, juce::PathStrokeType (1.8f));
}
} // namespace

//==================================================================================================
InlineMenu::Item InlineMenu::makeItem (int id, const juce::String& text, bool enabled, bool ticked, const juce::String& help)
{
    Item item;
    item.id = id;
    item.text = text;
    item.enabled = enabled;
    item.ticked = ticked;
    item.help = help;
    return item;
}

InlineMenu::Item InlineMenu::makeHeader (const juce::String& text)
{
    // Id 0 and disabled, so neither the pointer nor the keys can land on it.
    auto item = makeItem (0, text, false);
    item.header = true;
    return item;
}

InlineMenu::Item InlineMenu::makeSeparator()
{
    auto item = makeItem (0, {}, false);
    item.separator = true;
    return item;
}

InlineMenu::Cell InlineMenu::makeCell (int id, const juce::String& text, bool ticked, const juce::String& help)
{
    return { id, text, ticked, help };
}

InlineMenu::Item InlineMenu::makeRow (std::vector<Cell> cells)
{
    Item item;
    item.cells = std::move (cells);
    return item;
}

InlineMenu::Item InlineMenu::makeHeaderRow (const juce::StringArray& texts)
{
    auto item = makeHeader ({});
    // Id 0 keeps the captions unselectable. They line up with the columns below only if those rows
    // have the same number of cells.
    for (const auto& text : texts)
        item.cells.push_back ({ 0, text, false, {} });
    return item;
}

// A row without cells counts whatever its id, while a row of cells needs at least one id above 0:
// ids 0 and 5 pass, 0 and 0 do not.
bool InlineMenu::isSelectable (const Item& item) noexcept
{
    if (item.separator || item.header || ! item.enabled)
        return false;
    if (item.cells.empty())
        return true;
    for (const auto& cell : item.cells)
        if (cell.id > 0)
            return true;
    return false;
}

//==================================================================================================
InlineMenu::InlineMenu()
{
    backdrop.onClick = [this] { close(); };
    backdrop.setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setVisible (false);
}

InlineMenu::~InlineMenu() = default;

// Null when page is out of range, as it is after close() has emptied the list. The pointer leads
// into pages, so it must not be kept across close() or show().
const InlineMenu::Page* InlineMenu::currentPage() const noexcept
{
    return juce::isPositiveAndBelow (page, (int) pages.size()) ? &pages[(size_t) page] : nullptr;
}

void InlineMenu::show (juce::Component* parent, juce::Point<int> anchorPoint, juce::Rectangle<int> stayInside,
                       Page singlePage, std::function<void (int)> chosen)
{
    std::vector<Page> one;
    // Moved in rather than given as an initialiser list, which would copy every item.
    one.push_back (std::move (singlePage));
    show (parent, anchorPoint, stayInside, std::move (one), std::move (chosen));
}

void InlineMenu::show (juce::Component* parent, juce::Point<int> anchorPoint, juce::Rectangle<int> stayInside,
                       std::vector<Page> newPages, std::function<void (int)> chosen)
{
    // An empty list changes nothing, so a menu that is already open stays as it is with its own
    // callback.
    if (newPages.empty())
        return;

    pages = std::move (newPages);
    onChosen = std::move (chosen);
    anchor = anchorPoint;
    area = stayInside;

    // With a null parent the menu stays under the one it already has. Both children are added
    // hidden and shown further down.
    if (parent != nullptr)
    {
        if (backdrop.getParentComponent() != parent)
            parent->addChildComponent (backdrop);
        if (getParentComponent() != parent)
            parent->addChildComponent (*this);
    }
    backdrop.setBounds (area);
    backdrop.setVisible (true);
    // The backdrop is raised first and the menu after it. The other way round, the backdrop would
    // cover the menu and take its clicks.
    backdrop.toFront (false);
    toFront (true);

    hoverCell = -1;
    page = 0;
    hoverRow = -1;
    // Nothing is hovered yet, so this sends an empty text and clears help left by an earlier menu.
    publishHelp();
    layout();
    repaint();

    setVisible (true);
    // Asked for only after setVisible(), since JUCE gives keyboard focus only to a component that
    // is showing.
    grabKeyboardFocus();
}

// Ends the menu without calling onChosen. Clearing pages invalidates every pointer and reference
// to an item, so callers must copy what they still need first.
void InlineMenu::close()
{
    setVisible (false);
    backdrop.setVisible (false);
    pages.clear();
    onChosen = nullptr;
    page = 0;
    hoverRow = hoverCell = -1;
}

void InlineMenu::showPage (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) pages.size()))
        return;
    page = index;
    hoverRow = hoverCell = -1;
    publishHelp();
    // Pages differ in size, so the menu is measured again and placed afresh from the same anchor.
    layout();
    repaint();
}

void InlineMenu::layout()
{
    const auto* rows = currentPage();
    if (rows == nullptr)
        return;

    // The 8 is 4 pixels above the rows and 4 below. Two plain rows and a separator give 8 + 22 +
    // 22 + 7 = 59.
    int height = 8, width = 150;
    for (const auto& row : *rows)
    {
        height += rowHeight (row);
        if (row.separator)
            continue;
        const auto fontHeight = row.header ? 12.0f : 14.4f;
        if (row.cells.empty())
        {
            // The 38 matches paint(): text starts at 22 and keeps 16 free on the right.
            width = juce::jmax (width, textWidth (row.text, fontHeight) + 38);
        }
        else
        {
            int widest = 0;
            for (const auto& cell : row.cells)
                widest = juce::jmax (widest, textWidth (cell.text, fontHeight));
            // Cells share one width, set by the widest text. Three cells with a widest text of 40
            // need (40 + 30) * 3 + 4 = 214.
            width = juce::jmax (width, (widest + 30) * (int) row.cells.size() + 4);
        }
    }
    // Text that no longer fits after this cap is drawn with an ellipsis.
    width = juce::jmin (width, juce::jmin (area.getWidth() - 8, 380));

    // Starts at the anchor if the right edge fits, otherwise sits 4 pixels inside the area. With
    // an area from 0 to 400, a width of 150 and an anchor at 300, 450 is too far, so x becomes
    // 246.
    auto x = anchor.x + width < area.getRight() - 3 ? anchor.x : area.getRight() - width - 4;
    auto y = anchor.y;
    if (anchor.y + height >= area.getBottom() - 3)
    {
        y = anchor.y - height;   // opens upwards
        if (area.getY() + 3 >= y)
        {
            // Fits neither way: pinned above the bottom, beside the anchor.
            y = area.getBottom() - height - 4;
            // Pinned this way the menu could cover the anchor, so it moves to the right of it, or
            // to the left if only that side has room; with room on neither, x stays.
            if (anchor.x + width + 4 < area.getRight() - 3)
                x = anchor.x + 4;
            else if (area.getX() + 3 < anchor.x - width - 4)
                x = anchor.x - width - 4;
        }
    }
    // The top and left limits are applied last and win over whatever was worked out above.
    setBounds (juce::jmax (x, area.getX() + 4), juce::jmax (y, area.getY() + 4), width, height);
}

//==================================================================================================
int InlineMenu::rowTop (int row) const
{
    const auto* rows = currentPage();
    // Must add up as rowAt() and paint() do, since Return uses this to find the hovered row.
    int y = 4;
    for (int i = 0; rows != nullptr && i < row && i < (int) rows->size(); ++i)
        y += rowHeight ((*rows)[(size_t) i]);
    return y;
}

int InlineMenu::rowAt (juce::Point<int> p) const
{
    const auto* rows = currentPage();
    if (rows == nullptr || ! getLocalBounds().contains (p))
        return -1;
    int y = 4;
    for (int i = 0; i < (int) rows->size(); ++i)
    {
        const auto h = rowHeight ((*rows)[(size_t) i]);
        // Spans are half open, so rows never share a pixel: a plain first row covers 4 to 25 and
        // the next starts at 26. Headers, separators and disabled rows give -1.
        if (p.y >= y && p.y < y + h)
            return isSelectable ((*rows)[(size_t) i]) ? i : -1;
        y += h;
    }
    return -1;
}

int InlineMenu::cellAt (int row, int x) const
{
    const auto* rows = currentPage();
    if (rows == nullptr || ! juce::isPositiveAndBelow (row, (int) rows->size()))
        return -1;
    const auto& cells = (*rows)[(size_t) row].cells;
    const auto n = (int) cells.size();
    if (n == 0 || x <= 1 || x > getWidth() - 3)
        return -1;
    // The division drops a remainder, which goes to the last cell as in paint(). At width 150 with
    // three cells each step is 48; x = 147 gives 145 / 48 = 3, held to index 2.
    const auto index = juce::jmin (n - 1, (x - 2) / juce::jmax (1, (getWidth() - 4) / n));
    return cells[(size_t) index].id > 0 ? index : -1;
}

void InlineMenu::publishHelp()
{
    if (onHoverHelp == nullptr)
        return;
    juce::String help;
    if (const auto* rows = currentPage(); rows != nullptr && juce::isPositiveAndBelow (hoverRow, (int) rows->size()))
    {
        const auto& row = (*rows)[(size_t) hoverRow];
        // In a row of cells the text comes from the hovered cell and the row's own help is not
        // used. With nothing hovered the empty text still goes out, to clear the line.
        if (row.cells.empty())
            help = row.help;
        else if (juce::isPositiveAndBelow (hoverCell, (int) row.cells.size()))
            help = row.cells[(size_t) hoverCell].help;
    }
    onHoverHelp (help);
}

void InlineMenu::hover (int row, int cell)
{
    hoverRow = row;
    hoverCell = cell;
    publishHelp();
    repaint();
}

//==================================================================================================
void InlineMenu::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.getPosition());
    const auto cell = row >= 0 ? cellAt (row, e.getPosition().x) : -1;
    // Compared first, so that moving within one cell neither repaints nor publishes the same help
    // again.
    if (row != hoverRow || cell != hoverCell)
        hover (row, cell);
}

void InlineMenu::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow >= 0)
        hover (-1, -1);
}

void InlineMenu::mouseUp (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.getPosition());
    // A release on a header, separator or disabled row leaves the menu open.
    if (row < 0)
        return;
    activate (row, cellAt (row, e.getPosition().x), e.getPosition());
}

// A click or Return on a row: page links turn the page, other ids are chosen.
bool InlineMenu::activate (int row, int cell, juce::Point<int> at)
{
    const auto* rows = currentPage();
    if (rows == nullptr || ! juce::isPositiveAndBelow (row, (int) rows->size()))
        return false;
    const auto& item = (*rows)[(size_t) row];

    int id = 0;
    if (item.cells.empty())
    {
        if (item.id <= -100)
        {
            // -100 leads to page 0 and -102 to page 2. A link to a page that does not exist counts
            // as handled and does nothing.
            const auto target = -item.id - 100;
            if (juce::isPositiveAndBelow (target, (int) pages.size()))
                showPage (target);
            return true;
        }
        id = item.id;
    }
    else
    {
        // A blank cell uses up the click but keeps the menu open.
        if (! juce::isPositiveAndBelow (cell, (int) item.cells.size()) || item.cells[(size_t) cell].id <= 0)
            return true;
        id = item.cells[(size_t) cell].id;
    }

    // Stored in the parent's coordinates before choose(), so the callback can already read it, for
    // instance to anchor a following menu there.
    if (auto* parent = getParentComponent())
        lastChoicePoint = parent->getLocalPoint (this, at);
    choose (id);
    return true;
}

void InlineMenu::choose (int id)
{
    // Closed before the call, so the callback may open the next menu.
    auto chosen = onChosen;
    // close() empties onChosen, hence the copy above; without it there would be nothing left to
    // call.
    close();
    if (chosen != nullptr)
        chosen (id);
}

int InlineMenu::firstSelectableCell (const Item& item, int preferred) const
{
    if (item.cells.empty())
        return -1;
    // Keeps the column while moving between rows. With ids 3, 0 and 5, a preferred index of 2
    // stays, but 1 is blank and falls back to 0.
    if (juce::isPositiveAndBelow (preferred, (int) item.cells.size()) && item.cells[(size_t) preferred].id > 0)
        return preferred;
    for (int j = 0; j < (int) item.cells.size(); ++j)
        if (item.cells[(size_t) j].id > 0)
            return j;
    return -1;
}

bool InlineMenu::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }

    const auto* rows = currentPage();
    if (pages.empty() || rows == nullptr)
        return false;
    const auto count = (int) rows->size();
    const auto selectable = [&] (int i) { return isSelectable ((*rows)[(size_t) i]); };
    const auto moveTo = [&] (int i) { hover (i, firstSelectableCell ((*rows)[(size_t) i], hoverCell)); };

    if (key == juce::KeyPress::upKey)
    {
        // Does nothing while no row is hovered, and stops at the top instead of wrapping round.
        for (int i = hoverRow - 1; hoverRow >= 0 && i >= 0; --i)
            if (selectable (i)) { moveTo (i); break; }
        return true;
    }
    if (key == juce::KeyPress::downKey)
    {
        for (int i = hoverRow < 0 ? 0 : hoverRow + 1; i < count; ++i)
            if (selectable (i)) { moveTo (i); break; }
        return true;
    }
    if (key == juce::KeyPress::homeKey)
    {
        // Forgetting the cell makes moveTo() take the first selectable one; End below keeps the
        // column instead.
        hoverRow = hoverCell = -1;
        for (int i = 0; i < count; ++i)
            if (selectable (i)) { moveTo (i); break; }
        return true;
    }
    if (key == juce::KeyPress::endKey)
    {
        for (int i = count - 1; i >= 0; --i)
            if (selectable (i)) { moveTo (i); break; }
        return true;
    }

    const auto* item = juce::isPositiveAndBelow (hoverRow, count) ? &(*rows)[(size_t) hoverRow] : nullptr;
    if (key == juce::KeyPress::rightKey)
    {
        if (item != nullptr && ! item->cells.empty())
        {
            for (int j = hoverCell + 1; j < (int) item->cells.size(); ++j)
                if (item->cells[(size_t) j].id > 0) { hover (hoverRow, j); return true; }
            // Not consumed at the last selectable cell, so the key passes on to the parent.
            return false;
        }
        if (item != nullptr && item->id <= -100)
            return activate (hoverRow, -1, {});
        return false;
    }
    if (key == juce::KeyPress::leftKey)
    {
        if (item != nullptr && ! item->cells.empty())
            for (int j = hoverCell - 1; j >= 0; --j)
                if (item->cells[(size_t) j].id > 0) { hover (hoverRow, j); return true; }
        // Left moves through cells first, then goes from any other page straight to page 0, not to
        // the page shown before.
        if (page == 0)
            return false;
        page = 0;
        hoverRow = hoverCell = -1;
        layout();
        repaint();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        if (item == nullptr)
            return false;
        const auto top = rowTop (hoverRow);
        // Stands in for the click position, in the menu's own coordinates. For a second plain row
        // it is 22, 26 + 11 = 37.
        juce::Point<int> at { 22, top + rowHeight (*item) / 2 };
        if (! item->cells.empty())
            at = { hoverCell * ((getWidth() - 4) / (int) item->cells.size()) + 24, top + 11 };
        return activate (hoverRow, hoverCell, at);
    }
    return false;
}

//==================================================================================================
void InlineMenu::paint (juce::Graphics& g)
{
    q7384p::krbankThemeHookApplyFor (this);
    const auto* rows = currentPage();
    if (rows == nullptr)
        return;

    // Fetched on each paint, so a replaced palette takes effect at the next repaint.
    const auto& palette = KRBankPalette::shared();
    const auto width = getWidth();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (palette.menuFill);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (palette.outline);
    // Inset by half of the 1.4 stroke, so the outline is not cut off at the component's edge.
    g.drawRoundedRectangle (bounds.getX() + 0.7f, bounds.getY() + 0.7f, juce::jmax (0.0f, bounds.getWidth() - 1.4f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.4f), 6.0f, 1.4f);

    int y = 4;
    for (int i = 0; i < (int) rows->size(); ++i)
    {
        const auto& row = (*rows)[(size_t) i];
        const auto h = rowHeight (row);
        const auto n = (int) row.cells.size();
        const auto w = n > 0 ? (width - 4) / n : 0;
        // The last cell takes the remainder: at width 150 with three cells the widths are 48, 48
        // and 50.
        const auto cellWidth = [&] (int j) { return j == n - 1 ? width - 2 - (2 + j * w) : w; };

        if (row.separator)
        {
            g.setColour (palette.outlineFaint);
            g.fillRect (10, y + 3, width - 20, 1);
        }
        else if (row.header)
        {
            g.setColour (palette.textDim);
            g.setFont (juce::Font (12.0f));
            if (n == 0)
                g.drawText (row.text, 22, y, width - 38, 18, juce::Justification::centredLeft, true);
            for (int j = 0; j < n; ++j)
                g.drawText (row.cells[(size_t) j].text, j * w + 24, y, cellWidth (j) - 24, 18, juce::Justification::centredLeft, true);
        }
        else if (n == 0)
        {
            if (i == hoverRow)
            {
                g.setColour (palette.menuHoverFill);
                g.fillRect (2, y, width - 4, 22);
            }
            g.setColour (row.enabled ? palette.text : palette.disabledText);
            g.setFont (juce::Font (14.4f));
            g.drawText (row.text, 22, y, width - 38, 22, juce::Justification::centredLeft, true);
            const auto t = (float) y + 11.0f;
            if (row.ticked)
                drawTick (g, 0.0f, t, palette.accent);
            // Only links to a later page get an arrow. On page 2 a link of -100 gives 0 > 2, so a
            // way back has none.
            if (row.id <= -100 && -row.id - 100 > page)
            {
                const auto c = (float) width - 11.0f;
                juce::Path chevron;
                chevron.startNewSubPath (c - 2.5f, t - 4.0f);
                chevron.lineTo (c + 2.0f, t);
                chevron.lineTo (c - 2.5f, t + 4.0f);
                g.setColour (palette.textDim);
                g.strokePath (chevron, juce::PathStrokeType (1.5f));
            }
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                const auto& cell = row.cells[(size_t) j];
                // A cell without a positive id stays blank, text included, but still takes up its
                // column.
                if (cell.id <= 0)
                    continue;
                const auto x0 = 2 + j * w;
                if (i == hoverRow && j == hoverCell)
                {
                    g.setColour (palette.menuHoverFill);
                    g.fillRect (x0, y, cellWidth (j), 22);
                }
                g.setColour (row.enabled ? palette.text : palette.disabledText);
                g.setFont (juce::Font (14.4f));
                g.drawText (cell.text, j * w + 24, y, cellWidth (j) - 24, 22, juce::Justification::centredLeft, true);
                if (cell.ticked)
                    drawTick (g, (float) (x0 - 2), (float) y + 11.0f, palette.accent);
            }
        }
        // Reached for every kind of row, so hidden cells and separators also move the next row
        // down.
        y += h;
    }
}
