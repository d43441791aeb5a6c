/*
 * Checks the glow drawing by comparing exact pixels and counting blurs. The blur is held against a
 * plain reference written here, a partial update against a full rebuild, and the halo blend
 * against the renderer's own. The cache tests draw through a Graphics into an image and then look
 * at the pixels and at what the cache holds. The blur counter is taken as a running count: a test
 * reads it before and after a step and uses the difference.
 */
#include "UiTestSupport.h"

#include "ui/theme/KlevDraw.h"
#include "ui/theme/MovingGlow.h"
#include "ui/theme/PhosphorGlow.h"
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// The specified blur written the slow way: every output sample sums its whole box.
void referenceBlur (std::vector<int>& pixels, int width, int height, float sigma)
{
    // The widths come from the code under test, so this checks the summing and not the choice of
    // widths, which the first test pins for sigma 3.
    const auto widths = PhosphorGlow::boxWidthsFor (sigma);

    for (int pass = 0; pass < 3; ++pass)
    {
        // Odd widths give a box a centre: width 5 has radius 2, width 7 radius 3. With two passes
        // at the lower width, passes 0 and 1 use radius 2 and pass 2 uses 3.
        const auto radius = ((pass < widths.passesAtLower ? widths.lower : widths.upper) - 1) / 2;
        const auto box = 2 * radius + 1;

        for (const auto horizontal : { true, false })
        {
            // An axis one pixel long is left alone. Blurring it would only darken it: with a box
            // of 5, a value of 200 would drop to 40.
            if (radius < 1 || (horizontal ? width : height) <= 1)
                continue;

            // Each direction reads from a copy; summing in place would feed pixels already blurred
            // into their neighbours' boxes.
            const auto source = pixels;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        int sum = 0;
                        for (int k = -radius; k <= radius; ++k)
                        {
                            const auto sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
                            // Samples off the image add nothing while the divisor stays the full
                            // box, so edges fade: with radius 2 and a constant 100, the first
                            // pixel gets 300 / 5 = 60.
                            if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                                sum += source[(size_t) ((sy * width + sx) * 4 + c)];
                        }
                        // Truncated after each direction, not once at the end. The tests compare
                        // exact bytes, so the rounding has to fall in the same places.
                        pixels[(size_t) ((y * width + x) * 4 + c)] = sum / box;
                    }
        }
    }
}

juce::Image randomPremultipliedImage (int width, int height, unsigned seed)
{
    std::mt19937 random (seed);
    juce::Image image (juce::Image::ARGB, width, height, true);
    // setPixelAt takes a plain colour and the ARGB image stores it premultiplied, so no colour
    // channel exceeds its alpha, just as in an image that was drawn.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random(), (juce::uint8) random(), (juce::uint8) random(), (juce::uint8) random()));
    return image;
}

std::vector<int> rawBytes (const juce::Image& image)
{
    // Pixels are fetched by position, which keeps any padding at the end of a row out of the
    // comparison. Four bytes are read per pixel, so the image has to be ARGB.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    std::vector<int> bytes;
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            for (int c = 0; c < 4; ++c)
                bytes.push_back (data.getPixelPointer (x, y)[c]);
    return bytes;
}

void paintInto (juce::Image& target, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Graphics g (target);
    draw (g);
}

const auto drawNothing = [] (juce::Graphics&) {};
const auto fillSquare = [] (juce::Graphics& g) { g.setColour (juce::Colours::white); g.fillRect (10, 10, 100, 100); };
} // namespace

TEST (PhosphorGlowBlur, BoxWidthsApproximateTheSigmaAndSmallSigmasDoNothing)
{
    const auto three = PhosphorGlow::boxWidthsFor (3.0f);
    // A box of width w has variance (w * w - 1) / 12. Widths 5, 5 and 7 give (24 + 24 + 48) / 12 =
    // 8, near the wanted 3 * 3 = 9.
    EXPECT_EQ (three.lower, 5);
    EXPECT_EQ (three.upper, 7);
    EXPECT_EQ (three.passesAtLower, 2);

    auto image = randomPremultipliedImage (9, 7, 1);
    const auto before = rawBytes (image);
    const auto blurs = PhosphorGlow::blurCount();
    PhosphorGlow::blurImage (image, 0.4f);
    EXPECT_EQ (rawBytes (image), before);
    EXPECT_EQ (PhosphorGlow::blurCount(), blurs);
}

