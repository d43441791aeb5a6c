#pragma once

#include "ui/theme/MovingGlow.h"
#include "ui/theme/PhosphorGlow.h"
#include "ui/theme/PhosphorTheme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The stage-2 drive dial: sets the drive by vertical drag, wheel and double-click, and shows the
// live peak level as a segmented arc towards the klev at 0 dBFS and the clip depth as a ring.
// A Shift+left drag reports its drive change so the editor can move the trim against it; the dial
// itself never touches the trim. Draws in the stage-2 panel's design units.
class DriveDial : public juce::Component,
                  public PhosphorTheme::Listener
{
public:
    DriveDial (PhosphorTheme& theme, juce::RangedAudioParameter& parameter);
    ~DriveDial() override;

    std::function<void()> onCoupleStart;
    std::function<void (float)> onCoupleDrag;   // dB of drive change since the press
    std::function<void()> onCoupleEnd;
    std::function<void (const juce::String&)> onHoverText;
    float originShiftX = 0.0f;

    // The editor's 16 ms feed; each repaints only for a change that shows.
    void setLiveLevel (float levelDb);
    void setLiveClip (float depthDb);

    float currentValue() const;
    static juce::String valueText (float valueDb);

    // Where the live arc ends (degrees clockwise from twelve o'clock) and how many of its 40
    // segments are drawn; no segment when the level is -30 dB or lower.
    struct SignalArc
    {
        float fraction = 0.0f;   // 0..1 of the arc; 0 = nothing drawn
        float endDegrees = -150.0f;
        int segments = 0;
    };
    static SignalArc signalArcFor (float levelDb) noexcept;
    static juce::Colour signalRampColour (float t) noexcept;

    juce::Point<float> toDesign (juce::Point<float> local) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void themeChanged() override;

private:
    void endDrag();   // the coupling first, then the gesture
    void paintDial (juce::Graphics&);
    void drawSignalArcLive (juce::Graphics&);
    void drawSignalSegments (juce::Graphics&, const SignalArc&, int firstSegment = 0) const;
    void drawTicks (juce::Graphics&) const;
    void drawClipRing (juce::Graphics&);
    void drawCentre (juce::Graphics&);
    juce::String hoverTextAt (juce::Point<float> designPoint) const;

    PhosphorTheme& theme;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    float liveLevel = -140.0f;
    float liveClip = 0.0f;
    float dragStartNorm = 0.0f;
    float dragStartValue = 0.0f;
    int dragStartY = 0;
    bool coupling = false;
    bool dragging = false;
    PhosphorGlow::Cache clipGlow, valueGlow, lineGlow, zeroLabelGlow;

    // The live halos, redone each frame only where the arc or the ring moved.
    MovingGlow signalHalo, clipHalo;
    std::uint64_t signalHaloKey = 0, clipHaloKey = 0;
    SignalArc signalDrawn;        // what the signal halo was last drawn from
    juce::Colour clipHaloColour;

    // A finished look at the device's own resolution (the whole dial, or one of its still
    // elements), kept once its key has held for a while and then copied onto the screen: under the editor's scaling the cached halos
    // would otherwise be resampled on every paint, which alone costs more than a steady frame may.
    struct SteadyPicture
    {
        static constexpr int paintsBeforePicture = 30;   // half a second of the 16 ms feed

        void paint (juce::Graphics&, juce::Rectangle<int> area, std::uint64_t key,
                    const std::function<void (juce::Graphics&)>& draw);

        juce::Image image;
        std::uint64_t key = ~std::uint64_t { 0 };
        int heldPaints = 0;        // paints since the key last moved
        float pixelScale = 0.0f;   // the device pixels per unit it was drawn for
        bool current = false;      // it shows the present key
    };

    SteadyPicture dialPicture, linePicture, valuePicture, zeroLabelPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriveDial)
};
