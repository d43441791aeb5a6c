/*
 * Pins down how the theme turns a level and an intensity offset into a colour, how it picks and
 * scales fonts, and how it tells listeners about changes. Colour expectations are exact ARGB
 * values, reached by setting the type and offset first and then asking for a level. The
 * notification tests share one vector of listener numbers, so a single comparison shows who was
 * told, how often and in what order. Some listeners change the theme or its listener list from
 * inside their callback, which the theme must survive in the middle of a pass.
 */
#include "ui/theme/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace
{
struct ColourCase
{
    PhosphorThemeType type;
    float offset;
    float level;
    juce::uint32 argb;
};

// Comparing strings makes a failed check print readable ARGB digits.
juce::String hex (juce::Colour c) { return c.toString(); }

// Appends its number to a shared log on each notification, then runs an optional reaction. It
// keeps a reference to the log, so the vector must outlive the listener.
class RecordingListener : public PhosphorTheme::Listener
{
public:
    RecordingListener (std::vector<int>& calls, int id) : log (calls), number (id) {}
    void themeChanged() override
    {
        // The number goes in before the reaction runs. A nested notification started by the
        // reaction therefore appears after this entry, which the expected sequences rely on.
        log.push_back (number);
        if (onChange)
            onChange();
    }

    std::vector<int>& log;
    int number;
    std::function<void()> onChange;
};
} // namespace

TEST (PhosphorTheme, LevelsTurnIntoTheColoursOfEachTypeAtTheirEdges)
{
    // Colours are mixed from dim to bright by a position u. For green, u is level plus offset and
    // may leave the range 0 to 1: at u = -1 red is 31 - 20 = 11 (0x0b) and green 159 - 96 = 63
    // (0x3f). At u = -1.6 green would be about 5, so it is lifted to 0.06 * 255, which gives 15
    // (0x0f). Amber at level 1 and offset 0 stands only about 0.8 of the way to its bright colour.
    // The stepped type uses fixed stops, held flat below 0.18 and above 0.85.
    const ColourCase cases[] {
        { PhosphorThemeType::amber, 0.0f, 1.0f, 0xffffbc39 },
        { PhosphorThemeType::amber, -1.0f, 1.0f, 0xffffa500 },          // u = 0: the dim colour exactly
        { PhosphorThemeType::amber, 1.0f, 0.4f, 0xffffc247 },           // u = 1: the bright colour
        { PhosphorThemeType::green, 0.0f, 0.0f, 0xff1f9f1f },
        { PhosphorThemeType::green, 0.0f, 1.0f, 0xff33ff33 },
        { PhosphorThemeType::green, -1.0f, 0.0f, 0xff0b3f0b },          // extrapolated below dim
        { PhosphorThemeType::green, 1.0f, 1.0f, 0xff47ff47 },           // extrapolated, clamped at 1
        { PhosphorThemeType::green, -1.0f, -0.6f, 0xff000f00 },         // brightest channel raised to 0.06
        { PhosphorThemeType::amberStepped, 0.0f, 0.0f, 0xff665000 },
        { PhosphorThemeType::amberStepped, 0.0f, 0.18f, 0xff665000 },
        { PhosphorThemeType::amberStepped, 0.0f, 0.30f, 0xff806600 },
        { PhosphorThemeType::amberStepped, 0.0f, 0.40f, 0xffa88200 },
        { PhosphorThemeType::amberStepped, 0.0f, 0.55f, 0xffffd700 },
        { PhosphorThemeType::amberStepped, 0.0f, 0.70f, 0xffffe14d },
        { PhosphorThemeType::amberStepped, 0.0f, 0.85f, 0xffffe99b },
        { PhosphorThemeType::amberStepped, 0.0f, 1.0f, 0xffffe99b },
    };

    for (const auto& c : cases)
    {
        // A fresh theme for each case keeps the type and offset of one from leaking into the next.
        PhosphorTheme theme;
        theme.setTheme (c.type);
        theme.setIntensityOffset (c.offset);
        EXPECT_EQ (hex (theme.phosphorColour (c.level)), hex (juce::Colour (c.argb)))
            << "type " << (int) c.type << " offset " << c.offset << " level " << c.level;
    }
}

TEST (PhosphorTheme, AllChannelsClampedToZeroGiveTheDimColourAtSixPercent)
{
    // Green's red and blue are the only channels that reach zero first; far below, all do.
    PhosphorTheme theme;
    theme.setTheme (PhosphorThemeType::green);
    theme.setIntensityOffset (-1.0f);
    // Here u is -10, so all three channels clamp to zero. No scaling can lift black to the minimum
    // brightness, hence the fallback to the dim colour times 0.06.
    EXPECT_EQ (hex (theme.phosphorColour (-9.0f)),
               hex (juce::Colour::fromFloatRGBA (0x1f / 255.0f * 0.06f, 0x9f / 255.0f * 0.06f, 0x1f / 255.0f * 0.06f, 1.0f)));
    EXPECT_TRUE (theme.phosphorColour (-9.0f).isOpaque());
}

