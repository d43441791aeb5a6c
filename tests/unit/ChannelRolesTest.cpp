/*
 * Checks how channel layouts are accepted, named, mapped to roles, folded down to 5.1 and split
 * into full-range and LFE channels. Most tests walk a table of layouts with the expected answers,
 * and SCOPED_TRACE puts the row's name into a failure message. Channel numbers come from JUCE,
 * which orders the channels of a set by type and not by the order in which they were listed; the
 * role lookup, the fold-down and the split all rest on that order. The fold-down test passes the
 * map made by fromChannelSet to foldDownTo51, so a wrong map fails there too.
 */
#include "processor/ChannelLayouts.h"
#include "processor/ChannelRoleMap.h"
#include "processor/ChannelSplit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Set = juce::AudioChannelSet;

    // Sixteen channels of which two are LFE. The listing order has no effect: the set sorts by
    // type, which puts LFE at index 3 and LFE2 at index 12.
    Set sixteenChannelsWithBothLfes()
    {
        return Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE,
                                              Set::leftSurround, Set::rightSurround,
                                              Set::leftSurroundSide, Set::rightSurroundSide,
                                              Set::topFrontLeft, Set::topFrontRight,
                                              Set::topRearLeft, Set::topRearRight, Set::LFE2,
                                              Set::leftSurroundRear, Set::rightSurroundRear,
                                              Set::wideLeft });
    }

    // As many channels as the set above but all discrete, so it tells a check of channel types
    // from a mere check of the channel count.
    Set sixteenChannelsWithoutLfe()
    {
        return Set::discreteChannels (16);
    }
} // namespace

