/*
 * Checks which typeface ends up on screen by painting the same widget twice, once under the themed
 * look and once with the expected face given outright, and counting the pixels that differ. Fixed
 * colours and a hidden caret leave the face as the difference to look for. Further tests follow an
 * open field through a theme switch and watch the lifetime of the shared default look, which takes
 * its string width cache with it when the last holder lets go.
 */
#include "UiTestSupport.h"

#include "ui/theme/EmbeddedFonts.h"
#include "ui/theme/KlevDraw.h"
#include "ui/theme/PhosphorLookAndFeel.h"
#include "ui/theme/PhosphorTheme.h"
#include "ui/theme/PhosphorTypeface.h"
#include "ui/theme/Q7384FontLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Set on the widgets directly, so the colours of the look under test don't enter the comparison.
const juce::Colour ink { 0xffffc000 }, paper { 0xff101010 };

juce::Font faceAt (const char* resource, float height)
{
    return juce::Font (PhosphorTypeface::regular (EmbeddedFonts::createTypeface (resource))).withHeight (height);
}

// The widget painted inside a parent that carries the look, as a child of the editor is.
template <typename Widget>
juce::Image paintInside (juce::LookAndFeel& look, Widget& widget, int width, int height)
{
    // The look is set on the parent and the widget inherits it. Widget and look are both detached
    // before returning, because the parent dies here while they belong to the caller.
    juce::Component parent;
    parent.setLookAndFeel (&look);
    parent.setSize (width, height);
    parent.addAndMakeVisible (widget);
    widget.setBounds (0, 0, width, height);
    auto image = uitest::snapshot (parent);
    parent.removeChildComponent (&widget);
    parent.setLookAndFeel (nullptr);
    return image;
}

juce::Image label (juce::LookAndFeel& look, std::optional<juce::Font> font = {})
{
    juce::Label widget ({}, "Gain -12.3 dB");
    widget.setColour (juce::Label::textColourId, ink);
    widget.setColour (juce::Label::backgroundColourId, paper);
    // Without a font the widget keeps its default, and the look decides which face that becomes.
    if (font)
        widget.setFont (*font);
    return paintInside (look, widget, 220, 30);
}

juce::Image textField (juce::LookAndFeel& look, std::optional<juce::Font> font = {})
{
    juce::TextEditor widget;
    // A visible caret would add pixels that have nothing to do with the font.
    widget.setCaretVisible (false);
    widget.setColour (juce::TextEditor::textColourId, ink);
    widget.setColour (juce::TextEditor::backgroundColourId, paper);
    widget.setColour (juce::TextEditor::outlineColourId, paper);
    if (font)
        widget.setFont (*font);
    // Follows setFont, which in a TextEditor applies to text inserted afterwards.
    widget.setText ("Search 0123");
    return paintInside (look, widget, 220, 30);
}

// A TextButton has no font setter and asks its look instead, so the reference needs a look that
// returns the wanted font.
struct ButtonFontLook : juce::LookAndFeel_V4
{
    explicit ButtonFontLook (juce::Font f) : font (std::move (f)) {}
    juce::Font getTextButtonFont (juce::TextButton&, int) override { return font; }
    juce::Font font;
};

juce::Image textButton (juce::LookAndFeel& look)
{
    juce::TextButton widget ("BYPASS");
    widget.setColour (juce::TextButton::buttonColourId, paper);
    widget.setColour (juce::TextButton::textColourOffId, ink);
    return paintInside (look, widget, 120, 28);
}

struct ThemeCase
{
    PhosphorThemeType type;
    const char* face;
    const char* otherFace;
};

// The second face is the wrong one for the theme and serves as the counterexample in the
// comparisons.
const ThemeCase themeCases[] {
    { PhosphorThemeType::amber, EmbeddedFonts::vt323Regular, EmbeddedFonts::shareTechMonoRegular },
    { PhosphorThemeType::green, EmbeddedFonts::shareTechMonoRegular, EmbeddedFonts::vt323Regular } };
} // namespace

TEST (FontRouting, StockLabelsFieldsAndButtonsDrawInTheThemesFace)
{
    uitest::ProductFontsInstalled fonts;
    juce::LookAndFeel_V4 stock;

    for (const auto& c : themeCases)
    {
        PhosphorTheme theme;
        theme.setTheme (c.type);
        PhosphorLookAndFeel look (theme);

        // References: the same stock widgets with the face given outright, under JUCE's own look.
        const auto labelImage = label (look);
        // 15 is the height of a label's default font; the text field further down uses 14.
        EXPECT_EQ (uitest::countDifferentPixels (labelImage, label (stock, faceAt (c.face, 15.0f))), 0) << c.face;
        // Shows that the zero above means something: with the wrong face the same comparison must
        // find a clear difference.
        EXPECT_GT (uitest::countDifferentPixels (labelImage, label (stock, faceAt (c.otherFace, 15.0f))), 50) << c.face;

        const auto fieldImage = textField (look);
        EXPECT_EQ (uitest::countDifferentPixels (fieldImage, textField (stock, faceAt (c.face, 14.0f))), 0) << c.face;
        EXPECT_GT (uitest::countDifferentPixels (fieldImage, textField (stock, faceAt (c.otherFace, 14.0f))), 50) << c.face;

        // Read back from the theme's font, since the height it returns need not be the 12 that was
        // asked for.
        const auto buttonHeight = theme.getFont (12.0f).getHeight();
        ButtonFontLook sameFace (faceAt (c.face, buttonHeight)), otherFace (faceAt (c.otherFace, buttonHeight));
        const auto buttonImage = textButton (look);
        EXPECT_EQ (uitest::countDifferentPixels (buttonImage, textButton (sameFace)), 0) << c.face;
        EXPECT_GT (uitest::countDifferentPixels (buttonImage, textButton (otherFace)), 50) << c.face;
    }
}

