#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The card of key and mouse moves that the main menu opens over the editor: sections of rows
// (the moves, then what they do) with a legend of the mouse symbols it uses, in the bank palette
// and the default font. It picks the largest text height between 14.4 and 12 units at which the
// whole card fits the area it is placed in. A click on the card or on its backdrop, a transparent
// cover of the whole editor, closes both. Message thread only.
class ModKeysCard : public juce::Component
{
public:
    enum Modifier { shift = 1, command = 2, option = 4, control = 8 };
    enum Gesture { drag = 0, held = 1, leftClick = 2, leftDoubleClick = 3, rightClick = 4 };

    struct Row
    {
        int modifiers = 0;   // bit set of Modifier
        int gesture = drag;
        juce::String detail;   // may be empty
        juce::String action;
    };

    struct Section
    {
        juce::String title;
        std::vector<Row> rows;
    };

    struct Content
    {
        std::vector<Section> sections;
        juce::String footer;
    };

    // Catches every click around the card; its children (none) take none.
    class Backdrop : public juce::Component
    {
    public:
        Backdrop();
        ~Backdrop() override;
        void mouseDown (const juce::MouseEvent&) override;
        std::function<void()> onClick;
    };

    ModKeysCard();
    ~ModKeysCard() override;

    static Content buildRows();
    void setContent (Content content, int keyStyleToUse);

    void show();
    void hide();
    void placeIn (juce::Rectangle<int> area);

    // The card's size when laid out at a body font height, under the current legend limit; also
    // leaves that layout in the cache.
    juce::Point<int> layoutAt (float bodyHeight);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr float largestFontSize = 14.4f, smallestFontSize = 12.0f;
    static constexpr float titleFontHeight = 12.0f;
    static constexpr int areaInset = 16;   // what placeIn leaves free around the card

    std::function<void()> onClose;   // after a click or hide closed a visible card
    Backdrop backdrop;
    std::vector<Section> sections;
    juce::String footer;
    int keyStyle = 1;   // 1: modifiers written as words, the one style the editor asks for
    float fontSize = largestFontSize;
    int lineHeight = 20;
    int headerHeight = 18;
    int margin = 14;
    int actionGap = 12;
    int columnGap = 24;
    float legendMaxWidth = 1.0e9f;
    size_t legendSplit = 0;   // first legend entry of the second line; 0 = one line

    struct ColumnLayout
    {
        float x = 0.0f, movesWidth = 0.0f, actionWidth = 0.0f;
    };
    std::vector<ColumnLayout> columns;                   // one per section, from the last layout
    std::vector<std::vector<juce::Rectangle<float>>> rowBoxes;   // per section and row
    int maxRows = 0;

private:
    enum class LegendEntry { leftClick, rightClick, twice };

    std::vector<LegendEntry> legendEntries() const;
    float legendEntryWidth (LegendEntry, const juce::Font&) const;
    float legendLineWidth (size_t from, size_t to, const juce::Font&) const;
    float movesWidth (const Row&, const juce::Font&) const;
    float drawMoves (juce::Graphics&, const Row&, const juce::Font&, float x, float baseline) const;
    float drawSymbol (juce::Graphics&, int gesture, const juce::Font&, float x, float baseline) const;
    static bool fits (juce::Point<int> cardSize, juce::Point<int> usable) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModKeysCard)
};
