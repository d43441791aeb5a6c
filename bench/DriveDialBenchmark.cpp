#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"
#include "ui/controls/DriveDial.h"
#include "ui/theme/PhosphorGlow.h"
#include "ui/theme/PhosphorTheme.h"

#include <benchmark/benchmark.h>

// One paint of the stage-2 drive dial as the editor shows it at its design width (the stage-2
// panel scaled by 643 / 518), fed every 16 ms. On live audio the signal arc's end and the clip
// ring move on nearly every feed, so their halos are rebuilt on nearly every paint; with steady
// values nothing may be rebuilt.
namespace
{
constexpr float panelScale = 1.2413127f;   // the editor at its design width of 1442

struct DialOnItsPanel
{
    explicit DialOnItsPanel (float scaleToUse) : scale (scaleToUse)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        theme.setTheme (PhosphorThemeType::amberStepped);
        theme.fontScale = 0.80559874f;
        dial = std::make_unique<DriveDial> (theme, *processor->parameters.getParameter (ParamIDs::drive));
        dial->originShiftX = 72.0f;
        dial->setBounds (0, 0, 300, 300);
    }

    void paint()
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (theme.getBackgroundColour());
        dial->paintEntireComponent (g, false);
    }

    const float scale;
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    std::unique_ptr<PluginProcessor> processor;
    PhosphorTheme theme;
    std::unique_ptr<DriveDial> dial;
    juce::Image target { juce::Image::ARGB, 373, 373, true };
};

void DriveDialPaintLiveKeysEveryFrame (benchmark::State& state)
{
    DialOnItsPanel panel (state.range (0) == 0 ? panelScale : 1.0f);
    panel.paint();

    int frame = 0;
    const auto blursBefore = PhosphorGlow::blurCount();
    for (auto _ : state)
    {
        // A level walking between -9 and -3 dB and a clip depth between 1 and 3 dB: both past their
        // repaint thresholds and their glow keys on every frame.
        const auto step = frame++ % 60;
        panel.dial->setLiveLevel (-9.0f + 0.1f * (float) step);
        panel.dial->setLiveClip (1.0f + (float) step / 30.0f);
        panel.paint();
    }

    state.counters["blurs_per_paint"] = (double) (PhosphorGlow::blurCount() - blursBefore) / (double) state.iterations();
}
// Argument 0: in the editor at its design width; 1: in the stage-2 panel's own units, unscaled.
BENCHMARK (DriveDialPaintLiveKeysEveryFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void DriveDialPaintSteadyValues (benchmark::State& state)
{
    DialOnItsPanel panel (state.range (0) == 0 ? panelScale : 1.0f);
    panel.dial->setLiveLevel (-6.0f);
    panel.dial->setLiveClip (2.0f);
    for (int i = 0; i <= 30; ++i)   // the values have held long enough for the dial to keep its picture
        panel.paint();

    const auto blursBefore = PhosphorGlow::blurCount();
    for (auto _ : state)
        panel.paint();

    state.counters["blurs_per_paint"] = (double) (PhosphorGlow::blurCount() - blursBefore) / (double) state.iterations();
}
BENCHMARK (DriveDialPaintSteadyValues)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
