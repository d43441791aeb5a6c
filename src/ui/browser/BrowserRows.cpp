// The rows of the browser's two lists: how they are painted, what a click, a held press and the
// star do, what a row carries when dragged, and the selected preset's information line.

#include "KRBankBrowser.h"
#include "shared/Identifiers.h"
#include "store/KRBankStore.h"
#include "ui/editor/KRBankPalette.h"

using q7384p::KRBankStore;

namespace
{
// The interface faces have no glyphs for the star or the search sign (and no fallback), so
// those are drawn as paths in a square where the glyph would stand.
juce::Path starPath (juce::Rectangle<float> square)
{
    const auto centre = square.getCentre();
    const auto outer = square.getWidth() * 0.5f;
    // Outer and inner corners alternate, ten in all; this ratio sets how deep the notches between
    // the points are.
    const auto inner = outer * 0.42f;
    constexpr auto pi = juce::MathConstants<float>::pi;

    juce::Path star;
    for (int i = 0; i < 10; ++i)
    {
        // Each step is a fifth of pi, 36 degrees. For i = 0 the angle is -pi/2, where the sine is
        // -1, and since y grows downwards that is the top.
        const auto angle = ((float) i / 5.0f - 0.5f) * pi;   // the first point up
        const auto radius = i % 2 == 0 ? outer : inner;
        const juce::Point<float> corner { centre.x + std::cos (angle) * radius, centre.y + std::sin (angle) * radius };
        if (i == 0)
            star.startNewSubPath (corner);
        else
            star.lineTo (corner);
    }
    star.closeSubPath();
    return star;
}

void drawStar (juce::Graphics& g, juce::Rectangle<float> square, bool filled)
{
    const auto star = starPath (square);
    // The outline grows with the square but never goes below one pixel: a side of 20 gives 1.4, a
    // side of 10 stays at 1. The colour is whatever the caller has set.
    if (filled)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (juce::jmax (1.0f, square.getWidth() * 0.07f)));
}

void drawSearchSign (juce::Graphics& g, juce::Rectangle<float> square)
{
    const auto stroke = juce::jmax (1.0f, square.getWidth() * 0.1f);
    // In a square of side 100 the lens runs from 18 to 62 both ways, which leaves the lower right
    // free for the handle.
    const auto lens = square.reduced (square.getWidth() * 0.18f).withTrimmedRight (square.getWidth() * 0.2f)
                                                               .withTrimmedBottom (square.getWidth() * 0.2f);
    g.drawEllipse (lens, stroke);
    // 0.35 of the lens's size along each axis is just about its rim on the diagonal. For a lens of
    // 44 centred at 40 the handle starts at 55.4 and runs to 88.
    const auto from = lens.getCentre() + juce::Point<float> (lens.getWidth(), lens.getHeight()) * 0.35f;
    g.drawLine ({ from, square.reduced (square.getWidth() * 0.12f).getBottomRight() }, stroke);
}

// Draws text whose first character may be the star or the search sign.
void drawRowText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font)
{
    auto rest = text;
    // An empty text gives the null character here, so it takes the plain path.
    const auto first = text[0];
    if (first == 0x2605 || first == 0x2315)
    {
        const auto side = font.getHeight();
        // Narrowing first keeps the square at the left end; centring then only changes its height
        // to match.
        const auto square = area.toFloat().withWidth (side).withSizeKeepingCentre (side, side);
        if (first == 0x2605)
            drawStar (g, square, true);
        else
            drawSearchSign (g, square);
        // Rounded up, so the remaining text cannot start inside the sign.
        area.removeFromLeft ((int) std::ceil (side));
        rest = text.substring (1);
    }
    g.setFont (font);
    g.drawText (rest, area, juce::Justification::centredLeft, true);
}

const juce::String& middleDotSeparator()
{
    static const auto text = juce::String::fromUTF8 (" \xc2\xb7 ");   // space, middle dot, space
    return text;
}

juce::String channelModeName (int mode)
{
    static const juce::StringArray names { "MID", "SIDE", "L", "R" };
    // Modes 1 to 4 are the names in order, so 2 gives SIDE. Zero passes the first test and needs
    // the second, or it would read index -1; zero and anything outside the range give NONE.
    return juce::isPositiveAndNotGreaterThan (mode, 4) && mode > 0 ? names[mode - 1] : juce::String ("NONE");
}
} // namespace