TEST (PhosphorGlowBlur, RunningSumsMatchFullBoxSumsWithFadingEdges)
{
    const struct { int width, height; float sigma; } cases[] {
        { 23, 17, 3.0f }, { 40, 9, 8.0f }, { 1, 30, 4.5f }, { 30, 1, 1.5f }, { 5, 5, 12.0f },
        { 300, 2, 63.0f }, { 310, 3, 70.0f } };   // the widest 16-bit boxes, and wider ones

    for (const auto& c : cases)
    {
        auto image = randomPremultipliedImage (c.width, c.height, (unsigned) c.width * 31u + (unsigned) c.height);
        auto expected = rawBytes (image);
        referenceBlur (expected, c.width, c.height, c.sigma);
        PhosphorGlow::blurImage (image, c.sigma);
        EXPECT_EQ (rawBytes (image), expected) << c.width << "x" << c.height << " sigma " << c.sigma;
    }
}

TEST (PhosphorGlowBlur, ReblurringAChangedAreaGivesExactlyTheBlurOfTheWholeImage)
{
    const struct { float sigma; juce::Rectangle<int> changed; } cases[] {
        { 6.0f, { 30, 25, 6, 9 } },     // deep inside: the window's edges are all inner ones
        { 2.25f, { 0, 40, 12, 5 } },    // on the left border
        { 4.5f, { 55, 0, 9, 70 } },     // a full-height strip on the right
        { 12.0f, { 20, 20, 3, 3 } },    // a reach wider than the image
        { 1.5f, { 0, 0, 64, 70 } },     // everything
        { 0.4f, { 10, 10, 4, 4 } } };   // no blur at all: the change is copied

    for (const auto& c : cases)
    {
        auto sharp = randomPremultipliedImage (64, 70, 7);
        auto blurred = sharp.createCopy();
        // blurred now belongs to the old content. The change below touches sharp alone, which
        // leaves the pair in the state reblurArea has to repair.
        PhosphorGlow::blurImage (blurred, c.sigma);

        const auto changedPixels = randomPremultipliedImage (c.changed.getWidth(), c.changed.getHeight(), 11);
        // Reading and writing through Colour can round the premultiplied bytes. That does not
        // matter here, as both results are computed from the sharp image that comes out.
        for (int y = 0; y < c.changed.getHeight(); ++y)
            for (int x = 0; x < c.changed.getWidth(); ++x)
                sharp.setPixelAt (c.changed.getX() + x, c.changed.getY() + y, changedPixels.getPixelAt (x, y));

        auto expected = sharp.createCopy();
        PhosphorGlow::blurImage (expected, c.sigma);

        const auto blurs = PhosphorGlow::blurCount();
        const auto updated = PhosphorGlow::reblurArea (sharp, blurred, c.sigma, c.changed);

        EXPECT_EQ (rawBytes (blurred), rawBytes (expected)) << "sigma " << c.sigma;
        // A changed pixel can affect the result up to blurReach away. At sigma 6 the reach is 16,
        // so (30, 25, 6, 9) grows to (14, 9, 38, 41); the image bounds cut off whatever sticks
        // out.
        EXPECT_EQ (updated, c.changed.expanded (PhosphorGlow::blurReach (c.sigma)).getIntersection (sharp.getBounds()));
        EXPECT_EQ (PhosphorGlow::blurCount() - blurs, c.sigma < 0.5f ? 0u : 1u);
    }

    auto image = randomPremultipliedImage (8, 8, 3);
    auto copy = image.createCopy();
    EXPECT_TRUE (PhosphorGlow::reblurArea (image, copy, 3.0f, {}).isEmpty());
    // The reach adds up the radii of the three passes, here 5, 5 and 6, for boxes 11, 11 and 13
    // wide.
    EXPECT_EQ (PhosphorGlow::blurReach (6.0f), 5 + 5 + 6);
}

