/*
 * Keeps a rotary slider, a host parameter and a typed-in label in step. Drags and host changes
 * arrive at the slider, whose onValueChange rewrites the label. Typed text goes the other way:
 * applyTypedText() parses it and sets the slider, and the attachment passes the value to the host.
 * The label is then rewritten from the slider, so it never keeps text the slider did not accept.
 */
#include "PhosphorKnob.h"

#include "TrackedText.h"

#include <cmath>

namespace
{
// JUCE measures these angles clockwise from the top, so the middle of the travel, (210 + 510) / 2
// = 360 degrees, points straight up.
constexpr float rotaryStart = 3.6651917f;   // 210 degrees: seven o'clock
constexpr float rotaryEnd = 8.901179f;      // 510 degrees: five o'clock, 300 degrees further on
constexpr float titleSpacing = 2.0f;

// A typed entry counts only when it starts with a finite number: a typo must never move a knob,
// and "inf" or "nan" would throw it to an end of its range.
bool readTypedNumber (const juce::String& text, double& value)
{
    // The sign is skipped only for the check; the number is parsed from p with its sign. "-.5"
    // gives -0.5 and "3 dB" gives 3, while "-inf" and "." are refused.
    auto p = text.trimStart();
    auto digits = p.startsWithChar ('+') || p.startsWithChar ('-') ? p.substring (1) : p;

    const auto first = digits[0];
    const auto startsWithDigit = juce::CharacterFunctions::isDigit (first)
                              || (first == '.' && juce::CharacterFunctions::isDigit (digits[1]));
    if (! startsWithDigit)
        return false;

    value = p.getDoubleValue();
    // An entry such as "1e999" begins with a digit yet can overflow to infinity, so the result is
    // tested too.
    return std::isfinite (value);
}
} // namespace

PhosphorKnob::PhosphorKnob (PhosphorTheme& themeToUse, juce::AudioProcessorValueTreeState& state,
                            const juce::String& paramId, const juce::String& titleText,
                            const juce::String& unitText, const juce::String& helpText, IconPainter painter)
    : theme (themeToUse), title (titleText), unit (unitText), help (helpText), extraDrawing (std::move (painter))
{
    theme.addListener (this);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRotaryParameters (rotaryStart, rotaryEnd, true);
    slider.setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (slider);

    valueLabel.setJustificationType (juce::Justification::centred);
    // One click opens the editor, and losing focus keeps the typed text instead of discarding it.
    valueLabel.setEditable (true, false, false);
    applyLabelLook();
    addAndMakeVisible (valueLabel);
    // The label and slider cover parts of the knob, so their enter and exit events are routed here
    // to keep the help text showing over them.
    valueLabel.addMouseListener (this, false);

    valueLabel.onTextChange = [this] { applyTypedText(); };
    valueLabel.getEditText = [this] { return editText(); };

    // Connected before onValueChange is assigned, so the first value does not run that handler;
    // the label is therefore filled by hand further down.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, paramId, slider);

    // The attachment's first value is wherever the parameter stands now (a restored session, a
    // preset); a double click returns to the parameter's own default. No single-click modifier,
    // so an Alt-click is an ordinary click.
    if (auto* parameter = state.getParameter (paramId))
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys());

    slider.onValueChange = [this]
    {
        valueLabel.setText (valueText(), juce::dontSendNotification);
        refreshValueColour();
        repaint();
    };

    valueLabel.setText (valueText(), juce::dontSendNotification);
    slider.addMouseListener (this, false);
}

PhosphorKnob::~PhosphorKnob()
{
    theme.removeListener (this);
    slider.removeMouseListener (this);
    valueLabel.removeMouseListener (this);
    attachment.reset();
}

void PhosphorKnob::applyLabelLook()
{
    valueLabel.setFont (theme.getFont (12.0f));
    valueLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    valueLabel.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, theme.getBackgroundColour().brighter (0.06f));
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, theme.phosphorColour (0.3f));
    valueLabel.setColour (juce::Label::textWhenEditingColourId, theme.phosphorColour (0.85f));
    valueLabel.setColour (juce::Label::textColourId, theme.phosphorColour (valueLabelLevel()));
}

