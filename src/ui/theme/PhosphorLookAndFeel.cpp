/*
 * Puts the theme's colours and face onto stock JUCE widgets by two routes. applyTheme copies
 * colours and the default typeface into the look-and-feel, so those stay as they were until it
 * runs again. The font and slider overrides ask the theme while a widget is being laid out or
 * painted, so they follow it without that call. Label and text-field fonts go through themedFont,
 * which swaps the face and keeps the size; text buttons take a theme font outright.
 */
#include "PhosphorLookAndFeel.h"

#include "PhosphorTheme.h"
#include "SliderLAF.h"

namespace
{
// A font already moved onto a face carries that face's own name, so both names must match here for
// it to be moved again when the theme type changes.
bool isPixelFaceName (const juce::String& name)
{
    return name == juce::Font::getDefaultSansSerifFontName() || name == "VT323" || name == "Share Tech Mono";
}
} // namespace

PhosphorLookAndFeel::PhosphorLookAndFeel (PhosphorTheme& themeToUse)
    : theme (themeToUse)
{
    applyTheme();
}

void PhosphorLookAndFeel::applyTheme()
{
    const auto background = theme.getBackgroundColour();
    const auto value = theme.phosphorColour (0.7f);

    setColour (juce::ResizableWindow::backgroundColourId, background);
    setColour (juce::DocumentWindow::textColourId, value);
    setColour (juce::Label::textColourId, value);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonColourId, background);
    setColour (juce::TextButton::textColourOffId, value);
    setColour (juce::TextButton::textColourOnId, theme.phosphorColour (0.85f));
    setColour (juce::Slider::textBoxTextColourId, value);
    setColour (juce::Slider::textBoxBackgroundColourId, background);
    setColour (juce::Slider::textBoxOutlineColourId, theme.phosphorColour (0.3f));

    // Which face getTypeface returns depends on the theme type, so it has to be set again together
    // with the colours.
    setDefaultSansSerifTypeface (theme.getTypeface());
}

juce::Font PhosphorLookAndFeel::themedFont (const juce::Font& font) const
{
    // The theme has a regular and a bold face but no italic one, so an italic font keeps its own
    // face even when its name matches.
    if (font.isItalic() || ! isPixelFaceName (font.getTypefaceName()))
        return font;

    // A font built from a typeface starts with default metrics, so each one is carried over. The
    // height is taken as it stands, without the theme's size factors: a label of height 15 stays
    // at 15.
    auto routed = juce::Font (font.isBold() ? theme.getBoldTypeface() : theme.getTypeface())
                      .withHeight (font.getHeight())
                      .withHorizontalScale (font.getHorizontalScale())
                      .withExtraKerningFactor (font.getExtraKerningFactor());
    // Underlining belongs to the font and not to the typeface, so it would be lost without this
    // copy.
    routed.setUnderline (font.isUnderlined());
    return routed;
}

juce::Font PhosphorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The button's height plays no part: at a font scale of 1 the 12 becomes 15 in Share Tech Mono
    // and 17.7 in VT323.
    return theme.getFont (12.0f);
}

juce::Font PhosphorLookAndFeel::getLabelFont (juce::Label& label)
{
    return themedFont (label.getFont());
}

void PhosphorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A text field keeps its font in its text: it is moved onto the theme's face before its text
    // is laid out and drawn (the text is painted after this background). Once moved, the face
    // matches and nothing happens on later paints.
    const auto& current = editor.getFont();
    const auto wanted = themedFont (current);

    // Typeface pointers are compared because the regular and bold wrappers of a face share one
    // name. Applying the font gives the whole text a single font.
    if (wanted.getTypefacePtr() != current.getTypefacePtr())
        editor.applyFontToAllText (wanted);

    juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
}

void PhosphorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The minimum and maximum positions are left out, as this style has a single thumb.
    LAFs::SliderLAF::drawBipolarThinSlider (g, theme, (float) x, (float) y, (float) width, (float) height, sliderPos);
}

void PhosphorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float proportion, float startAngle, float endAngle, juce::Slider&)
{
    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    const auto radius = (float) juce::jmin (width, height) * 0.5f;
    // The inset leaves room for the strokes, which spread to both sides of the ring. A 60 by 40
    // area gives radius 20, ringRadius 16 and dotRadius 2.4.
    const auto ringRadius = radius - 4.0f;
    const auto dotRadius = juce::jmin (0.12f * radius, 4.0f);
    const auto angle = startAngle + proportion * (endAngle - startAngle);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    g.setColour (theme.phosphorColour (0.18f));
    g.drawEllipse (cx - ringRadius, cy - ringRadius, ringRadius * 2.0f, ringRadius * 2.0f, 2.0f);

    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, ringRadius, ringRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (theme.phosphorColour (0.3f));
    g.strokePath (track, arcStroke);

    juce::Path valueArc;
    // Shares its start and radius with the track and is drawn after it, so it covers the track up
    // to the current value.
    valueArc.addCentredArc (cx, cy, ringRadius, ringRadius, 0.0f, startAngle, angle, true);
    g.setColour (theme.phosphorColour (0.7f));
    g.strokePath (valueArc, arcStroke);

    g.setColour (theme.phosphorColour (0.85f));
    // Angles run clockwise from twelve o'clock and y grows downwards, hence sine for x and minus
    // cosine for y: angle 0 points straight up.
    g.drawLine (cx, cy, cx + ringRadius * std::sin (angle), cy - ringRadius * std::cos (angle), 2.0f);
    g.fillEllipse (cx - dotRadius, cy - dotRadius, dotRadius * 2.0f, dotRadius * 2.0f);
}
