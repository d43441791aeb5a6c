// The browser's own looks: the window's colour table taken from the shared palette in both
// themes, toggle text that grows with the button, the panels' edge buttons and the fitted star;
// and a picture of the browser's widgets in both themes.

#include "UiTestSupport.h"
#include "ui/browser/BrowserLAF.h"
#include "ui/browser/BrowserListBox.h"
#include "ui/browser/CatListBox.h"
#include "ui/browser/EdgeButtonLAF.h"
#include "ui/browser/GlyphFitLAF.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/browser/PanelKeyButton.h"
#include "ui/browser/SearchEditor.h"
#include "ui/editor/KRBankPalette.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

namespace
{
// The shared palette as one theme makes it; the process's palette comes back at the end.
class PaletteOfTheme
{
public:
    // The copy into saved is made in the initialiser, before the body overwrites the shared
    // palette.
    explicit PaletteOfTheme (PhosphorThemeType type) : saved (KRBankPalette::shared())
    {
        PhosphorTheme theme;
        theme.setTheme (type);
        KRBankPalette::shared() = KRBankPalette::fromTheme (theme);
    }
    // Objects of this class can be nested: the inner one dies first and puts back the outer one's
    // palette, not the process's own.
    ~PaletteOfTheme() { KRBankPalette::shared() = saved; }

    // A reference to the shared palette, not to a copy. While a second object is alive, a
    // reference taken from the first shows the second's colours, so a colour that must outlast the
    // change has to be copied.
    const KRBankPalette& palette() const { return KRBankPalette::shared(); }

private:
    const KRBankPalette saved;
};

struct ThemeCase
{
    PhosphorThemeType type;
    const char* name;
};
const ThemeCase bothThemes[] { { PhosphorThemeType::amber, "amber" }, { PhosphorThemeType::green, "green" } };

// Top and bottom rows that hold ink in a column range, or {-1, -1}.
std::pair<int, int> inkRows (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int threshold = 40)
{
    int top = -1, bottom = -1;
    // Each row is tested as a strip one pixel high. The first with ink sets top once and each
    // later one moves bottom down, so a single inked row gives top equal to bottom, and blank rows
    // in between do not matter.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        if (uitest::countInk (image, { area.getX(), y, area.getWidth(), 1 }, background, threshold) > 0)
        {
            if (top < 0)
                top = y;
            bottom = y;
        }
    return { top, bottom };
}
} // namespace

TEST (BrowserLooks, TheWindowsColourTableComesFromThePaletteOfEitherThemeAndStaysUntilAppliedAgain)
{
    for (const auto& theme : bothThemes)
    {
        SCOPED_TRACE (theme.name);
        PaletteOfTheme shared (theme.type);
        const auto& p = shared.palette();
        KRBankBrowser::BrowserLAF laf;
        laf.applyColours();

        // The pairs copy their colours out of the palette here. Three are not plain entries: the
        // text highlight is the accent at 0.4 alpha, the scroll thumb is the outline made brighter
        // and the track is the list fill made darker.
        const std::pair<int, juce::Colour> table[] {
            { juce::TextButton::buttonColourId, p.lafButtonFill },
            { juce::TextButton::buttonOnColourId, p.lafButtonOnFill },
            { juce::TextButton::textColourOffId, p.buttonText },
            { juce::TextButton::textColourOnId, p.buttonText },
            { juce::ComboBox::outlineColourId, p.outline },
            { juce::ToggleButton::textColourId, p.text },
            { juce::ToggleButton::tickColourId, p.accentBright },
            { juce::ToggleButton::tickDisabledColourId, p.outline },
            { juce::TextEditor::backgroundColourId, p.listFill },
            { juce::TextEditor::textColourId, p.text },
            { juce::TextEditor::outlineColourId, p.outline },
            { juce::TextEditor::focusedOutlineColourId, p.accent },
            { juce::TextEditor::highlightColourId, p.accent.withAlpha (0.4f) },
            { juce::TextEditor::highlightedTextColourId, p.text },
            { juce::CaretComponent::caretColourId, p.accentBright },
            { juce::ScrollBar::thumbColourId, p.outline.brighter (0.15f) },
            { juce::ScrollBar::trackColourId, p.listFill.darker (0.25f) },
            { juce::ListBox::backgroundColourId, p.listFill },
            { juce::ListBox::outlineColourId, p.outline },
        };
        for (const auto& [id, colour] : table)
            EXPECT_EQ (laf.findColour (id).toString(), colour.toString()) << "colour id 0x" << juce::String::toHexString (id);

        // The look keeps colours, not the palette: another theme shows only once applied again.
        const auto listFill = p.listFill;
        // From here on p shows this palette, because both objects hand out the same shared one;
        // that is why listFill was copied first. The end of the loop body restores the first theme
        // and then the palette from before it.
        PaletteOfTheme other (theme.type == PhosphorThemeType::amber ? PhosphorThemeType::green : PhosphorThemeType::amber);
        // If both themes had the same list fill, the checks after this could not tell a kept
        // colour from a fresh one.
        ASSERT_NE (other.palette().listFill, listFill);
        EXPECT_EQ (laf.findColour (juce::ListBox::backgroundColourId), listFill);
        laf.applyColours();
        EXPECT_EQ (laf.findColour (juce::ListBox::backgroundColourId), other.palette().listFill);
    }
}

