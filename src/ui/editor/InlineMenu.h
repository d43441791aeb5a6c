#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Every menu of the editor: a plain child of the editor drawn in the bank palette, with pages in
// place of submenus, hover help, full keyboard control and a transparent backdrop that closes it
// on any click outside. No native or JUCE pop-up window is ever opened, which some hosts' windows
// do not survive. Message thread only.
class InlineMenu : public juce::Component
{
public:
    struct Cell
    {
        int id = 0;   // selectable only above 0
        juce::String text;
        bool ticked = false;
        juce::String help;
    };

    struct Item
    {
        int id = 0;   // -100 and below: a link to page (-id - 100)
        juce::String text;
        bool enabled = true;
        bool ticked = false;
        bool separator = false;
        bool header = false;
        juce::String help;
        std::vector<Cell> cells;   // when not empty, the row is its cells
    };

    using Page = std::vector<Item>;

    class Backdrop : public juce::Component
    {
    public:
        std::function<void()> onClick;
        void mouseDown (const juce::MouseEvent&) override  { if (onClick != nullptr) onClick(); }
    };

    static Item makeItem (int id, const juce::String& text, bool enabled = true, bool ticked = false, const juce::String& help = {});
    static Item makeHeader (const juce::String& text);
    static Item makeSeparator();
    static Cell makeCell (int id, const juce::String& text, bool ticked = false, const juce::String& help = {});
    static Item makeRow (std::vector<Cell> cells);
    static Item makeHeaderRow (const juce::StringArray& texts);

    InlineMenu();
    ~InlineMenu() override;

    void show (juce::Component* parent, juce::Point<int> anchorPoint, juce::Rectangle<int> stayInside,
               std::vector<Page> newPages, std::function<void (int)> chosen);
    void show (juce::Component* parent, juce::Point<int> anchorPoint, juce::Rectangle<int> stayInside,
               Page singlePage, std::function<void (int)> chosen);
    void close();
    void showPage (int index);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    static bool isSelectable (const Item& item) noexcept;
    static int rowHeight (const Item& item) noexcept  { return item.separator ? 7 : (item.header ? 18 : 22); }

    // The row (and cell, -1 for rows without cells) under a point of the menu; -1 when none.
    int rowAt (juce::Point<int> p) const;
    int cellAt (int row, int x) const;
    int rowTop (int row) const;

    std::function<void (const juce::String&)> onHoverHelp;
    Backdrop backdrop;
    std::vector<Page> pages;
    int page = 0;
    int hoverRow = -1, hoverCell = -1;
    juce::Point<int> anchor;
    juce::Rectangle<int> area;
    juce::Point<int> lastChoicePoint;
    std::function<void (int)> onChosen;

private:
    const Page* currentPage() const noexcept;
    void layout();
    void publishHelp();
    void choose (int id);
    bool activate (int row, int cell, juce::Point<int> at);
    int firstSelectableCell (const Item& item, int preferred) const;
    void hover (int row, int cell);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineMenu)
};