TEST (PhosphorGlowCache, TheHaloCompositeIsTheRenderersOwnBlendOfBothBlurs)
{
    for (const auto& size : { juce::Point<int> (1, 1), juce::Point<int> (7, 3), juce::Point<int> (41, 26) })
    {
        const auto wide = randomPremultipliedImage (size.x, size.y, 21);
        const auto narrow = randomPremultipliedImage (size.x, size.y, 22);

        juce::Image expected (juce::Image::ARGB, size.x, size.y, true);
        paintInto (expected, [&] (juce::Graphics& g)
        {
            g.setOpacity (0.65f);
            g.drawImageAt (wide, 0, 0);
            g.setOpacity (0.8f);
            g.drawImageAt (narrow, 0, 0);
        });

        // Created without clearing, so the composite has to write each pixel instead of blending
        // onto what is there.
        juce::Image composite (juce::Image::ARGB, size.x, size.y, false);
        PhosphorGlow::compositeHalo (wide, narrow, composite, composite.getBounds());
        EXPECT_EQ (rawBytes (composite), rawBytes (expected)) << size.x << "x" << size.y;

        // Part of it redone: the rest stays, and rows not starting at the left blend as the
        // renderer's do past their first pixel.
        composite.clear (composite.getBounds(), juce::Colours::red);
        PhosphorGlow::compositeHalo (wide, narrow, composite, composite.getBounds());
        // At 41 x 26 this area is (20, 8, 41, 2), which runs 20 columns past the right edge, so it
        // has to be clipped as well.
        PhosphorGlow::compositeHalo (wide, narrow, composite, { size.x / 2, size.y / 3, size.x, 2 });
        EXPECT_EQ (rawBytes (composite), rawBytes (expected)) << size.x << "x" << size.y;
    }
}

TEST (PhosphorGlowCache, AHaloLaidOnDevicePixelsIsTheResampledOneShiftedByLessThanAPixel)
{
    // The device image takes the halo pixel under each device pixel's centre, the renderer's
    // nearest-pixel draw the one under its corner: the same pixels, at most a device pixel apart.
    for (const auto level : { 1, 3 })   // a halo at full and at half resolution
    {
        const auto paintAt = [level] (bool onDevice)
        {
            juce::Image target (juce::Image::ARGB, 220, 220, true);
            PhosphorGlow::Cache cache;
            cache.layOnDevicePixels = onDevice;
            paintInto (target, [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale (1.2413127f).translated (0.37f, 0.61f));   // the editor lays widgets off the device grid
                // Low quality makes the renderer pick the nearest halo pixel instead of mixing
                // several, without which exact matches could not be expected.
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                PhosphorGlow::drawCached (g, cache, 3, level, fillSquare, { 10.0f, 10.0f, 100.0f, 100.0f });
            });
            EXPECT_EQ (cache.onDevice.isValid(), onDevice);
            return target;
        };

        const auto resampled = paintAt (false), laid = paintAt (true);
        int unmatched = 0, moved = 0;
        // The outermost pixels are left out so that the 3 x 3 search below stays inside the image.
        for (int y = 1; y < 219; ++y)
            for (int x = 1; x < 219; ++x)
            {
                const auto pixel = laid.getPixelAt (x, y);
                if (pixel == resampled.getPixelAt (x, y))
                    continue;

                ++moved;
                auto found = false;
                for (int dy = -1; dy <= 1 && ! found; ++dy)
                    for (int dx = -1; dx <= 1 && ! found; ++dx)
                        found = resampled.getPixelAt (x + dx, y + dy) == pixel;
                unmatched += found ? 0 : 1;
            }

        EXPECT_EQ (unmatched, 0) << "level " << level;
        // The square's right edge lands at 110 * 1.2413 + 0.37, about 136.9, so the columns from
        // 140 on hold halo alone.
        EXPECT_GT (uitest::countInk (laid, { 140, 50, 10, 10 }, juce::Colours::transparentBlack, 5), 0);   // the halo is there
        EXPECT_LT (moved, 220 * 220 / 4);
    }
}