TEST (BrowserLooks, ButtonAndToggleTextGrowWithTheButtonWhereJuceCapsThem)
{
    uitest::ProductFontsInstalled fonts;
    KRBankBrowser::BrowserLAF laf;
    laf.applyColours();

    juce::TextButton button ("SAVE");
    // The font is 0.6 of the button's height: 40 gives 24 and 20 gives 12.
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 40).getHeight(), 24.0f);   // JUCE's own stops at 15
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 20).getHeight(), 12.0f);

    // The same toggle, 40 px high, in JUCE's look (text 15 px) and in the browser's (30 px).
    juce::ToggleButton toggle ("HH");
    toggle.setToggleState (true, juce::dontSendNotification);
    // A colour set on the toggle itself wins over that of either look, so both pictures have white
    // text on black and their ink can be compared.
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    toggle.setBounds (0, 0, 200, 40);
    juce::LookAndFeel_V4 juceLook;
    // The look is on the toggle only while it is painted, because a component must not keep a look
    // that is gone, and both are locals. textLeft cuts off the tick box, whose ink would otherwise
    // count towards the height.
    const auto inkHeightIn = [&] (juce::LookAndFeel& look, int textLeft)
    {
        toggle.setLookAndFeel (&look);
        const auto image = uitest::render (200, 40, juce::Colours::black, [&] (juce::Graphics& g) { toggle.paintEntireComponent (g, false); });
        toggle.setLookAndFeel (nullptr);
        const auto [top, bottom] = inkRows (image, { textLeft, 0, 200 - textLeft, 40 }, juce::Colours::black);
        // No ink gives {-1, -1}, which the formula would turn into a height of 1.
        return top < 0 ? 0 : bottom - top + 1;
    };
    // The text starts 10 px after the tick's width, 16.5 px rounded to 17 here and 33 for the
    // browser, so the measured areas begin at 27 and 43.
    const auto juceHeight = inkHeightIn (juceLook, 17 + 10);   // tick 16.5 px wide
    const auto browserHeight = inkHeightIn (laf, 33 + 10);    // tick 33 px wide
    EXPECT_GT (juceHeight, 5);
    // 30 px text over 15 px text gives 2. The slack is for heights measured in whole pixel rows:
    // 21 rows over 11, for example, give 1.91.
    EXPECT_NEAR ((double) browserHeight / juceHeight, 2.0, 0.3);

    // Disabled: the same text at half opacity.
    toggle.setEnabled (false);
    toggle.setLookAndFeel (&laf);
    const auto dim = uitest::render (200, 40, juce::Colours::black, [&] (juce::Graphics& g) { toggle.paintEntireComponent (g, false); });
    toggle.setLookAndFeel (nullptr);
    // White at half opacity over black is about 128 in each channel, between the two thresholds:
    // nothing may differ by 160, yet more than 20 pixels must by 60. The area starts at 43 to
    // leave out the tick.
    EXPECT_EQ (uitest::countInk (dim, { 43, 0, 157, 40 }, juce::Colours::black, 160), 0);
    EXPECT_GT (uitest::countInk (dim, { 43, 0, 157, 40 }, juce::Colours::black, 60), 20);
}