//==================================================================================================
void KRBankBrowser::setUpRows()
{
    // Moving by keys loads the preset as well as showing its information; mouse clicks take their
    // own way through listBoxItemClicked, where the star can be hit instead.
    files.onRowChangedByKeys = [this] (int row) { updateSelectionInfo (row); loadPresetAtRow (row, false); };
    filesHold.onHold = [this] (const juce::MouseEvent& e) { heldOnFiles (e); };
    catsHold.onHold = [this] (const juce::MouseEvent& e) { heldOnCats (e); };
}

//==================================================================================================
juce::Rectangle<int> KRBankBrowser::starSquare (int rowHeight)
{
    // Painting and hit testing share this square, so a change here moves both. A row of 24 gives a
    // margin of 3 and a side of 18; very low rows still get at least one pixel of each.
    const auto b = juce::jmax (1, rowHeight / 8);
    const auto side = juce::jmax (1, rowHeight - 2 * b);
    return { b, b, side, side };
}

bool KRBankBrowser::isInStarSquare (juce::Point<int> positionInRow, int rowHeight)
{
    // The right and bottom edges are outside: in a row of 24, x from 3 to 20 hits the star and 21
    // already belongs to the name.
    const auto square = starSquare (rowHeight);
    return positionInRow.x >= square.getX() && positionInRow.x < square.getRight()
        && positionInRow.y >= square.getY() && positionInRow.y < square.getBottom();
}

bool KRBankBrowser::isRowFavourite (int row) const
{
    if (! juce::isPositiveAndBelow (row, viewFiles.size()))
        return false;
    // Favourites are compared by their path within the bank, ignoring case. A file for which that
    // path is empty is never shown as starred.
    const auto relative = KRBankStore::bankRelativePath (viewFiles[row]);
    return relative.isNotEmpty() && favourites.contains (relative, true);
}

juce::String KRBankBrowser::folderColumnText (int row) const
{
    // Only the Favorites and Search views fill this column. An empty folder list has no root to
    // measure from.
    if (viewMode == 0 || ! juce::isPositiveAndBelow (row, viewFiles.size()) || folders.isEmpty())
        return {};

    // The first folder is the bank's root, so a preset lying directly in it reads "root"; for
    // others each slash of the relative path becomes a middle dot.
    const auto folder = viewFiles[row].getParentDirectory();
    if (folder == folders[0])
        return "root";
    return folder.getRelativePathFrom (folders[0]).replace ("/", middleDotSeparator());
}

void KRBankBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    runThemeHook();
    // A list box may ask for rows beyond the last one, which must not be looked up.
    if (! juce::isPositiveAndBelow (row, viewFiles.size()))
        return;

    const auto& p = KRBankPalette::shared();
    const auto h = (float) height;

    if (rowIsSelected)
    {
        g.setColour (p.selectionFill);
        g.fillRect (0, 0, width, height);
    }

    const auto square = starSquare (height);
    const auto favourite = isRowFavourite (row);
    g.setColour (favourite ? p.accent : p.textDim);
    drawStar (g, square.toFloat().withSizeKeepingCentre ((float) square.getWidth() * 0.95f, (float) square.getHeight() * 0.95f),
              favourite);

    // For a row of height 24 the square ends at 21 and the name starts at 28, after a gap of 0.3
    // of the height.
    const auto textLeft = square.getWidth() + square.getX() + juce::roundToInt (0.3f * h);
    auto textRight = width - juce::roundToInt (0.2f * h);

    if (const auto folderText = folderColumnText (row); folderText.isNotEmpty())
    {
        const juce::Font font (0.5f * h);
        // The folder text gets its own width plus some padding, but at most half the room, so a
        // long path cannot push the name out. In a row 300 wide and 24 high that limit is 133
        // pixels.
        const auto columnWidth = juce::jmin ((textRight - textLeft) / 2,
                                             (int) std::ceil (font.getStringWidthFloat (folderText)) + juce::roundToInt (0.4f * h));
        const auto columnRight = width - square.getWidth();
        g.setColour (p.textDim);
        g.setFont (font);
        g.drawText (folderText, columnRight - columnWidth, 0, columnWidth, height, juce::Justification::centredRight, true);
        textRight -= columnWidth;
    }

    g.setColour (p.text);
    g.setFont (juce::Font (0.6f * h));
    // A very narrow row could make the width negative, so it stops at zero.
    g.drawText (viewFiles[row].getFileNameWithoutExtension(), textLeft, 0, juce::jmax (0, textRight - textLeft), height,
                juce::Justification::centredLeft, true);
}