TEST (MovingGlowHalo, EachUpdateComesOutAsAFreshBuildAndAnUnchangedDrawingBlursNothing)
{
    // A bar growing and shrinking along a row, as a level arc does, at both resolutions.
    for (const auto scale : { 1.0f, 0.5f })
    {
        const juce::Rectangle<int> area (10, 20, 120, 60);
        MovingGlow followed (area, scale, 1.5f, 4.5f);

        // The repeated 31.5 is the unchanged update. 12.25 makes the bar shrink, so halo left over
        // from 80 has to disappear.
        for (const auto length : { 30.0f, 31.5f, 31.5f, 80.0f, 12.25f, 100.0f })
        {
            const auto bar = [length] (juce::Graphics& g)
            {
                g.setColour (juce::Colours::orange);
                g.fillRect (juce::Rectangle<float> (20.0f, 45.0f, length, 9.0f));
            };

            const auto blurs = PhosphorGlow::blurCount();
            // A copy, since juce::Image objects share their pixels and the update could otherwise
            // change the earlier picture too.
            const auto before = followed.isBuilt() ? followed.sharpImage().createCopy() : juce::Image();
            followed.update (bar);
            // Judged by pixels, not by length: two lengths that rasterise alike count as unchanged
            // and must not blur either.
            const auto unchanged = before.isValid() && rawBytes (before) == rawBytes (followed.sharpImage());
            EXPECT_EQ (PhosphorGlow::blurCount() - blurs, unchanged ? 0u : 2u) << length;

            // Built only after the count above is read, as its own blurs would be added to it.
            MovingGlow fresh (area, scale, 1.5f, 4.5f);
            fresh.update (bar);
            EXPECT_EQ (rawBytes (followed.haloImage()), rawBytes (fresh.haloImage())) << length << " at " << scale;
            EXPECT_EQ (rawBytes (followed.sharpImage()), rawBytes (fresh.sharpImage()));
        }
    }
}

TEST (PhosphorGlowCache, PaddedAreasAndResolutionFollowTheLevel)
{
    // The padding is the level's margin on both sides: level 3 gives 100 + 2 * 30 = 160. The cases
    // place the switch to half resolution between 19600 and 25600 square units, and level 7 comes
    // out with the sizes of level 1.
    const struct { int level, padded; float scale; int imageSide; } cases[] {
        { 2, 140, 1.0f, 140 },   // 19600 square units: full resolution
        { 3, 160, 0.5f, 80 },    // 25600: half resolution
        { 1, 124, 1.0f, 124 },
        { 7, 124, 1.0f, 124 } };

    for (const auto& c : cases)
    {
        juce::Image target (juce::Image::ARGB, 300, 300, true);
        PhosphorGlow::Cache cache;
        paintInto (target, [&] (juce::Graphics& g) { PhosphorGlow::drawCached (g, cache, 42, c.level, fillSquare, { 10.0f, 10.0f, 100.0f, 100.0f }); });

        const auto margin = PhosphorGlow::sizesForLevel (c.level).margin;
        EXPECT_EQ (cache.x, 10 - margin);
        EXPECT_EQ (cache.y, 10 - margin);
        EXPECT_EQ (cache.w, c.padded);
        EXPECT_EQ (cache.h, c.padded);
        EXPECT_FLOAT_EQ (cache.scale, c.scale);
        EXPECT_EQ (cache.composite.getWidth(), c.imageSide);
        EXPECT_EQ (cache.key, 42u);
    }
}

TEST (PhosphorGlowCache, TheHaloLiesAroundTheSharpContentInsideThePaddedArea)
{
    juce::Image target (juce::Image::ARGB, 200, 200, true);
    PhosphorGlow::Cache cache;
    paintInto (target, [&] (juce::Graphics& g) { g.fillAll (juce::Colours::black);
                                                  PhosphorGlow::drawCached (g, cache, 1, 2, fillSquare, { 10.0f, 10.0f, 100.0f, 100.0f }); });

    EXPECT_EQ (target.getPixelAt (60, 60), juce::Colours::white);               // sharp content on top
    EXPECT_GT (target.getPixelAt (113, 60).getBrightness(), 0.1f);              // halo just outside it
    // At level 2 the padded area ends at 10 + 100 + 20 = 130, so y = 185 lies well past it.
    EXPECT_EQ (target.getPixelAt (60, 60 + 100 + 20 + 5), juce::Colours::black); // nothing past the margin
}