TEST (BrowserLooks, EdgeButtonsFillByStyleAndStateAndRingTheFocusInside)
{
    const juce::Colour fill (0xffe8a83c), ring (0xff2020ff), background (0xff101010);
    const auto colourAt = [&] (bool solid, bool over, bool down, bool focused, int width, int height, juce::Point<int> at)
    {
        const auto image = uitest::render (width, height, background, [&] (juce::Graphics& g)
        {
            KRBankBrowser::EdgeButtonLAF::drawEdgeButton (g, fill, ring, solid, over, down,
                                                          { 0.0f, 0.0f, (float) width, (float) height }, focused);
        });
        return image.getPixelAt (at.x, at.y);
    };

    struct Case
    {
        const char* what;
        bool solid, over, down;
        juce::Colour centre;
    };
    // Pressed wins over hovered where both are set. A solid button shifts its fill by state; an
    // outlined one shows the background, then a quarter of the fill over it when hovered, then the
    // full fill when pressed.
    const Case cases[] {
        { "solid", true, false, false, fill },
        { "solid under the mouse", true, true, false, fill.brighter (0.12f) },
        { "solid pressed", true, true, true, fill.darker (0.25f) },
        { "outlined", false, false, false, background },
        { "outlined under the mouse", false, true, false, background.overlaidWith (fill.withAlpha (0.25f)) },
        { "outlined pressed", false, false, true, fill },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_LE (uitest::channelDistance (colourAt (c.solid, c.over, c.down, false, 90, 24, { 45, 12 }), c.centre), 1);
        EXPECT_EQ (colourAt (c.solid, c.over, c.down, false, 90, 24, { 45, 0 }), fill) << "outline";
        // The ring of a focused 24 px button: 2.875 px in, 1.4375 px thick, so row 3 lies inside it.
        EXPECT_EQ (colourAt (c.solid, c.over, c.down, true, 90, 24, { 45, 3 }), ring);
        EXPECT_EQ (colourAt (c.solid, c.over, c.down, false, 90, 24, { 45, 3 }), c.centre);
    }

    // Too narrow to hold a rectangle: nothing at all is drawn.
    for (const auto width : { 0, 1 })
    {
        // The picture is at least 1 px wide so that there is something to look at, while the
        // drawing still gets the width of 0.
        const auto image = uitest::render (juce::jmax (1, width), 24, background, [&] (juce::Graphics& g)
        {
            // All the flags are on, so neither fill nor outline nor ring may slip through.
            KRBankBrowser::EdgeButtonLAF::drawEdgeButton (g, fill, ring, true, true, true, { 0.0f, 0.0f, (float) width, 24.0f }, true);
        });
        EXPECT_EQ (uitest::countInk (image, background, 0), 0) << "width " << width;
    }

    // On a button: fill from its button colour, ring from its off-text colour, style from the flag.
    KRBankBrowser::EdgeButtonLAF okLaf;
    okLaf.solidFill = true;
    PanelKeyButton<juce::TextButton> ok ("OK");
    ok.setColour (juce::TextButton::buttonColourId, fill);
    ok.setColour (juce::TextButton::textColourOffId, ring);
    ok.setLookAndFeel (&okLaf);
    ok.setBounds (0, 0, 90, 24);
    const auto image = uitest::snapshot (ok);
    ok.setLookAndFeel (nullptr);
    EXPECT_EQ (image.getPixelAt (6, 12).toString(), fill.toString());
}

TEST (BrowserLooks, TheStarIsAFivePointedPathFittedToTheButtonAndLitWhileOn)
{
    KRBankBrowser::GlyphFitLAF starLaf;
    juce::TextButton star (juce::CharPointer_UTF8 ("\xe2\x98\x85"));
    star.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    star.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff606060));
    star.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffa000));
    star.setLookAndFeel (&starLaf);
    star.setBounds (0, 0, 20, 30);   // R = 7.2 round (10, 15): the top point at y = 7.8

    // Only the text routine is called, so no button background or outline adds to the ink counted
    // below. Saving and restoring the state keeps its changes to the graphics context from going
    // further.
    const auto paintStar = [&] (bool on)
    {
        star.setToggleState (on, juce::dontSendNotification);
        return uitest::render (20, 30, juce::Colours::black, [&] (juce::Graphics& g)
        {
            g.saveState();
            starLaf.drawButtonText (g, star, false, false);
            g.restoreState();
        });
    };

    const auto off = paintStar (false);
    // A threshold of 0 counts even faint edge pixels. The lower points end at 15 + 5.82 = 20.82,
    // so row 20 is the last one they touch.
    const auto [top, bottom] = inkRows (off, off.getBounds(), juce::Colours::black, 0);
    EXPECT_EQ (top, 8);                                        // the point at y = 7.8 leaves row 7 blank
    EXPECT_EQ (bottom, 20);                                    // the lower points at 15 + 7.2 sin 54 degrees
    EXPECT_EQ (off.getPixelAt (10, 15).toString(), "ff606060");
    // The side points reach 7.2 cos 18 degrees = 6.85 px from x = 10, that is from 3.15 to 16.85,
    // so the three outer columns on either side stay blank.
    EXPECT_EQ (uitest::countInk (off, { 0, 0, 3, 30 }, juce::Colours::black, 0), 0);    // fitted inside
    EXPECT_EQ (uitest::countInk (off, { 17, 0, 3, 30 }, juce::Colours::black, 0), 0);
    EXPECT_EQ (uitest::countInk (off, { 9, 10, 2, 1 }, juce::Colours::black, 0), 2);    // the first point, upwards
    // These pixels are within the 7.2 px radius: the centre of (7, 10) is 2.5 px across and 4.5 px
    // up from the middle, about 5.1 px away. A filled circle would have inked them.
    EXPECT_EQ (uitest::countInk (off, { 6, 9, 2, 2 }, juce::Colours::black, 0), 0);     // between points: no disc

    const auto on = paintStar (true);
    EXPECT_EQ (on.getPixelAt (10, 15).toString(), "ffffa000");
    star.setLookAndFeel (nullptr);
}

