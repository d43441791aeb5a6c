/*
 * Turns a phosphor level into a colour, and a nominal text height into a font, for the current
 * display type. Colours are worked out on each call from the type, the intensity offset and a dim
 * and bright pair that updateColours picks per type. The setters store the new state first and
 * notify last, so a listener that reads the theme back sees the new values. Notification tolerates
 * listeners that add or remove themselves, or change the theme again, while it runs.
 */
#include "PhosphorTheme.h"

#include "EmbeddedFonts.h"
#include "PhosphorTypeface.h"

#include <algorithm>

namespace
{
// One anchor of the stepped amber: the exact colour at that level. Levels between two anchors are
// blended.
struct RampStop
{
    float stop;
    juce::uint32 argb;
};

// Stops must rise strictly: steppedColour takes the first stop at or above the level and divides
// by its distance from the one before.
constexpr RampStop steppedRamp[] {
    { 0.18f, 0xff665000 },
    { 0.30f, 0xff806600 },
    { 0.40f, 0xffa88200 },
    { 0.55f, 0xffffd700 },
    { 0.70f, 0xffffe14d },
    { 0.85f, 0xffffe99b } };

// This one level stands outside the scale: it gives a fixed pale colour per type, whatever the
// intensity offset.
constexpr float highlightLevel = 0.95f;

// The tolerance is about one rounding step of a float, so 0.95 reached through arithmetic still
// matches while 0.949 does not.
bool isHighlightLevel (float level) noexcept
{
    const auto difference = std::abs (level - highlightLevel);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (highlightLevel, std::abs (level));
}

juce::Colour steppedColour (float a) noexcept
{
    constexpr auto count = (int) std::size (steppedRamp);

    if (a <= steppedRamp[0].stop)
        return juce::Colour (steppedRamp[0].argb);

    if (a >= steppedRamp[count - 1].stop)
        return juce::Colour (steppedRamp[count - 1].argb);

    for (int i = 1; i < count; ++i)
    {
        if (a <= steppedRamp[i].stop)
        {
            const auto& lower = steppedRamp[i - 1];
            const auto& upper = steppedRamp[i];
            const auto t = juce::jlimit (0.0f, 1.0f, (a - lower.stop) / (upper.stop - lower.stop));
            return juce::Colour (lower.argb).interpolatedWith (juce::Colour (upper.argb), t);
        }
    }

    // Ordinary numbers have returned by now; NaN fails each comparison above and ends up here.
    return juce::Colour (steppedRamp[count - 1].argb);
}
} // namespace

PhosphorTheme::PhosphorTheme()
{
    // Each embedded face is loaded once and shared by its regular and bold wrappers.
    const auto vt323 = EmbeddedFonts::createTypeface (EmbeddedFonts::vt323Regular);
    const auto shareTech = EmbeddedFonts::createTypeface (EmbeddedFonts::shareTechMonoRegular);

    vt323Typeface = PhosphorTypeface::regular (vt323);
    vt323BoldTypeface = PhosphorTypeface::bold (vt323);
    shareTechTypeface = PhosphorTypeface::regular (shareTech);
    shareTechBoldTypeface = PhosphorTypeface::bold (shareTech);

    updateColours();
}

PhosphorTheme::~PhosphorTheme()
{
    listeners.clear();
}

bool PhosphorTheme::drawsInShareTech() const noexcept
{
    // Any type that is not one of the ambers draws like green.
    return type != PhosphorThemeType::amber && type != PhosphorThemeType::amberStepped;
}

// The order of the tests matters: the highlight comes first so that it ignores the offset, then
// the stepped amber goes to its ramp, and the other types mix their dim and bright colours channel
// by channel.
juce::Colour PhosphorTheme::phosphorColour (float level) const noexcept
{
    if (isHighlightLevel (level))
    {
        switch (type)
        {
            case PhosphorThemeType::amber:        return juce::Colour (0xffffe0a0);
            case PhosphorThemeType::amberStepped: return juce::Colour (0xffffeec2);
            case PhosphorThemeType::green:
            default:                              return juce::Colour (0xffdfffe0);
        }
    }

    // The offset moves along the ramp unscaled: level 0.7 with offset -0.3 lands at the 0.40 stop.
    if (type == PhosphorThemeType::amberStepped)
        return steppedColour (level + intensityOffset);

    // Amber's offset range maps to [-1, 0.6]: at offset 0 it sits 0.2 below its bright colour.
    const auto offset = type == PhosphorThemeType::amber ? (intensityOffset + 1.0f) * 0.8f - 1.0f
                                                         : intensityOffset;
    const auto u = level + offset;

    // u is not limited to 0..1: above 1 a channel overshoots the bright colour and below 0 it
    // drops under the dim one, and just the result is clamped. Amber at level 0.7 and offset 0 has
    // u = 0.5, midway between the two.
    const auto channel = [u] (juce::uint8 dim, juce::uint8 bright)
    {
        const auto d = (float) dim / 255.0f, b = (float) bright / 255.0f;
        return juce::jlimit (0.0f, 1.0f, d + (b - d) * u);
    };

    auto r = channel (dimColour.getRed(), brightColour.getRed());
    auto g = channel (dimColour.getGreen(), brightColour.getGreen());
    auto b = channel (dimColour.getBlue(), brightColour.getBlue());

    // A phosphor never goes fully dark: the brightest channel keeps at least 0.06.
    constexpr auto floor = 0.06f;
    const auto brightest = std::max ({ r, g, b });

    // With no channel lit there is no hue left to scale and the division below would be by zero,
    // so the hue comes from the dim colour, or is grey if that is black.
    if (brightest <= 0.0f)
    {
        if (dimColour.getRed() == 0 && dimColour.getGreen() == 0 && dimColour.getBlue() == 0)
            return juce::Colour::fromFloatRGBA (floor, floor, floor, 1.0f);

        return juce::Colour::fromFloatRGBA (dimColour.getFloatRed() * floor,
                                            dimColour.getFloatGreen() * floor,
                                            dimColour.getFloatBlue() * floor, 1.0f);
    }

    if (brightest < floor)
    {
        // One factor for all three channels keeps the hue: a brightest channel of 0.03 doubles
        // each of them.
        const auto scale = floor / brightest;
        r *= scale;
        g *= scale;
        b *= scale;
    }

    return juce::Colour::fromFloatRGBA (r, g, b, 1.0f);
}

