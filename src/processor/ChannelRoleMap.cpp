/*
 * Finds which channel of a layout plays each role, then uses that map to mix the layout down to
 * six channels. fromChannelSet does the type lookups once, and foldDownTo51 works from the stored
 * indices alone. The fold-down clears its output and then only adds, so several source channels
 * can share one destination and absent roles contribute nothing.
 */
#include "ChannelRoleMap.h"

namespace
{
    using Type = juce::AudioChannelSet::ChannelType;

    // Indexed by ChannelRoleMap::Role.
    constexpr std::array<Type, ChannelRoleMap::numRoles> typeOfRole {
        juce::AudioChannelSet::left,
        juce::AudioChannelSet::right,
        juce::AudioChannelSet::centre,
        juce::AudioChannelSet::LFE,
        juce::AudioChannelSet::leftSurround,
        juce::AudioChannelSet::rightSurround,
        juce::AudioChannelSet::leftSurroundSide,
        juce::AudioChannelSet::rightSurroundSide,
        juce::AudioChannelSet::leftSurroundRear,
        juce::AudioChannelSet::rightSurroundRear,
        juce::AudioChannelSet::topFrontLeft,
        juce::AudioChannelSet::topFrontRight,
        juce::AudioChannelSet::topSideLeft,
        juce::AudioChannelSet::topSideRight,
        juce::AudioChannelSet::topRearLeft,
        juce::AudioChannelSet::topRearRight,
        juce::AudioChannelSet::wideLeft,
        juce::AudioChannelSet::wideRight,
    };

    // Plain left and right surround are left out because 5.1 itself has them, so 5.1 alone does
    // not count as having paired roles. The order has no effect on the result.
    constexpr std::array<Type, 12> pairedTypes {
        juce::AudioChannelSet::leftSurroundSide,
        juce::AudioChannelSet::rightSurroundSide,
        juce::AudioChannelSet::topFrontLeft,
        juce::AudioChannelSet::topFrontRight,
        juce::AudioChannelSet::topRearLeft,
        juce::AudioChannelSet::topRearRight,
        juce::AudioChannelSet::leftSurroundRear,
        juce::AudioChannelSet::rightSurroundRear,
        juce::AudioChannelSet::wideLeft,
        juce::AudioChannelSet::wideRight,
        juce::AudioChannelSet::topSideLeft,
        juce::AudioChannelSet::topSideRight,
    };

    constexpr double minus3dB = 0.7071067811865476;
    constexpr double minus6dB = 0.5;

    // Adds to what the destination already holds, so the caller has to clear it first, and source
    // and destination must be different buffers.
    void addChannel (const juce::AudioBuffer<double>& source, int sourceChannel,
                     juce::AudioBuffer<double>& destination, int destinationChannel,
                     double gain, int numSamples) noexcept
    {
        // Has to come before the pointers are fetched, since absent is -1 and no valid channel
        // index.
        if (sourceChannel == ChannelRoleMap::absent)
            return;

        // Holds when the role map was made from the layout this buffer carries; a map from a
        // larger layout could point past its last channel.
        jassert (sourceChannel < source.getNumChannels());

        const auto* in = source.getReadPointer (sourceChannel);
        auto* out = destination.getWritePointer (destinationChannel);

        for (int i = 0; i < numSamples; ++i)
            out[i] += in[i] * gain;
    }
} // namespace

ChannelRoleMap ChannelRoleMap::fromChannelSet (const juce::AudioChannelSet& layout)
{
    ChannelRoleMap roles;

    for (int channel = 0; channel < layout.size(); ++channel)
    {
        const auto type = layout.getTypeOfChannel (channel);

        // A type missing from the table, such as LFE2, matches no role and so stays out of the
        // fold-down. In 5.1, left surround gets index 4 while topFrontLeft stays absent.
        for (size_t role = 0; role < typeOfRole.size(); ++role)
            if (typeOfRole[role] == type)
                roles.channelOfRole[role] = channel;
    }

    return roles;
}

bool ChannelRoleMap::hasPairedRoles (const juce::AudioChannelSet& layout)
{
    for (auto type : pairedTypes)
        if (layout.getChannelIndexForType (type) >= 0)
            return true;

    return false;
}

void ChannelRoleMap::foldDownTo51 (const juce::AudioBuffer<double>& source,
                                   juce::AudioBuffer<double>& destination,
                                   const ChannelRoleMap& roles,
                                   int numSamples)
{
    jassert (destination.getNumChannels() >= 6);
    jassert (numSamples <= destination.getNumSamples());

    // Clears all six, so a destination without any source, such as the centre for a stereo layout,
    // ends up silent instead of keeping old samples.
    for (int channel = 0; channel < 6; ++channel)
        destination.clear (channel, 0, numSamples);

    if (numSamples <= 0)
        return;

    const auto& of = roles.channelOfRole;
    const auto add = [&] (Role role, int destinationChannel, double gain)
    {
        addChannel (source, of[role], destination, destinationChannel, gain, numSamples);
    };

    add (left, 0, 1.0);
    add (right, 1, 1.0);
    add (centre, 2, 1.0);
    add (lfe, 3, 1.0);

    // Sides and rears stand in for the 5.1 surrounds only when a layout has neither of them;
    // otherwise the surrounds already are the back of the 5.1 picture.
    if (of[leftSurround] != absent)
    {
        // With a left surround present, side and rear channels are not mixed in at all; a missing
        // right surround is simply skipped by addChannel.
        add (leftSurround, 4, 1.0);
        add (rightSurround, 5, 1.0);
    }
    else if (of[rightSurround] != absent)
    {
        add (rightSurround, 5, 1.0);
    }
    else
    {
        // Side and rear add at full gain: samples of 0.3 and 0.2 give 0.5 in channel 4.
        add (leftSurroundSide, 4, 1.0);
        add (leftSurroundRear, 4, 1.0);
        add (rightSurroundSide, 5, 1.0);
        add (rightSurroundRear, 5, 1.0);
    }

    // Heights and wides are added whichever surround branch ran.
    add (topFrontLeft, 0, minus3dB);
    add (topFrontRight, 1, minus3dB);
    add (topRearLeft, 4, minus3dB);
    add (topRearRight, 5, minus3dB);
    add (wideLeft, 0, minus3dB);
    add (wideRight, 1, minus3dB);

    // Top sides sit between front and rear, so they feed both halves.
    add (topSideLeft, 0, minus6dB);
    // Two feeds at 0.5 carry 0.25 + 0.25 = 0.5 of the power, as much as one feed at minus3dB.
    add (topSideLeft, 4, minus6dB);
    add (topSideRight, 1, minus6dB);
    add (topSideRight, 5, minus6dB);
}
