#include "PhosphorGlow.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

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

// Division of a box sum by the box width, rounded down, as a 16-bit multiply-high and shift:
// with m = ceil (2^S / width) the quotient floor (n m / 2^S) is exact for every sum n up to
// 255 x width once 255 x width^2 < 2^S, and m stays within 16 bits for widths up to 127.
struct ShortDivide
{
    static constexpr int widestBox = 127;

    explicit ShortDivide (int boxWidth)
    {
        auto bits = 16;
        while ((std::uint64_t) 255 * (std::uint64_t) boxWidth * (std::uint64_t) boxWidth >= (std::uint64_t { 1 } << bits))
            ++bits;

        shift = bits - 16;
        multiplier = (juce::uint16) (((std::uint64_t { 1 } << bits) + (std::uint64_t) boxWidth - 1) / (std::uint64_t) boxWidth);
    }

    juce::uint8 operator() (juce::uint16 sum) const noexcept
    {
        return (juce::uint8) ((((juce::uint32) sum * multiplier) >> 16) >> shift);
    }

    juce::uint16 multiplier;
    int shift;
};

// One box pass along `count` runs of `runBytes` bytes each, from `source` into `out` (run k at
// out + k x outStride): every byte is the rounded-down mean of the bytes k - r .. k + r at its
// place, samples outside counting as zero and the divisor always the full width, so edges fade
// out as a halo should. All bytes of a run go side by side, sixteen to a vector.
void boxRunsShort (const juce::uint8* __restrict source, int runBytes, int count, int radius,
                   juce::uint8* __restrict out, size_t outStride, juce::uint16* __restrict sums, const ShortDivide& divide)
{
    const auto run = [&] (int k) { return source + (size_t) k * (size_t) runBytes; };

    std::fill (sums, sums + runBytes, juce::uint16 {});

    for (int k = 0; k <= std::min (radius, count - 1); ++k)
        for (int i = 0; i < runBytes; ++i)
            sums[i] = (juce::uint16) (sums[i] + run (k)[i]);

    for (int k = 0; k < count; ++k)
    {
        auto* written = out + (size_t) k * outStride;
        const auto entering = k + radius + 1, leaving = k - radius;
        const auto* added = entering < count ? run (entering) : nullptr;
        const auto* removed = leaving >= 0 ? run (leaving) : nullptr;
        int i = 0;

       #if defined (__SSE2__)
        const auto zero = _mm_setzero_si128();
        const auto multiplier = _mm_set1_epi16 ((short) divide.multiplier);
        const auto shift = _mm_cvtsi32_si128 (divide.shift);

        for (; i + 16 <= runBytes; i += 16)
        {
            auto low = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (sums + i));
            auto high = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (sums + i + 8));

            const auto quotientLow = _mm_srl_epi16 (_mm_mulhi_epu16 (low, multiplier), shift);
            const auto quotientHigh = _mm_srl_epi16 (_mm_mulhi_epu16 (high, multiplier), shift);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (written + i), _mm_packus_epi16 (quotientLow, quotientHigh));

            if (added != nullptr)
            {
                const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (added + i));
                low = _mm_add_epi16 (low, _mm_unpacklo_epi8 (bytes, zero));
                high = _mm_add_epi16 (high, _mm_unpackhi_epi8 (bytes, zero));
            }

            if (removed != nullptr)
            {
                const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (removed + i));
                low = _mm_sub_epi16 (low, _mm_unpacklo_epi8 (bytes, zero));
                high = _mm_sub_epi16 (high, _mm_unpackhi_epi8 (bytes, zero));
            }

            _mm_storeu_si128 (reinterpret_cast<__m128i*> (sums + i), low);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (sums + i + 8), high);
        }
       #endif

        for (; i < runBytes; ++i)
        {
            written[i] = divide (sums[i]);
            auto sum = (int) sums[i];
            if (added != nullptr)
                sum += added[i];
            if (removed != nullptr)
                sum -= removed[i];
            sums[i] = (juce::uint16) sum;
        }
    }
}