float PhosphorTheme::fontHeightFor (float height) const noexcept
{
    // VT323 draws small for its height: the amber types ask for 18 % more to match green's size.
    const auto faceFactor = drawsInShareTech() ? 1.0f : 1.18f;
    // At a font scale of 1, height 16 becomes 20 in Share Tech Mono and 23.6 in VT323.
    return height * 1.25f * faceFactor * fontScale;
}

// The face is chosen at the time of the call, so a font fetched before a type change keeps the old
// face and must be fetched again.
juce::Font PhosphorTheme::getFont (float height) const
{
    return juce::Font (getTypeface()).withHeight (fontHeightFor (height));
}

juce::Font PhosphorTheme::getBoldFont (float height) const
{
    return juce::Font (getBoldTypeface()).withHeight (fontHeightFor (height));
}

juce::Typeface::Ptr PhosphorTheme::getTypeface() const
{
    return drawsInShareTech() ? shareTechTypeface : vt323Typeface;
}

juce::Typeface::Ptr PhosphorTheme::getBoldTypeface() const
{
    return drawsInShareTech() ? shareTechBoldTypeface : vt323BoldTypeface;
}

// Null and repeated registrations are ignored, so a listener gets one call per pass and one
// removal undoes it. The pointer is not owned: a listener must remove itself before it is
// destroyed.
void PhosphorTheme::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void PhosphorTheme::removeListener (Listener* listener)
{
    const auto found = std::find (listeners.begin(), listeners.end(), listener);

    // A null argument could match a hole left by a removal during the running pass, so it is
    // turned away too.
    if (found == listeners.end() || listener == nullptr)
        return;

    // Erasing during a pass would shift later listeners down one place, and the loop would skip
    // one of them.
    if (notificationDepth > 0)
        *found = nullptr;   // the running pass skips it; the outermost pass closes the hole
    else
        listeners.erase (found);
}

void PhosphorTheme::setTheme (PhosphorThemeType newType)
{
    if (newType == type)
        return;

    type = newType;
    updateColours();
    notifyListeners();
}

void PhosphorTheme::setIntensityOffset (float newOffset)
{
    const auto clamped = juce::jlimit (-1.0f, 1.0f, newOffset);

    // Comparing after the clamp means that asking for 1.5 while already at 1 notifies no one.
    if (clamped == intensityOffset)
        return;

    intensityOffset = clamped;
    // The base colours depend on the type alone, so they need no update here.
    notifyListeners();
}

void PhosphorTheme::notifyListeners()
{
    // Listeners added during the pass are told from the next change on.
    const auto count = listeners.size();
    ++notificationDepth;

    // Goes by index because a listener added during the pass may make the vector reallocate, which
    // would invalidate iterators.
    for (size_t i = 0; i < count; ++i)
        if (auto* listener = listeners[i])
            listener->themeChanged();

    // A listener may change the theme and so start a nested pass. Closing holes there would move
    // entries under the outer loop, hence the depth count.
    if (--notificationDepth == 0)
        listeners.erase (std::remove (listeners.begin(), listeners.end(), nullptr), listeners.end());
}

// Sets the colours phosphorColour gives at u = 0 and u = 1. For the stepped amber they repeat the
// ramp's two end stops, while its levels are coloured from the ramp itself.
void PhosphorTheme::updateColours()
{
    switch (type)
    {
        case PhosphorThemeType::amber:
            dimColour = juce::Colour (0xffffa500);
            brightColour = juce::Colour (0xffffc247);
            backgroundColour = juce::Colour (0xff0a0500);
            break;

        case PhosphorThemeType::green:
            dimColour = juce::Colour (0xff1f9f1f);
            brightColour = juce::Colour (0xff33ff33);
            backgroundColour = juce::Colour (0xff020802);
            break;

        case PhosphorThemeType::amberStepped:
            dimColour = juce::Colour (0xff665000);
            brightColour = juce::Colour (0xffffe99b);
            backgroundColour = juce::Colour (0xff0a0800);
            break;

        default:
            break;   // an unknown type keeps the colours it had
    }
}
