/*
 * Turns drags, wheel turns, double clicks and typed text into changes of one attenuation
 * parameter, and draws the knob from that parameter's current value. Input goes out through the
 * attachment, whose callback repaints and informs the owner, so a change made by the host takes
 * the same way back. A drag is one open gesture from mouse down to mouse up, while the other
 * inputs each send a complete gesture. Dragging right or up, like turning the wheel up, lowers the
 * attenuation.
 */
#include "TrimKnob.h"

#include "WheelSteps.h"

#include "shared/HelpText.h"
#include "shared/Identifiers.h"
#include "ui/theme/KlevDraw.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float largestAttenuation = 30.0f;
// A drag of 100 px covers the whole 30 dB, or 1000 px with the fine factor.
constexpr float dbPerPixel = 0.3f;
constexpr float fineFactor = 0.1f;
constexpr float dbPerWheelUnit = 30.0f * 0.15f;

juce::Point<float> pointAt (juce::Point<float> centre, float degrees, float radius) noexcept
{
    // Zero degrees points up and angles grow clockwise; y is subtracted because it grows downwards
    // on screen. This matches the angles addCentredArc takes, so pointer and arc line up.
    const auto a = juce::degreesToRadians (degrees);
    return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
}

juce::Path arc (juce::Point<float> centre, float radius, float fromDegrees, float toDegrees)
{
    juce::Path path;
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f,
                        juce::degreesToRadians (fromDegrees), juce::degreesToRadians (toDegrees), true);
    return path;
}

// The pointer's shape follows its angle and the knob's centre.
std::uint64_t keyOf (float angle, juce::Point<float> centre) noexcept
{
    // The exact bits go into the key, and with the centre unchanged two different angles cannot
    // share one.
    std::uint32_t bits[3];
    std::memcpy (&bits[0], &angle, sizeof (float));
    std::memcpy (&bits[1], &centre.x, sizeof (float));
    std::memcpy (&bits[2], &centre.y, sizeof (float));
    return ((std::uint64_t) bits[0] << 32) ^ ((std::uint64_t) bits[1] << 16) ^ (std::uint64_t) bits[2];
}

// Starts with a finite number after an optional sign: letters alone are no value at all.
bool readNumber (const juce::String& text, float& value)
{
    const auto trimmed = text.trim();
    const auto digits = trimmed.startsWithChar ('+') || trimmed.startsWithChar ('-') ? trimmed.substring (1) : trimmed;
    const auto first = digits[0];
    // Accepts "6", "-.5" and "6 dB"; refuses "+-3", "dB" and an empty text, whose first character
    // reads as null.
    if (! (juce::CharacterFunctions::isDigit (first) || (first == '.' && juce::CharacterFunctions::isDigit (digits[1]))))
        return false;

    value = (float) trimmed.getDoubleValue();
    // A number too large for a float becomes infinite and is refused here, so callers must not use
    // value after a false return.
    return std::isfinite (value);
}
} // namespace

TrimKnob::TrimKnob (PhosphorTheme& themeToUse, juce::RangedAudioParameter& parameterToUse)
    : theme (themeToUse),
      parameter (parameterToUse),
      attachment (parameterToUse, [this] (float value)
                  {
                      repaint();
                      if (onValueChange != nullptr)
                          onValueChange (value);
                  })
{
    theme.addListener (this);
    // onValueChange cannot be set yet at this point, which is why the attachment's callback tests
    // it.
    attachment.sendInitialUpdate();
}

TrimKnob::~TrimKnob()
{
    theme.removeListener (this);

    // The host must never be left with a gesture that has no end.
    if (dragging)
        attachment.endGesture();
}

float TrimKnob::currentValue() const
{
    // Read afresh from the parameter and converted from its normalised form, so no second copy can
    // drift from the host's value.
    return parameter.convertFrom0to1 (parameter.getValue());
}

float TrimKnob::angleForValue (float valueDb) noexcept
{
    // The angle falls by 10 degrees per dB: 10 dB gives 50 and 15 dB points straight up.
    return 150.0f - valueDb / largestAttenuation * 300.0f;
}