TEST (PhosphorTheme, TheSteppedRampInterpolatesBetweenStopsAndFollowsTheOffset)
{
    PhosphorTheme theme;
    theme.setTheme (PhosphorThemeType::amberStepped);

    const auto mid = theme.phosphorColour (0.475f);   // half-way from 0.40 to 0.55
    EXPECT_EQ (hex (mid), hex (juce::Colour (0xffa88200).interpolatedWith (juce::Colour (0xffffd700), 0.5f)));

    for (const auto offset : { -1.0f, 1.0f })
    {
        theme.setIntensityOffset (offset);
        const auto expected = juce::Colour (offset < 0 ? 0xff665000 : 0xffffe99b);
        // A full offset either way pins levels 0 to 1 to the first or last stop, so the ramp never
        // extrapolates as green does.
        for (int tenth = 0; tenth <= 10; ++tenth)
            EXPECT_EQ (hex (theme.phosphorColour ((float) tenth / 10.0f)), hex (expected)) << offset << " " << tenth;
    }
}

TEST (PhosphorTheme, TheHighlightLevelIgnoresTheOffsetWithinARelativeEpsilon)
{
    const std::pair<PhosphorThemeType, juce::uint32> highlights[] {
        { PhosphorThemeType::amber, 0xffffe0a0 },
        { PhosphorThemeType::green, 0xffdfffe0 },
        { PhosphorThemeType::amberStepped, 0xffffeec2 } };

    for (const auto& [type, argb] : highlights)
    {
        PhosphorTheme theme;
        theme.setTheme (type);

        for (const auto offset : { -1.0f, 0.0f, 0.7f })
        {
            theme.setIntensityOffset (offset);
            EXPECT_EQ (hex (theme.phosphorColour (0.95f)), hex (juce::Colour (argb)));
            // The next float after 0.95 is about 0.00000006 away and still counts as the
            // highlight, while 0.951 does not. A plain ramp lookup would fail here: the stepped
            // type holds 0xffffe99b around this level.
            EXPECT_EQ (hex (theme.phosphorColour (std::nextafter (0.95f, 2.0f))), hex (juce::Colour (argb)));
            EXPECT_NE (hex (theme.phosphorColour (0.951f)), hex (juce::Colour (argb)));
        }
    }
}

TEST (PhosphorTheme, FontsScaleByTypeAndFontScaleAndFollowTheType)
{
    PhosphorTheme theme;
    EXPECT_EQ (theme.getType(), PhosphorThemeType::amber);
    // Amber multiplies the requested size by 1.475 and green by 1.25, so 12 becomes 17.7 in amber.
    EXPECT_FLOAT_EQ (theme.getFont (10.0f).getHeight(), 14.75f);
    EXPECT_FLOAT_EQ (theme.getFont (12.0f).getHeight(), 17.7f);
    EXPECT_EQ (theme.getFont (10.0f).getTypefaceName(), "VT323");
    // The pointers must match: the font uses the theme's own typeface object, not another one
    // found by name.
    EXPECT_EQ (theme.getFont (10.0f).getTypefacePtr(), theme.getTypeface());

    theme.setTheme (PhosphorThemeType::green);
    EXPECT_FLOAT_EQ (theme.getFont (10.0f).getHeight(), 12.5f);
    EXPECT_EQ (theme.getFont (10.0f).getTypefaceName(), "Share Tech Mono");

    PhosphorTheme stageTwo;
    stageTwo.setTheme (PhosphorThemeType::amberStepped);
    // fontScale multiplies on top of the type's factor; the stepped type shares amber's 1.475 and
    // its face.
    stageTwo.fontScale = 0.80559874f;
    EXPECT_FLOAT_EQ (stageTwo.getFont (12.0f).getHeight(), 17.7f * 0.80559874f);
    EXPECT_EQ (stageTwo.getFont (12.0f).getTypefaceName(), "VT323");

    // The bold font keeps the face and the height.
    EXPECT_EQ (stageTwo.getBoldFont (12.0f).getTypefaceName(), "VT323");
    EXPECT_FLOAT_EQ (stageTwo.getBoldFont (12.0f).getHeight(), stageTwo.getFont (12.0f).getHeight());
    EXPECT_TRUE (stageTwo.getBoldFont (12.0f).isBold());
}

TEST (PhosphorTheme, AnUnknownTypeKeepsItsColoursAndDrawsLikeGreen)
{
    PhosphorTheme theme;
    // Read before the type changes, because the default amber colours are what the unknown type
    // must keep.
    const auto background = theme.getBackgroundColour();
    theme.setTheme ((PhosphorThemeType) 7);

    EXPECT_EQ (theme.getBackgroundColour(), background);                 // amber's, kept
    EXPECT_EQ (theme.getFont (10.0f).getTypefaceName(), "Share Tech Mono");
    EXPECT_FLOAT_EQ (theme.getFont (10.0f).getHeight(), 12.5f);
    EXPECT_EQ (hex (theme.phosphorColour (0.95f)), hex (juce::Colour (0xffdfffe0)));
    // Amber's colours with green's offset rule: level 1 at offset 0 is the bright colour.
    EXPECT_EQ (hex (theme.phosphorColour (1.0f)), hex (juce::Colour (0xffffc247)));
}