//==================================================================================================
TEST (ChannelLayouts, AcceptsEveryTableLayoutAndNamesIt)
{
    const struct { Set layout; const char* name; } cases[] {
        { Set::mono(),                         "MONO" },
        { Set::stereo(),                       "STEREO" },
        { Set::createLCR(),                    "LCR" },
        { Set::quadraphonic(),                 "QUAD" },
        { Set::create5point1(),                "5.1" },
        { Set::create7point1(),                "7.1" },
        { Set::create5point1point2(),          "5.1.2" },
        { Set::create5point1point4(),          "5.1.4" },
        { Set::create7point1point2(),          "7.1.2" },
        { Set::create7point1point4(),          "7.1.4" },
        { sixteenChannelsWithBothLfes(),       "9.1.6" },
        { Set::create9point1point6(),          "9.1.6" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (ChannelLayouts::isAcceptedLayout (c.layout, c.layout));
        // The LFE count passed is 0 even for layouts that have an LFE: a layout with a fixed name
        // does not depend on it, only the counted fallback name does.
        EXPECT_EQ (ChannelLayouts::formatNameOf (c.layout, 0), juce::String (c.name));
    }
}

TEST (ChannelLayouts, RefusesUnequalUnknownOrEmptyLayouts)
{
    // Three grounds for refusal: input and output differ, both match but the layout is not an
    // accepted one, or a side has no channels. The sixteen discrete channels show that an accepted
    // channel count is not enough.
    const struct { Set input; Set output; const char* what; } cases[] {
        { Set::stereo(),                  Set::create5point1(),          "stereo in, 5.1 out" },
        { Set::create5point1point4(),     Set::create7point1point4(),    "5.1.4 in, 7.1.4 out" },
        { Set::create6point0(),           Set::create6point0(),          "6.0" },
        { Set::create5point0(),           Set::create5point0(),          "5.0" },
        { sixteenChannelsWithoutLfe(),    sixteenChannelsWithoutLfe(),   "16 channels without LFE" },
        { Set::disabled(),                Set::disabled(),               "no channels" },
        { Set::stereo(),                  Set::disabled(),               "no output" },
        { Set::disabled(),                Set::stereo(),                 "no input" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (ChannelLayouts::isAcceptedLayout (c.input, c.output));
    }
}

TEST (ChannelLayouts, ChannelOrderDoesNotMatter)
{
    // The set keeps which types are present and not their listing order, so this equals
    // create5point1 and channel 0 is still left.
    const auto scrambled51 = Set::channelSetWithChannels ({ Set::rightSurround, Set::LFE, Set::centre,
                                                            Set::leftSurround, Set::right, Set::left });

    EXPECT_TRUE (ChannelLayouts::isAcceptedLayout (scrambled51, Set::create5point1()));
    EXPECT_EQ (ChannelLayouts::formatNameOf (scrambled51, 1), "5.1");
}

TEST (ChannelLayouts, UnnamedLayoutsFallBackToCountedName)
{
    // The counted name is the full-range channels, a dot, the LFE channels and then the total:
    // three channels with an LFE count of 1 give 2.1 (3ch). A set without channels gives a dash.
    const struct { Set layout; int numLfe; const char* name; } cases[] {
        { Set::disabled(),                                           0, "-" },
        { Set::create6point0(),                                      0, "6.0 (6ch)" },
        { Set::channelSetWithChannels ({ Set::left, Set::right, Set::LFE }), 1, "2.1 (3ch)" },
        { sixteenChannelsWithoutLfe(),                               0, "16.0 (16ch)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ChannelLayouts::formatNameOf (c.layout, c.numLfe), juce::String (c.name));
    }
}

//==================================================================================================
TEST (ChannelRoleMap, PairedRolesOnlyBeyondPlainSurround)
{
    // Speaker types decide, not the channel count: quad and the last row both have four channels,
    // yet only the one with wides counts as paired. 7.1 differs from 5.1 by having separate side
    // and rear surrounds, and the layouts with a third number by their height channels.
    const struct { Set layout; bool paired; const char* what; } cases[] {
        { Set::mono(),                 false, "mono" },
        { Set::stereo(),               false, "stereo" },
        { Set::createLCR(),            false, "LCR" },
        { Set::quadraphonic(),         false, "quad" },
        { Set::create5point1(),        false, "5.1" },
        { Set::create7point1(),        true,  "7.1" },
        { Set::create5point1point2(),  true,  "5.1.2" },
        { Set::create5point1point4(),  true,  "5.1.4" },
        { Set::create7point1point2(),  true,  "7.1.2" },
        { Set::create7point1point4(),  true,  "7.1.4" },
        { Set::channelSetWithChannels ({ Set::left, Set::right, Set::wideLeft, Set::wideRight }), true, "wides" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (ChannelRoleMap::hasPairedRoles (c.layout), c.paired);
    }
}

TEST (ChannelRoleMap, FindsTheChannelOfEachRole)
{
    const auto layout = Set::create7point1point4();
    const auto roles = ChannelRoleMap::fromChannelSet (layout);

    // 7.1.4 has side and rear surrounds but no plain leftSurround or rightSurround, so these
    // twelve roles account for all of its twelve channels.
    const struct { ChannelRoleMap::Role role; Set::ChannelType type; } present[] {
        { ChannelRoleMap::left,              Set::left },
        { ChannelRoleMap::right,             Set::right },
        { ChannelRoleMap::centre,            Set::centre },
        { ChannelRoleMap::lfe,               Set::LFE },
        { ChannelRoleMap::leftSurroundSide,  Set::leftSurroundSide },
        { ChannelRoleMap::rightSurroundSide, Set::rightSurroundSide },
        { ChannelRoleMap::leftSurroundRear,  Set::leftSurroundRear },
        { ChannelRoleMap::rightSurroundRear, Set::rightSurroundRear },
        { ChannelRoleMap::topFrontLeft,      Set::topFrontLeft },
        { ChannelRoleMap::topFrontRight,     Set::topFrontRight },
        { ChannelRoleMap::topRearLeft,       Set::topRearLeft },
        { ChannelRoleMap::topRearRight,      Set::topRearRight },
    };

    // Starts as a default map and gets only the roles that are present. Comparing the whole array
    // then also proves that roles the layout lacks keep their default value.
    ChannelRoleMap expected;

    for (const auto& p : present)
        expected.channelOfRole[p.role] = layout.getChannelIndexForType (p.type);

    EXPECT_EQ (roles.channelOfRole, expected.channelOfRole);
    EXPECT_EQ (ChannelRoleMap::fromChannelSet (Set::disabled()).channelOfRole, ChannelRoleMap().channelOfRole);
}

//==================================================================================================
namespace
{
    // One term of a fold-down sum: a source channel, named by its type, that goes into one of the
    // six output channels with a gain. Outputs 0 to 5 are left, right, centre, LFE, left surround
    // and right surround.
    struct Contribution
    {
        int destination;
        Set::ChannelType type;
        double gain;
    };

    // One over the square root of two, about -3 dB.
    constexpr double k3 = 0.7071067811865476;

    // Every source channel carries its own power of two, scaled per sample, so each sum in the
    // destination tells exactly which channels went into it and how loud.
    double sourceValue (int channel, int sample)
    {
        // Channel 6 gives 64, 128, 192 and 256 for samples 0 to 3. The + 1 keeps sample 0 from
        // being silent, and the rising factor exposes a sample read from the wrong position.
        return (double) (1 << channel) * (sample + 1);
    }
} // namespace

TEST (ChannelRoleMap, FoldsDownTo51)
{
    // The rows pin down the rules of the fold. Mono goes to the centre alone. Front and rear
    // heights join the front and surround of their side at -3 dB, while top sides are split, half
    // to the front and half to the surround. Once either plain surround exists, sides and rears
    // are dropped on both sides, even where that leaves the left surround output silent. LFE2 goes
    // nowhere.
    const struct { const char* what; Set layout; std::vector<Contribution> expected; } cases[] {
        { "mono", Set::mono(), { { 2, Set::centre, 1.0 } } },
        { "quad", Set::quadraphonic(),
          { { 0, Set::left, 1.0 }, { 1, Set::right, 1.0 },
            { 4, Set::leftSurround, 1.0 }, { 5, Set::rightSurround, 1.0 } } },
        { "7.1.4", Set::create7point1point4(),
          { { 0, Set::left, 1.0 }, { 0, Set::topFrontLeft, k3 },
            { 1, Set::right, 1.0 }, { 1, Set::topFrontRight, k3 },
            { 2, Set::centre, 1.0 }, { 3, Set::LFE, 1.0 },
            { 4, Set::leftSurroundSide, 1.0 }, { 4, Set::leftSurroundRear, 1.0 }, { 4, Set::topRearLeft, k3 },
            { 5, Set::rightSurroundSide, 1.0 }, { 5, Set::rightSurroundRear, 1.0 }, { 5, Set::topRearRight, k3 } } },
        { "5.1.2", Set::create5point1point2(),
          { { 0, Set::left, 1.0 }, { 0, Set::topSideLeft, 0.5 },
            { 1, Set::right, 1.0 }, { 1, Set::topSideRight, 0.5 },
            { 2, Set::centre, 1.0 }, { 3, Set::LFE, 1.0 },
            { 4, Set::leftSurround, 1.0 }, { 4, Set::topSideLeft, 0.5 },
            { 5, Set::rightSurround, 1.0 }, { 5, Set::topSideRight, 0.5 } } },
        { "surrounds win over sides and rears",
          Set::channelSetWithChannels ({ Set::leftSurround, Set::rightSurround, Set::leftSurroundSide,
                                         Set::rightSurroundSide, Set::leftSurroundRear }),
          { { 4, Set::leftSurround, 1.0 }, { 5, Set::rightSurround, 1.0 } } },
        { "right surround alone shuts out sides and rears",
          Set::channelSetWithChannels ({ Set::rightSurround, Set::leftSurroundSide, Set::leftSurroundRear,
                                         Set::rightSurroundSide }),
          { { 5, Set::rightSurround, 1.0 } } },
        { "wides",
          Set::channelSetWithChannels ({ Set::left, Set::right, Set::wideLeft, Set::wideRight, Set::LFE2 }),
          { { 0, Set::left, 1.0 }, { 0, Set::wideLeft, k3 }, { 1, Set::right, 1.0 }, { 1, Set::wideRight, k3 } } },
    };

    constexpr int numSamples = 4;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        juce::AudioBuffer<double> source (c.layout.size(), numSamples);

        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            for (int sample = 0; sample < numSamples; ++sample)
                source.setSample (channel, sample, sourceValue (channel, sample));

        juce::AudioBuffer<double> destination (6, numSamples);

        // The source values and gains are positive, so no sum can come out as -99. The fold must
        // overwrite what the destination held and write zeros to outputs that no source feeds.
        for (int channel = 0; channel < 6; ++channel)
            for (int sample = 0; sample < numSamples; ++sample)
                destination.setSample (channel, sample, -99.0);

        ChannelRoleMap::foldDownTo51 (source, destination, ChannelRoleMap::fromChannelSet (c.layout), numSamples);

        for (int sample = 0; sample < numSamples; ++sample)
        {
            double expected[6] {};

            // Terms with the same destination add up. For 5.1.2 at sample 0, left is channel 0
            // with 1, left surround is channel 4 with 16 and the left top side is channel 6 with
            // 64, so output 0 is 1 + 0.5 x 64 = 33 and output 4 is 16 + 32 = 48.
            for (const auto& contribution : c.expected)
                expected[contribution.destination] += contribution.gain
                    * sourceValue (c.layout.getChannelIndexForType (contribution.type), sample);

            for (int channel = 0; channel < 6; ++channel)
                EXPECT_DOUBLE_EQ (destination.getSample (channel, sample), expected[channel])
                    << "channel " << channel << ", sample " << sample;
        }
    }
}

TEST (ChannelRoleMap, FoldDownTouchesOnlyTheRequestedSamples)
{
    const auto layout = Set::create5point1();
    const auto roles = ChannelRoleMap::fromChannelSet (layout);

    // The source is silent, so a written sample becomes 0 and an untouched one keeps its 7.
    juce::AudioBuffer<double> source (6, 8);
    source.clear();

    // A count of zero must write nothing at all; five leaves the last three of the eight samples
    // as they were.
    for (int numSamples : { 0, 5 })
    {
        SCOPED_TRACE (numSamples);

        juce::AudioBuffer<double> destination (6, 8);

        for (int channel = 0; channel < 6; ++channel)
            juce::FloatVectorOperations::fill (destination.getWritePointer (channel), 7.0, 8);

        ChannelRoleMap::foldDownTo51 (source, destination, roles, numSamples);

        for (int channel = 0; channel < 6; ++channel)
            for (int sample = 0; sample < 8; ++sample)
                EXPECT_EQ (destination.getSample (channel, sample), sample < numSamples ? 0.0 : 7.0);
    }
}

//==================================================================================================
TEST (ChannelSplit, SeparatesLfeChannelsOfALayout)
{
    // Both lists hold channel indices in ascending order and share none, so together they cover
    // each channel of the layout once.
    const struct { Set layout; std::vector<int> fullRange; std::vector<int> lfe; const char* what; } cases[] {
        { Set::create5point1(), { 0, 1, 2, 4, 5 }, { 3 }, "5.1" },
        // Channel types sort LFE2 between top rear right and left surround rear.
        { sixteenChannelsWithBothLfes(), { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15 }, { 3, 12 }, "16 channels" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto split = ChannelSplit::fromChannelSet (c.layout);

        EXPECT_EQ (split.numChannels, c.layout.size());
        EXPECT_EQ (split.fullRange, c.fullRange);
        EXPECT_EQ (split.numFullRange, (int) c.fullRange.size());
        EXPECT_EQ (split.lfe, c.lfe);
    }
}

TEST (ChannelSplit, FromCountTakesOnlyAnLfeIndexInRange)
{
    // An LFE index counts only from 0 to numChannels - 1: -1 means none, and 2 of 2 is the first
    // index past the end. A negative channel count becomes 0, after which index 0 is out of range
    // too and both lists stay empty.
    const struct { int numChannels; int lfeIndex; int expectedChannels; std::vector<int> fullRange; std::vector<int> lfe; } cases[] {
        {  2, -1, 2, { 0, 1 },          {} },
        {  6,  3, 6, { 0, 1, 2, 4, 5 }, { 3 } },
        {  2,  2, 2, { 0, 1 },          {} },
        {  2,  7, 2, { 0, 1 },          {} },
        { -3,  0, 0, {},                {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numChannels << " channels, LFE at " << c.lfeIndex);
        const auto split = ChannelSplit::fromCount (c.numChannels, c.lfeIndex);

        EXPECT_EQ (split.numChannels, c.expectedChannels);
        EXPECT_EQ (split.fullRange, c.fullRange);
        EXPECT_EQ (split.numFullRange, (int) c.fullRange.size());
        EXPECT_EQ (split.lfe, c.lfe);
    }
}
