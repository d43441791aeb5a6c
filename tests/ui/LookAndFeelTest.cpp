/*
 * Checks the drawing of buttons and sliders by painting them into images and reading single pixels
 * or counting differing ones. Expected colours are asked from the same theme the look was built
 * on, so the tests fix brightness levels and not concrete colours. Where a look should leave
 * JUCE's drawing alone, the same control is painted with a stock LookAndFeel_V4 and the two images
 * must match exactly. The last tests skip painting and read the stored colours and design sizes
 * directly.
 */
#include "UiTestSupport.h"

#include "ui/theme/ButtonLAF.h"
#include "ui/theme/PhosphorLookAndFeel.h"
#include "ui/theme/PhosphorTheme.h"
#include "ui/theme/SliderLAF.h"

#include <gtest/gtest.h>

namespace
{
// The text holds alpha as well as the colour channels, so a pixel of the right hue but the wrong
// opacity still fails, and the failure message is readable.
juce::String hex (juce::Colour c) { return c.toString(); }

// The look is built from the theme, so the theme has to be declared before it. The default 63 x 24
// size is what the pixel positions in the tests rely on.
struct ThemedButton
{
    explicit ThemedButton (int style, int width = 63, int height = 24) : look (style, theme)
    {
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, width, height);
    }
    // A component only borrows its look, so it is detached before either of them is destroyed.
    ~ThemedButton() { button.setLookAndFeel (nullptr); }

    juce::Image paint (juce::Button::ButtonState state)
    {
        // Sets the state directly, with no mouse involved. It is separate from the toggle state,
        // and both stay on the button until changed, so one object can be painted in several
        // combinations.
        button.setState (state);
        return uitest::snapshot (button);
    }

    PhosphorTheme theme;
    LAFs::ButtonLAF look;
    juce::TextButton button { "MATCH" };
};

juce::Image paintSlider (juce::LookAndFeel& look, juce::Slider::SliderStyle style, int width, int height)
{
    juce::Slider slider (style, juce::Slider::NoTextBox);
    slider.setRange (-1.0, 1.0);
    // 0.5 in the range -1 to 1 puts the thumb at three quarters of the way. Off centre, a fill
    // that starts from the middle has a length and shows up in a comparison.
    slider.setValue (0.5);
    slider.setLookAndFeel (&look);
    slider.setBounds (0, 0, width, height);
    auto image = uitest::snapshot (slider);
    slider.setLookAndFeel (nullptr);
    return image;
}
} // namespace

TEST (ButtonLooks, ALitButtonFillsAndPressingInvertsIt)
{
    ThemedButton lit (1);
    const auto& theme = lit.theme;
    const auto fill = hex (theme.phosphorColour (0.85f));

    lit.button.setToggleState (true, juce::dontSendNotification);
    // Lit means toggled on or pressed, but not both: on and up is filled, on and down is dark, off
    // and down is filled, off and up is dark. The four combinations are painted in that order.
    auto image = lit.paint (juce::Button::buttonNormal);
    EXPECT_EQ (hex (image.getPixelAt (3, 3)), fill);
    EXPECT_GT (uitest::countInk (image, { 2, 2, 59, 20 }, theme.phosphorColour (0.85f)), 15);   // text in the background colour
    EXPECT_EQ (hex (image.getPixelAt (0, 0)), hex (juce::Colours::transparentBlack));            // outside b

    image = lit.paint (juce::Button::buttonDown);   // pressed: dark until release
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);
    // x = 1 at half the height lies on the left side of the frame, clear of the text. The frame
    // has its own level, 0.7 under the mouse or pressed and 0.18 at rest, whatever the fill does.
    EXPECT_EQ (hex (image.getPixelAt (1, 12)), hex (theme.phosphorColour (0.7f)));              // mouse over it

    lit.button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (hex (lit.paint (juce::Button::buttonDown).getPixelAt (3, 3)), fill);              // off lights while pressed

    image = lit.paint (juce::Button::buttonNormal);
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);
    EXPECT_EQ (hex (image.getPixelAt (1, 12)), hex (theme.phosphorColour (0.18f)));
    EXPECT_EQ (hex (lit.paint (juce::Button::buttonOver).getPixelAt (1, 12)), hex (theme.phosphorColour (0.7f)));
}

