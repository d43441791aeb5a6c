#pragma once

#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The input's sample peaks, left and right, as two bars with a held peak each and its number
// above. It pulls its values 30 times a second through the provider the editor sets and repaints
// only when a shown value changed or a click flash runs; a click on a bar asks for that bar's
// hold to be cleared. Message thread only.
class InputMeter : public juce::Component,
                   private juce::Timer,
                   public PhosphorTheme::Listener
{
public:
    explicit InputMeter (PhosphorTheme& themeToUse);
    ~InputMeter() override;

    std::function<void (bool)> onPeakReset;   // true: the right bar
    std::function<void (const juce::String&)> onHoverText;
    std::function<void (InputMeter&)> provider;

    void setLevels (float leftDb, float rightDb) noexcept   { levelLeftDb = leftDb; levelRightDb = rightDb; }
    void setPeakHolds (float leftDb, float rightDb) noexcept { peakHoldLeftDb = leftDb; peakHoldRightDb = rightDb; }
    void setPaused (bool shouldPause);
    bool isPaused() const noexcept  { return paused; }

    static juce::String peakText (float db);
    juce::String shownPeakText (bool right) const { return peakText (right ? peakHoldRightDb : peakHoldLeftDb); }
    static float fractionFor (float db) noexcept;   // -60 dB empty, 0 dB full

    static constexpr int leftBarX = 16, rightBarX = 55, barTop = 16, barWidth = 12;

    // One tick of the 30 Hz timer; true when it asked for a repaint.
    bool tick();
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    void paint (juce::Graphics&) override;
    void themeChanged() override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void timerCallback() override { tick(); }
    int barAt (juce::Point<float>) const noexcept;

    PhosphorTheme& theme;
    bool paused = false;
    float levelLeftDb = -140.0f, levelRightDb = -140.0f;
    float peakHoldLeftDb = -140.0f, peakHoldRightDb = -140.0f;
    double flashUntilLeftMs = 0.0, flashUntilRightMs = 0.0;
    std::array<float, 4> lastShown;
    bool wasFlashing = false;
    int hoveredBar = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputMeter)
};
