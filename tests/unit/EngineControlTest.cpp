#include "ProcessorFixture.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// A play head that reports whatever the test last told it.
struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void at (juce::Optional<juce::int64> timeInSamples, bool playing)
    {
        PositionInfo info;
        info.setTimeInSamples (timeInSamples);
        info.setIsPlaying (playing);
        position = info;
    }
};

// The block clock stands still while a test runs, so that no block ever looks late: a loaded
// machine that stalls between two blocks must not restart the engines in the middle of a test.
struct FrozenClock
{
    FrozenClock()  { PluginProcessor::clock = [] { return 1000.0; }; }
    ~FrozenClock() { PluginProcessor::clock = previous; }
    PluginProcessor::ClockFunction previous = PluginProcessor::clock;
};

juce::AudioChannelSet sixteenWithTwoLfe()
{
    auto layout = juce::AudioChannelSet::create7point1point4();
    layout.addChannel (juce::AudioChannelSet::LFE2);
    layout.addChannel (juce::AudioChannelSet::wideLeft);
    layout.addChannel (juce::AudioChannelSet::wideRight);
    layout.addChannel (juce::AudioChannelSet::topMiddle);
    return layout;
}

// A 16-channel bed: 7.1.4 with four bottom channels.
juce::AudioChannelSet sevenOneFourWithBottoms()
{
    auto layout = juce::AudioChannelSet::create7point1point4();
    for (const auto type : { juce::AudioChannelSet::bottomFrontLeft, juce::AudioChannelSet::bottomFrontRight,
                             juce::AudioChannelSet::bottomRearLeft, juce::AudioChannelSet::bottomRearRight })
        layout.addChannel (type);
    return layout;
}

bool isListed (const std::vector<int>& list, int value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

// Processes one block of a constant on every channel; returns channel 0.
std::vector<double> runConstant (PluginProcessor& processor, double value, int n)
{
    const auto channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<double> block (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, n);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    return { block.getReadPointer (0), block.getReadPointer (0) + n };
}
} // namespace

//==================================================================================================
// Offline rendering restarts the engines where a fresh render would: at the first positioned
// call, at the start of playback and at a jump of the host's position (once per run of jumps).
// Realtime processing never does, whatever the positions.
TEST (TransportTracking, OfflineJumpsAndStartsResetTheEnginesOnce)
{
    enum Kind { positioned, timeless, absent };
    struct Step { Kind kind; bool playing; juce::int64 time; bool resets; const char* what; };
    struct Script { const char* name; std::vector<Step> steps; };
    const Script scripts[] {
        { "a render with jumps, repeats and stops", {
            { positioned, true, 0, true, "first positioned call" },
            { positioned, true, 512, false, "continuous" },
            { positioned, true, 1024, false, "continuous" },
            { positioned, true, 48000, true, "jump" },
            { positioned, true, 96000, false, "second jump right after the first" },
            { positioned, true, 96512, false, "continuous again" },
            { positioned, true, 97025, false, "one sample off still counts as continuous" },
            { positioned, true, 97025, false, "the host repeats the position" },
            { positioned, true, 98049, false, "continues after the repeat" },
            { positioned, false, 98561, false, "stops" },
            { positioned, true, 99073, true, "starts playing again" },
            { timeless, true, 0, false, "playing without a time, as before" },
            { timeless, false, 0, false, "stopped without a time" },
            { timeless, true, 0, true, "starts playing without a time" },
            { absent, false, 0, false, "no position at all" },
            { positioned, true, 5000, true, "plays again with a time" },
            { positioned, true, 5512, false, "continuous" } } },
        { "no position from the start", {
            { absent, false, 0, true, "takes a state" },
            { absent, false, 0, false, "keeps it" } } },
        { "stopped without a time from the start", {
            { timeless, false, 0, true, "takes a state" },
            { timeless, false, 0, false, "keeps it" } } },
    };

    for (const bool offline : { true, false })
    {
        for (const auto& script : scripts)
        {
            auto processor = makePreparedProcessor (rate, 512);
            ScriptedPlayHead head;
            processor->setPlayHead (&head);
            processor->setNonRealtime (offline);
            processor->chunkStart = 0;

            for (const auto& step : script.steps)
            {
                SCOPED_TRACE (testing::Message() << (offline ? "offline: " : "realtime: ") << script.name << ": " << step.what);
                if (step.kind == absent)
                    head.position = {};
                else
                    head.at (step.kind == positioned ? juce::Optional<juce::int64> (step.time) : juce::nullopt, step.playing);

                processor->windowActive = false;
                processor->rampSnapRequest = false;
                processor->updateTransportState (512);

                const bool reset = processor->windowActive;
                EXPECT_EQ (reset, offline && step.resets);
                if (reset)
                {
                    EXPECT_EQ (processor->windowMode, 1);
                    EXPECT_EQ (processor->windowElapsed, 0);
                    EXPECT_TRUE (processor->rampSnapRequest);
                    EXPECT_EQ (processor->nextBlockStart, std::numeric_limits<juce::int64>::min());
                }
                if (! offline)
                {
                    EXPECT_FALSE (processor->transport.transportValid);
                }
            }
            processor->setPlayHead (nullptr);
        }
    }
}

