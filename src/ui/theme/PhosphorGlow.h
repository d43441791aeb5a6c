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

        // A halo rebuilt on nearly every frame under the editor's scaling is laid down from a
        // copy at the device's own pixels, each taking the halo pixel under its centre: drawn
        // through the scale, the renderer would work out every device pixel anew, which costs
        // far more than the rebuild. Off, it is drawn through the context's own resampling.
        bool layOnDevicePixels = false;
        juce::Image onDevice;
        float deviceScale = 0.0f;
    };

    // Glow level 2 and 3 are the wide halos; every other level is the small one.
    struct LevelSizes
    {
        float narrowSigma, wideSigma;
        int margin;
    };
    LevelSizes sizesForLevel (int level) noexcept;

    // The padded integer area drawCached gives content of these bounds at this level, and the
    // resolution (1 or 0.5) it builds its images at for that area.
    juce::Rectangle<int> paddedAreaFor (juce::Rectangle<float> contentBounds, int level) noexcept;
    float resolutionFor (juce::Rectangle<int> paddedArea) noexcept;

    // Draws the cached halo of the content (rebuilding it when needed), then the content itself.
    void drawCached (juce::Graphics&, Cache&, std::uint64_t key, int level,
                     const std::function<void (juce::Graphics&)>& drawContent,
                     juce::Rectangle<float> contentBounds);

    // Three running-sum box passes approximating a Gaussian of this sigma, in place.
    void blurImage (juce::Image& image, float sigma);

    // How far, in pixels along each axis, a blur of this sigma carries a pixel: the three box
    // radii added up. Farther away its result is exactly what it was without that pixel.
    int blurReach (float sigma) noexcept;

    // Brings `blurred` (the blur of an earlier state of `sharp`, same size) up to date after
    // `sharp` changed only inside `changed`, blurring no more than the neighbourhood the change can
    // reach; the result is exactly what blurring all of `sharp` would give. Returns the area of
    // `blurred` rewritten. Counts as one blur.
    juce::Rectangle<int> reblurArea (const juce::Image& sharp, juce::Image& blurred, float sigma, juce::Rectangle<int> changed);

    // The halo of a cache: the wide blur at 0.65 and the narrow one over it at 0.8, written into
    // `area` of `composite` as the software renderer's blend would lay them onto a clear image.
    void compositeHalo (const juce::Image& wide, const juce::Image& narrow, juce::Image& composite, juce::Rectangle<int> area);

    // Spreads an image covering `designArea` units to `pixelScale` device pixels per unit, each
    // device pixel taking the image pixel under its centre. Remade whole when its size is new,
    // otherwise only the device pixels over `sourceArea` (image pixels) are rewritten.
    void spreadToDevicePixels (const juce::Image& source, juce::Rectangle<int> designArea, float pixelScale,
                               juce::Image& out, juce::Rectangle<int> sourceArea);

    // Draws an image made by spreadToDevicePixels at the design point it covers, as a plain copy.
    void drawDevicePixels (juce::Graphics&, const juce::Image& onDevice, float pixelScale, juce::Point<int> designTopLeft);

    // The inverse of a pixel scale whose product with it is exactly 1 in float arithmetic, so
    // that an image drawn through it lands on the device pixels untransformed.
    float exactInverse (float scale) noexcept;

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