// Boxes wider than any glow level uses: 32-bit sums and a plain division.
void boxRunsWide (const juce::uint8* source, int runBytes, int count, int radius,
                  juce::uint8* out, size_t outStride, juce::uint32* sums)
{
    const auto width = (juce::uint32) (2 * radius + 1);
    const auto run = [&] (int k) { return source + (size_t) k * (size_t) runBytes; };

    std::fill (sums, sums + runBytes, 0u);

    for (int k = 0; k <= std::min (radius, count - 1); ++k)
        for (int i = 0; i < runBytes; ++i)
            sums[i] += run (k)[i];

    for (int k = 0; k < count; ++k)
    {
        auto* written = out + (size_t) k * outStride;
        for (int i = 0; i < runBytes; ++i)
            written[i] = (juce::uint8) (sums[i] / width);

        if (const auto entering = k + radius + 1; entering < count)
            for (int i = 0; i < runBytes; ++i)
                sums[i] += run (entering)[i];

        if (const auto leaving = k - radius; leaving >= 0)
            for (int i = 0; i < runBytes; ++i)
                sums[i] -= run (leaving)[i];
    }
}

void boxPass (const juce::uint8* source, int runBytes, int count, int boxWidth,
              juce::uint8* out, size_t outStride, juce::uint32* sums)
{
    const auto radius = (boxWidth - 1) / 2;

    if (boxWidth <= ShortDivide::widestBox)
        boxRunsShort (source, runBytes, count, radius, out, outStride, reinterpret_cast<juce::uint16*> (sums), ShortDivide (boxWidth));
    else
        boxRunsWide (source, runBytes, count, radius, out, outStride, sums);
}

// Pixels are moved whole: a transposed copy turns rows into runs, so the horizontal pass runs
// down the columns the same way as the vertical one.
void transposePixels (const juce::uint8* from, size_t fromStride, int width, int height, juce::uint8* to, size_t toStride)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy (to + (size_t) x * toStride + (size_t) y * 4, from + (size_t) y * fromStride + (size_t) x * 4, 4);
}

// Scratch kept between blurs: glows are built on the message thread only, and a live control
// rebuilds on nearly every frame, so nothing here is allocated once the sizes have been seen.
std::vector<juce::uint8>& windowScratch()
{
    static std::vector<juce::uint8> bytes;
    return bytes;
}

std::vector<int>& columnScratch()
{
    static std::vector<int> columns;
    return columns;
}

struct BlurScratch
{
    std::vector<juce::uint8> source, written;
    std::vector<juce::uint32> sums;
};

BlurScratch& blurScratch()
{
    static BlurScratch scratch;
    return scratch;
}