TEST (PhosphorGlowCache, AreasOfMoreThan4096UnitsAreDrawnWithoutGlow)
{
    // Level 1 adds 12 on each side: 4072 + 24 = 4096 still glows, 4073 + 24 = 4097 does not.
    for (const auto& [width, glows] : { std::pair { 4072.0f, true }, std::pair { 4073.0f, false } })
    {
        juce::Image target (juce::Image::ARGB, 64, 64, true);
        PhosphorGlow::Cache cache;
        int contentCalls = 0;
        paintInto (target, [&] (juce::Graphics& g)
        {
            PhosphorGlow::drawCached (g, cache, 5, 1, [&] (juce::Graphics&) { ++contentCalls; }, { 0.0f, 0.0f, width, 1.0f });
        });

        EXPECT_EQ (cache.composite.isValid(), glows) << width;
        EXPECT_EQ (cache.w, glows ? 4096 : 0);
        EXPECT_EQ (contentCalls, glows ? 2 : 1);   // into the image and sharp, or only sharp
    }
}

TEST (PhosphorGlowCache, AnUnchangedPaintBlursNothingAndOnlyItsKeysRebuild)
{
    uitest::ProductFontsInstalled fonts;
    PhosphorTheme theme;
    juce::Image target (juce::Image::ARGB, 300, 120, true);
    PhosphorGlow::Cache text, stroke, dot;

    juce::Path arc;
    arc.addCentredArc (200.0f, 60.0f, 30.0f, 30.0f, 0.0f, -2.0f, 2.0f, true);

    const auto paint = [&] (float textX, juce::Colour strokeColour, float dotX)
    {
        const auto before = PhosphorGlow::blurCount();
        paintInto (target, [&] (juce::Graphics& g)
        {
            g.setFont (theme.getFont (14.0f));
            KlevDraw::drawGlowTextCached (g, text, "-12.3", textX, 40.0f, 1.0f, theme.phosphorColour (0.85f), juce::Justification::left, 2);
            KlevDraw::strokeGlowPathCached (g, stroke, 77, arc, strokeColour, 2.0f, 1);
            KlevDraw::fillGlowCircleCached (g, dot, { dotX, 90.0f }, 4.0f, theme.phosphorColour (0.95f), 3);
        });
        return (int) (PhosphorGlow::blurCount() - before) / 2;   // two blurs per rebuild
    };

    const auto lit = theme.phosphorColour (0.7f);
    EXPECT_EQ (paint (20.0f, lit, 40.0f), 3);       // first paint builds all three
    EXPECT_EQ (paint (20.0f, lit, 40.0f), 0);       // unchanged: no blur at all
    EXPECT_EQ (paint (20.25f, lit, 40.0f), 1);      // text moved by a quarter unit
    EXPECT_EQ (paint (20.25f, lit, 40.1f), 1);      // dot moved
    EXPECT_EQ (paint (20.25f, theme.phosphorColour (0.3f), 40.1f), 1);   // stroke colour

    // A stroke is keyed by its caller: moving the path inside the same integer area keeps it.
    PhosphorGlow::Cache moved;
    const auto blursFor = [&] (const juce::Path& path)
    {
        const auto before = PhosphorGlow::blurCount();
        paintInto (target, [&] (juce::Graphics& g) { KlevDraw::strokeGlowPathCached (g, moved, 9, path, lit, 2.0f, 1); });
        return PhosphorGlow::blurCount() - before;
    };
    juce::Path line;
    // The path spans x 10.2 to 50.2, or 10 to 51 in whole units. Moved by 0.1 it still does; one
    // unit more makes that 11 to 52, and the halo is rebuilt although the key is still 9.
    line.startNewSubPath (10.2f, 20.2f);
    line.lineTo (50.2f, 20.2f);
    EXPECT_EQ (blursFor (line), 2u);
    EXPECT_EQ (blursFor (line), 0u);
    line.applyTransform (juce::AffineTransform::translation (0.1f, 0.0f));
    EXPECT_EQ (blursFor (line), 0u);
    line.applyTransform (juce::AffineTransform::translation (1.0f, 0.0f));
    EXPECT_EQ (blursFor (line), 2u);
}

