// The card of key and mouse moves on its own: the text height it picks for an area, the legend
// split, and closing by a click on the card or around it.

#include "ControlsTestSupport.h"
#include "UiTestSupport.h"
#include "ui/editor/ModKeysCard.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Short rows under a legend of all three mouse symbols: the legend is the widest line, so narrow
// areas split it.
ModKeysCard::Content legendHeavyContent()
{
    ModKeysCard::Content content;
    content.sections.push_back ({ "Keys", { { 0, ModKeysCard::leftClick, {}, "a" }, { 0, ModKeysCard::rightClick, {}, "b" },
                                            { 0, ModKeysCard::leftDoubleClick, {}, "c" } } });
    return content;
}

struct CardWithContent : ::testing::Test
{
    CardWithContent() { card.setContent (ModKeysCard::buildRows(), 1); }

    // Whether the card fits the area's usable part when laid out at a height of whole tenths,
    // with the legend on one line or split to fit the usable width.
    bool fitsAt (int tenths, juce::Rectangle<int> area, bool legendSplitAllowed)
    {
        const auto savedLimit = card.legendMaxWidth;
        card.legendMaxWidth = legendSplitAllowed ? (float) (area.getWidth() - ModKeysCard::areaInset - 2 * card.margin) : 1.0e9f;
        const auto size = card.layoutAt ((float) tenths / 10.0f);
        card.legendMaxWidth = savedLimit;
        return size.x <= area.getWidth() - ModKeysCard::areaInset && size.y <= area.getHeight() - ModKeysCard::areaInset;
    }

    uitest::ProductFontsInstalled fonts;
    ModKeysCard card;
};
} // namespace

TEST_F (CardWithContent, PicksTheLargestHeightThatFitsEveryArea)
{
    // What a search by hand finds for an area: the first height of 14.4, 14.3 ... 12 that fits
    // with the legend on one line; else the first that fits with it split; else 12, overflowing.
    enum class Fit { whole, split, overflow };
    const auto expectedFor = [this] (juce::Rectangle<int> area) -> std::pair<int, Fit>
    {
        for (const auto fit : { Fit::whole, Fit::split })
            for (int tenths = 144; tenths >= 120; --tenths)
                if (fitsAt (tenths, area, fit == Fit::split))
                    return { tenths, fit };
        return { 120, Fit::overflow };
    };

    const struct { ModKeysCard::Content content; int widestArea, widthStep; } contents[] {
        { ModKeysCard::buildRows(), 1442, 31 },
        { legendHeavyContent(), 400, 5 },   // its legend splits only in a narrow band of widths
    };
    std::map<Fit, int> seen;
    for (const auto& [content, widestArea, widthStep] : contents)
    {
        card.setContent (content, 1);
        for (int width = 60; width <= widestArea; width += widthStep)
            for (int height = 60; height <= 643; height += 23)
            {
                const juce::Rectangle<int> area { 7, 3, width, height };
                const auto [tenths, fit] = expectedFor (area);
                card.placeIn (area);
                ++seen[fit];

                const auto where = area.toString();
                ASSERT_EQ (juce::roundToInt (card.fontSize * 10.0f), tenths) << where;
                const auto fits = card.getWidth() <= width - 16 && card.getHeight() <= height - 16;
                EXPECT_EQ (fits, fit != Fit::overflow) << where;
                if (fit == Fit::whole)
                    EXPECT_EQ (card.legendSplit, 0u) << where;
                if (fit == Fit::split)
                    EXPECT_GT (card.legendSplit, 0u) << where;

                // Centred with integer halving; the backdrop takes the whole area.
                EXPECT_EQ (card.getX(), area.getX() + width / 2 - card.getWidth() / 2) << where;
                EXPECT_EQ (card.getY(), area.getY() + height / 2 - card.getHeight() / 2) << where;
                EXPECT_EQ (card.backdrop.getBounds(), area) << where;
            }
    }

    // The grid reaches every branch.
    EXPECT_GT (seen[Fit::whole], 0);
    EXPECT_GT (seen[Fit::split], 0);
    EXPECT_GT (seen[Fit::overflow], 0);
}

TEST_F (CardWithContent, GrowsWithItsTextAndKeepsItsRowsInsideTheCard)
{
    const auto small = card.layoutAt (12.0f);
    const auto large = card.layoutAt (14.4f);
    EXPECT_LT (small.x, large.x);
    EXPECT_LT (small.y, large.y);

    // At 14.4: rows of 20, a title band of 19, two sections side by side, one legend line.
    EXPECT_EQ (card.lineHeight, 20);
    EXPECT_EQ (card.headerHeight, 19);
    EXPECT_EQ (large.y, 20 * 5 + 2 * 14 + 19 + 10 + 20);
    ASSERT_EQ (card.columns.size(), 2u);
    EXPECT_GT (card.columns[1].x, card.columns[0].x);
    for (const auto& rows : card.rowBoxes)
        for (const auto& box : rows)
        {
            EXPECT_GE (box.getX(), (float) card.margin);
            EXPECT_LE (box.getRight(), (float) (large.x - card.margin) + 0.5f);
        }
}

TEST_F (CardWithContent, AClickOnTheCardOrAroundItClosesBothOnce)
{
    juce::Component parent;
    parent.setBounds (0, 0, 1442, 643);
    parent.addChildComponent (card.backdrop);
    parent.addChildComponent (card);
    card.placeIn (parent.getLocalBounds());

    for (auto* target : std::initializer_list<juce::Component*> { &card, &card.backdrop })
    {
        int closes = 0;
        card.onClose = [&] { ++closes; };
        card.show();
        ASSERT_TRUE (card.isVisible() && card.backdrop.isVisible());
        EXPECT_GT (parent.getIndexOfChildComponent (&card), parent.getIndexOfChildComponent (&card.backdrop));

        target->mouseDown (uitest::mouseEvent (*target, { 3.0f, 3.0f }));
        EXPECT_FALSE (card.isVisible());
        EXPECT_FALSE (card.backdrop.isVisible());
        EXPECT_EQ (closes, 1);

        card.hide();   // already hidden: nobody is told again
        EXPECT_EQ (closes, 1);
    }
}
