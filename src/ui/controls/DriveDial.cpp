#include "DriveDial.h"

#include "SpacedCaption.h"
#include "WheelSteps.h"

#include "shared/HelpText.h"
#include "shared/Identifiers.h"
#include "ui/theme/KlevDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
const juce::Point<float> centre { 236.0f, 250.0f };
constexpr float designOriginX = 16.0f, designOriginY = 80.0f;

constexpr float pixelsForFullRange = 200.0f;
constexpr float fineFactor = 0.1f;
constexpr float wheelStep = 0.04f;

constexpr int signalSegmentCount = 40;
constexpr float signalSegmentDegrees = 7.125f;
constexpr float signalRadius = 122.0f, signalWidth = 15.0f;
constexpr float clipRadius = 84.0f, clipWidth = 8.0f;
constexpr float clipDepthForFullRing = 6.0f;

// The square the signal arc's halo covers, and the half-resolution image it is built in.
const juce::Rectangle<int> signalGlowSquare { 69, 83, 334, 334 };
constexpr int signalGlowImageSide = 167;
constexpr float signalWideSigma = 12.0f * 0.5f, signalNarrowSigma = 4.5f * 0.5f;

// How far from the lit segments, in design units, the signal halo can hold anything: the three
// box passes of its wide blur, plus a half-resolution pixel each for the segments' antialiased
// edge and for the nearest-pixel draw.
float signalHaloReach() noexcept
{
    return 2.0f * (float) (PhosphorGlow::blurReach (signalWideSigma) + 2);
}

// Where the pictures of the still elements lie, each with room for its halo.
const juce::Rectangle<int> lineArea { 278, 292, 90, 90 };
const juce::Rectangle<int> valueArea { 126, 196, 220, 110 };
const juce::Rectangle<int> zeroLabelArea { 328, 326, 120, 66 };

std::uint64_t keyOf (juce::Colour colour) noexcept
{
    return (std::uint64_t) colour.getARGB() * 0x9e3779b97f4a7c15ull;
}

std::uint64_t keyOf (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return (std::uint64_t) bits << 17;
}

juce::Point<float> pointAt (float degrees, float radius) noexcept
{
    const auto a = juce::degreesToRadians (degrees);
    return { centre.x + radius * std::sin (a), centre.y - radius * std::cos (a) };
}

juce::Path arc (float radius, float fromDegrees, float toDegrees)
{
    juce::Path path;
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f,
                        juce::degreesToRadians (fromDegrees), juce::degreesToRadians (toDegrees), true);
    return path;
}

juce::Path radialLine (float degrees, float from, float to)
{
    juce::Path path;
    path.startNewSubPath (pointAt (degrees, from));
    path.lineTo (pointAt (degrees, to));
    return path;
}

juce::PathStrokeType flatStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

struct RampStop
{
    float t;
    juce::uint32 argb;
};

const RampStop signalRamp[] { { 0.0f, 0xff806600 }, { 0.33f, 0xff806600 }, { 0.67f, 0xffffd700 },
                              { 0.85f, 0xffffe14d }, { 0.93f, 0xffffe99b }, { 1.0f, 0xffffe99b } };


// The smallest rectangle holding every pixel of the area in which two images of one size differ.
juce::Rectangle<int> differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds());
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    jassert (first.width == second.width && first.height == second.height && first.pixelStride == 4 && second.pixelStride == 4);

    int left = area.getRight(), right = area.getX(), top = area.getBottom(), bottom = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* p = reinterpret_cast<const juce::uint32*> (first.getLinePointer (y));
        const auto* q = reinterpret_cast<const juce::uint32*> (second.getLinePointer (y));

        if (std::memcmp (p + area.getX(), q + area.getX(), (size_t) area.getWidth() * 4) == 0)
            continue;

        int x0 = area.getX(), x1 = area.getRight();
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

