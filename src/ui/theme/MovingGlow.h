#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The halo of something that moves a little on every frame of live audio (the end of a level
// arc), over a fixed area: each new drawing is compared with the last, and the blurs are redone
// only as far as the difference reaches. The result is exactly what a full rebuild would give.
// Message thread only.
class MovingGlow
{
public:
    // `area` in component units; `scale` image pixels per unit (1 or 0.5).
    MovingGlow (juce::Rectangle<int> area, float scale, float narrowSigma, float wideSigma);

    // Brings the halo up to a new drawing of the sharp content, which `drawSharp` paints in
    // component units. With a non-empty `redrawn` (image pixels) the caller promises that the
    // drawing differs from the last one only inside it, and only that part is drawn again; the
    // first update after construction or forget() draws everything.
    void update (const std::function<void (juce::Graphics&)>& drawSharp, juce::Rectangle<int> redrawn = {});

    // The next update draws everything.
    void forget() noexcept { built = false; }
    bool isBuilt() const noexcept { return built; }

    // Lays the halo down from a copy at the device's pixels (see PhosphorGlow::Cache), within the
    // context's clip: callers clip it to where the halo can be.
    void draw (juce::Graphics&);

    const juce::Image& sharpImage() const noexcept { return sharp; }
    const juce::Image& haloImage() const noexcept { return composite; }

private:
    void drawInto (juce::Image&, juce::Rectangle<int> clip, const std::function<void (juce::Graphics&)>&) const;

    const juce::Rectangle<int> area;
    const float scale, narrowSigma, wideSigma;
    const int imageWidth, imageHeight;

    juce::Image sharp, next, redrawing, wide, narrow, composite, onDevice;
    juce::Rectangle<int> notOnDevice;   // halo pixels changed since the device copy was made
    float deviceScale = 0.0f;
    bool built = false;
};
