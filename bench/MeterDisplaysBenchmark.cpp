#include "ui/meters/GRStrip.h"
#include "ui/meters/InputMeter.h"
#include "ui/meters/LoudnessPanel.h"
#include "ui/theme/PhosphorTheme.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One paint of each meter at its size in the editor's design grid (the metering region is
// 760 x 442 units: the input meter 80 wide, the loudness panel 200, the strip the 464 between),
// with every element live: a moving history with spikes and markers, an animated correlation
// alarm, a held over and the TRIM offer. The target is 1 ms per paint at 20 or 30 paints a second.
namespace
{
constexpr int regionHeight = 442;

template <typename Widget>
void paintOnce (Widget& widget, juce::Image& image)
{
    juce::Graphics g (image);
    widget.paintEntireComponent (g, true);
    benchmark::DoNotOptimize (image.getPixelAt (10, 10));
}

void LoudnessPanelPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    PhosphorTheme theme;
    LoudnessPanel panel (theme);
    panel.setBounds (0, 0, 200, regionHeight);
    panel.setChannelFormat ("STEREO", true, false);
    panel.setLufsIntegrated (-14.2f);
    panel.setLufsShortTerm (-13.1f);
    panel.setLufsMomentary (-12.7f);
    panel.setLra (5.4f);
    panel.setPeakOut (-0.8f);
    panel.setTruePeakMax (0.4f);
    panel.setTruePeakBelowZero (false);
    panel.setPlr (14.6f);
    panel.setCorrelation (-0.3f);   // alarm: pulses every paint
    panel.setTrimPeak (-1.1f);
    panel.setGrSlow (-2.4f);
    panel.setGrFast (-4.8f);
    panel.setGrMax (-7.5f);
    panel.setMatchReadout (false, -1.7f);
    panel.setTrimCommitAvailable (true);
    panel.groupShown = true;
    juce::Image image (juce::Image::ARGB, 200, regionHeight, true, juce::SoftwareImageType());

    for (auto _ : state)
        paintOnce (panel, image);
    state.counters["rate_hz"] = 20.0;
}
BENCHMARK (LoudnessPanelPaint)->Unit (benchmark::kMicrosecond);

void InputMeterPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    PhosphorTheme theme;
    InputMeter meter (theme);
    meter.setBounds (0, 0, 80, regionHeight);
    meter.setLevels (-9.0f, -11.5f);
    meter.setPeakHolds (-3.2f, -4.1f);
    juce::Image image (juce::Image::ARGB, 80, regionHeight, true, juce::SoftwareImageType());

    for (auto _ : state)
        paintOnce (meter, image);
    state.counters["rate_hz"] = 30.0;
}
BENCHMARK (InputMeterPaint)->Unit (benchmark::kMicrosecond);

void GRStripPaint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    PhosphorTheme theme;
    GRStrip strip (theme);
    strip.setBounds (0, 0, 464, regionHeight);
    strip.setMaxRangeDb (-12);
    int n = 0;
    strip.provider = [&n]
    {
        ++n;
        const auto gr = -3.0f - 2.5f * std::sin (0.21f * (float) n);
        return GRStrip::Sample { gr, gr - ((n % 3) == 0 ? 2.0f : 0.0f) };
    };
    for (int i = 0; i < GRStrip::historyLength; ++i)
        strip.tick();
    // Sixteen markers, bunched so their labels have to be stacked.
    for (int i = 0; i < GRStrip::maxMarkers; ++i)
    {
        const juce::Point<float> at { 300.0f + 8.0f * (float) i, 120.0f };
        strip.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                           0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &strip, &strip, juce::Time(), at, juce::Time(), 1, false));
    }
    juce::Image image (juce::Image::ARGB, 464, regionHeight, true, juce::SoftwareImageType());

    for (auto _ : state)
        paintOnce (strip, image);
    state.counters["rate_hz"] = 30.0;
}
BENCHMARK (GRStripPaint)->Unit (benchmark::kMicrosecond);
} // namespace