// What the output does in the call after each kind of restart. The settled road carries a DC of
// 0.25 through stage 2 with 12 dB of Klev Trim, so the processed signal (0.0628) and the dry,
// latency-aligned input (0.25) tell apart which one is heard.
TEST (TransportTracking, AJumpSilencesTheOutputForTheLatencyAndAnEngineResetStartsFromTheDryInput)
{
    const FrozenClock clock;
    const auto wet = 0.25 * std::pow (10.0, -12.0 / 20.0);
    enum Restart { offlineJump, realtimeJump, engineReset };
    const struct { Restart restart; const char* name; } cases[] {
        { offlineJump, "offline jump" }, { realtimeJump, "realtime jump" }, { engineReset, "engine reset" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePreparedProcessor (rate, 512);
        ScriptedPlayHead head;
        processor->setPlayHead (&head);
        processor->setNonRealtime (c.restart != realtimeJump);
        setPlainValue (*processor, ParamIDs::q73In, 0.0f);
        setPlainValue (*processor, ParamIDs::klevTrim, 12.0f);

        juce::int64 position = 0;
        for (int block = 0; block < 40; ++block, position += 512)
        {
            head.at (position, true);
            runConstant (*processor, 0.25, 512);
        }
        ASSERT_NEAR (runConstant (*processor, 0.25, 512)[300], wet, 1e-6);   // settled (at the next position)
        position += 512;

        const auto latency = processor->getLatencySamples();
        const auto windowLength = processor->windowLength;
        ASSERT_EQ (windowLength, 96);
        if (c.restart == engineReset)
            processor->reset();
        else
            position += 480000;
        head.at (position, true);
        const auto out = runConstant (*processor, 0.25, 512);

        if (c.restart == realtimeJump)
        {
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (out[(size_t) i], wet, 1e-6) << i;
        }
        else
        {
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (out[(size_t) i], 0.0) << i;   // the delay line was cleared: nothing is heard
            if (c.restart == offlineJump)
                EXPECT_LT (std::abs (out[(size_t) latency + 2]), 0.1 * wet);   // fades in from silence
            else
                EXPECT_GT (out[(size_t) latency + 2], 0.2);                    // starts from the dry input
            for (int i = latency + windowLength + 8; i < 512; ++i)
                ASSERT_NEAR (out[(size_t) i], wet, 1e-6) << i;
        }
        processor->setPlayHead (nullptr);
    }
}

//==================================================================================================
// Channels come in JUCE's order of channel types: 7.1.4 is L R C LFE Lss Rss, the four heights,
// then the rear pair; the 16-channel layout adds the top middle, a second LFE and the wide pair.
TEST (ChannelLayoutAnalysis, FlagsGroupsAndWeightsFollowTheChannelTypes)
{
    const struct
    {
        juce::AudioChannelSet layout;
        bool hasLfe, manyChannels, hasHeight;
        int firstLfe;
        std::vector<int> groups;
    } cases[] {
        { juce::AudioChannelSet::mono(), false, false, false, -1, { 0 } },
        { juce::AudioChannelSet::stereo(), false, false, false, -1, { 0, 0 } },
        { juce::AudioChannelSet::quadraphonic(), false, false, false, -1, { 0, 0, 1, 1 } },
        { juce::AudioChannelSet::create5point1(), true, true, false, 3, { 0, 0, 0, 1, 1 } },
        { juce::AudioChannelSet::create7point1point4(), true, true, true, 3, { 0, 0, 0, 1, 1, 2, 2, 2, 2, 1, 1 } },
        { sixteenWithTwoLfe(), true, true, true, 3, { 0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1 } },
        { juce::AudioChannelSet::create9point1point6(), true, true, true, 3, { 0, 0, 0, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2 } },
        { sevenOneFourWithBottoms(), true, true, true, 3, { 0, 0, 0, 1, 1, 2, 2, 2, 2, 1, 1, -1, -1, -1, -1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layout.getDescription());
        auto processor = makePreparedProcessor (rate, 256, c.layout);
        EXPECT_EQ (processor->hasLfe, c.hasLfe);
        EXPECT_EQ (processor->manyChannels, c.manyChannels);
        EXPECT_EQ (processor->hasHeight, c.hasHeight);
        EXPECT_EQ (processor->firstLfe, c.firstLfe);
        EXPECT_EQ (processor->clipGroup, c.groups);

        ASSERT_EQ (processor->clipWeight.size(), c.groups.size());
        for (size_t k = 0; k < c.groups.size(); ++k)
            EXPECT_EQ (processor->clipWeight[k], c.groups[k] == 1 ? 1.41 : 1.0) << k;
    }
}

// The safety clamp holds every full-range channel at -0.01 dBFS and leaves every LFE channel
// alone (they are clamped where they are recombined).
TEST (OutputClamp, ClampsFullRangeChannelsAndExemptsEveryLfe)
{
    for (const auto& layout : { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1(), sixteenWithTwoLfe() })
    {
        SCOPED_TRACE (layout.getDescription());
        auto processor = makePreparedProcessor (rate, 64, layout);
        const auto channels = layout.size();
        juce::AudioBuffer<double> buffer (channels, 64);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, (i % 2 == 0 ? 1.5 : -1.5) * (i < 32 ? 1.0 : 0.5));

        processor->clampOutput (buffer, 64, channels);

        const auto& lfe = processor->channelSplit.lfe;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                const auto input = (i % 2 == 0 ? 1.5 : -1.5) * (i < 32 ? 1.0 : 0.5);
                const auto expected = isListed (lfe, ch) ? input : std::clamp (input, -0.9988493699365052, 0.9988493699365052);
                ASSERT_EQ (buffer.getSample (ch, i), expected) << "channel " << ch << " sample " << i;
            }
    }
}