// The square of halo pixels (half resolution, relative to the halo's square) that the lit arc
// can cover between two angles, with two pixels to spare for antialiasing and the stroke's mitres.
juce::Rectangle<int> signalPixelsBetween (float fromDegrees, float toDegrees)
{
    const auto inner = signalRadius - 0.5f * signalWidth, outer = signalRadius + 0.5f * signalWidth;
    auto left = std::numeric_limits<float>::max(), top = left, right = -left, bottom = -left;
    const auto include = [&] (float degrees, float radius)
    {
        const auto p = pointAt (degrees, radius);
        left = std::min (left, p.x);
        right = std::max (right, p.x);
        top = std::min (top, p.y);
        bottom = std::max (bottom, p.y);
    };

    for (const auto degrees : { fromDegrees, toDegrees })
    {
        include (degrees, inner);
        include (degrees, outer);
    }

    for (auto quarter = std::ceil (fromDegrees / 90.0f) * 90.0f; quarter < toDegrees; quarter += 90.0f)
        include (quarter, outer);

    const auto halo = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom)
                          .translated ((float) -signalGlowSquare.getX(), (float) -signalGlowSquare.getY()) * 0.5f;
    return halo.getSmallestIntegerContainer().expanded (2);
}
} // namespace

DriveDial::DriveDial (PhosphorTheme& themeToUse, juce::RangedAudioParameter& parameterToUse)
    : theme (themeToUse),
      parameter (parameterToUse),
      attachment (parameterToUse, [this] (float) { repaint(); })
{
    theme.addListener (this);
    attachment.sendInitialUpdate();

    // The ring's halo is rebuilt on nearly every live frame; as with the signal arc, its nearest
    // pixel is as good as an interpolated one for a blur.
    clipGlow.layOnDevicePixels = true;
}

DriveDial::~DriveDial()
{
    theme.removeListener (this);

    // An editor closed in the middle of a Shift drag: the coupling ends with the gesture, or the
    // processor would go on treating the trim as coupled.
    endDrag();
}

void DriveDial::setLiveLevel (float levelDb)
{
    if (std::abs (levelDb - liveLevel) < 0.02f)
        return;

    liveLevel = levelDb;
    repaint();
}

void DriveDial::setLiveClip (float depthDb)
{
    if (std::abs (depthDb - liveClip) < 0.01f)
        return;

    liveClip = depthDb;
    repaint();
}

float DriveDial::currentValue() const
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

juce::String DriveDial::valueText (float valueDb)
{
    return (valueDb >= 0.0f ? "+" : "") + juce::String (valueDb, 1);
}

DriveDial::SignalArc DriveDial::signalArcFor (float levelDb) noexcept
{
    auto f = (levelDb + 30.0f) / 30.0f;
    if (! (f > 0.001f))
        return {};

    SignalArc result;
    result.fraction = juce::jmin (1.0f, f);
    result.endDegrees = 285.0f * result.fraction - 150.0f;

    while (result.segments < signalSegmentCount
           && signalSegmentDegrees * (float) result.segments - 150.0f < result.endDegrees)
        ++result.segments;

    return result;
}

juce::Colour DriveDial::signalRampColour (float t) noexcept
{
    t = juce::jlimit (0.0f, 1.0f, t);

    for (size_t i = 1; i < std::size (signalRamp); ++i)
    {
        const auto& upper = signalRamp[i];
        if (t <= upper.t)
        {
            const auto& lower = signalRamp[i - 1];
            const auto span = upper.t - lower.t;
            const auto along = span > 0.0f ? (t - lower.t) / span : 0.0f;
            return juce::Colour (lower.argb).interpolatedWith (juce::Colour (upper.argb), along);
        }
    }

    return juce::Colour (signalRamp[std::size (signalRamp) - 1].argb);
}

juce::Point<float> DriveDial::toDesign (juce::Point<float> local) const noexcept
{
    return { local.x + designOriginX + originShiftX, local.y + designOriginY };
}

