#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

// Cached phosphor halos. Blurring is far too slow to repeat on every repaint, so each glowing
// element keeps its blurred images and rebuilds them only when what it shows changes (its key)
// or where it lies (its padded integer area). Message thread only.
namespace PhosphorGlow
{
    // One per glowing element: two elements drawing through one cache would rebuild it on
    // every paint.
    struct Cache
    {
        juce::Image wide;
        juce::Image narrow;
        juce::Image composite;   // the only image drawn
        float scale = 1.0f;      // image resolution relative to the component: 1 or 0.5
        int x = 0, y = 0;        // top-left of the padded area, component coordinates
        int w = 0, h = 0;        // size of the padded area, component coordinates
        std::uint64_t key = ~std::uint64_t { 0 };   // all ones: empty
    };

    // Glow level 2 and 3 are the wide halos; every other level is the small one.
    struct LevelSizes
    {
        float narrowSigma, wideSigma;
        int margin;
    };
    LevelSizes sizesForLevel (int level) noexcept;

    // Draws the cached halo of the content (rebuilding it when needed), then the content itself.
    void drawCached (juce::Graphics&, Cache&, std::uint64_t key, int level,
                     const std::function<void (juce::Graphics&)>& drawContent,
                     juce::Rectangle<float> contentBounds);

    // Three running-sum box passes approximating a Gaussian of this sigma, in place.
    void blurImage (juce::Image& image, float sigma);

    // The box widths of the three passes, as blurImage chooses them.
    struct BoxWidths
    {
        int lower, upper, passesAtLower;
    };
    BoxWidths boxWidthsFor (float sigma) noexcept;

    // How many blurs have run in this process: lets tests and benchmarks see that a cached paint
    // blurs nothing.
    std::uint64_t blurCount() noexcept;
}
