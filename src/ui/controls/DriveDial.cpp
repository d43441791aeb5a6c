#include "DriveDial.h"

#include "SpacedCaption.h"
#include "WheelSteps.h"

#include "shared/HelpText.h"
#include "shared/Identifiers.h"
#include "ui/theme/KlevDraw.h"
#include "ui/theme/MovingGlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

// The square the signal arc's halo covers, built at half resolution.
const juce::Rectangle<int> signalGlowSquare { 69, 83, 334, 334 };
constexpr float signalWideSigma = 12.0f * 0.5f, signalNarrowSigma = 4.5f * 0.5f;

// The clip ring glows as the theme's small halo; while the glow cache would build that at full
// resolution the halo is kept over this square, which holds every padded area of the ring.
constexpr int clipGlowLevel = 1;
const juce::Rectangle<int> clipGlowSquare { 128, 142, 216, 192 };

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
      attachment (parameterToUse, [this] (float) { repaint(); }),
      signalHalo (signalGlowSquare, 0.5f, signalNarrowSigma, signalWideSigma),
      clipHalo (clipGlowSquare, 1.0f, PhosphorGlow::sizesForLevel (clipGlowLevel).narrowSigma,
                PhosphorGlow::sizesForLevel (clipGlowLevel).wideSigma)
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

    // The halo is rebuilt only when the arc's end moves by a thousandth: on live audio that is
    // nearly every frame, so only the segments around the end are drawn again, in the square
    // they can touch, and with them every segment that may reach into it.
    const auto key = (std::uint64_t) juce::roundToInt (signal.fraction * 1000.0f);

    if (! signalHalo.isBuilt() || key != signalHaloKey)
    {
        juce::Rectangle<int> redrawn;
        auto firstRedrawn = 0;

        if (signalHalo.isBuilt())
        {
            const auto firstMoved = juce::jmax (0, juce::jmin (signalDrawn.segments, signal.segments) - 1);
            redrawn = signalPixelsBetween (signalSegmentDegrees * (float) firstMoved - 150.0f,
                                           juce::jmax (signalDrawn.endDegrees, signal.endDegrees));
            // A square around an arc reaches past its ends by some degrees; three segments
            // (over twenty degrees) are more than it can.
            firstRedrawn = firstMoved - 3;
        }

        signalHalo.update ([&] (juce::Graphics& sharp) { drawSignalSegments (sharp, signal, firstRedrawn); }, redrawn);
        signalHaloKey = key;
        signalDrawn = signal;
    }

    // Laying the halo down costs by the pixel covered, transparent or not, and the three box
    // passes leave it exactly clear farther from the lit segments than their radii add up to:
    // the draw is kept to the band it can reach.
    {
        const juce::Graphics::ScopedSaveState state (g);
        juce::Path reach;
        juce::PathStrokeType (signalWidth + 2.0f * signalHaloReach(), juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (reach, arc (signalRadius, -150.0f, signal.endDegrees));
        g.reduceClipRegion (reach);
        signalHalo.draw (g);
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
    const auto key = (std::uint64_t) juce::roundToInt (fill * 1000.0f);
    const auto ring = arc (clipRadius, -135.0f, 270.0f * fill - 135.0f);
    const auto colour = theme.phosphorColour (0.95f);
    const auto padded = PhosphorGlow::paddedAreaFor (ring.getBounds().expanded (clipWidth), clipGlowLevel);

    // A deep clip gives a ring whose glow the cache builds at half resolution, where a growing
    // ring moves the pixel grid and nothing of the last halo can be kept: that one is rebuilt.
    if (PhosphorGlow::resolutionFor (padded) < 1.0f || ! clipGlowSquare.contains (padded))
    {
        KlevDraw::strokeGlowPathCached (g, clipGlow, key, ring, colour, clipWidth, clipGlowLevel);
        return;
    }

    const juce::PathStrokeType stroke (clipWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (! clipHalo.isBuilt() || key != clipHaloKey || colour != clipHaloColour)
    {
        clipHalo.update ([&] (juce::Graphics& sharp)
        {
            sharp.setColour (colour);
            sharp.strokePath (ring, stroke);
        });
        clipHaloKey = key;
        clipHaloColour = colour;
    }

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (padded);
        clipHalo.draw (g);
    }
    g.setColour (colour);
    g.strokePath (ring, stroke);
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
