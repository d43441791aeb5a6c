#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <benchmark/benchmark.h>

// The editor at its design size: one full paint with the software renderer, and what each of its
// timer ticks and meter providers costs with fresh audio, so every live path runs.
namespace
{
struct OpenEditor
{
    OpenEditor()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor = std::make_unique<PluginEditor> (*processor);
        editor->setSize (1442, 643);
        // Timers are driven by hand here.
        for (auto id : { 100, 2, 5, 3, 4 })
            editor->stopTimer (id);
    }
    ~OpenEditor() { editor.reset(); processor.reset(); }

    void keepAudioFresh() { processor->lastBlockEndMs = PluginProcessor::clock(); }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};

void EditorFullPaint1442x643 (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    OpenEditor open;
    juce::Image image (juce::Image::ARGB, 1442, 643, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        open.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (700, 300));
    }
}
BENCHMARK (EditorFullPaint1442x643)->Unit (benchmark::kMillisecond);

// One tick of each kind, with the rate it runs at while the editor is open.
void EditorTick (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    OpenEditor open;
    auto& e = *open.editor;
    const auto kind = (int) state.range (0);
    const double ratesHz[] { 20.0, 62.5, 10.0, 20.0, 30.0, 2.0 };
    const char* names[] { "lamps_50ms", "readouts_16ms", "followup_100ms", "loudness_provider_20Hz", "input_provider_30Hz", "display_check_500ms" };
    state.SetLabel (names[kind]);

    for (auto _ : state)
    {
        open.keepAudioFresh();
        switch (kind)
        {
            case 0: e.tickStageLamps(); break;
            case 1: e.refreshLiveReadouts(); break;
            case 2: e.tickStateFollowUp(); break;
            case 3: benchmark::DoNotOptimize (e.feedLoudnessPanel()); break;
            case 4: benchmark::DoNotOptimize (e.feedInputMeter()); break;
            case 5: e.timerCallback (PluginEditor::displayCheckTimer); break;
            default: break;
        }
    }
    state.counters["rate_hz"] = ratesHz[kind];
}
BENCHMARK (EditorTick)->DenseRange (0, 5)->Unit (benchmark::kMicrosecond);

// One second's worth of every tick together: its time over a second is the share of one core.
void EditorAllTicksForOneSecond (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    OpenEditor open;
    auto& e = *open.editor;

    for (auto _ : state)
    {
        open.keepAudioFresh();
        for (int i = 0; i < 20; ++i) e.tickStageLamps();
        for (int i = 0; i < 63; ++i) e.refreshLiveReadouts();
        for (int i = 0; i < 10; ++i) e.tickStateFollowUp();
        for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize (e.feedLoudnessPanel());
        for (int i = 0; i < 30; ++i) benchmark::DoNotOptimize (e.feedInputMeter());
        for (int i = 0; i < 2; ++i) e.timerCallback (PluginEditor::displayCheckTimer);
    }
}
BENCHMARK (EditorAllTicksForOneSecond)->Unit (benchmark::kMicrosecond);
} // namespace
