#include "ui/theme/PhosphorGlow.h"

#include <benchmark/benchmark.h>

// A glowing element of 100 x 100 units at level 2 (padded to 140 x 140, full resolution): what a
// rebuild costs when its content changes, and what an unchanged repaint costs.
namespace
{
const juce::Rectangle<float> element { 20.0f, 20.0f, 100.0f, 100.0f };

void drawArc (juce::Graphics& g)
{
    juce::Path arc;
    arc.addCentredArc (70.0f, 70.0f, 46.0f, 46.0f, 0.0f, -2.4f, 2.4f, true);
    g.setColour (juce::Colour (0xffffc247));
    g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void GlowRebuild100x100Level2 (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 180, 180, true);
    juce::Graphics g (target);
    PhosphorGlow::Cache cache;
    std::uint64_t key = 0;

    for (auto _ : state)
        PhosphorGlow::drawCached (g, cache, ++key, 2, drawArc, element);   // a new key every paint

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (GlowRebuild100x100Level2)->Unit (benchmark::kMicrosecond);

void GlowCachedPaint100x100Level2 (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 180, 180, true);
    juce::Graphics g (target);
    PhosphorGlow::Cache cache;
    PhosphorGlow::drawCached (g, cache, 1, 2, drawArc, element);

    const auto blursBefore = PhosphorGlow::blurCount();
    for (auto _ : state)
        PhosphorGlow::drawCached (g, cache, 1, 2, drawArc, element);

    state.counters["blurs_per_paint"] = (double) (PhosphorGlow::blurCount() - blursBefore) / (double) state.iterations();
}
BENCHMARK (GlowCachedPaint100x100Level2)->Unit (benchmark::kMicrosecond);
} // namespace