TEST (ButtonLooks, TheSlotToggleLightsTheChosenLetterAndHoverBrightensTheFrame)
{
    ThemedButton slots (2);
    const auto& theme = slots.theme;
    slots.button.setToggleState (true, juce::dontSendNotification);

    auto image = slots.paint (juce::Button::buttonNormal);
    EXPECT_EQ (hex (image.getPixelAt (3, 3)), hex (theme.phosphorColour (0.85f)));    // "A" half lit
    EXPECT_EQ (image.getPixelAt (59, 3).getAlpha(), 0);                               // "B" half dark
    EXPECT_EQ (hex (image.getPixelAt (31, 12)), hex (theme.phosphorColour (0.18f)));  // divider
    // The area starts right of the divider and ends inside the frame, so the pixels counted there
    // come from the letter and not from a line.
    EXPECT_GT (uitest::countInk (image, { 33, 2, 28, 20 }, juce::Colours::transparentBlack, 20), 10);   // "B" drawn dim

    image = slots.paint (juce::Button::buttonOver);
    EXPECT_EQ (hex (image.getPixelAt (31, 12)), hex (theme.phosphorColour (0.7f)));
    // 61 is the frame's right side, the mirror of x = 1 on a button 63 wide.
    EXPECT_EQ (hex (image.getPixelAt (62 - 1, 12)), hex (theme.phosphorColour (0.7f)));

    slots.button.setToggleState (false, juce::dontSendNotification);
    // The button is down and toggled off, which would fill the whole face in style 1. Here the
    // toggle alone picks the half.
    image = slots.paint (juce::Button::buttonDown);                                    // pressing plays no part
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);
    EXPECT_EQ (hex (image.getPixelAt (59, 3)), hex (theme.phosphorColour (0.85f)));
}

TEST (ButtonLooks, StyleZeroIsJucesDrawingAndOtherStylesDrawNoText)
{
    ThemedButton stock (0), blank (5);
    // Text, size and state of the plain button match those of the stock one, so a differing pixel
    // can only come from the look.
    juce::LookAndFeel_V4 reference;
    juce::TextButton plain ("MATCH");
    plain.setLookAndFeel (&reference);
    plain.setBounds (0, 0, 63, 24);

    EXPECT_EQ (uitest::countDifferentPixels (stock.paint (juce::Button::buttonNormal), uitest::snapshot (plain)), 0);

    blank.button.setButtonText ({});
    // The same button is painted with and without its text. Identical images prove that no text is
    // drawn without having to know what the style does paint.
    const auto noText = uitest::snapshot (blank.button);
    blank.button.setButtonText ("MATCH");
    EXPECT_EQ (uitest::countDifferentPixels (blank.paint (juce::Button::buttonNormal), noText), 0);
    plain.setLookAndFeel (nullptr);
}

TEST (ButtonLooks, EveryTextButtonGetsTheTwelveUnitThemeFont)
{
    PhosphorTheme theme;
    PhosphorLookAndFeel look (theme);
    juce::TextButton button;

    // A font size worked out from the button height could not give the same result for all three
    // of these.
    for (const auto height : { 10, 24, 80 })
    {
        const auto font = look.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), theme.getFont (12.0f).getHeight());
        EXPECT_EQ (font.getTypefacePtr(), theme.getTypeface());
    }
}