//==================================================================================================
void DriveDial::mouseDown (const juce::MouseEvent& e)
{
    attachment.beginGesture();
    dragging = true;
    dragStartNorm = parameter.getValue();
    dragStartValue = parameter.convertFrom0to1 (dragStartNorm);
    dragStartY = e.getPosition().y;

    coupling = e.mods.isShiftDown() && e.mods.isLeftButtonDown();
    if (coupling && onCoupleStart != nullptr)
        onCoupleStart();
}

void DriveDial::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    const auto k = e.mods.isCtrlDown() || e.mods.isRightButtonDown() ? fineFactor : 1.0f;
    const auto n = juce::jlimit (0.0f, 1.0f, dragStartNorm + (float) (dragStartY - e.getPosition().y) / pixelsForFullRange * k);
    attachment.setValueAsPartOfGesture (parameter.convertFrom0to1 (n));

    if (coupling && onCoupleDrag != nullptr)
        onCoupleDrag (currentValue() - dragStartValue);
}

void DriveDial::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void DriveDial::endDrag()
{
    if (coupling)
    {
        coupling = false;
        if (onCoupleEnd != nullptr)
            onCoupleEnd();
    }

    if (dragging)
    {
        attachment.endGesture();
        dragging = false;
    }
}

void DriveDial::mouseDoubleClick (const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture (0.0f);
}

void DriveDial::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.isInertial || SharedFlags::wheelOn.load() == 0 || e.mods.isAnyMouseButtonDown())
        return;

    const auto d = WheelSteps::verticalDelta (wheel);
    if (d == 0.0f)
        return;

    const auto target = parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue() + wheelStep * d));
    attachment.setValueAsCompleteGesture (WheelSteps::step (parameter.getNormalisableRange(), currentValue(), target, d > 0.0f));
}

juce::String DriveDial::hoverTextAt (juce::Point<float> p) const
{
    const auto r = p.getDistanceFrom (centre);

    if (r <= 70.0f)
        return currentValue() <= 0.005f ? HelpText::klevDriveZero : HelpText::klevDrive;

    if (r > 76.0f && r < 92.0f)
        return liveClip > 0.001f ? HelpText::klevClipRing : HelpText::klevClipRingIdle;

    if (r > 107.0f && r < 145.0f)
    {
        const auto degrees = juce::radiansToDegrees (std::atan2 (p.x - centre.x, centre.y - p.y));
        return std::abs (degrees - 135.0f) <= 8.0f ? HelpText::klevZeroLine : HelpText::klevSignalArc;
    }

    return {};
}

void DriveDial::mouseMove (const juce::MouseEvent& e)
{
    if (onHoverText != nullptr)
        onHoverText (hoverTextAt (toDesign (e.getEventRelativeTo (this).position)));
}

void DriveDial::mouseExit (const juce::MouseEvent&)
{
    if (onHoverText != nullptr)
        onHoverText ({});
}

//==================================================================================================
void DriveDial::paint (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::translation (-(designOriginX + originShiftX), -designOriginY));

    // Everything the dial shows depends on these; with steady values a repaint is one copy.
    const auto signal = signalArcFor (liveLevel);
    const auto signalKey = signal.segments == 0 ? std::uint64_t { 0 } : (std::uint64_t) juce::roundToInt (signal.fraction * 1000.0f) + 1;
    const auto clipKey = liveClip > 0.001f ? (std::uint64_t) juce::roundToInt (juce::jmin (1.0f, liveClip / clipDepthForFullRing) * 1000.0f) + 1
                                           : std::uint64_t { 0 };
    const auto key = keyOf (theme.phosphorColour (0.7f)) ^ (keyOf (theme.phosphorColour (0.18f)) >> 7) ^ keyOf (theme.fontScale)
                   ^ (std::uint64_t) valueText (currentValue()).hashCode64() ^ (signalKey << 40) ^ (clipKey << 20);

    dialPicture.paint (g, signalGlowSquare, key, [this] (juce::Graphics& target) { paintDial (target); });
}