bool TrimKnob::setFromTypedText (const juce::String& text)
{
    float value = 0.0f;
    if (! readNumber (text, value))
        return false;

    // Both "6" and "-6" set 6 dB, and "45" sets 30.
    attachment.setValueAsCompleteGesture (juce::jmin (largestAttenuation, std::abs (value)));
    return true;
}

void TrimKnob::mouseEnter (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText (HelpText::klevTrim);
}

void TrimKnob::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText ({});
}

void TrimKnob::mouseDown (const juce::MouseEvent& e)
{
    attachment.beginGesture();
    dragging = true;
    // The drag is measured from this value and position, not from the previous event, so snapping
    // errors do not add up.
    dragStartValue = currentValue();
    dragStartX = e.getPosition().x;
    dragStartY = e.getPosition().y;
}

void TrimKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto k = e.mods.isCtrlDown() || e.mods.isRightButtonDown() ? fineFactor : 1.0f;
    // From 12 dB, 10 px right and 10 px up count as 20 px and give 6 dB, or 11.4 dB with the fine
    // factor, before any snapping.
    const auto moved = (float) ((e.getPosition().x - dragStartX) + (dragStartY - e.getPosition().y));
    attachment.setValueAsPartOfGesture (juce::jlimit (0.0f, largestAttenuation, dragStartValue - moved * dbPerPixel * k));
}

void TrimKnob::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // The flag guards this call, so each end matches a begin from mouseDown.
    attachment.endGesture();
    dragging = false;
}

void TrimKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture (0.0f);
}

void TrimKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A held button may mean an open drag gesture, and a complete wheel gesture must not start
    // inside it.
    if (wheel.isInertial || SharedFlags::wheelOn.load() == 0 || e.mods.isAnyMouseButtonDown())
        return;

    const auto d = WheelSteps::verticalDelta (wheel);
    if (d == 0.0f)
        return;

    // Upwards lowers the attenuation.
    const auto current = currentValue();
    // A delta of 0.1 asks for 0.45 dB less. The last argument is true for a downward turn, so a
    // turn too small to leave the current step still moves one interval the right way.
    attachment.setValueAsCompleteGesture (WheelSteps::step (parameter.getNormalisableRange(), current,
                                                            current - dbPerWheelUnit * d, d < 0.0f));
}

void TrimKnob::paint (juce::Graphics& g)
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto value = currentValue();
    const auto angle = angleForValue (value);

    g.setColour (juce::Colour (0xff403000));
    g.drawEllipse (centre.x - 25.0f, centre.y - 25.0f, 50.0f, 50.0f, 0.8f);

    const juce::PathStrokeType arcStroke (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (theme.phosphorColour (0.3f).withMultipliedAlpha (0.55f));
    g.strokePath (arc (centre, 22.0f, -150.0f, 150.0f), arcStroke);

    // The lit arc runs from the pointer to the 0 dB end and is left out below 0.05 dB, where it
    // would have almost no length.
    if (angle <= 149.5f)
    {
        g.setColour (theme.phosphorColour (0.55f));
        g.strokePath (arc (centre, 22.0f, angle, 150.0f), arcStroke);
    }

    juce::Path pointer;
    pointer.startNewSubPath (centre);
    pointer.lineTo (pointAt (centre, angle, 18.0f));
    KlevDraw::strokeGlowPathCached (g, pointerGlow, keyOf (angle, centre), pointer,
                                    theme.phosphorColour (0.55f), 2.2f, 1);

    KlevDraw::fillGlowCircleCached (g, dotGlow, centre, 3.0f, theme.phosphorColour (0.55f), 1);

    // The offset lies 22 px from the centre at -150 degrees, so this dot sits on the 30 dB end of
    // the arc.
    if (value >= 29.95f)
        KlevDraw::fillGlowCircleCached (g, alarmGlow, centre + juce::Point<float> (-11.0f, 19.052559f), 2.6f,
                                        theme.phosphorColour (0.95f), 1);
}

void TrimKnob::themeChanged()
{
    // The colours are looked up in paint, so nothing else has to be updated.
    repaint();
}