//==================================================================================================
// Klev Trim and Klev Match on the final output: any change of gain is covered linearly in 20 ms
// (960 samples at 48 kHz), a unity gain leaves the samples bit for bit, and 100 dB of attenuation
// or more is silence.
TEST (StageTwoOutputGains, KlevTrimAndKlevMatchRampToTheirGainsInTwentyMilliseconds)
{
    using Setup = std::function<void (PluginProcessor&)>;
    enum Stage { trim, match };
    const struct { const char* name; Stage stage; Setup setup; double gain; } cases[] {
        { "Klev Trim 0 dB", trim, [] (PluginProcessor& p) { setPlainValue (p, ParamIDs::klevTrim, 0.0f); }, 1.0 },
        { "Klev Trim 6 dB", trim, [] (PluginProcessor& p) { setPlainValue (p, ParamIDs::klevTrim, 6.0f); }, (double) std::pow (10.0f, -0.3f) },
        { "Klev Trim 100 dB", trim, [] (PluginProcessor& p) { p.mirrors.klevTrim = 100.0f; }, 0.0 },
        { "Klev Match off", match, [] (PluginProcessor& p) { p.readoutMeter.matchCutOutput = -3.0f; }, 1.0 },
        { "Klev Match on, -3 dB captured", match, [] (PluginProcessor& p)
          { p.readoutMeter.matchCutOutput = -3.0f; p.mirrors.klevMatch = 1.0f; }, (double) std::pow (10.0f, -3.0f / 20.0f) },
        { "Klev Match on, -100 dB captured", match, [] (PluginProcessor& p)
          { p.readoutMeter.matchCutOutput = -100.0f; p.mirrors.klevMatch = 1.0f; }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePreparedProcessor (rate, 2048);
        c.setup (*processor);
        processor->smoothers.resetSmoothers (rate);   // the smoothed Klev Trim now stands on its mirror

        juce::Random random (11);
        juce::AudioBuffer<double> buffer (2, 2048), input (2, 2048);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                input.setSample (ch, i, random.nextDouble() - 0.5);
        buffer.makeCopyOf (input);

        for (const auto& [start, length] : { std::pair { 0, 1024 }, std::pair { 1024, 1024 } })
        {
            juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), 2, start, length);
            if (c.stage == trim)
                processor->applyKlevTrim (piece, length, 2);
            else
                processor->applyKlevMatch (piece, length, 2);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
            {
                const auto x = input.getSample (ch, i);
                const auto y = buffer.getSample (ch, i);
                if (c.gain == 1.0)
                {
                    ASSERT_EQ (y, x) << i;
                }
                else if (i < 959)
                {
                    ASSERT_NEAR (y, x * (1.0 + (c.gain - 1.0) * (i + 1) / 960.0), 1e-12) << i;
                }
                else if (i > 960)
                {
                    ASSERT_EQ (y, x * c.gain) << i;
                }
            }

        const auto& ramp = c.stage == trim ? processor->klevTrimRamp : processor->klevMatchRamp;
        EXPECT_TRUE (ramp.atRest());
        EXPECT_EQ (ramp.current, c.gain);
    }
}