TEST (SliderLooks, TheThinBipolarSliderFillsFromTheCentreTowardsTheThumb)
{
    PhosphorTheme theme;
    const auto drawAt = [&] (float thumb)
    {
        return uitest::render (101, 21, juce::Colours::black, [&] (juce::Graphics& g)
        {
            LAFs::SliderLAF::drawBipolarThinSlider (g, theme, 0.0f, 0.0f, 100.0f, 21.0f, thumb);
        });
    };

    // The centre of the 100 wide track is 50. A thumb only 0.4 away counts as centred, so both
    // sides keep the bare track level.
    const auto centred = drawAt (50.4f);
    EXPECT_EQ (hex (centred.getPixelAt (30, 10)), hex (theme.phosphorColour (0.3f)));   // track, no fill
    EXPECT_EQ (hex (centred.getPixelAt (70, 10)), hex (theme.phosphorColour (0.3f)));

    // Each probe lies 15 from the centre. With the thumb at 80.5 the fill covers 50 to 80.5, so 65
    // is filled and 35 is bare; at 20.5 the two change places.
    for (const auto& [thumb, filled, bare] : { std::tuple { 80.5f, 65, 35 }, std::tuple { 20.5f, 35, 65 } })
    {
        const auto image = drawAt (thumb);
        EXPECT_EQ (hex (image.getPixelAt (filled, 10)), hex (theme.phosphorColour (0.7f))) << thumb;
        EXPECT_EQ (hex (image.getPixelAt (bare, 10)), hex (theme.phosphorColour (0.3f))) << thumb;
        EXPECT_EQ (hex (image.getPixelAt ((int) thumb, 2)), hex (theme.phosphorColour (0.85f)));   // full-height thumb
        EXPECT_EQ (image.getPixelAt ((int) thumb + 2, 2), juce::Colours::black);                   // grip only 8 high
        EXPECT_EQ (hex (image.getPixelAt ((int) thumb + 2, 10)), hex (theme.phosphorColour (0.85f)));
    }
}

TEST (SliderLooks, OnlyHorizontalSlidersTakeTheThinLookElseJucesDrawing)
{
    PhosphorTheme theme;
    PhosphorLookAndFeel editorLook (theme);
    // The first argument chooses the look: 1 gives the thin horizontal slider, 0 leaves JUCE's
    // drawing in place.
    LAFs::SliderLAF brightness (1, theme), other (0, theme);
    juce::LookAndFeel_V4 reference;

    const auto stockVertical = paintSlider (reference, juce::Slider::LinearVertical, 24, 100);
    EXPECT_EQ (uitest::countDifferentPixels (paintSlider (editorLook, juce::Slider::LinearVertical, 24, 100), stockVertical), 0);
    EXPECT_EQ (uitest::countDifferentPixels (paintSlider (brightness, juce::Slider::LinearVertical, 24, 100), stockVertical), 0);

    const auto stockHorizontal = paintSlider (reference, juce::Slider::LinearHorizontal, 100, 21);
    EXPECT_EQ (uitest::countDifferentPixels (paintSlider (other, juce::Slider::LinearHorizontal, 100, 21), stockHorizontal), 0);
    // Asking for more than 100 differing pixels, out of 2100, rules out a match that is merely off
    // at a few edges.
    EXPECT_GT (uitest::countDifferentPixels (paintSlider (brightness, juce::Slider::LinearHorizontal, 100, 21), stockHorizontal), 100);
    EXPECT_EQ (uitest::countDifferentPixels (paintSlider (brightness, juce::Slider::LinearHorizontal, 100, 21),
                                             paintSlider (editorLook, juce::Slider::LinearHorizontal, 100, 21)), 0);
}

