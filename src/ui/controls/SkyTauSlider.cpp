/*
 * Wraps a linear slider with a rotated caption, end labels and a numeric read-out, all painted
 * around it. User moves go from the slider to onTauChanged and then a repaint, while setTau
 * changes the value silently. The theme is held by reference and called again in the destructor,
 * so it must outlive this component.
 */
#include "SkyTauSlider.h"

#include "shared/Identifiers.h"

SkyTauSlider::SkyTauSlider (PhosphorTheme& themeToUse, float tauAtStart)
    : theme (themeToUse), initialTau (tauAtStart)
{
    theme.addListener (this);

    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (0.3, 3.0, 0.01);
    // The range is set first so that this value is constrained to it and snapped to steps of 0.01.
    slider.setValue (initialTau, juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, initialTau, juce::ModifierKeys());
    applyColours();

    slider.onValueChange = [this]
    {
        if (onTauChanged != nullptr)
            onTauChanged ((float) slider.getValue());
        repaint();
    };

    addAndMakeVisible (slider);
}

SkyTauSlider::~SkyTauSlider()
{
    theme.removeListener (this);
}

// The slider keeps these colours as set, so a theme change has to apply them again; painted text
// needs just a repaint.
void SkyTauSlider::applyColours()
{
    slider.setColour (juce::Slider::thumbColourId, theme.phosphorColour (0.7f));
    slider.setColour (juce::Slider::trackColourId, theme.phosphorColour (0.18f));
    slider.setColour (juce::Slider::backgroundColourId, theme.phosphorColour (0.18f));
}

void SkyTauSlider::setTau (float seconds)
{
    slider.setValue (seconds, juce::dontSendNotification);
    // The silent update skips onValueChange and its repaint, so the read-out would otherwise keep
    // the old number.
    repaint();
}

void SkyTauSlider::themeChanged()
{
    applyColours();
    repaint();
}

void SkyTauSlider::mouseEnter (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText (HelpText::skyTau);
}

void SkyTauSlider::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText ({});
}

void SkyTauSlider::resized()
{
    // The cuts leave room for the painted text: at 60 by 120 the slider gets 28 by 102, starting
    // at (14, 2).
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (2, area.getHeight()));
    area.removeFromBottom (juce::jmin (2, area.getHeight()));
    area.removeFromLeft (14);
    area.removeFromRight (18);
    area.removeFromBottom (14);
    slider.setBounds (area);
}

float SkyTauSlider::readoutLevel() const noexcept
{
    // The divisor 2.7 is the width of the range. Starting from 1.0, the level is 0.3 at 1.0 and
    // about 0.6 at 3.0.
    return 0.3f + std::abs ((float) slider.getValue() - initialTau) / 2.7f * 0.4f;
}

void SkyTauSlider::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto v = (float) slider.getValue();
    const auto cy = h / 2;

    {
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (theme.phosphorColour (0.3f));
        g.setFont (theme.getFont (9.0f));
        // The text box is centred on the pivot (7, cy), so the quarter turn leaves it 12 px wide
        // and 40 px tall within the left margin. The saved state ends with this block, which keeps
        // the later labels upright.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 7.0f, (float) cy));
        g.drawText (juce::String (juce::CharPointer_UTF8 ("SKY \xcf\x84")), juce::Rectangle<int> (-13, cy - 6, 40, 12),
                    juce::Justification::centred, false);
    }

    g.setColour (theme.phosphorColour (0.3f));
    g.setFont (theme.getFont (8.0f));
    g.drawText ("3.0", juce::Rectangle<int> (w - 18, 2, 18, 10), juce::Justification::centredLeft, false);
    g.drawText ("0.3", juce::Rectangle<int> (w - 18, h - 26, 18, 10), juce::Justification::centredLeft, false);

    g.setColour (theme.phosphorColour (readoutLevel()));
    g.setFont (theme.getFont (9.0f));
    const auto strip = juce::jmin (14, h);
    g.drawText (juce::String (v, 1) + "s", juce::Rectangle<int> (14, h - strip, juce::jmax (0, w - 14 - 18), strip),
                juce::Justification::centred, false);
}
