#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

// Where each surround role sits in a layout, so that any accepted layout can be folded down to 5.1
// for the meters without asking the channel set again on the audio thread.
struct ChannelRoleMap
{
    // The slots are fixed; a slot names a role, not a channel type number.
    enum Role : int
    {
        left,
        right,
        centre,
        lfe,
        leftSurround,
        rightSurround,
        leftSurroundSide,
        rightSurroundSide,
        leftSurroundRear,
        rightSurroundRear,
        topFrontLeft,
        topFrontRight,
        topSideLeft,
        topSideRight,
        topRearLeft,
        topRearRight,
        wideLeft,
        wideRight,
        numRoles
    };

    static constexpr int absent = -1;

    std::array<int, numRoles> channelOfRole { allAbsent() };

    static ChannelRoleMap fromChannelSet (const juce::AudioChannelSet& layout);

    // Side, rear, height and wide channels: only layouts that have some of them are worth
    // comparing against a 5.1 reference.
    static bool hasPairedRoles (const juce::AudioChannelSet& layout);

    // Writes the 5.1 fold-down of source into destination channels 0..5 (L, R, C, LFE, Ls, Rs).
    // Audio thread: no allocation. destination needs at least 6 channels of numSamples samples.
    static void foldDownTo51 (const juce::AudioBuffer<double>& source,
                              juce::AudioBuffer<double>& destination,
                              const ChannelRoleMap& roles,
                              int numSamples);

private:
    static constexpr std::array<int, numRoles> allAbsent()
    {
        std::array<int, numRoles> channels {};

        for (auto& channel : channels)
            channel = absent;

        return channels;
    }
};
