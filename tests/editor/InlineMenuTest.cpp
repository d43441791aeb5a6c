// The editor's in-window menu: placement inside its area, pages, keys, cell hit-testing, and the
// editor opening it in design units.

#include "ControlsTestSupport.h"
#include "ProcessorFixture.h"
#include "UiTestSupport.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/editor/InlineMenu.h"
#include "ui/editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using M = InlineMenu;

// Shows the menu inside a plain parent of the editor's design size, so placement, paging, keys and
// cell hits can be checked without an editor. Tests open a set of pages, click or press keys
// through the menu's own callbacks, and read its state or the ids collected in chosen. A choice
// closes the menu and empties its pages, so row positions have to be read before it. The last test
// opens the same menu through a real editor at twice the size.
struct MenuInParent : ::testing::Test
{
    MenuInParent() { parent.setSize (1442, 643); }

    // On page 0 the rows are 0 Version, 1 separator, 2 header, 3 disabled, 4 Manuals and 5 Help
    // lines; the tests use these indices. Negative ids are page links: -101 leads to page 1 and
    // -100 back to page 0.
    std::vector<M::Page> mainPages()
    {
        return { { M::makeItem (1, "Version", true, false, "Shows the version."), M::makeSeparator(),
                   M::makeHeader ("HELP"), M::makeItem (2, "Disabled", false), M::makeItem (-101, "Manuals"),
                   M::makeItem (18, "Help lines", true, true, "Shows a help line.") },
                 { M::makeItem (-100, "<  Back"), M::makeItem (8, "English") } };
    }

    // The parent's whole area is the room the menu may use, and chosen ids are appended, so a test
    // also notices a choice reported twice.
    void open (std::vector<M::Page> pages, juce::Point<int> at = { 100, 100 })
    {
        menu.show (&parent, at, parent.getLocalBounds(), std::move (pages), [this] (int id) { chosen.push_back (id); });
    }

    // Aims 5 pixels below the row's top, which falls inside even the lowest row, the 7-pixel
    // separator.
    void clickRow (int row, int x = 30)
    {
        const auto y = menu.rowTop (row) + 5;
        menu.mouseUp (uitest::mouseEvent (menu, { (float) x, (float) y }));
    }

    // The result tells whether the menu used the key.
    bool press (int key) { return menu.keyPressed (juce::KeyPress (key)); }

    juce::Component parent;
    M menu;
    std::vector<int> chosen;
};
} // namespace

TEST_F (MenuInParent, PageLinksTurnThePageAndBackOrLeftReturns)
{
    open (mainPages());
    EXPECT_TRUE (menu.isVisible());
    clickRow (4);   // Manuals
    EXPECT_EQ (menu.page, 1);
    EXPECT_TRUE (chosen.empty());
    clickRow (0);   // Back
    EXPECT_EQ (menu.page, 0);
    // There is no page before the first, so Left is not used and may go elsewhere.
    EXPECT_FALSE (press (juce::KeyPress::leftKey));

    menu.showPage (1);
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_EQ (menu.page, 0);
    // A page that does not exist is ignored and the current one stays.
    menu.showPage (7);
    EXPECT_EQ (menu.page, 0);

    // Worked out before the click, because the choice empties the pages that rowTop measures.
    const auto clickedAt = parent.getLocalPoint (&menu, juce::Point<int> (30, menu.rowTop (5) + 5));
    clickRow (5);
    EXPECT_EQ (chosen, std::vector<int> { 18 });
    EXPECT_FALSE (menu.isVisible());
    EXPECT_TRUE (menu.pages.empty());
    EXPECT_EQ (menu.lastChoicePoint, clickedAt);
}

TEST_F (MenuInParent, OnlyALinkToALaterPageShowsAChevron)
{
    open (mainPages());
    // The strip where a chevron is drawn: 10 pixels wide, starting 16 from the right edge, and one
    // 22-pixel row high.
    const auto chevronArea = [this] (int row) { return juce::Rectangle<int> (menu.getWidth() - 16, menu.rowTop (row), 10, 22); };
    auto image = menu.createComponentSnapshot (menu.getLocalBounds());
    const auto fill = KRBankPalette::shared().menuFill;
    EXPECT_GT (uitest::countInk (image, chevronArea (4), fill), 0);   // Manuals
    EXPECT_EQ (uitest::countInk (image, chevronArea (0), fill), 0);   // Version

    menu.showPage (1);
    image = menu.createComponentSnapshot (menu.getLocalBounds());
    // Back is a link as well, but to an earlier page, so it gets no chevron.
    EXPECT_EQ (uitest::countInk (image, chevronArea (0), fill), 0);   // Back
}