TEST (KlevDrawText, JustifiedTextIsPlacedByItsWidthWithTrackingBetweenCharactersOnly)
{
    uitest::ProductFontsInstalled fonts;
    PhosphorTheme theme;
    const auto font = theme.getFont (14.0f);
    const juce::String text ("-12.3");
    const auto tracking = 3.0f;

    float widths = 0.0f;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        widths += KlevDraw::getStringWidthCached (font, juce::String::charToString (p.getAndAdvance()));
    // Five characters have four gaps, so tracking adds 4 * 3 = 12.
    const auto total = widths + tracking * (float) (text.length() - 1);

    // The anchor 150 is the text's left end, right end or middle. With horizontallyCentred and
    // right both set, centring wins.
    const std::pair<juce::Justification, float> placements[] {
        { juce::Justification::left, 150.0f },
        { juce::Justification::right, 150.0f - total },
        { juce::Justification::centred, 150.0f - total * 0.5f },
        { juce::Justification::centredRight, 150.0f - total },                  // its vertical part plays no role
        { juce::Justification (juce::Justification::horizontallyCentred | juce::Justification::right), 150.0f - total * 0.5f } };

    for (const auto& [justification, start] : placements)
    {
        juce::Image target (juce::Image::ARGB, 300, 80, true);
        PhosphorGlow::Cache cache;
        paintInto (target, [&] (juce::Graphics& g)
        {
            g.setFont (font);
            KlevDraw::drawGlowTextCached (g, cache, text, 150.0f, 50.0f, tracking, juce::Colours::white, justification, 2);
        });

        // The text area starts 2 units before the text and ends 2 after it, is widened to whole
        // units, and then gets level 2's margin of 20 on each side: hence the 4 and the 40.
        EXPECT_EQ (cache.x, (int) std::floor (start - 2.0f) - 20) << justification.getFlags();
        EXPECT_EQ (cache.w, (int) std::ceil (start - 2.0f + total + 4.0f) - (int) std::floor (start - 2.0f) + 40);
    }
}

TEST (KlevDrawText, WidthsCountTrailingSpacesAndTheMapEmptiesAbove4096Keys)
{
    uitest::ProductFontsInstalled fonts;
    PhosphorTheme theme;
    const auto font = theme.getFont (12.0f);

    EXPECT_EQ (KlevDraw::getStringWidthCached (font, {}), 0.0f);
    EXPECT_GT (KlevDraw::getStringWidthCached (font, "A "), KlevDraw::getStringWidthCached (font, "A"));
    EXPECT_FLOAT_EQ (KlevDraw::getStringWidthCached (font, "-12.3"), font.getStringWidthFloat ("-12.3"));
    EXPECT_FLOAT_EQ (KlevDraw::getStringWidthCached (theme.getBoldFont (12.0f), "-12.3"), font.getStringWidthFloat ("-12.3"));

    // Clearing first makes the count exact: widths measured above or by earlier tests would add to
    // it.
    KlevDraw::clearStringWidthCache();
    for (int i = 0; i < 4097; ++i)
        KlevDraw::getStringWidthCached (font, juce::String (i));
    // The limit is tested before a key goes in: with 4096 present, the 4097th is still added.
    EXPECT_EQ (KlevDraw::stringWidthCacheKeyCount(), 4097u);

    KlevDraw::getStringWidthCached (font, juce::String (2));   // known: no new entry
    EXPECT_EQ (KlevDraw::stringWidthCacheKeyCount(), 4097u);

    // An unknown key meets 4097 entries, more than the limit, so the map is emptied and then holds
    // this key alone.
    KlevDraw::getStringWidthCached (font, "new");
    EXPECT_EQ (KlevDraw::stringWidthCacheKeyCount(), 1u);
}
