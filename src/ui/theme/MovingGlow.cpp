/*
 * Keeps a blurred halo in step with a changing drawing by redoing only the pixels a change can
 * reach. An update renders the new sharp image, finds the rectangle where it differs from the
 * last, reblurs both halos around it and recomposes them there. Changed halo pixels gather in
 * notOnDevice until draw() carries them into the device-resolution copy, so several updates may
 * pass between draws.
 */
#include "MovingGlow.h"

#include "PhosphorGlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// The smallest rectangle holding every pixel of the area in which two images of one size differ.
juce::Rectangle<int> differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds());
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    jassert (first.width == second.width && first.height == second.height && first.pixelStride == 4 && second.pixelStride == 4);

    // The edges start inside out, so left < right at the end only if some row differed.
    int left = area.getRight(), right = area.getX(), top = area.getBottom(), bottom = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* p = reinterpret_cast<const juce::uint32*> (first.getLinePointer (y));
        const auto* q = reinterpret_cast<const juce::uint32*> (second.getLinePointer (y));

        if (std::memcmp (p + area.getX(), q + area.getX(), (size_t) area.getWidth() * 4) == 0)
            continue;

        int x0 = area.getX(), x1 = area.getRight();
        // Neither scan needs a bound, since memcmp has shown that the row holds a difference. If
        // only pixels 3 and 6 differ, x0 stops at 3 and x1 at 7, one past the last.
        while (p[x0] == q[x0])
            ++x0;
        while (p[x1 - 1] == q[x1 - 1])
            --x1;

        left = std::min (left, x0);
        right = std::max (right, x1);
        top = std::min (top, y);
        bottom = y + 1;
    }

    return left < right ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}

void copyPixels (const juce::Image& from, juce::Image& to, juce::Rectangle<int> area)
{
    area = area.getIntersection (from.getBounds()).getIntersection (to.getBounds());
    if (area.isEmpty())
        return;

    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData destination (to, juce::Image::BitmapData::writeOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memcpy (destination.getPixelPointer (area.getX(), y), source.getPixelPointer (area.getX(), y), (size_t) area.getWidth() * 4);
}
} // namespace

MovingGlow::MovingGlow (juce::Rectangle<int> areaToCover, float scaleToUse, float narrowSigmaToUse, float wideSigmaToUse)
    : area (areaToCover),
      scale (scaleToUse),
      narrowSigma (narrowSigmaToUse),
      wideSigma (wideSigmaToUse),
      imageWidth (std::max (1, (int) std::ceil ((float) areaToCover.getWidth() * scaleToUse))),
      imageHeight (std::max (1, (int) std::ceil ((float) areaToCover.getHeight() * scaleToUse)))
{
}

void MovingGlow::drawInto (juce::Image& image, juce::Rectangle<int> clip, const std::function<void (juce::Graphics&)>& drawSharp) const
{
    clip = clip.getIntersection (image.getBounds());
    image.clear (clip);

    juce::Graphics g (image);
    // The clip is set before the transform, so it is in image pixels. After it, a point at (60,
    // 30) in an area starting at (40, 10) lands on (10, 10) at scale 0.5.
    g.reduceClipRegion (clip);
    g.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
    drawSharp (g);
}

void MovingGlow::update (const std::function<void (juce::Graphics&)>& drawSharp, juce::Rectangle<int> redrawn)
{
    for (auto* image : { &sharp, &next, &redrawing, &wide, &narrow, &composite })
        if (! image->isValid())
            *image = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, false);

    const auto whole = sharp.getBounds();

    // Built from nothing, the last drawing is a clear image and its halo clear too: the blurs
    // then cover only what is drawn.
    if (! built)
    {
        for (auto* image : { &sharp, &wide, &narrow, &composite })
            image->clear (whole);
        // The device copy may still show the halo from before forget(), even where the new drawing
        // leaves nothing, so all of it is due for replacement.
        notOnDevice = whole;
    }

    juce::Rectangle<int> changed;

    if (! built || redrawn.isEmpty())
    {
        // Everything is drawn, but the comparison still limits the blurring to what really
        // changed.
        drawInto (next, whole, drawSharp);
        changed = differingPixels (sharp, next, whole);
    }
    else
    {
        // The renderer's antialiasing is not exact in the pixels along the edges of a clip, so
        // the part is drawn a little wider and only its inside is taken.
        redrawn = redrawn.getIntersection (whole);
        if (! redrawn.isEmpty())
            drawInto (redrawing, redrawn.expanded (2), drawSharp);
        copyPixels (sharp, next, whole);
        copyPixels (redrawing, next, redrawn);
        changed = differingPixels (sharp, next, redrawn);
    }

    // The blurs read sharp, so it must hold the new drawing first. The old image becomes the
    // buffer for the next update.
    std::swap (sharp, next);

    // The two blurs reach different distances. With sigmas 4.5 and 1.5 they reach 12 and 3 pixels,
    // so a change from x = 50 to 60 updates 38 to 72 and 47 to 63, and the halo is recomposed over
    // 38 to 72.
    const auto wideUpdated = PhosphorGlow::reblurArea (sharp, wide, wideSigma, changed);
    const auto narrowUpdated = PhosphorGlow::reblurArea (sharp, narrow, narrowSigma, changed);
    const auto updated = wideUpdated.getUnion (narrowUpdated);
    PhosphorGlow::compositeHalo (wide, narrow, composite, updated);

    notOnDevice = notOnDevice.getUnion (updated);
    built = true;
}

void MovingGlow::draw (juce::Graphics& g)
{
    if (! built)
        return;

    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A copy made for another pixel scale has the wrong size and mapping, so it is dropped and
    // rebuilt from the whole composite.
    if (deviceScale != pixelScale || ! onDevice.isValid())
    {
        notOnDevice = composite.getBounds();
        deviceScale = pixelScale;
        onDevice = {};
    }

    if (! notOnDevice.isEmpty())
        PhosphorGlow::spreadToDevicePixels (composite, area, pixelScale, onDevice, notOnDevice);

    // Emptied only once the copy holds these pixels; a draw without an update in between then
    // reuses the copy untouched.
    notOnDevice = {};
    PhosphorGlow::drawDevicePixels (g, onDevice, pixelScale, area.getPosition());
}
