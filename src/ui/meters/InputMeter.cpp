/*
 * Shows two level bars with a held peak each. A timer tick lets the provider push fresh values in
 * through the setters, compares them with the last ones drawn and repaints if they differ or a
 * flash is running. A click does not clear the held peak here: it starts a flash and passes the
 * request to onPeakReset, and the new value has to come in through setPeakHolds. paint and barAt
 * place the bars by the same constants, so clicks match the picture.
 */
#include "InputMeter.h"

#include "shared/HelpText.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double flashMs = 100.0;
}

InputMeter::InputMeter (PhosphorTheme& themeToUse) : theme (themeToUse)
{
    lastShown.fill (std::numeric_limits<float>::quiet_NaN());   // so the first tick paints
    setOpaque (true);
    theme.addListener (this);
    startTimerHz (30);
}

InputMeter::~InputMeter()
{
    stopTimer();
    theme.removeListener (this);
}

void InputMeter::setPaused (bool shouldPause)
{
    if (shouldPause == paused)
        return;
    paused = shouldPause;
    if (! paused)
        repaint();
}

juce::String InputMeter::peakText (float db)
{
    // From -139.95 down, one decimal would read -140.0 or lower, so the text stops there; minus
    // infinity ends up here too.
    if (db <= -139.95f)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92" "140.0"));
    if (db < 0.0f)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + juce::String (-db, 1);
    return juce::String (db, 1);
}

float InputMeter::fractionFor (float db) noexcept
{
    // -30 dB fills half the bar; levels outside -60 to 0 stay at the ends.
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

bool InputMeter::tick()
{
    // Runs even while paused, so the values are current when painting resumes.
    if (provider)
        provider (*this);
    if (paused)
        return false;

    const auto now = clock();
    const auto flashing = now < flashUntilLeftMs || now < flashUntilRightMs;
    const std::array<float, 4> shown { levelLeftDb, levelRightDb, peakHoldLeftDb, peakHoldRightDb };
    bool changed = false;
    for (size_t i = 0; i < shown.size(); ++i)
        changed = changed || ! (shown[i] == lastShown[i]);   // a NaN never equals

    // wasFlashing adds one repaint after a flash has run out, which puts the number back to its
    // normal colour.
    const auto paintNow = changed || flashing || wasFlashing;
    if (paintNow)
    {
        lastShown = shown;
        repaint();
    }
    wasFlashing = flashing;
    return paintNow;
}

void InputMeter::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto barH = h - 30.0f;
    const auto now = clock();
    g.fillAll (theme.getBackgroundColour());

    {
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (theme.phosphorColour (0.3f));
        g.setFont (theme.getFont (11.0f));
        // Rotated a quarter turn anticlockwise, the title reads upwards in a 14-pixel column.
        const juce::Rectangle<float> column (0.0f, (float) barTop, 14.0f, h - 14.0f - (float) barTop);
        // The text box swaps width and height about the column's centre, so the quarter turn lays
        // it over the column. The saved state keeps the turn away from the bars.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, column.getCentreX(), column.getCentreY()));
        g.drawText ("INPUT", juce::Rectangle<float> (column.getHeight(), column.getWidth()).withCentre (column.getCentre()),
                    juce::Justification::centred, false);
    }

    const struct { int x; float level, peak; double flashUntil; const char* letter; } bars[] {
        { leftBarX, levelLeftDb, peakHoldLeftDb, flashUntilLeftMs, "L" },
        { rightBarX, levelRightDb, peakHoldRightDb, flashUntilRightMs, "R" } };
    for (const auto& bar : bars)
    {
        const auto x = (float) bar.x;
        g.setColour (theme.phosphorColour (0.18f));
        g.drawRect (juce::Rectangle<float> (x, (float) barTop, (float) barWidth, barH), 1.0f);

        const auto f = fractionFor (bar.level) * barH;
        if (f > 0.0f)
        {
            g.setColour (theme.phosphorColour (0.55f));
            g.fillRect (x + 1.0f, (float) barTop + barH - f, 10.0f, f);
        }

        // A peak at or below -60 dB draws no line; above 0 dB the line stays at the top.
        if (bar.peak > -60.0f)
        {
            const auto p = juce::jmin (1.0f, (bar.peak + 60.0f) / 60.0f);
            g.setColour (theme.phosphorColour (0.85f));
            g.fillRect (x + 1.0f, (float) barTop + barH - p * barH - 1.0f, 10.0f, 2.0f);
        }

        auto numberColour = theme.phosphorColour (0.85f);
        if (now < bar.flashUntil)
            numberColour = numberColour.withAlpha (1.0f);
        g.setColour (numberColour);
        g.setFont (theme.getFont (10.0f));
        g.drawText (shownPeakText (bar.x == rightBarX), juce::Rectangle<float> (x + 6.0f - 28.0f, 0.0f, 56.0f, 16.0f), juce::Justification::centred, false);

        g.setColour (theme.phosphorColour (0.3f));
        g.drawText (bar.letter, juce::Rectangle<float> (x, h - 13.0f, 12.0f, 14.0f), juce::Justification::centred, false);
    }
}

int InputMeter::barAt (juce::Point<float> p) const noexcept
{
    // The whole height counts, so a click above or below the bar works too. The ranges are half
    // open: the left bar takes x from 16 up to but not including 28.
    if (p.y < 0.0f || p.y >= (float) getHeight())
        return -1;
    if (p.x >= (float) leftBarX && p.x < (float) (leftBarX + barWidth))
        return 0;
    if (p.x >= (float) rightBarX && p.x < (float) (rightBarX + barWidth))
        return 1;
    return -1;
}

void InputMeter::mouseDown (const juce::MouseEvent& e)
{
    // The flash lasts 100 ms, about three ticks, and starts even if onPeakReset is not set.
    const auto bar = barAt (e.position);
    if (bar < 0)
        return;
    (bar == 0 ? flashUntilLeftMs : flashUntilRightMs) = clock() + flashMs;
    if (onPeakReset)
        onPeakReset (bar == 1);
    repaint();
}

void InputMeter::mouseMove (const juce::MouseEvent& e)
{
    const auto bar = barAt (e.position);
    if (bar != hoveredBar)
    {
        hoveredBar = bar;
        setMouseCursor (bar >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }
}

void InputMeter::mouseEnter (const juce::MouseEvent&)
{
    if (onHoverText)
        onHoverText (HelpText::inputPeak);
}

void InputMeter::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText)
        onHoverText ({});
    if (hoveredBar != -1)
    {
        hoveredBar = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
}
