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
    const auto rowBytes = width * 4, columnBytes = height * 4;
    const auto lineStride = (size_t) pixels.lineStride;
    jassert (pixels.pixelStride == 4);

    // Scratch reused by every pass: the runs being read, the runs written (horizontal pass) and
    // the running sums.
    const auto pixelBytes = (size_t) rowBytes * (size_t) height;
    std::vector<juce::uint8> source (pixelBytes), written (pixelBytes);
    std::vector<juce::uint32> sums ((size_t) std::max (rowBytes, columnBytes));

    for (int pass = 0; pass < 3; ++pass)
    {
        const auto boxWidth = pass < widths.passesAtLower ? widths.lower : widths.upper;

        if ((boxWidth - 1) / 2 < 1)
            continue;

        if (width > 1)
        {
            transposePixels (pixels.data, lineStride, width, height, source.data(), (size_t) columnBytes);
            boxPass (source.data(), columnBytes, width, boxWidth, written.data(), (size_t) columnBytes, sums.data());
            transposePixels (written.data(), (size_t) columnBytes, height, width, pixels.data, lineStride);
        }

        if (height > 1)
        {
            for (int y = 0; y < height; ++y)
                std::memcpy (source.data() + (size_t) y * (size_t) rowBytes, pixels.getLinePointer (y), (size_t) rowBytes);

            boxPass (source.data(), rowBytes, height, boxWidth, pixels.data, lineStride, sums.data());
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