TEST_F (MenuInParent, DeadRowsKeepTheMenuOpenAndEscapeOrAClickOutsideChooseNothing)
{
    open (mainPages());
    for (const int row : { 1, 2, 3 })   // separator, header, disabled
        clickRow (row);
    EXPECT_TRUE (menu.isVisible());
    EXPECT_TRUE (chosen.empty());

    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_FALSE (menu.isVisible());

    open (mainPages());
    EXPECT_TRUE (menu.backdrop.isVisible());
    // The backdrop receives the clicks that miss the menu; it has to close the menu and then hide
    // itself, or it would go on catching clicks.
    menu.backdrop.mouseDown (uitest::mouseEvent (menu.backdrop, { 1000.0f, 600.0f }));
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (menu.backdrop.isVisible());
    EXPECT_TRUE (chosen.empty());
}

TEST_F (MenuInParent, KeysSkipDeadRowsAndReturnChoosesTheHoveredRow)
{
    open (mainPages());
    // With nothing hovered Up is used but selects no row, while Down starts at row 0.
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (menu.hoverRow, -1);
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (menu.hoverRow, 0);
    press (juce::KeyPress::downKey);
    EXPECT_EQ (menu.hoverRow, 4);   // past the separator, header and disabled row
    // Right on a hovered page link turns the page, as a click on it would.
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (menu.page, 1);
    EXPECT_FALSE (press ('x'));

    press (juce::KeyPress::leftKey);
    EXPECT_TRUE (press (juce::KeyPress::endKey));
    EXPECT_EQ (menu.hoverRow, 5);
    press (juce::KeyPress::homeKey);
    EXPECT_EQ (menu.hoverRow, 0);
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (chosen, std::vector<int> { 1 });
    // Return has no mouse position, so the choice point is taken from the row: 4 pixels of top
    // margin plus half of a 22-pixel row gives y = 15.
    EXPECT_EQ (menu.lastChoicePoint, parent.getLocalPoint (&menu, juce::Point<int> (22, 4 + 11)));

    open (mainPages());
    // Opening the menu again clears the hover, so Return finds no row and is not used.
    EXPECT_FALSE (press (juce::KeyPress::returnKey));   // nothing hovered
}

TEST_F (MenuInParent, PlacementStaysInsideTheAreaAndLongTextsAreCappedAt380)
{
    open (mainPages(), { 100, 100 });
    EXPECT_EQ (menu.getPosition(), juce::Point<int> (100, 100));
    const auto h = menu.getHeight();
    // Margins of 8, four text rows of 22, a separator of 7 and a header of 18 make 121.
    EXPECT_EQ (h, 8 + 22 + 7 + 18 + 22 + 22 + 22);
    EXPECT_GE (menu.getWidth(), 150);

    open (mainPages(), { 1400, 630 });   // near the right and bottom edges: left of the edge, upwards
    // At least 150 wide, the menu cannot start at 1400 in a room of 1442, so its right edge goes 4
    // inside the room. Downwards it would end at 630 + 121 = 751, past 643, so it opens upwards
    // with its bottom on the anchor, at y = 509.
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (1442 - menu.getWidth() - 4, 630 - h, menu.getWidth(), h));

    // Taller than the room either way: pinned 4 above the bottom, beside the anchor.
    M::Page tall;
    for (int i = 0; i < 40; ++i)
        tall.push_back (M::makeItem (i + 1, "Row " + juce::String (i)));
    open ({ tall }, { 200, 300 });
    EXPECT_EQ (menu.getHeight(), 8 + 40 * 22);
    // 40 rows make 888 pixels, and 643 - 888 - 4 = -249 would put the top outside the room, so the
    // limit of 4 applies.
    EXPECT_EQ (menu.getY(), juce::jmax (4, 643 - menu.getHeight() - 4));
    // The menu covers the anchor's height, so it starts 4 to the right of the anchor point.
    EXPECT_EQ (menu.getX(), 204);

    open ({ { M::makeItem (1, juce::String::repeatedString ("W", 120)) } });
    EXPECT_EQ (menu.getWidth(), 380);

    // A choice whose callback opens another menu leaves the new one open.
    menu.show (&parent, { 100, 100 }, parent.getLocalBounds(), M::Page { M::makeItem (5, "Next") },
               [this] (int) { open ({ { M::makeItem (6, "Second") } }); });
    // The menu has to close before it runs the callback; closing afterwards would shut the second
    // menu and empty its pages.
    clickRow (0);
    EXPECT_TRUE (menu.isVisible());
    ASSERT_EQ (menu.pages.size(), 1u);
    EXPECT_EQ (menu.pages[0][0].text, "Second");
}