//==================================================================================================
void KRBankBrowser::selectedRowsChanged (int)
{
    // The row before this change is kept so that a click on a star can put the selection back.
    previousFileRow = currentFileRow;
    currentFileRow = files.getSelectedRow();
    // Cleared on each change, so a selection made by keys or by code is not taken for the work of
    // an earlier press.
    selectionMouseDownTime = {};
    selectionByMouse = false;

    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
        {
            // The time of the press identifies it: listBoxItemClicked compares it with the click's
            // own to learn whether that same press selected the row.
            selectionByMouse = true;
            selectionMouseDownTime = source.getLastMouseDownTime();
            break;
        }
}

void KRBankBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // A press on an unselected row selects it first, so its own click must not undo another one.
    const bool thisClickSelected = selectionByMouse && row == currentFileRow && selectionMouseDownTime != juce::Time()
                                && selectionMouseDownTime == e.mouseDownTime;
    // Used up by this click, whichever way the method returns; a later click needs a new selection
    // change to count.
    selectionByMouse = false;

    // The held press already opened its menu: its release is no click.
    if (filesHold.fired && filesHold.firedPressTime == e.mouseDownTime && ! e.mods.isRightButtonDown())
        return;

    // The file list is now the one in use; doRename reads this flag to tell a missing preset
    // selection from a chosen folder.
    catsActive = false;

    if (e.mods.isRightButtonDown())
    {
        // The row is selected before its menu opens, so the menu and the selection speak of the
        // same preset.
        files.selectRow (row);
        showFileMenu (row, e);
        updateSelectionInfo (row);
        return;
    }

    // Anywhere beside the star loads the preset; a click on the star goes on below and loads
    // nothing.
    if (! juce::isPositiveAndBelow (row, viewFiles.size()) || ! isInStarSquare (e.getPosition(), files.getRowHeight()))
    {
        updateSelectionInfo (row);
        loadPresetAtRow (row, false);
        return;
    }

    toggleStar (row);
    // Starring should leave the selection alone. With row 3 selected, a press on the star of row 7
    // first selects 7; after the toggle, 3 is selected again without scrolling. If there was no
    // usable earlier row, nothing stays selected.
    if (thisClickSelected)
    {
        if (juce::isPositiveAndBelow (previousFileRow, viewFiles.size()) && previousFileRow != row)
            files.selectRow (previousFileRow, true);
        else
            files.deselectAllRows();
    }
}

void KRBankBrowser::heldOnFiles (const juce::MouseEvent& replayed)
{
    // Row lookup needs the list's own coordinates, so the event is converted first. A position
    // without a row is treated as a click on the background.
    const auto e = replayed.getEventRelativeTo (&files);
    const auto row = files.getRowContainingPosition (e.x, e.y);
    if (juce::isPositiveAndBelow (row, viewFiles.size()))
        listBoxItemClicked (row, e);
    else
        backgroundClicked (e);
}

void KRBankBrowser::heldOnCats (const juce::MouseEvent& replayed)
{
    const auto e = replayed.getEventRelativeTo (&cats);
    const auto row = cats.getRowContainingPosition (e.x, e.y);
    // Two fixed rows, Favorites and Search, stand before the folders: three folders make rows 0 to
    // 4 valid.
    if (juce::isPositiveAndBelow (row, folders.size() + 2))
        catModel.listBoxItemClicked (row, e);
    else
        catModel.backgroundClicked (e);
}

juce::var KRBankBrowser::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // Only a single valid row can be dragged; the empty value means that no drag starts.
    if (rows.size() != 1 || ! juce::isPositiveAndBelow (rows[0], viewFiles.size()))
        return {};
    return viewFiles[rows[0]].getFullPathName();
}

//==================================================================================================
void KRBankBrowser::toggleStar (int row)
{
    if (! juce::isPositiveAndBelow (row, viewFiles.size()))
        return;

    // Held as a copy, because the status at the end still names the file after the favourites have
    // changed.
    const auto file = viewFiles[row];
    juce::String error;
    // One call serves both directions, and its result tells whether the file is now starred. On an
    // error the method stops before the browser's own list is touched.
    const auto starred = KRBankStore::addFavourite (file, error);
    if (error.isNotEmpty())
    {
        setStatus (error);
        return;
    }

    // Read back from the store, so the painted stars and the count come from what it holds now.
    favourites = KRBankStore::favourites();
    // The list changes only after the click that changed it has finished.
    if (viewMode == 0)
        files.repaintRow (row);
    else
        rebuildViewLater();
    // The Favorites row shows the number of stars, so it is out of date after each toggle.
    cats.repaint();

    setStatus ("\"" + file.getFileNameWithoutExtension() + "\" " + (starred ? "starred." : "un-starred."));
}

