#pragma once

#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// Six seconds of stage-1 gain reduction, scrolling from NOW on the right to the left, with a dB
// grid, two buttons that choose the depth of the scale and click markers that pin a value to a
// moment and scroll away with it. One sample enters per tick of its 30 Hz timer, from the
// provider the editor sets; painting stops once the whole history is one steady value and no
// marker is left. Message thread only.
class GRStrip : public juce::Component,
                private juce::Timer,
                public PhosphorTheme::Listener
{
public:
    struct Sample
    {
        float gainReductionDb = 0.0f;       // 0 or negative
        float peakGainReductionDb = 0.0f;   // the deepest value since the previous sample
    };

    struct Marker
    {
        int column = 0;      // the history column under the click
        int age = 0;         // ticks since the click
        float valueDb = 0.0f;
        int y = 0;           // where the label hangs
    };

    static constexpr int historyLength = 180;   // 6 s at 30 Hz
    static constexpr int maxMarkers = 16;
    static constexpr std::array<int, 4> rangeTableDb { -4, -6, -8, -12 };

    explicit GRStrip (PhosphorTheme& themeToUse);
    ~GRStrip() override;

    std::function<void (const juce::String&)> onHoverText;
    std::function<void (int)> onRangeChanged;
    std::function<Sample()> provider;

    // The range nearest to the value (ties to the smaller range); reports nothing.
    void setMaxRangeDb (int db);
    int getRangeDb() const noexcept { return rangeTableDb[(size_t) rangeIndex]; }
    void setPaused (bool shouldPause);
    bool isPaused() const noexcept  { return paused; }

    // One tick of the 30 Hz timer; true when it asked for a repaint.
    bool tick();

    const std::vector<Marker>& getMarkers() const noexcept { return markers; }
    Sample sampleAtColumn (int column) const noexcept;   // 0 oldest, 179 newest

    struct Geometry
    {
        juce::Rectangle<float> plot, minusButton, rangeBox, plusButton;
        float yFor (float db, float range) const noexcept;
        float xForColumn (int column) const noexcept;
    };
    Geometry geometry() const noexcept;

    // Where a marker's label goes so that it covers none of the labels placed before it: below
    // each one it meets, 2 pixels apart, but never past the plot's bottom.
    static juce::Rectangle<float> stackBelow (juce::Rectangle<float> box, const juce::Rectangle<float>* placed,
                                              int numPlaced, float plotBottom) noexcept;

    void paint (juce::Graphics&) override;
    void themeChanged() override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void timerCallback() override { tick(); }

    bool paused = false;
    PhosphorTheme& theme;
    std::array<Sample, historyLength> history {};
    int writeIndex = 0;
    Sample lastSample;
    int unchangedTicks = historyLength + 1;
    std::vector<Marker> markers;
    int rangeIndex = 0;
    int hoveredButton = 0;   // 1 the "-" button, 2 the "+" button

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GRStrip)
};