//==================================================================================================
namespace
{
struct NamesModel : juce::ListBoxModel
{
    explicit NamesModel (juce::StringArray rowNames) : names (std::move (rowNames)) {}
    int getNumRows() override { return names.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        // Read at each paint, not kept, so the rows take the colours of whichever palette is
        // shared at that moment.
        const auto& p = KRBankPalette::shared();
        if (selected)
            g.fillAll (p.selectionFill);
        g.setColour (p.text);
        g.setFont (juce::Font ((float) height * 0.62f));
        g.drawText (names[row], 8, 0, width - 16, height, juce::Justification::centredLeft);
    }
    juce::StringArray names;
};

// The browser's widgets as the window will hold them, under its look, over its background.
struct WidgetSpecimen : juce::Component
{
    WidgetSpecimen()
    {
        // Children without a look of their own take their parent's, so the lists, editors and
        // plain buttons follow this one. applyColours reads the shared palette, so the theme has
        // to be in place before a specimen is built.
        setLookAndFeel (&laf);
        laf.applyColours();
        okLaf.solidFill = true;

        cats.setModel (&catNames);
        files.setModel (&fileNames);
        for (auto* list : std::initializer_list<juce::ListBox*> { &cats, &files })
        {
            list->setRowHeight (22);
            list->setOutlineThickness (1);
            addAndMakeVisible (*list);
        }
        // This comes after setModel, since a list without rows ignores a selection.
        cats.selectRow (3);
        files.selectRow (1);

        search.setTextToShowWhenEmpty ("search names, folders, tags", KRBankPalette::shared().placeholderText);
        search.setFont (juce::Font (15.0f));
        filled.setFont (juce::Font (15.0f));
        filled.setText ("warm tape");
        for (auto* editor : { &search, &filled })
            addAndMakeVisible (*editor);

        for (auto* button : { &saveButton, &saveAsButton, &tagsButton })
            addAndMakeVisible (*button);
        for (auto* star : { &starOn, &starOff })
        {
            star->setLookAndFeel (&starLaf);
            star->setClickingTogglesState (true);
            addAndMakeVisible (*star);
        }
        starOn.setToggleState (true, juce::dontSendNotification);

        modeToggle.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (modeToggle);
        ok.setLookAndFeel (&okLaf);
        cancel.setLookAndFeel (&cancelLaf);
        addAndMakeVisible (ok);
        addAndMakeVisible (cancel);

        applyPaletteToButtons();
        setSize (480, 300);
    }

    ~WidgetSpecimen() override
    {
        for (auto* child : std::initializer_list<juce::Component*> { &starOn, &starOff, &ok, &cancel })
            child->setLookAndFeel (nullptr);
        // The look is a member and dies before the Component base, which must not be left pointing
        // at it. The widgets are declared after the looks and so are destroyed before them.
        setLookAndFeel (nullptr);
    }

