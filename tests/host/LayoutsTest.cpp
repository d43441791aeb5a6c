// Bus-layout negotiation as a host runs it: equal main buses from mono to 16 channels with LFE are
// taken, anything else is refused, and every taken layout processes.

#include "HostFixture.h"

namespace
{
    using hosttest::text;
    using Set = juce::AudioChannelSet;

    // Runs channel layouts against one hosted instance per test, first only asking whether a
    // layout is supported, then applying each one and sending audio through it. The accepted list
    // is built in one place and serves both the acceptance and the processing test, so a layout
    // added there is covered by both.
    class HostLayouts : public hosttest::HostedPlugin {};

    std::vector<HostKit::NamedLayout> takenLayouts()
    {
        auto layouts = HostKit::surroundLayouts();
        layouts.push_back ({ "16ch with LFE, no 9.1.6", HostKit::sixteenChannelsWithLfeVariant() });
        return layouts;
    }

    TEST_F (HostLayouts, TakesEveryLayoutOnEqualBuses)
    {
        for (const auto& layout : takenLayouts())
        {
            SCOPED_TRACE (text (layout.name));
            EXPECT_TRUE (HostKit::supportsLayout (*plugin, layout.set, layout.set));
        }
    }

    TEST_F (HostLayouts, RefusesUnequalAndUnlistedLayouts)
    {
        struct Refused { const char* what; Set input, output; };
        // The first four cases differ between input and output; the last four have equal buses and
        // must fail because of the set itself. The 16-channel case shows that a matching channel
        // count is not enough.
        const Refused cases[] {
            { "stereo in, 5.1 out",      Set::stereo(),              Set::create5point1() },
            { "5.1 in, stereo out",      Set::create5point1(),       Set::stereo() },
            { "mono in, stereo out",     Set::mono(),                Set::stereo() },
            { "7.1.4 in, 9.1.6 out",     Set::create7point1point4(), Set::create9point1point6() },
            { "5.0 (5.1 without LFE)",   Set::create5point0(),       Set::create5point0() },
            { "6.0",                     Set::create6point0(),       Set::create6point0() },
            { "7.0",                     Set::create7point0(),       Set::create7point0() },
            { "16ch without LFE",        HostKit::sixteenChannelsWithoutLfe(), HostKit::sixteenChannelsWithoutLfe() },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            EXPECT_FALSE (HostKit::supportsLayout (*plugin, c.input, c.output));
        }
    }

    TEST_F (HostLayouts, EveryTakenLayoutProcessesSilenceToSilence)
    {
        for (const auto& layout : takenLayouts())
        {
            SCOPED_TRACE (text (layout.name));
            // A refused layout ends the whole test here, since the buffer below is sized for buses
            // that would not be in place.
            ASSERT_TRUE (HostKit::applyLayout (*plugin, layout.set));
            EXPECT_EQ (plugin->getTotalNumInputChannels(), layout.set.size());
            EXPECT_EQ (plugin->getTotalNumOutputChannels(), layout.set.size());

            prepare();
            juce::AudioBuffer<float> audio (layout.set.size(), 4 * hosttest::blockSize);
            audio.clear();
            HostKit::processInBlocks (*plugin, audio, hosttest::blockSize);
            // The same instance takes the next layout in the following round, so it is released
            // before its buses change again.
            plugin->releaseResources();

            EXPECT_TRUE (HostKit::allFinite (audio));

            // The output need not be exactly zero: -120 dB is an amplitude of 10^(-120 / 20) =
            // 0.000001.
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                EXPECT_LT (HostKit::peakDecibels (audio, channel), -120.0f) << "channel " << channel;
        }
    }
}
