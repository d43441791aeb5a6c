/*
 * Lays out six parameter knobs side by side and reaches them through one array of pointers, whose
 * order sets both the columns and the sequence of value stops. The constructor binds the knobs to
 * the parameter state; the row itself paints only the background and a top line. Colours are read
 * from the theme at paint time, so a theme change needs just a repaint.
 */
#include "ControlsRow.h"

#include "ValueTabChain.h"
#include "shared/Identifiers.h"

namespace
{
juce::Colour iconColour (const PhosphorTheme& theme, juce::uint32 green, juce::uint32 amber)
{
    // Any type other than green gets the amber colour.
    return juce::Colour (theme.getType() == PhosphorThemeType::green ? green : amber);
}
} // namespace

ControlsRow::ControlsRow (PhosphorTheme& themeToUse, juce::AudioProcessorValueTreeState& state)
    : theme (themeToUse),
      gainKnob (themeToUse, state, ParamIDs::gain, "GAIN", " dB", HelpText::gain),
      composureKnob (themeToUse, state, ParamIDs::composure, "COMPOSURE", {}, HelpText::composure, &drawComposureIcon),
      gripKnob (themeToUse, state, ParamIDs::grip, "GRIP", {}, HelpText::grip, &drawGripIcon),
      energyKnob (themeToUse, state, ParamIDs::energy, "ENERGY", {}, HelpText::energy, {}),
      foresightKnob (themeToUse, state, ParamIDs::foresight, "FORESIGHT", {}, HelpText::foresight),
      ceilingKnob (themeToUse, state, ParamIDs::ceiling, "CEILING", " dB", HelpText::ceiling, {}),
      knobs { &gainKnob, &composureKnob, &gripKnob, &energyKnob, &foresightKnob, &ceilingKnob }
{
    theme.addListener (this);

    for (auto* knob : knobs)
        addAndMakeVisible (knob);
}

ControlsRow::~ControlsRow()
{
    // Without this the theme, which is only referenced here, could call a destroyed row.
    theme.removeListener (this);
}

void ControlsRow::setHoverTextCallback (std::function<void (const juce::String&)> callback)
{
    // Every knob gets its own copy, replacing the callback it had before.
    for (auto* knob : knobs)
        knob->onHoverText = callback;
}

void ControlsRow::addValueStops (ValueTabChain& chain)
{
    // The chain is handed addresses of labels inside this row, so it must not use them after the
    // row is gone.
    for (auto* knob : knobs)
        chain.addStop (&knob->valueLabel);
}

void ControlsRow::resized()
{
    // Integer division leaves the remainder at the right edge: 605 px gives six columns of 100 and
    // 5 px of bare background.
    const auto column = getWidth() / 6;
    auto x = 0;
    auto remaining = getWidth();

    for (auto* knob : knobs)
    {
        const auto width = juce::jmin (remaining, column);
        knob->setBounds (x, 0, width, getHeight());
        x += width;
        remaining -= width;

        // A full-range drag (right plus up) spans 70 % of the column.
        knob->slider.setMouseDragSensitivity ((int) ((float) width * 0.7f));
    }
}

void ControlsRow::paint (juce::Graphics& g)
{
    g.fillAll (theme.getBackgroundColour());
    g.setColour (theme.phosphorColour (0.18f));
    g.drawLine (0.0f, 0.5f, (float) getWidth(), 0.5f, 1.0f);
}

void ControlsRow::themeChanged()
{
    repaint();
}

void ControlsRow::drawGripIcon (juce::Graphics& g, juce::Rectangle<float> r, PhosphorTheme& theme)
{
    g.setColour (iconColour (theme, 0xff8fe08f, 0xffefc88d));
    // Both icons are drawn on a grid of 16 by 11 units stretched to the rectangle: at 32 x 22 a
    // unit is 2 px, so the first bar is 4 px wide and 16 px tall.
    const auto d = r.getWidth() / 16.0f, e = r.getHeight() / 11.0f;
    const auto x = r.getX(), y = r.getY();
    g.fillRect (x + 2.0f * d, y, 2.0f * d, 8.0f * e);
    g.fillRect (x + 7.0f * d, y, 2.0f * d, 10.0f * e);
    g.fillRect (x + 12.0f * d, y, 2.0f * d, 6.0f * e);
}

void ControlsRow::drawComposureIcon (juce::Graphics& g, juce::Rectangle<float> r, PhosphorTheme& theme)
{
    g.setColour (iconColour (theme, 0xff2a9a2a, 0xffa87618));
    const auto d = r.getWidth() / 16.0f, e = r.getHeight() / 11.0f;
    const auto x = r.getX(), y = r.getY();

    // The outline mirrors around unit 8. The curves meeting at the lowest point, 10 units down,
    // have their control points at that same height, which keeps the bottom smooth.
    juce::Path bowl;
    bowl.startNewSubPath (x, y);
    bowl.lineTo (x, y + 4.0f * e);
    bowl.quadraticTo (x + 2.0f * d, y + 4.0f * e, x + 3.0f * d, y + 6.0f * e);
    bowl.quadraticTo (x + 5.0f * d, y + 10.0f * e, x + 8.0f * d, y + 10.0f * e);
    bowl.quadraticTo (x + 11.0f * d, y + 10.0f * e, x + 13.0f * d, y + 6.0f * e);
    bowl.quadraticTo (x + 14.0f * d, y + 4.0f * e, x + 16.0f * d, y + 4.0f * e);
    bowl.lineTo (x + 16.0f * d, y);
    bowl.closeSubPath();
    g.fillPath (bowl);
}