TEST_F (MenuInParent, CellsAreHitByEqualWidthsAndOnlyCellsWithAnIdCount)
{
    open ({ { M::makeHeaderRow ({ "A", "B", "C" }),
              M::makeRow ({ M::makeCell (11, "one", false, "first"), M::makeCell (0, "gap"), M::makeCell (13, "three", true, "third") }) } });
    const auto width = menu.getWidth();
    // Cells share the width less 2 pixels on each side. At a width of 154 each is 50 wide: cell 0
    // covers 2 to 51, cell 1 covers 52 to 101 and cell 2 covers 102 to 151.
    const auto w = (width - 4) / 3;
    struct Case { int x; int cell; };
    // The x values sit on the edges: the last pixel before the cells, the first and last of cell
    // 0, the first of the cell without an id, the ends of cell 2 and the first pixel beyond it.
    const Case cases[] { { 1, -1 }, { 2, 0 }, { 1 + w, 0 }, { 2 + w, -1 }, { 2 + 2 * w, 2 }, { width - 3, 2 }, { width - 2, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (menu.cellAt (1, c.x), c.cell) << c.x;
    EXPECT_EQ (menu.rowAt ({ 30, menu.rowTop (0) + 3 }), -1);   // the header row

    juce::String help;
    menu.onHoverHelp = [&] (const juce::String& text) { help = text; };
    menu.mouseMove (uitest::mouseEvent (menu, { (float) (3 + 2 * w), (float) menu.rowTop (1) + 5 }));
    EXPECT_EQ (help, "third");
    // Left passes over cell 1, whose id is 0, and lands on cell 0; the help text follows the keys
    // as it follows the mouse.
    EXPECT_TRUE (press (juce::KeyPress::leftKey));   // the previous cell with an id
    EXPECT_EQ (menu.hoverCell, 0);
    EXPECT_EQ (help, "first");
    menu.mouseExit (uitest::mouseEvent (menu, { 0.0f, 0.0f }));
    EXPECT_TRUE (help.isEmpty());

    // The click chooses nothing and leaves the menu open, which the next click relies on.
    clickRow (1, 3 + w);   // the cell without an id
    EXPECT_TRUE (chosen.empty());
    clickRow (1, 3 + 2 * w);
    EXPECT_EQ (chosen, std::vector<int> { 13 });
}

TEST (EditorInlineMenu, OpensInDesignUnitsAtTwiceTheSizeAndRoutesItsHelp)
{
    auto processor = makeVst3Processor();
    auto editor = std::make_unique<PluginEditor> (*processor);
    // Twice 1442 x 643, so a point given in editor pixels is halved into design units: (400, 600)
    // becomes the anchor (200, 300).
    editor->setSize (2884, 1286);
    SharedFlags::tooltipsOn = 1;

    int picked = 0;
    editor->showInlineMenu (nullptr, { 400, 600 }, { InlineMenu::makeItem (3, "Three", true, false, "help of three") },
                            [&] (int id) { picked = id; });
    auto& menu = editor->inlineMenu;
    EXPECT_TRUE (menu.isVisible());
    EXPECT_EQ (menu.anchor, juce::Point<int> (200, 300));
    // The menu stays above the help line; its backdrop covers the whole window.
    EXPECT_EQ (menu.area, juce::Rectangle<int> (0, 0, 1442, 615));
    EXPECT_TRUE (editor->getLocalArea (&menu.backdrop, menu.backdrop.getLocalBounds()).contains (editor->getLocalBounds()));
    EXPECT_EQ (editor->getLocalArea (&menu, menu.getLocalBounds()).getPosition(), juce::Point<int> (400, 600));

    // Menu events use the menu's own units even at double size: y = 10 lies in the first row,
    // which covers 4 to 26.
    menu.mouseMove (uitest::mouseEvent (menu, { 30.0f, 10.0f }));
    EXPECT_EQ (editor->tooltipStrip.getText(), "help of three");
    menu.mouseUp (uitest::mouseEvent (menu, { 30.0f, 10.0f }));
    EXPECT_EQ (picked, 3);
    editor.reset();
    SharedFlags::tooltipsOn = 0;
}