    // What the window gives its own buttons on top of the look's table.
    void applyPaletteToButtons()
    {
        // A colour set on a component goes before the one in its look, so this changes the buttons
        // and leaves the look's table alone.
        const auto& p = KRBankPalette::shared();
        for (auto* button : { &saveButton, &saveAsButton, &tagsButton, &starOn, &starOff })
        {
            button->setColour (juce::TextButton::buttonColourId, p.buttonFill);
            button->setColour (juce::TextButton::textColourOffId, p.text);
            button->setColour (juce::TextButton::textColourOnId, p.accent);
        }
        ok.setColour (juce::TextButton::buttonColourId, p.accentBright);
        ok.setColour (juce::TextButton::textColourOffId, p.panelFill);
        cancel.setColour (juce::TextButton::buttonColourId, p.textDim);
        cancel.setColour (juce::TextButton::textColourOffId, p.text);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& p = KRBankPalette::shared();
        g.fillAll (p.windowFill);
        g.setColour (p.outline);
        g.drawRect (getLocalBounds(), 1);
    }

    void resized() override
    {
        // The picture test reads fixed points of this layout: (283, 211), for one, is the middle
        // of the lit star, 270 + 13 and 198 + 13. When a widget moves, its point has to move with
        // it.
        cats.setBounds (10, 10, 140, 178);
        search.setBounds (160, 10, 150, 26);
        filled.setBounds (320, 10, 150, 26);
        files.setBounds (160, 44, 310, 144);
        saveButton.setBounds (10, 198, 80, 26);
        saveAsButton.setBounds (96, 198, 80, 26);
        tagsButton.setBounds (182, 198, 80, 26);
        starOn.setBounds (270, 198, 26, 26);
        starOff.setBounds (300, 198, 26, 26);
        modeToggle.setBounds (10, 262, 250, 24);
        cancel.setBounds (282, 262, 90, 26);
        ok.setBounds (380, 262, 90, 26);
    }

    KRBankBrowser::BrowserLAF laf;
    KRBankBrowser::EdgeButtonLAF okLaf, cancelLaf;
    KRBankBrowser::GlyphFitLAF starLaf;
    NamesModel catNames { { "Favorites", "Search", "Bank", "Drums", "Mastering", "Vocals" } };
    NamesModel fileNames { { "Default", "Bus Glue", "Loud And Clear", "Warm Tape", "Wide Master" } };
    CatListBox cats { "cats" };
    BrowserListBox files { "files" };
    SearchEditor search, filled;
    juce::TextButton saveButton { "SAVE" }, saveAsButton { "SAVE AS" }, tagsButton { "TAGS" };
    juce::TextButton starOn { juce::CharPointer_UTF8 ("\xe2\x98\x85") }, starOff { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
    PanelKeyButton<juce::ToggleButton> modeToggle { "apply this instance's mode" };
    PanelKeyButton<juce::TextButton> ok { "OK" }, cancel { "CANCEL" };
};
} // namespace

TEST (BrowserLooks, PictureOfTheWidgetsInBothThemes)
{
    uitest::ProductFontsInstalled fonts;
    juce::Colour windowFills[2];
    for (size_t i = 0; i < std::size (bothThemes); ++i)
    {
        const auto& theme = bothThemes[i];
        SCOPED_TRACE (theme.name);
        // This comes before the specimen, whose constructor reads the palette for its look, its
        // buttons and the placeholder.
        PaletteOfTheme shared (theme.type);
        const auto& p = shared.palette();
        WidgetSpecimen specimen;
        const auto image = uitest::snapshot (specimen);
        uitest::savePicture (image, juce::String ("browser-widgets-") + theme.name + ".png");
        windowFills[i] = p.windowFill;

        // Each part in its palette colour: window, list, selected row, solid OK, lit star.
        EXPECT_EQ (image.getPixelAt (5, 250), p.windowFill);
        // Six rows of 22 px inside the 1 px outline end at y = 143, so 180 is bare list below
        // them.
        EXPECT_EQ (image.getPixelAt (140, 180), p.listFill);
        // Row 1 of the files covers y = 67 to 88, and x = 165 is 5 px into the list, left of the
        // names, which start 8 px into the row. The tolerance is for rounding in the blend.
        EXPECT_LE (uitest::channelDistance (image.getPixelAt (165, 80), p.listFill.overlaidWith (p.selectionFill)), 2);
        EXPECT_EQ (image.getPixelAt (385, 275), p.accentBright);
        EXPECT_EQ (image.getPixelAt (283, 211), p.accent);
        EXPECT_GT (uitest::countInk (image, { 160, 44, 310, 144 }, p.listFill), 200);   // the names are written
        EXPECT_GT (uitest::countInk (image, { 160, 10, 150, 26 }, p.listFill, 20), 50);  // and the placeholder
    }
    // Fails if the theme type did not reach the palette, since both windows would then have the
    // same fill.
    EXPECT_NE (windowFills[0], windowFills[1]);
}