void blurPixels (juce::uint8* data, size_t lineStride, int width, int height, float sigma)
{
    blursRun.fetch_add (1, std::memory_order_relaxed);

    const auto widths = PhosphorGlow::boxWidthsFor (sigma);
    const auto rowBytes = width * 4, columnBytes = height * 4;
    const auto rowAt = [&] (int y) { return data + (size_t) y * lineStride; };

    // Scratch reused by every pass: the runs being read, the runs written (horizontal pass) and
    // the running sums.
    const auto pixelBytes = (size_t) rowBytes * (size_t) height;
    auto& scratch = blurScratch();
    if (scratch.source.size() < pixelBytes)
    {
        scratch.source.resize (pixelBytes);
        scratch.written.resize (pixelBytes);
    }
    if (scratch.sums.size() < (size_t) std::max (rowBytes, columnBytes))
        scratch.sums.resize ((size_t) std::max (rowBytes, columnBytes));

    auto* source = scratch.source.data();
    auto* written = scratch.written.data();
    auto* sums = scratch.sums.data();

    for (int pass = 0; pass < 3; ++pass)
    {
        const auto boxWidth = pass < widths.passesAtLower ? widths.lower : widths.upper;

        if ((boxWidth - 1) / 2 < 1)
            continue;

        if (width > 1)
        {
            transposePixels (data, lineStride, width, height, source, (size_t) columnBytes);
            boxPass (source, columnBytes, width, boxWidth, written, (size_t) columnBytes, sums);
            transposePixels (written, (size_t) columnBytes, height, width, data, lineStride);
        }

        if (height > 1)
        {
            for (int y = 0; y < height; ++y)
                std::memcpy (source + (size_t) y * (size_t) rowBytes, rowAt (y), (size_t) rowBytes);

            boxPass (source, rowBytes, height, boxWidth, data, lineStride, sums);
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

int blurReach (float sigma) noexcept
{
    if (sigma < 0.5f)
        return 0;

    const auto widths = boxWidthsFor (sigma);
    const auto lowerRadius = std::max (0, (widths.lower - 1) / 2), upperRadius = std::max (0, (widths.upper - 1) / 2);
    return widths.passesAtLower * lowerRadius + (3 - widths.passesAtLower) * upperRadius;
}

void blurImage (juce::Image& image, float sigma)
{
    if (sigma < 0.5f || ! image.isValid())
        return;

    if (image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    jassert (pixels.pixelStride == 4);
    blurPixels (pixels.data, (size_t) pixels.lineStride, pixels.width, pixels.height, sigma);
}

juce::Rectangle<int> reblurArea (const juce::Image& sharp, juce::Image& blurred, float sigma, juce::Rectangle<int> changed)
{
    jassert (sharp.getFormat() == juce::Image::ARGB && blurred.getFormat() == juce::Image::ARGB);
    jassert (sharp.getBounds() == blurred.getBounds());

    const auto bounds = sharp.getBounds();
    changed = changed.getIntersection (bounds);
    if (changed.isEmpty())
        return {};

    // A blurred pixel holds the sharp ones within the reach along each axis, so the change shows
    // within the reach of it; those pixels in turn need the sharp ones within the reach of them.
    // Blurred on its own, the window is wrong only within the reach of its inner edges (its edges
    // on the image's border treat outside as zero just as the whole blur does), which is exactly
    // the part that is not copied back.
    const auto reach = blurReach (sigma);
    const auto updated = changed.expanded (reach).getIntersection (bounds);
    const auto window = changed.expanded (2 * reach).getIntersection (bounds);

    auto& scratch = windowScratch();
    const auto windowRowBytes = (size_t) window.getWidth() * 4;
    scratch.resize (windowRowBytes * (size_t) window.getHeight());

    {
        const juce::Image::BitmapData from (sharp, window.getX(), window.getY(), window.getWidth(), window.getHeight());
        for (int y = 0; y < window.getHeight(); ++y)
            std::memcpy (scratch.data() + (size_t) y * windowRowBytes, from.getLinePointer (y), windowRowBytes);
    }

    if (sigma >= 0.5f)
        blurPixels (scratch.data(), windowRowBytes, window.getWidth(), window.getHeight(), sigma);

    const juce::Image::BitmapData to (blurred, updated.getX(), updated.getY(), updated.getWidth(), updated.getHeight(),
                                      juce::Image::BitmapData::writeOnly);
    const auto offsetX = (size_t) (updated.getX() - window.getX());
    const auto offsetY = updated.getY() - window.getY();
    for (int y = 0; y < updated.getHeight(); ++y)
        std::memcpy (to.getLinePointer (y), scratch.data() + (size_t) (y + offsetY) * windowRowBytes + offsetX * 4,
                     (size_t) updated.getWidth() * 4);

    return updated;
}

void compositeHalo (const juce::Image& wide, const juce::Image& narrow, juce::Image& composite, juce::Rectangle<int> area)
{
    area = area.getIntersection (composite.getBounds()).getIntersection (wide.getBounds()).getIntersection (narrow.getBounds());
    if (area.isEmpty())
        return;

    // The renderer's blend of premultiplied pixels, two channels to a word: a source at extra
    // opacity e over a destination d gives s e / 256 + d (256 - a') / 256, each term rounded down
    // and the sum clamped, a' being the scaled source alpha. Drawing a whole image it takes e as
    // the alpha byte plus one for the first pixel of each row and as the alpha byte for the rest.
    // The wide halo goes onto a clear image, so its term alone is the first result.
    constexpr juce::uint32 wideOpacity = 166, narrowOpacity = 204;   // 0.65 and 0.8 as alpha bytes
    constexpr juce::uint32 lanes = 0x00ff00ffu;
    const auto scaled = [] (juce::uint32 twoChannels, juce::uint32 factor) { return ((twoChannels * factor) >> 8) & lanes; };
    const auto clamped = [] (juce::uint32 x) { return (x | (0x01000100u - ((x >> 8) & lanes))) & lanes; };

    const juce::Image::BitmapData wideData (wide, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData narrowData (narrow, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (composite, juce::Image::BitmapData::writeOnly);
    jassert (wideData.pixelStride == 4 && narrowData.pixelStride == 4 && out.pixelStride == 4);

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* w = reinterpret_cast<const juce::uint32*> (wideData.getPixelPointer (area.getX(), y));
        const auto* n = reinterpret_cast<const juce::uint32*> (narrowData.getPixelPointer (area.getX(), y));
        auto* written = reinterpret_cast<juce::uint32*> (out.getPixelPointer (area.getX(), y));

        const auto blend = [&] (int x, juce::uint32 wideFactor, juce::uint32 narrowFactor)
        {
            const auto underRB = scaled (w[x] & lanes, wideFactor), underAG = scaled ((w[x] >> 8) & lanes, wideFactor);
            auto rb = scaled (n[x] & lanes, narrowFactor), ag = scaled ((n[x] >> 8) & lanes, narrowFactor);
            const auto keep = 0x100u - (ag >> 16);
            rb += scaled (underRB, keep);
            ag += scaled (underAG, keep);
            written[x] = clamped (rb) | (clamped (ag) << 8);
        };

        int x = 0;
        if (area.getX() == 0)
            blend (x++, wideOpacity + 1, narrowOpacity + 1);

        for (; x < area.getWidth(); ++x)
            blend (x, wideOpacity, narrowOpacity);
    }
}

void spreadToDevicePixels (const juce::Image& source, juce::Rectangle<int> designArea, float pixelScale,
                           juce::Image& out, juce::Rectangle<int> sourceArea)
{
    const auto width = juce::jmax (1, (int) std::ceil ((float) designArea.getWidth() * pixelScale));
    const auto height = juce::jmax (1, (int) std::ceil ((float) designArea.getHeight() * pixelScale));

    if (! out.isValid() || out.getWidth() != width || out.getHeight() != height)
    {
        out = juce::Image (juce::Image::ARGB, width, height, false);
        sourceArea = source.getBounds();
    }

    sourceArea = sourceArea.getIntersection (source.getBounds());
    if (sourceArea.isEmpty())
        return;

    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (out, juce::Image::BitmapData::readWrite);
    jassert (from.pixelStride == 4 && to.pixelStride == 4);

    const auto sourceAt = [pixelScale] (int devicePixel, int areaSide, int sourceSide)
    {
        const auto along = ((float) devicePixel + 0.5f) / pixelScale * (float) sourceSide / (float) areaSide;
        return juce::jlimit (0, sourceSide - 1, (int) along);
    };

    // Device columns and rows map onto the source in order, so those over the area are one run each.
    auto& columns = columnScratch();
    columns.resize ((size_t) width);
    int firstX = width, endX = 0;
    for (int x = 0; x < width; ++x)
    {
        columns[(size_t) x] = sourceAt (x, designArea.getWidth(), from.width);
        if (columns[(size_t) x] >= sourceArea.getX() && columns[(size_t) x] < sourceArea.getRight())
        {
            firstX = std::min (firstX, x);
            endX = x + 1;
        }
    }

    if (firstX >= endX)
        return;

    int previousRow = -1;
    for (int y = 0; y < height; ++y)
    {
        const auto row = sourceAt (y, designArea.getHeight(), from.height);
        if (row < sourceArea.getY())
            continue;
        if (row >= sourceArea.getBottom())
            break;

        auto* written = reinterpret_cast<juce::uint32*> (to.getLinePointer (y));

        if (row == previousRow)
        {
            std::memcpy (written + firstX, reinterpret_cast<const juce::uint32*> (to.getLinePointer (y - 1)) + firstX,
                         (size_t) (endX - firstX) * 4);
            continue;
        }

        const auto* read = reinterpret_cast<const juce::uint32*> (from.getLinePointer (row));
        for (int x = firstX; x < endX; ++x)
            written[x] = read[columns[(size_t) x]];

        previousRow = row;
    }
}

float exactInverse (float scale) noexcept
{
    const auto inverse = 1.0f / scale;
    auto up = inverse, down = inverse;
    for (int i = 0; i < 4; ++i, up = std::nextafter (up, 2.0f * inverse), down = std::nextafter (down, 0.0f))
    {
        if (up * scale == 1.0f)
            return up;
        if (down * scale == 1.0f)
            return down;
    }
    return inverse;
}

void drawDevicePixels (juce::Graphics& g, const juce::Image& onDevice, float pixelScale, juce::Point<int> designTopLeft)
{
    // Low quality lets the renderer round a fractional device position to whole pixels instead
    // of resampling.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (onDevice, juce::AffineTransform::scale (exactInverse (pixelScale))
                                          .translated ((float) designTopLeft.x, (float) designTopLeft.y));
}

juce::Rectangle<int> paddedAreaFor (juce::Rectangle<float> bounds, int level) noexcept
{
    const auto margin = sizesForLevel (level).margin;
    const auto left = saturatingInt (std::floor ((double) bounds.getX()));
    const auto top = saturatingInt (std::floor ((double) bounds.getY()));
    const auto right = saturatingInt (std::ceil ((double) bounds.getX() + (double) bounds.getWidth()));
    const auto bottom = saturatingInt (std::ceil ((double) bounds.getY() + (double) bounds.getHeight()));

    return { saturatingInt ((double) left - margin), saturatingInt ((double) top - margin),
             saturatingInt (std::max (0.0, (double) right - left + 2.0 * margin)),
             saturatingInt (std::max (0.0, (double) bottom - top + 2.0 * margin)) };
}

float resolutionFor (juce::Rectangle<int> padded) noexcept
{
    return (double) padded.getWidth() * padded.getHeight() > halfResolutionAbove ? 0.5f : 1.0f;
}

void drawCached (juce::Graphics& g, Cache& cache, std::uint64_t key, int level,
                 const std::function<void (juce::Graphics&)>& drawContent,
                 juce::Rectangle<float> bounds)
{
    const auto sizes = sizesForLevel (level);
    const auto margin = sizes.margin;
    const auto padded = paddedAreaFor (bounds, level);
    const auto x0 = padded.getX(), y0 = padded.getY();
    const auto paddedWidth = padded.getWidth(), paddedHeight = padded.getHeight();
    const auto left = saturatingInt (std::floor ((double) bounds.getX()));
    const auto top = saturatingInt (std::floor ((double) bounds.getY()));

    if (paddedWidth < 1 || paddedWidth > largestPaddedSide || paddedHeight < 1 || paddedHeight > largestPaddedSide)
    {
        drawContent (g);
        return;
    }

    const auto current = cache.key == key && cache.x == x0 && cache.y == y0
                      && cache.w == paddedWidth && cache.h == paddedHeight && cache.composite.isValid();

    if (! current)
    {
        const auto scale = resolutionFor (padded);
        const auto imageWidth = std::max (1, (int) std::ceil (paddedWidth * scale));
        const auto imageHeight = std::max (1, (int) std::ceil (paddedHeight * scale));

        // Images of the size already held are reused: a halo that moves on every frame would
        // otherwise allocate three images a frame.
        const auto sized = [imageWidth, imageHeight] (juce::Image& image)
        {
            if (! image.isValid() || image.getWidth() != imageWidth || image.getHeight() != imageHeight
                || image.getFormat() != juce::Image::ARGB || image.getReferenceCount() > 1)
                image = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, false);
        };

        sized (cache.narrow);
        cache.narrow.clear (cache.narrow.getBounds());
        {
            juce::Graphics content (cache.narrow);
            content.addTransform (juce::AffineTransform::translation ((float) (margin - left), (float) (margin - top))
                                      .scaled (scale));
            drawContent (content);
        }

        sized (cache.wide);
        {
            const juce::Image::BitmapData from (cache.narrow, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (cache.wide, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < imageHeight; ++y)
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) imageWidth * 4);
        }

        blurImage (cache.wide, sizes.wideSigma * scale);
        blurImage (cache.narrow, sizes.narrowSigma * scale);

        sized (cache.composite);
        compositeHalo (cache.wide, cache.narrow, cache.composite, cache.composite.getBounds());

        cache.scale = scale;
        cache.x = x0;
        cache.y = y0;
        cache.w = paddedWidth;
        cache.h = paddedHeight;
        cache.key = key;
        cache.deviceScale = 0.0f;
    }

    if (cache.layOnDevicePixels)
    {
        const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const juce::Rectangle<int> area (cache.x, cache.y, cache.w, cache.h);

        if (cache.deviceScale != pixelScale || ! cache.onDevice.isValid())
        {
            spreadToDevicePixels (cache.composite, area, pixelScale, cache.onDevice, cache.composite.getBounds());
            cache.deviceScale = pixelScale;
        }

        drawDevicePixels (g, cache.onDevice, pixelScale, area.getPosition());
    }
    else
    {
        g.setOpacity (1.0f);

        if (cache.scale < 1.0f)
            g.drawImage (cache.composite, juce::Rectangle<float> ((float) cache.x, (float) cache.y, (float) cache.w, (float) cache.h));
        else
            g.drawImageAt (cache.composite, cache.x, cache.y);
    }

    g.setOpacity (1.0f);
    drawContent (g);
}
}
