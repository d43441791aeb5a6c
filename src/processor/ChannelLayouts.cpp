/*
 * Decides which layouts are accepted and what they are called. Both public functions rest on
 * acceptedNameOf, which searches a fixed table and then tries the 16-channel rule, so a layout
 * added there becomes accepted and named in one step. An empty name means refusal, so each
 * accepted layout needs a non-empty one.
 */
#include "ChannelLayouts.h"

#include <array>

namespace
{
    struct NamedLayout
    {
        const char* name;
        juce::AudioChannelSet layout;
    };

    const std::array<NamedLayout, 10>& namedLayouts()
    {
        // Built once, on the first call. The array size has to move with the list: with too few
        // entries the remainder would hold a null name and an empty layout.
        static const std::array<NamedLayout, 10> layouts {{
            { "MONO",   juce::AudioChannelSet::mono() },
            { "STEREO", juce::AudioChannelSet::stereo() },
            { "LCR",    juce::AudioChannelSet::createLCR() },
            { "QUAD",   juce::AudioChannelSet::quadraphonic() },
            { "5.1",    juce::AudioChannelSet::create5point1() },
            { "7.1",    juce::AudioChannelSet::create7point1() },
            { "5.1.2",  juce::AudioChannelSet::create5point1point2() },
            { "5.1.4",  juce::AudioChannelSet::create5point1point4() },
            { "7.1.2",  juce::AudioChannelSet::create7point1point2() },
            { "7.1.4",  juce::AudioChannelSet::create7point1point4() },
        }};

        return layouts;
    }

    // 16-channel immersive beds reach the plug-in with differing channel assignments, so the
    // LFE is the only channel asked of them.
    bool isSixteenChannelBed (const juce::AudioChannelSet& layout)
    {
        return layout.size() == 16 && layout.getChannelIndexForType (juce::AudioChannelSet::LFE) >= 0;
    }

    // Empty when the layout is not one the plug-in accepts.
    juce::String acceptedNameOf (const juce::AudioChannelSet& layout)
    {
        for (const auto& named : namedLayouts())
            if (layout == named.layout)
                return named.name;

        if (isSixteenChannelBed (layout))
            return "9.1.6";

        return {};
    }
} // namespace

namespace ChannelLayouts
{
    bool isAcceptedLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        // Once the two sets are known to be equal, looking up the input's name settles both.
        return input.size() > 0 && input == output && acceptedNameOf (input).isNotEmpty();
    }

    juce::String formatNameOf (const juce::AudioChannelSet& layout, int numLfeChannelsOfSplit)
    {
        const auto numChannels = layout.size();

        if (numChannels == 0)
            return "-";

        if (const auto name = acceptedNameOf (layout); name.isNotEmpty())
            return name;

        // Seven channels with one LFE, which no accepted layout matches, read "6.1 (7ch)".
        return juce::String (numChannels - numLfeChannelsOfSplit) + "." + juce::String (numLfeChannelsOfSplit)
             + " (" + juce::String (numChannels) + "ch)";
    }
} // namespace ChannelLayouts