void DriveDial::paintDial (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff806600).withAlpha (0.18f));
    g.strokePath (arc (signalRadius, -150.0f, 150.0f), flatStroke (signalWidth));

    drawSignalArcLive (g);

    // The klev line and the two texts hold still while the audio moves the rest: each is kept as
    // a picture of its own, so a live frame copies them instead of resampling their halos.
    const auto lineColour = theme.phosphorColour (0.95f);
    linePicture.paint (g, lineArea, keyOf (lineColour), [&] (juce::Graphics& target)
    {
        KlevDraw::strokeGlowPathCached (target, lineGlow, 1, radialLine (135.0f, 104.0f, 141.0f), lineColour, 3.0f, 2);
    });

    drawTicks (g);
    drawClipRing (g);
    drawCentre (g);
}

void DriveDial::drawSignalSegments (juce::Graphics& g, const SignalArc& signal, int firstSegment) const
{
    for (int i = juce::jmax (0, firstSegment); i < signal.segments; ++i)
    {
        const auto from = signalSegmentDegrees * (float) i - 150.0f;
        const auto to = juce::jmin (signal.endDegrees, signalSegmentDegrees * (float) (i + 1) - 150.0f);
        g.setColour (signalRampColour (((float) i + 0.5f) / (float) signalSegmentCount));
        g.strokePath (arc (signalRadius, from, to), flatStroke (signalWidth));
    }
}