TEST (OutputRamps, EveryRampCoversAnyJumpInTwentyMilliseconds)
{
    const struct { double from, to, samples; } jumps[] {
        { 1.0, 0.5, 960.0 }, { 1.0, 0.0, 960.0 }, { 0.0, 1.0, 960.0 }, { 0.25, 4.0, 960.0 }, { 1.0, 0.001, 7680.0 }, { 2.0, 1.0, 882.0 } };
    for (const auto& j : jumps)
    {
        SCOPED_TRACE (testing::Message() << j.from << " to " << j.to << " in " << j.samples);
        GainRamp ramp;
        ramp.prepare (j.samples);
        ramp.snapTo (j.from);
        ramp.setTarget (j.to);

        int steps = 0;
        auto previous = ramp.current;
        for (; ! ramp.atRest() && steps < 100000; ++steps)
        {
            const auto next = ramp.next();
            if (next != j.to)   // every step but a last remainder is the same
            {
                EXPECT_NEAR (std::abs (next - previous), std::abs (j.to - j.from) / j.samples, 1e-12);
            }
            previous = next;
        }
        EXPECT_GE (steps, (int) j.samples);
        EXPECT_LE (steps, (int) j.samples + 1);
        EXPECT_EQ (ramp.current, j.to);
    }

    // The Gain's ramp counts its steps and lands on the target exactly.
    for (const auto& [fs, steps] : { std::pair { 48000.0, 960 }, std::pair { 44100.0, 882 }, std::pair { 96000.0, 1920 } })
    {
        CountdownRamp gain;
        gain.prepare (fs);
        gain.snapTo (1.0f);
        gain.setTarget (0.3f);
        for (int i = 1; i < steps; ++i)
            ASSERT_NE (gain.next(), 0.3f) << i;
        EXPECT_EQ (gain.next(), 0.3f);
        EXPECT_EQ (gain.countdown, 0);
    }
}

