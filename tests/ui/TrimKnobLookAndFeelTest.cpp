#include "UiTestSupport.h"

#include "ui/meters/TrimKnobLookAndFeel.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (TrimKnobLook, EachSideOfZeroIsScaledToItsOwnEndOfTheRange)
{
    const struct { double value; float degrees; } cases[] {
        { 6.0, 135.0f }, { -12.0, -135.0f }, { -6.0, -67.5f }, { 0.0, 0.0f }, { 0.1, 2.25f }, { 3.0, 67.5f } };
    for (const auto& c : cases)
        EXPECT_NEAR (TrimKnobLookAndFeel::angleDegreesFor (c.value, -12.0, 6.0), c.degrees, 1.0e-4f) << c.value;
}

namespace
{
// The knob drawn at 56 x 56 (one pixel per design unit) at a value of the TRIM range.
juce::Image drawKnob (TrimKnobLookAndFeel& look, double value, int width = 56, int height = 56)
{
    juce::Slider slider;
    slider.setRange (-12.0, 6.0, 0.1);
    slider.setValue (value, juce::dontSendNotification);
    return uitest::render (width, height, juce::Colours::black, [&] (juce::Graphics& g)
    {
        look.drawRotarySlider (g, 0, 0, width, height, (float) slider.valueToProportionOfLength (value), 0.0f, 1.0f, slider);
    });
}

// Whether the pixel at an angle (degrees from the top, clockwise) and radius from a centre is lit.
bool litAt (const juce::Image& image, float cx, float cy, float degrees, float radius)
{
    const auto a = juce::degreesToRadians (degrees);
    const auto x = (int) std::floor (cx + radius * std::sin (a)), y = (int) std::floor (cy - radius * std::cos (a));
    // The nearest few pixels, as an antialiased one-pixel stroke may fall between two.
    return uitest::countInk (image, { x - 1, y - 1, 3, 3 }, juce::Colours::black, 60) > 0;
}
} // namespace

TEST (TrimKnobLook, TheNeedlePointsAtTheValueAndTheArcRunsFromTheTopOnlyWhenTheValueIsOffZero)
{
    PhosphorTheme theme;
    TrimKnobLookAndFeel look (theme);

    // The arc shows against the dial at zero, which has none: half-way along the value's sweep,
    // on the arc's radius.
    const auto zero = drawKnob (look, 0.0);
    const auto arcAt = [&] (const juce::Image& image, float degrees)
    {
        const auto a = juce::degreesToRadians (degrees);
        const auto x = (int) std::floor (28.35f + 21.25f * std::sin (a)), y = (int) std::floor (28.35f - 21.25f * std::cos (a));
        return uitest::channelDistance (image.getPixelAt (x, y), zero.getPixelAt (x, y)) > 40;
    };

    const struct { double value; float needleDegrees; } cases[] { { 6.0, 135.0f }, { -12.0, -135.0f }, { -6.0, -67.5f }, { 0.0, 0.0f } };
    for (const auto& c : cases)
    {
        const auto image = drawKnob (look, c.value);
        EXPECT_TRUE (litAt (image, 28.7f, 28.7f, c.needleDegrees, 12.0f)) << c.value;
        EXPECT_FALSE (litAt (image, 28.7f, 28.7f, c.needleDegrees + 180.0f, 12.0f)) << c.value;
        if (c.value != 0.0)
        {
            EXPECT_TRUE (arcAt (image, c.needleDegrees / 2.0f)) << c.value;
            EXPECT_FALSE (arcAt (image, -c.needleDegrees / 2.0f)) << c.value;   // never on the other side
        }
    }
}

TEST (TrimKnobLook, TheThemeTypeChoosesThePaletteAndABoundsRectangleCentresTheDial)
{
    PhosphorTheme theme;
    TrimKnobLookAndFeel look (theme);
    EXPECT_EQ (TrimKnobLookAndFeel::paletteFor (PhosphorThemeType::green).arc, juce::Colour (0xffa8f0a8));
    EXPECT_EQ (TrimKnobLookAndFeel::paletteFor (PhosphorThemeType::amber).arc, juce::Colour (0xffffd181));
    EXPECT_EQ (TrimKnobLookAndFeel::paletteFor (PhosphorThemeType::amberStepped).ring, juce::Colour (0xffc49020));

    // The hub is the palette's needle colour at 0.9 over black, whatever the phosphor levels.
    for (auto type : { PhosphorThemeType::amber, PhosphorThemeType::green })
    {
        theme.setTheme (type);
        const auto image = drawKnob (look, 0.0);
        const auto expected = TrimKnobLookAndFeel::paletteFor (type).arc.withAlpha (0.9f);
        EXPECT_LE (uitest::channelDistance (image.getPixelAt (28, 28), juce::Colours::black.overlaidWith (expected)), 30);
    }

    // 112 x 56: the 56-unit square sits in the middle, so nothing is drawn in the outer quarters.
    const auto wide = drawKnob (look, 6.0, 112, 56);
    EXPECT_EQ (uitest::countInk (wide, { 0, 0, 26, 56 }, juce::Colours::black), 0);
    EXPECT_EQ (uitest::countInk (wide, { 86, 0, 26, 56 }, juce::Colours::black), 0);
    EXPECT_GT (uitest::countInk (wide, { 28, 0, 56, 56 }, juce::Colours::black), 100);
}
