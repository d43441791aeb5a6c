/*
 * Draws text, stroked paths and filled circles with a glow by handing PhosphorGlow::drawCached a
 * closure that paints the sharp shape, the shape's bounds and a 64-bit key standing for its
 * inputs. An equal key lets the stored halo be laid down again, so an input left out of the key
 * would leave a stale halo on screen. Text is placed from per-character widths, which are looked
 * up in a process-wide map that has no lock.
 */
#include "KlevDraw.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;
constexpr std::uint64_t fnvOffset = 0xcbf29ce484222325ull;
constexpr size_t widthMapKeyLimit = 4096;

// Takes the bit pattern rather than a rounded number, so the smallest change in a value changes
// the key; 0.0 and -0.0 count as different inputs.
std::uint64_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t hashOf (const juce::String& text) noexcept
{
    return (std::uint64_t) text.hashCode64();
}

// The multiplier is odd, so two different values mixed into the same hash never give the same
// result. The order of calls is part of the key.
std::uint64_t mix (std::uint64_t hash, std::uint64_t value) noexcept
{
    return (hash ^ value) * fnvPrime;
}

std::uint64_t styleFlagsOf (const juce::Font& font) noexcept
{
    return (std::uint64_t) font.getStyleFlags();
}

std::uint64_t physicalScaleOf (juce::Graphics& g)
{
    return bitsOf (g.getInternalContext().getPhysicalPixelScaleFactor());
}

struct MeasuredWidth
{
    juce::Font font;
    juce::String text;
    float width;
};

using WidthMap = std::unordered_map<std::uint64_t, std::vector<MeasuredWidth>>;

WidthMap& widthMap()
{
    static WidthMap map (101);
    return map;
}

float measureWidth (const juce::Font& font, const juce::String& text)
{
    // The bar after the text marks where the next character would start, so trailing spaces
    // count as they do when the text is followed by more.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text + "|", 0.0f, 0.0f);

    if (glyphs.getNumGlyphs() == 0)
        return 0.0f;

    return glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getLeft();
}

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

namespace KlevDraw
{
float getStringWidthCached (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    // Other threads measure afresh and never touch the map, which is why it needs no lock.
    if (! onMessageThread())
        return measureWidth (font, text);

    // The typeface is not hashed, so two typefaces of one height and style share a key for the
    // same text; the comparison of text and whole font below tells them apart.
    const auto key = (((hashOf (text) ^ bitsOf (font.getHeight())) * fnvPrime) ^ styleFlagsOf (font)) * fnvPrime;
    auto& map = widthMap();

    if (const auto found = map.find (key); found != map.end())
        for (const auto& entry : found->second)
            if (entry.text == text && entry.font == font)
                return entry.width;

    const auto width = measureWidth (font, text);

    // Clearing comes before the insertion so that the new entry survives it. The map can reach
    // 4097 keys, and the next miss starts it over.
    if (map.size() > widthMapKeyLimit)
        map.clear();

    map[key].push_back ({ font, text, width });
    return width;
}

void clearStringWidthCache()
{
    // The temporary takes the contents and frees them at the end of the statement, buckets
    // included, which clear() need not do.
    WidthMap().swap (widthMap());
}

size_t stringWidthCacheKeyCount()
{
    return widthMap().size();
}

void drawGlowTextCached (juce::Graphics& g, PhosphorGlow::Cache& cache, const juce::String& text,
                         float x, float baselineY, float tracking, juce::Colour colour,
                         juce::Justification justification, int level)
{
    if (text.isEmpty())
        return;

    const auto font = g.getCurrentFont();

    std::vector<std::pair<juce::String, float>> characters;
    float total = 0.0f;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = juce::String::charToString (p.getAndAdvance());
        const auto width = getStringWidthCached (font, character);
        characters.emplace_back (character, width);
        total += width;
    }

    // Tracking goes between characters only: three of width 10 with tracking 2 make 34. The early
    // return for empty text keeps the unsigned size() - 1 from wrapping.
    total += tracking * (float) (characters.size() - 1);

    const auto flags = justification.getFlags();
    // With x = 100 and a total of 34, centred text starts at 83, right-aligned text at 66 and
    // anything else at 100.
    const auto startX = (flags & juce::Justification::horizontallyCentred) != 0 ? x - total * 0.5f
                      : (flags & juce::Justification::right) != 0              ? x - total
                                                                               : x;

    const auto height = font.getHeight();
    // At height 20 and baseline 100 this spans 80 to 107, leaving room for descenders; drawCached
    // adds the glow's margin itself.
    const juce::Rectangle<float> bounds (startX - 2.0f, baselineY - height, total + 4.0f, 1.35f * height);

    auto key = (hashOf (text) ^ (std::uint64_t) colour.getARGB()) * fnvPrime;
    for (const auto value : { bitsOf (x), bitsOf (baselineY), bitsOf (height), bitsOf (tracking),
                              (std::uint64_t) flags, (std::uint64_t) (std::int64_t) level,
                              styleFlagsOf (font), hashOf (font.getTypefaceName()), physicalScaleOf (g) })
        key = mix (key, value);

    PhosphorGlow::drawCached (g, cache, key, level, [&] (juce::Graphics& gg)
    {
        gg.setFont (font);
        gg.setColour (colour);

        // The position keeps its fraction and is rounded only for drawing, so rounding errors do
        // not add up along the line.
        auto cx = startX;
        for (const auto& [character, width] : characters)
        {
            gg.drawSingleLineText (character, juce::roundToInt (cx), juce::roundToInt (baselineY));
            cx += width + tracking;
        }
    }, bounds);
}

void strokeGlowPathCached (juce::Graphics& g, PhosphorGlow::Cache& cache, std::uint64_t callerKey,
                           const juce::Path& path, juce::Colour colour, float thickness, int level)
{
    // The stroke reaches half its thickness beyond the path, so growing by all of it leaves slack;
    // a negative thickness must not shrink the bounds.
    const auto grow = std::max (0.0f, thickness);
    const auto bounds = path.getBounds().expanded (grow);

    auto key = (callerKey ^ (std::uint64_t) colour.getARGB()) * fnvPrime;
    key = mix (key, bitsOf (thickness));
    key = mix (key, (std::uint64_t) (std::int64_t) level);
    key = mix (key, physicalScaleOf (g));

    PhosphorGlow::drawCached (g, cache, key, level, [&] (juce::Graphics& gg)
    {
        gg.setColour (colour);
        gg.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }, bounds);
}

void fillGlowCircleCached (juce::Graphics& g, PhosphorGlow::Cache& cache, juce::Point<float> centre,
                           float radius, juce::Colour colour, int level)
{
    const juce::Rectangle<float> bounds (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    // With neither text nor a caller's key to start from, the hash begins at the FNV offset.
    auto key = fnvOffset;
    for (const auto value : { bitsOf (centre.x), bitsOf (centre.y), bitsOf (radius),
                              (std::uint64_t) colour.getARGB(), (std::uint64_t) (std::int64_t) level,
                              physicalScaleOf (g) })
        key = mix (key, value);

    PhosphorGlow::drawCached (g, cache, key, level, [&] (juce::Graphics& gg)
    {
        gg.setColour (colour);
        gg.fillEllipse (bounds);
    }, bounds);
}
}