TEST (SliderLooks, TheRotaryRingAndCentreDotFollowTheBoxSize)
{
    PhosphorTheme theme;
    PhosphorLookAndFeel look (theme);
    juce::Slider slider;
    // Measured clockwise from twelve o'clock, the arc runs from 216 to 504 degrees, which is 144
    // on the next turn. That leaves a gap of 72 degrees around six o'clock, where the ring can be
    // probed without the track over it.
    const auto start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;

    const auto draw = [&] (int side)
    {
        return uitest::render (side, side, juce::Colours::black, [&] (juce::Graphics& g)
        {
            look.drawRotarySlider (g, 0, 0, side, side, 0.0f, start, end, slider);
        });
    };

    // The box centre is 20, so the ring passes y = 36 at the bottom and x = 36 at the right. Pixel
    // (21, 19) has its middle about 1.6 from the centre, inside the dot, and (23, 16) is about 4.9
    // away, outside it.
    const auto small = draw (40);   // ring radius 16, dot radius 2.4
    EXPECT_EQ (hex (small.getPixelAt (20, 35)), hex (theme.phosphorColour (0.18f)));   // ring below the gap
    EXPECT_EQ (small.getPixelAt (20, 38), juce::Colours::black);
    EXPECT_EQ (hex (small.getPixelAt (21, 19)), hex (theme.phosphorColour (0.85f)));   // centre dot
    EXPECT_EQ (small.getPixelAt (23, 16), juce::Colours::black);
    EXPECT_EQ (hex (small.getPixelAt (36, 20)), hex (theme.phosphorColour (0.3f)));    // track at three o'clock

    const auto large = draw (100);   // 0.12 x 50 = 6 is capped at 4
    EXPECT_EQ (hex (large.getPixelAt (51, 48)), hex (theme.phosphorColour (0.85f)));
    // The middle of this pixel is about 5.7 from the centre: beyond the capped radius 4, but
    // inside an uncapped 6, so it fails if the cap is lost.
    EXPECT_EQ (large.getPixelAt (54, 46), juce::Colours::black);
}

TEST (EditorLook, ApplyThemeSetsTheStockColoursFromTheTheme)
{
    PhosphorTheme theme;
    PhosphorLookAndFeel look (theme);
    theme.setTheme (PhosphorThemeType::green);
    // The look keeps its own copies of the colours, so this has to run after the theme was
    // switched; findColour then returns the green levels.
    look.applyTheme();

    const std::pair<int, float> levels[] {
        { juce::DocumentWindow::textColourId, 0.7f }, { juce::Label::textColourId, 0.7f },
        { juce::TextButton::textColourOffId, 0.7f }, { juce::TextButton::textColourOnId, 0.85f },
        { juce::Slider::textBoxTextColourId, 0.7f }, { juce::Slider::textBoxOutlineColourId, 0.3f } };
    for (const auto& [id, level] : levels)
        EXPECT_EQ (hex (look.findColour (id)), hex (theme.phosphorColour (level))) << id;

    // The ids come from enums of different classes, and a braced list needs one common type, hence
    // the casts.
    for (const int id : { (int) juce::ResizableWindow::backgroundColourId, (int) juce::TextButton::buttonColourId, (int) juce::Slider::textBoxBackgroundColourId })
        EXPECT_EQ (hex (look.findColour (id)), hex (theme.getBackgroundColour()));

    EXPECT_EQ (look.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
}

TEST (EditorLook, DesignSizesDefaultTheirReferencesAndCentresToTheSize)
{
    PhosphorTheme theme;
    LAFs::ButtonLAF button (1, theme);
    LAFs::SliderLAF slider (1, theme);

    // A reference of zero or less means not given and takes the size, 40 x 20. A negative centre
    // becomes half of that, 20 and 10.
    button.setDesignSize (40.0f, 20.0f, -1.0f, 0.0f, -1.0f, -1.0f);
    const auto& b = button.getDesignSize();
    EXPECT_EQ (std::vector<float> ({ b.width, b.height, b.referenceWidth, b.referenceHeight, b.centreX, b.centreY }),
               std::vector<float> ({ 40.0f, 20.0f, 40.0f, 20.0f, 20.0f, 10.0f }));

    // With everything given, nothing is replaced: the centre stays at 30 and 5, although half the
    // size would be 45 and 6.
    slider.setDesignSize (90.0f, 12.0f, 120.0f, 16.0f, 30.0f, 5.0f);
    const auto& s = slider.getDesignSize();
    EXPECT_EQ (std::vector<float> ({ s.width, s.height, s.referenceWidth, s.referenceHeight, s.centreX, s.centreY }),
               std::vector<float> ({ 90.0f, 12.0f, 120.0f, 16.0f, 30.0f, 5.0f }));
}