// Ramps snap to their parameters only at the first call after a preparation, an engine reset or a
// transport jump; any other change glides. Match (at 8x) and Klev Match (at the host rate) stand
// for every ramp: they follow buttons and captured cuts without a smoother in between.
TEST (OutputRamps, RampsSnapOnlyAtTheFirstCallAfterAPreparationResetOrJump)
{
    const FrozenClock clock;
    enum Event { nothing, preparation, engineReset, transportJump };
    const struct { Event event; const char* name; bool snaps; } cases[] {
        { nothing, "no event", false }, { preparation, "preparation", true },
        { engineReset, "engine reset", true }, { transportJump, "offline transport jump", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePreparedProcessor (rate, 512);
        ScriptedPlayHead head;
        processor->setPlayHead (&head);
        processor->setNonRealtime (true);
        juce::int64 position = 0;
        for (int block = 0; block < 10; ++block, position += 512)
        {
            head.at (position, true);
            runConstant (*processor, 0.1, 512);
        }

        if (c.event == preparation)
            processor->prepareToPlay (rate, 512);
        else if (c.event == engineReset)
            processor->reset();
        else if (c.event == transportJump)
            position += 100000;

        processor->mirrors.match = 1.0f;
        processor->loudnessMeter.matchCutDb = -6.0f;
        processor->mirrors.klevMatch = 1.0f;
        processor->readoutMeter.matchCutOutput = -6.0f;
        const auto cut = (double) std::pow (10.0f, -6.0f / 20.0f);

        head.at (position, true);
        runConstant (*processor, 0.1, 64);
        for (const auto* ramp : { &processor->matchRamp, &processor->klevMatchRamp })
        {
            if (c.snaps)
            {
                EXPECT_TRUE (ramp->atRest());
                EXPECT_EQ (ramp->current, cut);
            }
            else
            {
                EXPECT_GT (ramp->current, cut);
                EXPECT_LT (ramp->current, 1.0);
            }
        }

        if (! c.snaps)
        {
            // 20 ms from the change: 896 more samples leave both ramps short, 960 in all bring them home.
            head.at (position + 64, true);
            runConstant (*processor, 0.1, 832);
            EXPECT_FALSE (processor->klevMatchRamp.atRest());
            EXPECT_FALSE (processor->matchRamp.atRest());
            head.at (position + 896, true);
            runConstant (*processor, 0.1, 66);
            EXPECT_TRUE (processor->klevMatchRamp.atRest());
            EXPECT_TRUE (processor->matchRamp.atRest());
        }
        processor->setPlayHead (nullptr);
    }
}

//==================================================================================================
TEST (EngineControl, CrossfadeAndSmootherExpansionAreLinear)
{
    auto processor = makePreparedProcessor (rate, 64);

    juce::AudioBuffer<double> processed (2, 8), dry (2, 8);
    for (const auto& [start, end] : { std::pair { 0.25f, 0.75f }, std::pair { 1.0f, 0.0f }, std::pair { 1.0f, 1.0f } })
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            juce::FloatVectorOperations::fill (processed.getWritePointer (ch), 1.0, 8);
            juce::FloatVectorOperations::fill (dry.getWritePointer (ch), -1.0, 8);
        }
        PluginProcessor::crossfadeStage (processed, dry, 8, 2, start, end);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 8; ++i)
            {
                const auto m = (double) start + i * ((double) end - (double) start) / 8.0;
                ASSERT_DOUBLE_EQ (processed.getSample (ch, i), start >= 1.0f && end >= 1.0f ? 1.0 : 2.0 * m - 1.0);
            }
    }

    SmootherSlot slot;
    slot.previousOutput = 1.0;
    slot.samples[0] = 2.0;
    slot.samples[1] = 4.0;
    double out[8] {};
    processor->expandSmootherGains (slot, 2, 8, out);
    const double expected[8] { 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 3.5, 4.0 };
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ (out[k], expected[k]) << k;
}

// Both kinds of restart clear what carries over from before: the readout histories, the link
// delay's growth and fade, and ask every ramp and switch to snap.
TEST (EngineControl, ResetsClearTheStateTheyOwnAndArmTheirWindow)
{
    const FrozenClock clock;
    for (const bool jump : { false, true })
    {
        SCOPED_TRACE (jump ? "transport jump" : "engine reset");
        auto processor = makePreparedProcessor (rate, 512);
        runConstant (*processor, 0.5, 512);
        processor->readoutMeter.resetAll (false);
        processor->smoothers.resetHappened = false;
        processor->rampSnapRequest = false;
        processor->windowActive = false;
        processor->delayGrowA = processor->delayGrowB = 100;
        processor->delayFadePosition = 77;
        processor->delayFadeActive = true;

        // A history of +0.5, read as a true peak of 0.5. Kept across the restart, the step to -0.5
        // that follows would ring past 0.5; cleared, the first 31 samples are read as they are.
        juce::AudioBuffer<double> positive (2, 64);
        for (int i = 0; i < 64; ++i)
            positive.setSample (0, i, 0.5), positive.setSample (1, i, 0.5);
        processor->readoutMeter.measureOutput (positive, 64);
        ASSERT_NEAR (processor->readoutMeter.getTruePeakMax(), 0.5, 1e-9);

        if (jump)
        {
            processor->resetOnTransportJump();
            EXPECT_FALSE (processor->windowActive);   // the caller arms it in mode 1
            EXPECT_EQ (processor->delayGrowA, 0);
            EXPECT_EQ (processor->delayGrowB, 0);
            EXPECT_EQ (processor->delayFadePosition, 0);
            EXPECT_FALSE (processor->delayFadeActive);
        }
        else
        {
            processor->resetEngines (true);
            EXPECT_TRUE (processor->windowActive);
            EXPECT_EQ (processor->windowMode, 0);
            EXPECT_EQ (processor->windowLatency, processor->getLatencySamples());
        }
        EXPECT_TRUE (processor->rampSnapRequest);
        EXPECT_TRUE (processor->smoothers.resetHappened.load());

        juce::AudioBuffer<double> negative (2, 31);
        for (int i = 0; i < 31; ++i)
            negative.setSample (0, i, -0.5), negative.setSample (1, i, -0.5);
        processor->readoutMeter.measureOutput (negative, 31);
        EXPECT_NEAR (processor->readoutMeter.getTruePeakMax(), 0.5, 1e-9);
    }
}
