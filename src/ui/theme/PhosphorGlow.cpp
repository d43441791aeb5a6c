#include "PhosphorGlow.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
std::atomic<std::uint64_t> blursRun { 0 };

constexpr int largestPaddedSide = 4096;
constexpr int halfResolutionAbove = 20000;   // square units of padded area

int saturatingInt (double value) noexcept
{
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), value);
}

// One box pass over a line of pixels in the scratch copy, written back through `out` with the
// given pixel stride. Samples outside the line count as zero and the divisor is always the full
// width, so edges fade out as a halo should.
void boxLine (const juce::uint8* line, int length, int radius, juce::uint8* out, int outStride)
{
    const auto width = (juce::uint32) (2 * radius + 1);

    for (int channel = 0; channel < 4; ++channel)
    {
        juce::uint32 sum = 0;

        for (int k = 0; k <= std::min (radius, length - 1); ++k)
            sum += line[k * 4 + channel];

        for (int k = 0; k < length; ++k)
        {
            out[k * outStride + channel] = (juce::uint8) (sum / width);

            if (const auto entering = k + radius + 1; entering < length)
                sum += line[entering * 4 + channel];

            if (const auto leaving = k - radius; leaving >= 0)
                sum -= line[leaving * 4 + channel];
        }
    }
}
} // namespace

namespace PhosphorGlow
{
LevelSizes sizesForLevel (int level) noexcept
{
    switch (level)
    {
        case 2:  return { 3.0f, 8.0f, 20 };
        case 3:  return { 4.5f, 12.0f, 30 };
        default: return { 1.5f, 4.5f, 12 };
    }
}

BoxWidths boxWidthsFor (float sigma) noexcept
{
    constexpr double passes = 3.0;
    const auto variance12 = 12.0 * (double) sigma * (double) sigma;
    const auto ideal = std::sqrt (variance12 / passes + 1.0);

    auto lower = (int) std::floor (ideal);
    if (lower % 2 == 0)
        --lower;

    const auto atLower = std::round ((variance12 - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes)
                                     / (-4.0 * lower - 4.0));
    return { lower, lower + 2, (int) atLower };
}

std::uint64_t blurCount() noexcept
{
    return blursRun.load (std::memory_order_relaxed);
}

void blurImage (juce::Image& image, float sigma)
{
    if (sigma < 0.5f || ! image.isValid())
        return;

    blursRun.fetch_add (1, std::memory_order_relaxed);

    if (image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);

    const auto widths = boxWidthsFor (sigma);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto width = pixels.width, height = pixels.height;

    std::vector<juce::uint8> scratch ((size_t) std::max (width, height) * 4);

    for (int pass = 0; pass < 3; ++pass)
    {
        const auto boxWidth = pass < widths.passesAtLower ? widths.lower : widths.upper;
        const auto radius = (boxWidth - 1) / 2;

        if (radius < 1)
            continue;

        if (width > 1)
        {
            for (int y = 0; y < height; ++y)
            {
                auto* row = pixels.getLinePointer (y);
                for (int x = 0; x < width; ++x)
                    std::memcpy (scratch.data() + x * 4, row + x * pixels.pixelStride, 4);

                boxLine (scratch.data(), width, radius, row, pixels.pixelStride);
            }
        }

        if (height > 1)
        {
            for (int x = 0; x < width; ++x)
            {
                auto* column = pixels.getPixelPointer (x, 0);
                for (int y = 0; y < height; ++y)
                    std::memcpy (scratch.data() + y * 4, column + y * pixels.lineStride, 4);

                boxLine (scratch.data(), height, radius, column, pixels.lineStride);
            }
        }
    }
}

void drawCached (juce::Graphics& g, Cache& cache, std::uint64_t key, int level,
                 const std::function<void (juce::Graphics&)>& drawContent,
                 juce::Rectangle<float> bounds)
{
    const auto sizes = sizesForLevel (level);
    const auto margin = sizes.margin;

    const auto left = saturatingInt (std::floor ((double) bounds.getX()));
    const auto top = saturatingInt (std::floor ((double) bounds.getY()));
    const auto right = saturatingInt (std::ceil ((double) bounds.getX() + (double) bounds.getWidth()));
    const auto bottom = saturatingInt (std::ceil ((double) bounds.getY() + (double) bounds.getHeight()));

    const auto x0 = saturatingInt ((double) left - margin);
    const auto y0 = saturatingInt ((double) top - margin);
    const auto paddedWidth = saturatingInt (std::max (0.0, (double) right - left + 2.0 * margin));
    const auto paddedHeight = saturatingInt (std::max (0.0, (double) bottom - top + 2.0 * margin));

    if (paddedWidth < 1 || paddedWidth > largestPaddedSide || paddedHeight < 1 || paddedHeight > largestPaddedSide)
    {
        drawContent (g);
        return;
    }

    const auto current = cache.key == key && cache.x == x0 && cache.y == y0
                      && cache.w == paddedWidth && cache.h == paddedHeight && cache.composite.isValid();

    if (! current)
    {
        const auto scale = (double) paddedWidth * paddedHeight > halfResolutionAbove ? 0.5f : 1.0f;
        const auto imageWidth = std::max (1, (int) std::ceil (paddedWidth * scale));
        const auto imageHeight = std::max (1, (int) std::ceil (paddedHeight * scale));

        juce::Image narrow (juce::Image::ARGB, imageWidth, imageHeight, true);
        {
            juce::Graphics content (narrow);
            content.addTransform (juce::AffineTransform::translation ((float) (margin - left), (float) (margin - top))
                                      .scaled (scale));
            drawContent (content);
        }

        auto wide = narrow.createCopy();
        blurImage (wide, sizes.wideSigma * scale);
        blurImage (narrow, sizes.narrowSigma * scale);

        juce::Image composite (juce::Image::ARGB, imageWidth, imageHeight, true);
        {
            juce::Graphics combine (composite);
            combine.setOpacity (0.65f);
            combine.drawImageAt (wide, 0, 0);
            combine.setOpacity (0.8f);
            combine.drawImageAt (narrow, 0, 0);
        }

        cache.wide = std::move (wide);
        cache.narrow = std::move (narrow);
        cache.composite = std::move (composite);
        cache.scale = scale;
        cache.x = x0;
        cache.y = y0;
        cache.w = paddedWidth;
        cache.h = paddedHeight;
        cache.key = key;
    }

    g.setOpacity (1.0f);

    if (cache.scale < 1.0f)
        g.drawImage (cache.composite, juce::Rectangle<float> ((float) cache.x, (float) cache.y, (float) cache.w, (float) cache.h));
    else
        g.drawImageAt (cache.composite, cache.x, cache.y);

    g.setOpacity (1.0f);
    drawContent (g);
}
}
