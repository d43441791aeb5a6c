#pragma once

#include "ui/controls/EditableValueLabel.h"
#include "ui/controls/PhosphorPillButton.h"
#include "ui/controls/TrimKnob.h"
#include "ui/theme/PhosphorGlow.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <vector>

// The stage-2 clipper's measurements in a narrow column: the peak reaching the clipper, how
// deep and how often it clips, the trim with its knob, the output's true peak, loudness, match
// and range, and for wide layouts the LFE peak and the clip balance. It is drawn in stage-2 design
// coordinates with its own origin at (450, 80). It has no timer: the editor pushes a record about
// every 32 ms, and only the bands whose text or alarm changed are repainted. Message thread only.
class ReadoutPanel : public juce::Component,
                     public PhosphorTheme::Listener
{
public:
    struct Readings
    {
        float peakIn = -140.0f, clipDepth = 0.0f, clipPercent = 0.0f, trim = 0.0f;
        float truePeak = -140.0f, truePeakMax = -140.0f, lufsIntegrated = -100.0f, lra = 0.0f, lfePeak = -140.0f;
        float clipBalanceFront = 0.0f, clipBalanceSurround = 0.0f, clipBalanceHeight = 0.0f;
        float matchValue = 0.0f;
        bool drift = false, matchValid = false, active = false;
    };

    ReadoutPanel (PhosphorTheme& themeToUse, juce::RangedAudioParameter& trim,
                  bool hasLfeRow, bool hasClipBalanceRow, bool hasHeightGroup);
    ~ReadoutPanel() override;

    std::function<void()> onReset;
    std::function<void (const juce::String&)> onHoverText;

    void setReadings (const Readings&);
    void startMatchPulse();
    void applyTheme();

    static juce::String formatDb1 (float db);
    static juce::String formatDb3 (float db);
    enum AlarmRow { clipDepthAlarm, truePeakMaxAlarm, lufsAlarm };
    static bool isAlarm (const Readings&, AlarmRow) noexcept;
    static bool lampLit (const Readings&) noexcept;

    enum Zone { noZone, lampZone, titleZone, pkInZone, clipDepthZone, clipPercentZone, trimZone, tpZone, tpMaxZone,
                lufsZone, matchZone, lraZone, lfeZone, clipBalanceZone };
    Zone hoverZoneAt (juce::Point<float> designPoint) const noexcept;
    juce::String helpTextForZone (Zone) const;

    // The design-coordinate rows a record changes between two records, as the panel repaints them.
    struct Item { juce::String key; juce::Rectangle<int> area; bool animated = false; };
    std::vector<Item> formatReadings (const Readings&) const;
    static juce::Rectangle<int> rowBand (float baseline, float fontHeight, int width) noexcept;

    const Readings& getReadings() const noexcept { return readings; }
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    // The panel-coordinate areas the last update asked to repaint.
    std::vector<juce::Rectangle<int>> lastRepaints;

    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void drawReadoutRow (juce::Graphics&, int cache, const juce::String& label, float labelX, float baseline,
                         const juce::String& value, float valueBaseline, bool alarm, bool bold = false);
    void drawValue (juce::Graphics&, int cache, const juce::String& text, float x, float baseline,
                    juce::Colour, juce::Justification, const juce::Font&);
    void drawLamp (juce::Graphics&);
    void applyTypedTrim();

    std::array<PhosphorGlow::Cache, 14> glowCaches;
    PhosphorGlow::Cache lampGlow, lfeDotGlow;
    bool wasPulsing = false;
    PhosphorTheme& theme;

public:
    TrimKnob trimKnob;
    PhosphorPillButton resetButton;

private:
    Readings readings;

public:
    EditableValueLabel trimLabel;
    const bool hasLfeRow, hasClipBalanceRow, hasHeightGroup;

private:
    const bool extraRows;
    double matchPulseUntilMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadoutPanel)
};