void DriveDial::drawSignalArcLive (juce::Graphics& g)
{
    const auto signal = signalArcFor (liveLevel);
    if (signal.segments == 0)
        return;

    // The halo is built at half resolution, and only when the arc's end moves by a thousandth: on
    // live audio that is nearly every frame, so it must stay cheap.
    const auto key = (std::uint64_t) juce::roundToInt (signal.fraction * 1000.0f);
    auto& cache = signalGlow;
    const auto square = signalGlowSquare;

    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto built = cache.composite.isValid() && signalSharp.isValid()
                    && cache.x == square.getX() && cache.y == square.getY() && cache.w == square.getWidth() && cache.h == square.getHeight();

    if (! built || cache.key != key)
    {
        const auto side = signalGlowImageSide;
        const auto fresh = [side] (juce::Image& image)
        {
            if (! image.isValid() || image.getWidth() != side || image.getHeight() != side)
                image = juce::Image (juce::Image::ARGB, side, side, false);
        };

        // The arc is drawn afresh beside the one the halo was made from; where the two differ is
        // all the blurs have to redo. On live audio only the segments around the arc's end move:
        // the rest is copied, and the square those can touch is drawn again with every segment
        // that may reach into it. The renderer's antialiasing is not exact in the pixels along
        // the edges of a clip, so the drawing is clipped a little wider and its edges dropped.
        fresh (signalSharpNext);
        auto redrawn = signalSharpNext.getBounds();

        if (built)
        {
            const auto firstMoved = juce::jmax (0, juce::jmin (signalDrawn.segments, signal.segments) - 1);
            redrawn = signalPixelsBetween (signalSegmentDegrees * (float) firstMoved - 150.0f,
                                           juce::jmax (signalDrawn.endDegrees, signal.endDegrees))
                          .getIntersection (signalSharpNext.getBounds());
            const auto clip = redrawn.expanded (2);

            fresh (signalRedraw);
            signalRedraw.clear (clip.getIntersection (signalRedraw.getBounds()));
            {
                juce::Graphics sharp (signalRedraw);
                sharp.reduceClipRegion (clip);
                sharp.addTransform (juce::AffineTransform::translation ((float) -square.getX(), (float) -square.getY()).scaled (0.5f));
                // A square around an arc reaches past its ends by some degrees; three segments
                // (over twenty degrees) are more than it can.
                drawSignalSegments (sharp, signal, firstMoved - 3);
            }

            const juce::Image::BitmapData from (signalSharp, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData part (signalRedraw, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (signalSharpNext, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < side; ++y)
            {
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) side * 4);
                if (y >= redrawn.getY() && y < redrawn.getBottom())
                    std::memcpy (to.getPixelPointer (redrawn.getX(), y), part.getPixelPointer (redrawn.getX(), y), (size_t) redrawn.getWidth() * 4);
            }
        }
        else
        {
            signalSharpNext.clear (redrawn);
            juce::Graphics sharp (signalSharpNext);
            sharp.addTransform (juce::AffineTransform::translation ((float) -square.getX(), (float) -square.getY()).scaled (0.5f));
            drawSignalSegments (sharp, signal);
        }

        const auto changed = built ? differingPixels (signalSharp, signalSharpNext, redrawn) : redrawn;
        std::swap (signalSharp, signalSharpNext);
        signalDrawn = signal;

        if (! built)
        {
            fresh (cache.wide);
            fresh (cache.narrow);
            fresh (cache.composite);
        }

        const auto wideUpdated = PhosphorGlow::reblurArea (signalSharp, cache.wide, signalWideSigma, changed);
        const auto narrowUpdated = PhosphorGlow::reblurArea (signalSharp, cache.narrow, signalNarrowSigma, changed);
        const auto updated = wideUpdated.getUnion (narrowUpdated);
        PhosphorGlow::compositeHalo (cache.wide, cache.narrow, cache.composite, updated);

        if (built && signalHaloScale == pixelScale)
            PhosphorGlow::spreadToDevicePixels (cache.composite, square, pixelScale, signalHaloOnDevice, updated);
        else
            signalHaloScale = 0.0f;

        cache.key = key;
        cache.scale = 0.5f;
        cache.x = square.getX();
        cache.y = square.getY();
        cache.w = square.getWidth();
        cache.h = square.getHeight();
    }

    // The halo is a smooth blur: its nearest half-resolution pixel is as good as an interpolated
    // one. The renderer's transformed draw works that out anew for every device pixel, which
    // costs more than the blurs, so the halo is spread to the device's pixels by a plain copy
    // and then laid down untransformed. Laying it down still costs by the pixel covered,
    // transparent or not, and the three box passes leave it exactly clear farther from the lit
    // segments than their radii add up to: the draw is kept to the band it can reach.
    if (signalHaloScale != pixelScale || ! signalHaloOnDevice.isValid())
    {
        PhosphorGlow::spreadToDevicePixels (cache.composite, square, pixelScale, signalHaloOnDevice, cache.composite.getBounds());
        signalHaloScale = pixelScale;
    }

    {
        const juce::Graphics::ScopedSaveState state (g);
        juce::Path reach;
        juce::PathStrokeType (signalWidth + 2.0f * signalHaloReach(), juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (reach, arc (signalRadius, -150.0f, signal.endDegrees));
        g.reduceClipRegion (reach);
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (signalHaloOnDevice, juce::AffineTransform::scale (PhosphorGlow::exactInverse (pixelScale))
                                                        .translated ((float) square.getX(), (float) square.getY()));
    }
    drawSignalSegments (g, signal);
}

void DriveDial::SteadyPicture::paint (juce::Graphics& g, juce::Rectangle<int> area, std::uint64_t newKey,
                                      const std::function<void (juce::Graphics&)>& draw)
{
    // A moving dial is drawn straight away; only once its key has held for a while is it kept
    // as a picture. Whole device pixels can sit up to half a pixel from where the scaled
    // drawing falls, so switching back and forth on every frame of live audio would shimmer.
    if (newKey != key)
    {
        key = newKey;
        current = false;
        heldPaints = 0;
    }

    if (heldPaints < paintsBeforePicture)
    {
        ++heldPaints;
        draw (g);
        return;
    }

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::jmax (1, (int) std::ceil ((float) area.getWidth() * scale));
    const auto height = juce::jmax (1, (int) std::ceil ((float) area.getHeight() * scale));

    if (! current || pixelScale != scale || ! image.isValid() || image.getWidth() != width || image.getHeight() != height)
    {
        if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
            image.clear (image.getBounds());
        else
            image = juce::Image (juce::Image::ARGB, width, height, true);

        juce::Graphics picture (image);
        picture.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        draw (picture);
        pixelScale = scale;
        current = true;
    }

    // Through the exact inverse of the device scale the picture lands on whole device pixels:
    // a plain copy, no resampling.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::scale (PhosphorGlow::exactInverse (scale))
                                       .translated ((float) area.getX(), (float) area.getY()));
}

