#include "GeneratedBank.h"
#include "processor/PluginProcessor.h"
#include "store/KRBankStore.h"
#include "ui/browser/KRBankBar.h"
#include "ui/browser/KRBankBrowser.h"
#include "ui/editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

// One press of the preset bar's right arrow in an open editor over a bank of 5,000 presets in 200
// folders: the step reads the next preset, the processor applies it, the editor takes it as its
// new baseline and the bar paints the new name. The browser closed (how the arrows are mostly
// used) and open. Target: every step within 16 ms. "first_ms" is the first press, which lists the
// folders it needs; "max_ms" the slowest of the others; "over_16ms" counts the steps beyond 16 ms.
//
// The programme's scratch home is set before main by the browser benchmarks beside this one;
// the bank written here is the same one they write.
namespace
{
void fillBank()
{
    static const bool filled = []
    {
        generatedBank::write (q7384p::KRBankStore::presetBankRoot(), 200, 25);
        return true;
    }();
    juce::ignoreUnused (filled);
}

void presetBarStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    fillBank();

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto editor = std::make_unique<PluginEditor> (*processor);
    editor->setSize (1442, 643);

    const bool browserShown = state.range (0) == 1;
    state.SetLabel (browserShown ? "browser open" : "browser closed");
    if (browserShown)
        editor->bankBrowser->showBrowser (true);

    auto& bar = *editor->bankBar;
    const auto arrow = bar.rightArrowArea.getCentre().toFloat();
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true, juce::SoftwareImageType());

    double slowestMs = 0.0, firstMs = -1.0;
    int over16 = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();

        const auto now = juce::Time::getCurrentTime();
        bar.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), arrow,
                                         juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                         0.0f, 0.0f, 0.0f, 0.0f, &bar, &bar, now, arrow, now, 1, false));
        juce::Graphics g (image);
        bar.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (bar.getWidth() / 2, bar.getHeight() / 2));

        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        if (firstMs < 0.0)
            firstMs = ms;
        else
            slowestMs = juce::jmax (slowestMs, ms);
        over16 += ms > 16.0 ? 1 : 0;
    }
    state.counters["first_ms"] = firstMs;
    state.counters["max_ms"] = slowestMs;
    state.counters["over_16ms"] = over16;

    if (browserShown)
        editor->bankBrowser->showBrowser (false);
    editor.reset();
    processor.reset();
}
} // namespace

BENCHMARK (presetBarStep)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (2000);
