#pragma once

#include "TrimKnobLookAndFeel.h"
#include "ui/controls/EditableValueLabel.h"
#include "ui/controls/FineTuneSlider.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <limits>

// The right-hand column of the stage-1 meters: peaks, correlation, gain reduction, the TRIM knob,
// loudness, match or drift and the Key Link group's values, a row above the other. It pulls its
// values 20 times a second through the provider the editor sets, repaints only when something
// shown changed or an animation runs, and reports clicks through its callbacks. It paints no
// background of its own: the metering region behind it does. Message thread only.
class LoudnessPanel : public juce::Component,
                      private juce::Timer,
                      public PhosphorTheme::Listener
{
public:
    enum class ResetTarget { truePeakMax = 0, peakOut, lfePeak, trimPeak, grMax, lufsIntegrated, lra, truePeakOut, all };

    // Row numbers: 0..14 are the fixed stack, 15..20 the rows that appear with a layout or a mode.
    enum Row { peakOutRow = 0, corrRow, grSlowRow, grFastRow, grMaxRow, trimRow, trimPeakRow, tpMaxRow,
               lufsIRow, matchRow, lufsSRow, lufsMRow, lraRow, plrRow, resetRow, lfePeakRow, tpOutRow,
               refRow, groupLufsRow, groupTpRow, groupLraRow, numRows };

    static constexpr float rowHeight = 22.0f;

    explicit LoudnessPanel (PhosphorTheme& themeToUse);
    ~LoudnessPanel() override;

    std::function<void (bool)> onReferenceChanged;   // true: the 5.1 reference
    std::function<void()> onCommitMatch;
    std::function<void (const juce::String&)> onHoverText;
    std::function<void (ResetTarget)> onReset;
    std::function<void (LoudnessPanel&)> provider;   // called first in every tick

    // Each stores its value only; the timer decides whether to repaint.
    void setLufsIntegrated (float v) noexcept   { lufsIntegratedValue = v; }
    void setLufsShortTerm (float v) noexcept    { lufsShortTerm = v; }
    void setLufsMomentary (float v) noexcept    { lufsMomentary = v; }
    void setLra (float v) noexcept              { lraValue = v; }
    void setTruePeakMax (float v) noexcept      { truePeakMaxValue = v; }
    void setPeakOut (float v) noexcept          { peakOutValue = v; }
    void setTrimPeak (float v) noexcept         { trimPeakValue = v; }
    void setPlr (float v) noexcept              { plr = v; }
    void setGrSlow (float v) noexcept           { grSlow = v; }
    void setGrFast (float v) noexcept           { grFast = v; }
    void setGrMax (float v) noexcept            { grMaxValue = v; }
    void setLfePeak (float v) noexcept          { lfePeakValue = v; }
    void setTruePeakBelowZero (bool b) noexcept { truePeakBelowZero = b; }
    void setMatchReadout (bool isDrift, float value) noexcept { matchIsDrift = isDrift; matchValue = value; }

    void setCorrelation (float value) noexcept;
    void startMatchPulse() noexcept;
    void setTrimCommitAvailable (bool available);
    void setChannelFormat (const juce::String& text, bool stereo, bool lfe);
    void setReferenceMode (bool available, bool want51);
    void setPaused (bool shouldPause);
    bool isPaused() const noexcept  { return paused; }

    // Written directly by the provider.
    float truePeakOut = -140.0f;
    float groupLufsIntegrated = -140.0f, groupTruePeakMax = -140.0f, groupLra = 0.0f;
    bool groupShown = false, groupDimmed = false;

    TrimKnobLookAndFeel trimLookAndFeel;
    FineTuneSlider trimSlider;
    EditableValueLabel trimLabel;

    int designHeight() const noexcept;
    float rowTop (int row) const noexcept;   // -1 for a hidden row
    int rowAt (float y) const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override { layoutChildren(); }
    void themeChanged() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // One tick of the 20 Hz timer; true when it asked for a repaint.
    bool tick();
    // The clock of flashes and pulses; tests step it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // What the rows show, as drawn.
    static juce::String formatValue (float db);                 // one decimal
    static juce::String formatCorrelation (float value);        // "+0.87", "-0.20"
    static juce::String formatMatch (float value);              // "−1.2", "+0.0"; empty when not finite
    // The value a row shows, exactly as it is drawn; empty for rows without one.
    juce::String valueText (int row) const;
    int getCorrelationState() const noexcept { return correlationState; }
    bool isTrimCommitAvailable() const noexcept { return trimCommitAvailable; }
    bool isReference51() const noexcept { return reference51; }
    bool isTruePeakBelowZero() const noexcept { return truePeakBelowZero; }
    bool isCommitHovered() const noexcept { return commitHover; }
    juce::Rectangle<float> commitButtonArea() const noexcept;
    juce::Rectangle<float> referenceToggleArea() const noexcept;

private:
    void timerCallback() override { tick(); }
    void layoutChildren();
    void applyTypedTrim();
    void applyLabelLook();
    bool snapshotValues();
    juce::String helpTextFor (int row) const;
    bool isFlashing (double until) const { return clock() < until; }
    void updateCursor();

    PhosphorTheme& theme;
    bool paused = false;
    float lufsIntegratedValue = -140.0f, lufsShortTerm = -140.0f, lufsMomentary = -140.0f, lraValue = 0.0f;
    float matchValue = std::numeric_limits<float>::quiet_NaN();
    bool matchIsDrift = false;
    double matchPulseUntilMs = 0.0;
    bool trimCommitAvailable = false, commitHover = false;
    float peakOutValue = -140.0f, truePeakMaxValue = -140.0f, plr = 0.0f, correlation = 1.0f;
    juce::String channelFormat { "STEREO" };
    bool isStereo = true, hasLfe = false;
    float lfePeakValue = -140.0f;
    bool referenceAvailable = false, reference51 = false;
    int correlationState = 0;
    float trimPeakValue = -140.0f;
    float grSlow = 0.0f, grFast = 0.0f, grMaxValue = 0.0f;
    bool truePeakBelowZero = true;
    double tpMaxFlashUntilMs = 0, trimPeakFlashUntilMs = 0, grMaxFlashUntilMs = 0, lufsIntegratedFlashUntilMs = 0, lraFlashUntilMs = 0;
    bool resetHover = false, resetPressed = false;
    double resetFlashUntilMs = 0;
    std::array<float, 31> lastShown {};
    bool wasAnimating = false;
    bool overDotWasLit = false;
    int hoveredRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessPanel)
};