void DriveDial::drawTicks (juce::Graphics& g) const
{
    g.setColour (theme.phosphorColour (0.4f));
    for (const auto degrees : { -135.0f, -90.0f, -45.0f, 0.0f, 45.0f, 90.0f, 135.0f })
    {
        const auto inner = (degrees == -135.0f || degrees == 0.0f || degrees == 135.0f) ? 95.0f : 97.0f;
        g.drawLine (juce::Line<float> (pointAt (degrees, inner), pointAt (degrees, 105.0f)), 1.4f);
    }

    g.setColour (theme.phosphorColour (0.18f));
    for (const auto degrees : { -112.5f, -67.5f, -22.5f, 22.5f, 67.5f, 112.5f })
        g.drawLine (juce::Line<float> (pointAt (degrees, 100.0f), pointAt (degrees, 105.0f)), 0.8f);
}

void DriveDial::drawClipRing (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff665000).withAlpha (0.3f));
    g.strokePath (arc (clipRadius, -135.0f, 135.0f), flatStroke (clipWidth));

    if (! (liveClip > 0.001f))
        return;

    const auto fill = juce::jmin (1.0f, liveClip / clipDepthForFullRing);
    KlevDraw::strokeGlowPathCached (g, clipGlow, (std::uint64_t) juce::roundToInt (fill * 1000.0f),
                                    arc (clipRadius, -135.0f, 270.0f * fill - 135.0f), theme.phosphorColour (0.95f), clipWidth, 1);
}

void DriveDial::drawCentre (juce::Graphics& g)
{
    const auto disc = [] (float radius) { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre); };

    g.setColour (juce::Colour (0xff0a0800));
    g.fillEllipse (disc (70.0f));
    g.setColour (theme.phosphorColour (0.3f));
    g.drawEllipse (disc (70.0f), 1.2f);
    g.setColour (theme.phosphorColour (0.55f).withMultipliedAlpha (0.3f));
    g.drawEllipse (disc (70.0f), 0.5f);
    g.setColour (theme.phosphorColour (0.18f));
    g.drawEllipse (disc (58.0f), 0.5f);

    g.setColour (theme.phosphorColour (0.4f));
    g.setFont (theme.getFont (11.0f));
    SpacedCaption::drawCentred (g, "DRIVE", centre.x, 226.0f, 4.0f);
    g.setFont (theme.getFont (9.0f));
    SpacedCaption::drawCentred (g, "dB", centre.x, 282.0f, 2.0f);

    const auto textColour = theme.phosphorColour (0.7f);
    const auto value = valueText (currentValue());
    const auto valueFont = theme.getBoldFont (30.0f);
    valuePicture.paint (g, valueArea, keyOf (textColour) ^ (std::uint64_t) value.hashCode64() ^ keyOf (valueFont.getHeight()),
                        [&] (juce::Graphics& target)
    {
        target.setFont (valueFont);
        KlevDraw::drawGlowTextCached (target, valueGlow, value, centre.x, 263.0f, 0.0f, textColour,
                                      juce::Justification::horizontallyCentred, 1);
    });

    const auto zeroFont = theme.getFont (9.0f);
    zeroLabelPicture.paint (g, zeroLabelArea, keyOf (textColour) ^ keyOf (zeroFont.getHeight()), [&] (juce::Graphics& target)
    {
        target.setFont (zeroFont);
        KlevDraw::drawGlowTextCached (target, zeroLabelGlow, "0 dBFS", 348.0f, 361.0f, 1.0f, textColour,
                                      juce::Justification::left, 1);
    });
}

void DriveDial::themeChanged()
{
    repaint();
}
