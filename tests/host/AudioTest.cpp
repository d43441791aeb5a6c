// Audio through the host path: the programme comes out finite, the reported latency is the real
// delay, and a host's saved state brings the parameters back in a new instance.

#include "HostFixture.h"

#include <cmath>
#include <limits>

namespace
{
    using hosttest::blockSize;
    using hosttest::sampleRate;
    using hosttest::text;

    // Position in the plug-in's parameter list; the bypass test checks that the host's Bypass is
    // this very parameter.
    constexpr int bypassIndex = 12;

    class HostAudio : public hosttest::HostedPlugin {};

    TEST_F (HostAudio, ProgrammeComesOutFiniteAndAudible)
    {
        prepare();
        const auto input = HostKit::makeProgramme (2, sampleRate, (int) (3.0 * sampleRate));
        // The blocks are processed in place, so a copy goes through the plug-in and the input
        // stays available for comparison.
        auto audio = input;
        HostKit::processInBlocks (*plugin, audio, blockSize);

        // Checked before the levels, because comparisons with NaN are false and could make a peak
        // look harmless.
        ASSERT_TRUE (HostKit::allFinite (audio));

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE ("channel " + std::to_string (channel));
            ASSERT_GT (HostKit::peakDecibels (input, channel), -6.0f) << "the programme itself should be hot";
            // The bounds are wide on purpose: they allow for gain changes by the processing but
            // catch near silence and runaway levels.
            EXPECT_GT (HostKit::peakDecibels (audio, channel), -30.0f);
            EXPECT_LT (HostKit::peakDecibels (audio, channel), 6.0f);
        }
    }

    TEST_F (HostAudio, LatencyDoesNotDependOnRateOrBlockSize)
    {
        struct Setting { double rate; int block; };
        // The first setting gives the reference and is measured again in the loop, so preparing a
        // second time at the same setting is covered as well.
        const Setting settings[] { { 48000.0, 512 }, { 44100.0, 256 }, { 96000.0, 1024 }, { 48000.0, 64 } };

        prepare (settings[0].rate, settings[0].block);
        const auto reference = plugin->getLatencySamples();
        // Resources are released before the next prepare, so each setting starts from a stopped
        // plug-in.
        plugin->releaseResources();

        EXPECT_GE (reference, 0);
        EXPECT_LT (reference, 64) << "an oversampler's delay, not a look-ahead";

        for (const auto& s : settings)
        {
            SCOPED_TRACE (std::to_string (s.rate) + " Hz, " + std::to_string (s.block) + " samples");
            prepare (s.rate, s.block);
            EXPECT_EQ (plugin->getLatencySamples(), reference);
            plugin->releaseResources();
        }
    }

    TEST_F (HostAudio, BypassedOutputIsTheInputDelayedByTheReportedLatency)
    {
        prepare();
        const auto latency = plugin->getLatencySamples();

        auto* hostBypass = plugin->getBypassParameter();
        ASSERT_EQ (hostBypass, &parameter (bypassIndex)) << "the host finds the plug-in's own Bypass";
        // Host values are normalised, so 1.0 is fully on. It is set after prepare, which means a
        // crossfade may run at the start of the audio.
        hostBypass->setValue (1.0f);

        // Long enough for any bypass crossfade to finish; the last half second is compared.
        const auto numSamples = (int) (2.0 * sampleRate);
        const auto compareFrom = numSamples - (int) (0.5 * sampleRate);
        const auto input = HostKit::makeProgramme (2, sampleRate, numSamples);
        auto audio = input;
        HostKit::processInBlocks (*plugin, audio, blockSize);

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE ("channel " + std::to_string (channel));
            // Mismatches are counted and reported once per channel; an expectation per sample
            // could print thousands of failures.
            int mismatches = 0;

            // The comparison starts 1.5 seconds in, so i - latency stays well inside the buffer.
            for (int i = compareFrom; i < numSamples; ++i)
                if (std::abs (audio.getSample (channel, i) - input.getSample (channel, i - latency)) > 1.0e-6f)
                    ++mismatches;

            EXPECT_EQ (mismatches, 0) << "with the reported latency of " << latency << " samples";
        }
    }

    TEST_F (HostAudio, AnImpulseArrivesExactlyAtTheReportedLatency)
    {
        prepare();
        const auto latency = plugin->getLatencySamples();
        // The other latency test only bounds the value and compares it between settings; this one
        // pins the number.
        EXPECT_EQ (latency, 48) << "the 8x round trip, a whole number of samples";

        const auto numSamples = (int) sampleRate;
        const auto at = numSamples / 2;
        juce::AudioBuffer<float> audio (2, numSamples);
        audio.clear();
        // Opposite signs let the test see each channel by itself: a sum of the two would cancel
        // out. The search below therefore compares magnitudes.
        audio.setSample (0, at, 1.0f);
        audio.setSample (1, at, -1.0f);
        HostKit::processInBlocks (*plugin, audio, blockSize);

        for (int channel = 0; channel < 2; ++channel)
        {
            int peak = 0;
            // Sample 0 is the first candidate, so the search starts at 1. The strict comparison
            // keeps the earliest of equal peaks.
            for (int i = 1; i < numSamples; ++i)
                if (std::abs (audio.getSample (channel, i)) > std::abs (audio.getSample (channel, peak)))
                    peak = i;
            EXPECT_EQ (peak, at + latency) << "channel " << channel;
        }
    }

    TEST_F (HostAudio, NonFiniteInputIsClearedBeforeItReachesTheOutput)
    {
        prepare();
        auto audio = HostKit::makeProgramme (2, sampleRate, (int) sampleRate);
        // 997 is prime, so the bad samples drift through different positions in the blocks instead
        // of hitting the same one each time.
        for (int i = 100; i < audio.getNumSamples(); i += 997)
        {
            // One channel gets NaN and the other infinity, so both kinds are tried. Only
            // finiteness is checked afterwards, not the level.
            audio.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
            audio.setSample (1, i, std::numeric_limits<float>::infinity());
        }
        HostKit::processInBlocks (*plugin, audio, blockSize);
        EXPECT_TRUE (HostKit::allFinite (audio));
    }

    TEST_F (HostAudio, SavedStateRestoresParametersInANewInstance)
    {
        // Away from the defaults, as the host's normalised positions.
        struct Setting { int index; float position; const char* shown; };
        // The last column is the text expected from the new instance after the restore, which for
        // Match is not the position set here.
        const Setting settings[] {
            { 0, 0.625f, "3.0 dB" },    // Gain
            { 7, 1.0f, "OFF" },         // Match: never travels with the state
            { 8, 0.6f, "6.0 dB" },      // Drive
            { 9, 1.0f, "2" },           // Flavor
            { 10, 0.1f, "-3.0" },       // Klev Trim
            { 13, 0.0f, "OUT" },        // Q73 In
        };

        for (const auto& s : settings)
            parameter (s.index).setValue (s.position);

        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);

        // A second instance is loaded while the first still exists, so the values have to travel
        // through the saved bytes.
        auto restored = load();
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (state.getData(), (int) state.getSize());

        for (const auto& s : settings)
        {
            auto& p = *restored->getParameters()[s.index];
            SCOPED_TRACE (text (p.getName (1024)));
            // Comparing the displayed text avoids failures over tiny rounding differences in the
            // normalised value.
            EXPECT_EQ (text (p.getText (p.getValue(), 1024)), s.shown);
        }
    }
}