void KRBankBrowser::updateSelectionInfo (int row)
{
    // Emptied first, so a row outside the list leaves no information from the preset before it.
    selectionInfo.clear();

    if (juce::isPositiveAndBelow (row, viewFiles.size()))
    {
        q7384p::Preset preset;
        if (! KRBankStore::readPreset (viewFiles[row], preset))
        {
            selectionInfo = unreadableInfo;
        }
        else
        {
            auto text = preset.note;
            if (preset.channelMode != 0)
            {
                const auto mode = channelModeName (preset.channelMode);
                // The role is put in front only if the note does not already open with it. In mode
                // 2 the note "warm" becomes "[role: SIDE]  warm", while one starting "Saved in
                // SIDE mode." stays as it is.
                if (! text.startsWith ("Saved in " + mode + " mode."))
                    text = "[role: " + mode + "]  " + text;
            }
            // Tags are added last and so stand before the role as well as the note.
            if (! preset.tags.isEmpty())
                text = preset.tags.joinIntoString (", ") + juce::String::fromUTF8 ("  \xc2\xb7  ") + text;
            selectionInfo = text;
        }
    }

    repaint();
}

//==================================================================================================
KRBankBrowser::CatModel::~CatModel() = default;

juce::String KRBankBrowser::categoryRowText (int row) const
{
    // The star must stay the first character: drawRowText looks only there for a sign to draw as a
    // path.
    if (row == 0)
        return juce::String::charToString ((juce::juce_wchar) 0x2605) + "  Favorites (" + juce::String (favourites.size()) + ")";
    if (row == 1)
        return juce::String::charToString ((juce::juce_wchar) 0x2315)
             + (viewMode == 2 ? "  Search (" + juce::String (matchCount) + ")" : juce::String ("  Search (type above)"));
    // List rows run two ahead of the folder index, so row 2 is the root, which shows a fixed text
    // in place of its directory name.
    if (! juce::isPositiveAndBelow (row - 2, folders.size()))
        return {};
    return row == 2 ? juce::String ("All / root") : folders[row - 2].getFileName();
}

int KRBankBrowser::categoryRowTextX (int row, int h) const
{
    const auto x0 = juce::roundToInt (0.4f * (float) h);
    if (row < 2)
        return x0;
    // Each level of depth moves the text in by about a third of the row height. At height 24 the
    // base is 10 and a step is 8, so a folder two levels down starts at 26.
    return x0 + folderDepth (row - 2) * juce::roundToInt (0.6f * (float) h * 0.55f);
}

void KRBankBrowser::CatModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    owner.runThemeHook();
    if (! juce::isPositiveAndBelow (row, getNumRows()))
        return;

    const auto& p = KRBankPalette::shared();
    const auto h = (float) height;

    if (rowIsSelected)
    {
        g.setColour (p.selectionFill);
        g.fillRect (0, 0, width, height);
    }
    // Drawn after the selection, so a row that is both selected and the drop target shows as the
    // target.
    if (row == owner.dropRow)
    {
        g.setColour (p.selectionEdge);
        g.fillRect (0, 0, width, height);
        g.setColour (p.accent);
        g.drawRect (0, 0, width, height, juce::jmax (1, juce::roundToInt (0.1f * h)));
    }

    if (row == 0)
        g.setColour (p.accent);
    else if (row == 1)
        g.setColour (owner.viewMode == 2 ? p.accent : p.textDim);
    else
        g.setColour (rowIsSelected ? p.text : p.textDim);

    const auto x = owner.categoryRowTextX (row, height);
    const auto right = width - juce::roundToInt (0.2f * h);
    // Uses the same text and left edge that the owner works out for the row, with the width held
    // at zero or more.
    drawRowText (g, owner.categoryRowText (row), { x, 0, juce::jmax (0, right - x), height },
                 juce::Font (0.6f * h, rowIsSelected ? juce::Font::bold : juce::Font::plain));
}

void KRBankBrowser::CatModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // The release that ends a held press must not choose the category again; a right click is let
    // through.
    if (owner.catsHold.fired && owner.catsHold.firedPressTime == e.mouseDownTime && ! e.mods.isRightButtonDown())
        return;
    // Chosen before the menu is shown, so the menu opens on a row that is already the current one.
    owner.chooseCategory (row, true);
    if (e.mods.isRightButtonDown())
        owner.showCatMenu (row, e);
}

juce::var KRBankBrowser::CatModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // The root cannot be moved, so only the folders below it drag.
    if (rows.size() != 1 || rows[0] < 3 || rows[0] - 2 >= owner.folders.size())
        return {};
    // The prefix sets a folder apart from a preset, whose drag carries the bare path. Row 3 is the
    // first that drags and stands for folders[1].
    return ProductStrings::folderDragPrefix + owner.folders[rows[0] - 2].getFullPathName();
}