TEST (FontRouting, ItalicSansSerifIsInterAndOtherFamiliesAreLeftAlone)
{
    uitest::ProductFontsInstalled fonts;
    juce::LookAndFeel_V4 stock;
    PhosphorTheme theme;
    theme.setTheme (PhosphorThemeType::green);
    PhosphorLookAndFeel look (theme);

    const auto italic = juce::Font (15.0f, juce::Font::italic);
    // The theme is green, whose face is Share Tech Mono, yet an italic must come out as Inter.
    EXPECT_EQ (uitest::countDifferentPixels (label (look, italic), label (stock, faceAt (EmbeddedFonts::interSemiBoldItalic, 15.0f))), 0);
    EXPECT_EQ (italic.getTypefacePtr()->getName(), "Inter");

    // With the product's faces installed the placeholder alone means VT323, whatever the theme.
    EXPECT_EQ (juce::Font (15.0f).getTypefacePtr()->getName(), "VT323");
    // The stock look knows no theme, so this label shows what the installed fonts do on their own.
    EXPECT_EQ (uitest::countDifferentPixels (label (stock), label (stock, faceAt (EmbeddedFonts::vt323Regular, 15.0f))), 0);

    const auto otherFamily = juce::Font ("DejaVu Sans", 15.0f, juce::Font::plain);
    EXPECT_EQ (uitest::countDifferentPixels (label (look, otherFamily), label (stock, otherFamily)), 0);
    // A font that names its own family must come back from the themed look unchanged.
    EXPECT_EQ (look.themedFont (otherFamily), otherFamily);
}

TEST (FontRouting, AThemeSwitchMovesAnOpenFieldToTheNewFace)
{
    uitest::ProductFontsInstalled fonts;
    PhosphorTheme theme;
    PhosphorLookAndFeel look (theme);

    juce::Component parent;
    parent.setLookAndFeel (&look);
    parent.setSize (220, 30);
    juce::TextEditor field;
    field.setCaretVisible (false);
    // The text goes in before the field has a parent, so it cannot have taken its face from the
    // look at that point.
    field.setText ("-12.3");
    parent.addAndMakeVisible (field);
    field.setBounds (parent.getLocalBounds());

    uitest::snapshot (parent);
    // No theme has been chosen yet, so this is the face of the default one.
    EXPECT_EQ (field.getFont().getTypefaceName(), "VT323");

    theme.setTheme (PhosphorThemeType::green);
    // Follows setTheme, so that the look passes the new face on to fields that are already open.
    look.applyTheme();
    uitest::snapshot (parent);
    EXPECT_EQ (field.getFont().getTypefaceName(), "Share Tech Mono");
    // The switch changes the face but keeps the height.
    EXPECT_FLOAT_EQ (field.getFont().getHeight(), 14.0f);

    parent.removeChildComponent (&field);
    parent.setLookAndFeel (nullptr);
}

TEST (SharedFontLook, EditorsShareOneInstanceAndTheLastToCloseTakesItsFontsAlong)
{
    // A weak pointer, so that watching the instance doesn't keep it alive.
    std::weak_ptr<Q7384FontLookAndFeel> first;
    {
        auto editorA = Q7384FontLookAndFeel::installAsDefault();
        auto editorB = Q7384FontLookAndFeel::installAsDefault();
        EXPECT_EQ (editorA, editorB);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), editorA.get());
        first = editorA;

        PhosphorTheme theme;
        // Puts an entry into the width cache, so that finding it empty later proves it was
        // cleared.
        KlevDraw::getStringWidthCached (theme.getFont (12.0f), "-12.3");
        EXPECT_GT (KlevDraw::stringWidthCacheKeyCount(), 0u);

        // The second holder is still there, so closing the first must not take the look away.
        editorA.reset();
        EXPECT_FALSE (first.expired());
    }

    // The end of the block released the last holder: the instance is gone, its cache is empty and
    // JUCE's default look no longer points to it.
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (KlevDraw::stringWidthCacheKeyCount(), 0u);
    EXPECT_EQ (dynamic_cast<Q7384FontLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_NE (juce::Font (15.0f).getTypefacePtr()->getName(), "VT323");   // JUCE's own default again

    // Asking again after the last close must give a new instance; the old weak pointer stays
    // expired.
    auto third = Q7384FontLookAndFeel::getSharedInstance();
    EXPECT_TRUE (first.expired());
    EXPECT_NE (third, nullptr);
}