TEST (PhosphorTheme, ChangesNotifyInOrderOfRegistrationAndRepeatsAreSilent)
{
    std::vector<int> calls;
    RecordingListener first (calls, 1), second (calls, 2), third (calls, 3);
    PhosphorTheme theme;
    theme.addListener (&first);
    theme.addListener (&second);
    theme.addListener (&third);
    theme.addListener (&second);   // already there: still told once

    // The green face comes from a separate theme, so looking it up adds nothing to the log.
    const auto greenFace = [&] { PhosphorTheme probe; probe.setTheme (PhosphorThemeType::green); return probe.getTypeface()->getName(); }();
    const auto amberFace = theme.getTypeface()->getName();

    // Both values are already the defaults, so setting them again must not notify.
    theme.setTheme (PhosphorThemeType::amber);
    theme.setIntensityOffset (0.0f);
    EXPECT_TRUE (calls.empty());

    theme.setTheme (PhosphorThemeType::green);
    EXPECT_EQ (theme.getTypeface()->getName(), greenFace);
    theme.setTheme (PhosphorThemeType::amber);
    EXPECT_EQ (theme.getTypeface()->getName(), amberFace);
    EXPECT_EQ (calls, (std::vector<int> { 1, 2, 3, 1, 2, 3 }));

    calls.clear();
    // The value is clamped before it is compared with the current one: 5 becomes 1 and notifies, 1
    // is then a repeat and stays silent, and -3 becomes -1 and notifies. That makes two rounds.
    theme.setIntensityOffset (5.0f);
    EXPECT_FLOAT_EQ (theme.getIntensityOffset(), 1.0f);
    theme.setIntensityOffset (1.0f);
    theme.setIntensityOffset (-3.0f);
    EXPECT_FLOAT_EQ (theme.getIntensityOffset(), -1.0f);
    EXPECT_EQ (calls, (std::vector<int> { 1, 2, 3, 1, 2, 3 }));

    theme.removeListener (&first);
    theme.removeListener (&second);
    theme.removeListener (&third);
}

TEST (PhosphorTheme, ListenersRemovedOrAddedDuringANotificationAreNeitherSkippedNorCalledLate)
{
    std::vector<int> calls;
    PhosphorTheme theme;
    RecordingListener one (calls, 1), two (calls, 2), three (calls, 3), four (calls, 4), late (calls, 5);

    for (auto* listener : { &one, &two, &three, &four })
        theme.addListener (listener);

    // One removes itself, two removes three (which has not been told yet) and adds a late one.
    one.onChange = [&] { theme.removeListener (&one); };
    two.onChange = [&] { theme.removeListener (&three); theme.addListener (&late); };

    theme.setTheme (PhosphorThemeType::green);
    // Four is still told although two entries before it vanished during the pass, and the late
    // listener waits for the next change.
    EXPECT_EQ (calls, (std::vector<int> { 1, 2, 4 }));

    calls.clear();
    // Cleared so that the next pass does not add the late listener again.
    two.onChange = nullptr;
    theme.setTheme (PhosphorThemeType::amber);
    EXPECT_EQ (calls, (std::vector<int> { 2, 4, 5 }));

    // A listener destroyed by another's reaction, as a widget torn down by its parent.
    calls.clear();
    auto doomed = std::make_unique<RecordingListener> (calls, 6);
    theme.addListener (doomed.get());
    // Six is registered last, so four destroys it before its turn. A pass over a stale copy of the
    // list would call a dead object.
    four.onChange = [&] { theme.removeListener (doomed.get()); doomed.reset(); };
    theme.setIntensityOffset (0.5f);
    EXPECT_EQ (calls, (std::vector<int> { 2, 4, 5 }));

    // A change made from inside a notification tells everyone again, in order.
    calls.clear();
    // The doomed pointer is null by now, so this reaction must not run again.
    four.onChange = nullptr;
    bool reentered = false;
    two.onChange = [&] { if (! std::exchange (reentered, true)) theme.setIntensityOffset (0.25f); };
    theme.setIntensityOffset (0.75f);
    // The outer pass tells two, whose change starts a full inner pass (2, 4, 5); then the outer
    // pass goes on with 4 and 5.
    EXPECT_EQ (calls, (std::vector<int> { 2, 2, 4, 5, 4, 5 }));

    // One, three and the doomed listener have already left. The remaining ones are destroyed
    // before the theme, which must not keep pointers to them.
    for (auto* listener : { &two, &four, &late })
        theme.removeListener (listener);
}