// Virtual, but the constructor reaches this base version through applyLabelLook(). A subclass's
// level shows only once refreshValueColour() or themeChanged() runs after construction.
float PhosphorKnob::valueLabelLevel() const
{
    return 0.7f;
}

juce::String PhosphorKnob::valueText() const
{
    return formatValue (slider.getValue(), unit);
}

juce::String PhosphorKnob::formatValue (double value, const juce::String& unit)
{
    if (unit == " dB")
        return (value > 0.0 ? "+" : "") + juce::String (value, 1) + unit;

    // Halves to the even neighbour, as the host's own text for these parameters.
    return juce::String ((int) std::nearbyint (value));
}

// Strips the unit for editing: "+2.5 dB" becomes "+2.5", which readTypedNumber() accepts back.
juce::String PhosphorKnob::editText() const
{
    auto text = valueText();
    if (unit.isNotEmpty())
        text = text.replace (unit, {}).trim();
    return text;
}

void PhosphorKnob::applyTypedText()
{
    const auto typed = valueLabel.getText().trim();
    double value = 0.0;

    if (typed.isNotEmpty() && readTypedNumber (typed, value) && value != slider.getValue())
    {
        // One begin/end pair around the change, so the host records one gesture; the slider
        // clamps and snaps the value to the parameter's range on the way.
        juce::Slider::ScopedDragNotification gesture (slider);
        // Synchronous, so listeners hear the change before the gesture object closes the drag.
        slider.setValue (value, juce::sendNotificationSync);
    }

    // Needed even without a value change: refused text, or an entry clamped to the value already
    // set, triggers no onValueChange.
    valueLabel.setText (valueText(), juce::dontSendNotification);
    refreshValueColour();
}

void PhosphorKnob::refreshValueColour()
{
    valueLabel.setColour (juce::Label::textColourId, theme.phosphorColour (valueLabelLevel()));
}

void PhosphorKnob::mouseEnter (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText (help);
}

void PhosphorKnob::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText ({});
}

void PhosphorKnob::resized()
{
    // For 80 by 100, d is 35 and the slider becomes a 65 px square at x = 7. The label is centred
    // on a line d / 4 above the bottom, here y = 92.
    const auto w = getWidth(), h = getHeight();
    const auto d = juce::roundToInt (0.35 * h);
    const auto knobHeight = juce::jmin (h, h - d);
    const auto side = juce::jmin (w, knobHeight);

    slider.setBounds ((w - side) / 2, (knobHeight - side) / 2, side, side);
    valueLabel.setBounds (w / 2 - 65, h - d / 4 - 20, 130, 40);
}

void PhosphorKnob::paint (juce::Graphics& g)
{
    // At a height of 100 the caption row runs from y = 70 to 85, between the slider and the
    // value's centre line.
    const auto w = getWidth(), h = getHeight();
    const auto t = juce::roundToInt (0.3 * h);
    const auto rowTop = h - juce::jmin (t, h);
    const auto rowHeight = juce::jmin (t / 2, juce::jmin (t, h));

    g.setColour (theme.phosphorColour (0.3f));
    g.setFont (theme.getFont (10.0f));

    if (extraDrawing == nullptr)
    {
        TrackedText::draw (g, title, juce::Rectangle<int> (0, rowTop, w, rowHeight).toFloat(), titleSpacing);
        return;
    }

    const auto s = (float) rowHeight;
    const auto titleWidth = TrackedText::width (title, g.getCurrentFont(), titleSpacing);
    // Icon, 4 px gap and title are centred as one group: with w = 100, a title of 41 and s = 15,
    // the icon starts at 20 and the title at 39.
    const auto iconX = ((float) w - (titleWidth + 4.0f + s)) * 0.5f;

    extraDrawing (g, { iconX, (float) rowTop, s, s }, theme);

    // The painter may have changed the colour and font, so both are set again.
    g.setColour (theme.phosphorColour (0.3f));
    g.setFont (theme.getFont (10.0f));
    const auto titleX = (float) juce::roundToInt (iconX + s + 4.0f);
    TrackedText::draw (g, title, { titleX, (float) rowTop, std::ceil (titleWidth), (float) rowHeight }, titleSpacing);
}

void PhosphorKnob::themeChanged()
{
    // The label stores its own font and colours, so a repaint alone would leave the old theme on
    // it.
    applyLabelLook();
    repaint();
}
