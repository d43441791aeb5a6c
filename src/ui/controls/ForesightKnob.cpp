/*
 * Adds a marker to the arc of a PhosphorKnob: a faint band with a brighter tick at the place
 * markerPosition works out from the value given to setMarker. The base knob is painted first and
 * the marker goes on top, or is left out when it is hidden or its value cannot be placed.
 */
#include "ForesightKnob.h"

#include <cmath>

namespace
{
constexpr float arcStart = 3.665191650390625f;   // 210 degrees
constexpr float arcSweep = 5.235987663269043f;   // 300 degrees

// Angles run clockwise from twelve o'clock: 0 is straight above the centre and a quarter turn is
// to its right.
juce::Point<float> onArc (juce::Point<float> centre, float angle, float radius)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace

ForesightKnob::ForesightKnob (PhosphorTheme& themeToUse, juce::AudioProcessorValueTreeState& state,
                              const juce::String& paramId, const juce::String& titleText,
                              const juce::String& unitText, const juce::String& helpText)
    : PhosphorKnob (themeToUse, state, paramId, titleText, unitText, helpText, {})
{
}

ForesightKnob::~ForesightKnob() = default;

void ForesightKnob::setMarker (bool shown, double value)
{
    // A NaN never equals the stored value, so it always repaints (and then draws nothing).
    if (shown == markerShown && (! shown || value == markerValue))
        return;

    markerShown = shown;
    markerValue = value;
    repaint();
}

double ForesightKnob::markerPosition (double value) noexcept
{
    // The position falls as the value grows: 88.8 gives 65, 177.6 gives 32.5, and values below
    // 57.72 stop at 100.
    return std::min (100.0, 88.8 / value * 65.0);
}

void ForesightKnob::paint (juce::Graphics& g)
{
    PhosphorKnob::paint (g);

    // The negated comparison also catches NaN.
    if (! markerShown || ! (markerValue > 0.0) || ! std::isfinite (markerValue))
        return;

    const auto area = slider.getBounds().toFloat();
    const auto r = std::min (area.getWidth(), area.getHeight()) * 0.5f - 4.0f - 6.0f;
    if (r <= 0.0f)
        return;

    const auto centre = area.getCentre();
    const auto p = markerPosition (markerValue);
    // Position 0 lies at 210 degrees, 50 at 360 (twelve o'clock) and 100 at 510, which is 150
    // degrees.
    const auto angleAt = [] (double position) { return arcStart + arcSweep * (float) (position / 100.0); };

    juce::Path band;
    // The band ends with the scale: 65 spans 55 to 75, but 100 only 90 to 100.
    band.addCentredArc (centre.x, centre.y, r, r, 0.0f,
                        angleAt (std::max (0.0, p - 10.0)), angleAt (std::min (100.0, p + 10.0)), true);
    g.setColour (theme.phosphorColour (0.3f));
    g.strokePath (band, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto tickAngle = angleAt (p);
    g.setColour (theme.phosphorColour (0.7f));
    g.drawLine ({ onArc (centre, tickAngle, r), onArc (centre, tickAngle, r + 7.0f) }, 2.0f);
}
