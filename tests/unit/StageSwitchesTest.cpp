#include "ProcessorFixture.h"
#include "engine/HalfBandCoefficients.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586476925;

using Signal = std::function<double (int channel, juce::int64 n)>;

// The block clock stands still while a test runs, so that no block ever looks late: a loaded
// machine that stalls between two blocks must not restart the engines in the middle of a test.
struct FrozenClock
{
    FrozenClock()  { PluginProcessor::clock = [] { return 1000.0; }; }
    ~FrozenClock() { PluginProcessor::clock = previous; }
    PluginProcessor::ClockFunction previous = PluginProcessor::clock;
};

// A processor fed block by block from a signal, keeping everything that went in and came out.
struct Road
{
    Road (int blockSizeToUse, const juce::AudioChannelSet& layout = juce::AudioChannelSet::stereo())
        : clock(), processor (makePreparedProcessor (rate, blockSizeToUse, layout)), blockSize (blockSizeToUse),
          channels (layout.size()), in ((size_t) channels), out ((size_t) channels)
    {
    }

    void run (int numSamples)
    {
        juce::AudioBuffer<double> block (channels, blockSize);
        juce::MidiBuffer midi;
        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (blockSize, numSamples - done);
            block.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto x = signal (ch, position + i);
                    block.setSample (ch, i, x);
                    in[(size_t) ch].push_back (x);
                }
            processor->processBlock (block, midi);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    out[(size_t) ch].push_back (block.getSample (ch, i));
            position += n;
            done += n;
        }
    }

    void set (const juce::String& id, float value) { setPlainValue (*processor, id, value); }

    FrozenClock clock;
    std::unique_ptr<PluginProcessor> processor;
    int blockSize, channels;
    Signal signal = [] (int, juce::int64) { return 0.0; };
    juce::int64 position = 0;
    std::vector<std::vector<double>> in, out;
};

// Largest sample-to-sample step and largest magnitude of a channel over [from, to).
struct Motion { double step = 0.0, peak = 0.0; };

Motion motionOf (const std::vector<double>& x, size_t from, size_t to)
{
    Motion m;
    for (size_t i = from; i < to; ++i)
    {
        m.peak = std::max (m.peak, std::abs (x[i]));
        if (i > from)
            m.step = std::max (m.step, std::abs (x[i] - x[i - 1]));
    }
    return m;
}
} // namespace

//==================================================================================================
// A steady 100 Hz tone while a stage or the whole engine is switched: the output crossfades, so no
// step is much larger than the tone's own steps on either side plus what the mix can add in one
// sample (the distance between the two signals over the fade length). Stage 1 switched in starts
// from a reset and takes hold of the tone during the fade, which steepens it a little. Switched
// abruptly, each of these would jump by a large part of the level difference between the settings.
TEST (StageSwitches, SwitchingDuringASteadyToneNeverClicks)
{
    struct Case
    {
        const char* name;
        std::function<void (Road&)> before, toggle;
        int fadeSamples;
        double margin;       // on the tone's own steps
        bool levelsDiffer;   // the two settings differ in level, so an abrupt switch would step far beyond the bound
    };
    const Case cases[] {
        { "Q73 In off", [] (Road& r) { r.set (ParamIDs::gain, 12.0f); }, [] (Road& r) { r.set (ParamIDs::q73In, 0.0f); }, 960, 1.05, true },
        { "Q73 In on", [] (Road& r) { r.set (ParamIDs::gain, 12.0f); r.set (ParamIDs::q73In, 0.0f); },
          [] (Road& r) { r.set (ParamIDs::q73In, 1.0f); }, 960, 1.5, true },
        { "Q84 In off", [] (Road& r) { r.set (ParamIDs::drive, 12.0f); }, [] (Road& r) { r.set (ParamIDs::q84In, 0.0f); }, 960, 1.05, true },
        { "Q84 In on", [] (Road& r) { r.set (ParamIDs::drive, 12.0f); r.set (ParamIDs::q84In, 0.0f); },
          [] (Road& r) { r.set (ParamIDs::q84In, 1.0f); }, 960, 1.05, true },
        { "Bypass on", [] (Road& r) { r.set (ParamIDs::drive, 12.0f); }, [] (Road& r) { r.set (ParamIDs::bypass, 1.0f); }, 1440, 1.05, true },
        { "Bypass off", [] (Road& r) { r.set (ParamIDs::drive, 12.0f); r.set (ParamIDs::bypass, 1.0f); },
          [] (Road& r) { r.set (ParamIDs::bypass, 0.0f); }, 1440, 1.05, true },
        { "Flavor VINTAGE to SHARP", [] (Road& r) { r.set (ParamIDs::drive, 12.0f); r.set (ParamIDs::flavor, 0.0f); },
          [] (Road& r) { r.set (ParamIDs::flavor, 2.0f); }, 960, 1.05, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Road road (256);
        road.signal = [] (int ch, juce::int64 n) { return 0.2 * std::sin (twoPi * (100.0 + ch) * (double) n / rate); };
        c.before (road);
        road.run (48000);
        c.toggle (road);
        road.run (48000);

        constexpr size_t toggleAt = 48000, settled = 24000;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (testing::Message() << "channel " << ch);
            const auto& y = road.out[ch];
            const auto before = motionOf (y, toggleAt - settled, toggleAt);
            const auto after = motionOf (y, toggleAt + settled, 2 * toggleAt);
            const auto during = motionOf (y, toggleAt - 1, toggleAt + settled);
            const auto allowed = c.margin * std::max (before.step, after.step) + (before.peak + after.peak) / c.fadeSamples;
            EXPECT_LE (during.step, allowed);
            if (c.levelsDiffer)
            {
                EXPECT_GT (std::abs (before.peak - after.peak), 5.0 * allowed);
            }
        }

        if (std::string (c.name) == "Bypass on")
        {
            // Settled on Bypass: the input, delayed by the reported latency, bit for bit.
            const auto latency = (size_t) road.processor->getLatencySamples();
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = toggleAt + 2000; i < 2 * toggleAt; ++i)
                    ASSERT_EQ (road.out[ch][i], road.in[ch][i - latency]) << "channel " << ch << " sample " << i;
        }
        if (std::string (c.name).rfind ("Flavor", 0) == 0)
        {
            EXPECT_EQ (road.processor->installedFlavour, 2);
            EXPECT_EQ (road.processor->clipper.getFlavour(), 2);
        }
    }
}

// The stage mixes move once per call by the call's length over 20 ms (960 samples at 48 kHz),
// turn around where they stand, wait for a link delay, and change the clipper's flavour only
// between a fade out and a fade in.
TEST (StageSwitches, MixesMoveByTheCallAndTurnAroundWhereTheyStand)
{
    struct Call
    {
        std::function<void (Road&)> change;   // before the call
        float mix;                             // the switched stage's mix after it
        int flavour;                           // the installed flavour after it (-1: not checked)
        bool clipperRestarted;                 // the clipper's states were reset during the call
    };
    struct Case { const char* name; int blockSize; int linkDelay; bool stageOne; std::function<void (Road&)> start; std::vector<Call> calls; };

    const auto none = [] (Road&) {};
    const auto q73 = [] (float v) { return [v] (Road& r) { r.set (ParamIDs::q73In, v); }; };
    const auto q84 = [] (float v) { return [v] (Road& r) { r.set (ParamIDs::q84In, v); }; };
    const auto flavour = [] (float v) { return [v] (Road& r) { r.set (ParamIDs::flavor, v); }; };

    const Case cases[] {
        { "Q73 In on", 512, 0, true, q73 (0.0f), {
            { q73 (1.0f), 512.0f / 960.0f, -1, false }, { none, 1.0f, -1, false }, { none, 1.0f, -1, false } } },
        { "Q73 In on under a link delay of 1000 samples", 512, 1000, true, q73 (0.0f), {
            { q73 (1.0f), 0.0f, -1, false }, { none, 0.0f, -1, false }, { none, 512.0f / 960.0f, -1, false }, { none, 1.0f, -1, false } } },
        { "Q73 In off and on again under a link delay", 512, 1000, true, none, {
            { q73 (0.0f), 1.0f - 512.0f / 960.0f, -1, false }, { q73 (1.0f), 1.0f - 512.0f / 960.0f, -1, false },
            { q73 (0.0f), 0.0f, -1, false } } },
        { "Q84 In off and on within 10 ms", 240, 0, false, none, {
            { q84 (0.0f), 0.75f, 1, false }, { q84 (1.0f), 1.0f, 1, true }, { none, 1.0f, 1, false } } },
        { "Flavor VINTAGE to SHARP", 480, 0, false, flavour (0.0f), {
            { flavour (2.0f), 0.5f, 0, false }, { none, 0.0f, 0, false }, { none, 0.5f, 2, true }, { none, 1.0f, 2, false } } },
        { "Flavor VINTAGE to SHARP and back before the fade-out ends", 480, 0, false, flavour (0.0f), {
            { flavour (2.0f), 0.5f, 0, false }, { flavour (0.0f), 1.0f, 0, true }, { none, 1.0f, 0, false } } },
        { "Flavor changed while stage 2 is out", 480, 0, false, [] (Road& r) { r.set (ParamIDs::q84In, 0.0f); }, {
            { flavour (2.0f), 0.0f, 2, true }, { q84 (1.0f), 0.5f, 2, true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Road road (c.blockSize);
        road.signal = [] (int, juce::int64 n) { return 0.3 * std::sin (twoPi * 440.0 * (double) n / rate); };
        road.processor->linkLatency = c.linkDelay;   // the Key Link step runs this link delay from the next call
        c.start (road);
        road.run (4 * c.blockSize);   // the first call snapped every switch to the start

        for (size_t k = 0; k < c.calls.size(); ++k)
        {
            SCOPED_TRACE (testing::Message() << "call " << k);
            const auto& call = c.calls[k];
            call.change (road);
            road.run (c.blockSize);

            const auto& stage = c.stageOne ? road.processor->stage1Switch : road.processor->stage2Switch;
            EXPECT_FLOAT_EQ (stage.mix, call.mix);
            if (call.flavour >= 0)
            {
                EXPECT_EQ (road.processor->installedFlavour, call.flavour);
                EXPECT_EQ (road.processor->clipper.getFlavour(), call.flavour);
            }
            if (! c.stageOne)
            {
                // The clipper counts the samples it ran since its last reset.
                const auto counted = road.processor->clipper.getChannelState (0).sampleCounter;
                if (call.clipperRestarted)
                    EXPECT_EQ (counted, 8 * c.blockSize);
                else
                    EXPECT_GT (counted, 8 * c.blockSize);
            }
        }
    }
}

// With both stages out and Bypass off, only the 8x round trip is left on the full-range channels,
// bit for bit, whatever Gain and Drive say; the LFE channel, which never takes the 8x road, is
// the input delayed by the same latency.
TEST (StageSwitches, WithBothStagesOutTheOutputIsTheOversamplersRoundTrip)
{
    constexpr int blockSize = 256, total = 9600;
    Road road (blockSize, juce::AudioChannelSet::create5point1());
    juce::Random random (5);
    std::vector<std::vector<double>> noise (6, std::vector<double> (total));
    for (auto& channel : noise)
        for (auto& x : channel)
            x = 0.9 * (random.nextDouble() * 2.0 - 1.0);
    road.signal = [&noise] (int ch, juce::int64 n) { return noise[(size_t) ch][(size_t) n]; };

    road.set (ParamIDs::q73In, 0.0f);
    road.set (ParamIDs::q84In, 0.0f);
    road.set (ParamIDs::gain, 6.0f);
    road.set (ParamIDs::drive, 12.0f);
    road.set (ParamIDs::klevTrim, 6.0f);
    road.run (total);

    HalfBandOversampler reference;
    reference.prepare (blockSize, 6, rate);
    reference.setCoefficients (halfBandCoefficients().data());
    juce::AudioBuffer<double> block (6, blockSize);
    std::vector<std::vector<double>> expected (6);
    for (int start = 0; start < total; start += blockSize)
    {
        for (int ch = 0; ch < 6; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, start + i < total ? noise[(size_t) ch][(size_t) (start + i)] : 0.0);   // total is no whole number of blocks
        reference.processUp (block, blockSize);
        reference.processDown (block, blockSize);
        for (int ch = 0; ch < 6; ++ch)
            for (int i = 0; i < blockSize; ++i)
                expected[(size_t) ch].push_back (block.getSample (ch, i));
    }

    const auto latency = (size_t) road.processor->getLatencySamples();
    const auto& lfe = road.processor->channelSplit.lfe;
    ASSERT_EQ (lfe, std::vector<int> { 3 });
    for (int ch = 0; ch < 6; ++ch)
        for (size_t i = 1000; i < (size_t) total; ++i)   // after the post-reset window
        {
            const auto want = ch == 3 ? noise[3][i - latency] : expected[(size_t) ch][i];
            ASSERT_EQ (road.out[(size_t) ch][i], want) << "channel " << ch << " sample " << i;
        }
}

// An impulse on every channel at once comes out at the same sample on every channel: the LFE
// channels, which skip the 8x road, are delayed to match it, with stage 1 in (its 8x copy is
// mixed back) and out.
TEST (ChannelAlignment, ChannelsOutsideTheEightTimesRoadStayAligned)
{
    auto sixteen = juce::AudioChannelSet::create7point1point4();
    sixteen.addChannel (juce::AudioChannelSet::LFE2);
    sixteen.addChannel (juce::AudioChannelSet::wideLeft);
    sixteen.addChannel (juce::AudioChannelSet::wideRight);
    sixteen.addChannel (juce::AudioChannelSet::topMiddle);

    for (const auto& layout : { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create7point1point4(), sixteen })
        for (const bool stageOne : { true, false })
        {
            SCOPED_TRACE (layout.getDescription() + (stageOne ? ", Q73 In" : ", Q73 out"));
            Road road (333, layout);
            road.set (ParamIDs::q73In, stageOne ? 1.0f : 0.0f);
            road.signal = [] (int, juce::int64 n) { return n == 3000 ? 0.1 : 0.0; };
            road.run (6000);

            const auto expectedAt = 3000 + road.processor->getLatencySamples();
            for (int ch = 0; ch < layout.size(); ++ch)
            {
                const auto& y = road.out[(size_t) ch];
                const auto peak = std::max_element (y.begin(), y.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
                EXPECT_EQ ((int) (peak - y.begin()), expectedAt) << "channel " << ch;
                EXPECT_NEAR (*peak, 0.1, 0.005) << "channel " << ch;
            }
        }
}

// Leaving bypass while a link delay runs: the delay line refilled from the moment the engine came
// back, so the output stays on the dry, latency-aligned input for the delay's length (no readouts
// are taken in a call that holds any of it) and only then fades in over 30 ms (1440 samples at
// 48 kHz).
TEST (StageSwitches, LeavingBypassUnderALinkDelayWaitsForTheDelayLineThenFadesIn)
{
    Road road (512);
    road.signal = [] (int, juce::int64 n) { return 0.3 * std::sin (twoPi * 440.0 * (double) n / rate); };
    road.processor->linkLatency = 1000;
    road.set (ParamIDs::bypass, 1.0f);
    road.run (10 * 512);
    ASSERT_EQ (road.processor->linkDelay, 1000);
    ASSERT_EQ (road.processor->engineMix, 0.0);

    road.set (ParamIDs::bypass, 0.0f);
    const struct { double mix; bool readouts; } calls[] {
        { 0.0, false }, { 24.0 / 1440.0, false }, { 536.0 / 1440.0, true }, { 1048.0 / 1440.0, true }, { 1.0, true } };
    for (const auto& call : calls)
    {
        road.run (512);
        EXPECT_NEAR (road.processor->engineMix, call.mix, 1e-9);
        EXPECT_EQ (road.processor->readoutsRanLastBlock, call.readouts);
    }
}

// Klev Match switched on while stage 2 is out applies nothing and the ramp stands still; as the
// stage fades in, the ramp sets off from where it stood towards the cut at its 20 ms rate.
TEST (StageSwitches, KlevMatchWaitsForStageTwoAndThenGlidesWithItsFade)
{
    Road road (480);
    road.signal = [] (int, juce::int64 n) { return 0.1 * std::sin (twoPi * 440.0 * (double) n / rate); };
    road.set (ParamIDs::q84In, 0.0f);
    road.run (4 * 480);

    road.processor->readoutMeter.matchCutOutput = -6.0f;
    road.processor->mirrors.klevMatch = 1.0f;
    const auto cut = (double) std::pow (10.0f, -6.0f / 20.0f);
    road.run (480);
    const auto& ramp = road.processor->klevMatchRamp;
    EXPECT_EQ (ramp.current, 1.0);
    EXPECT_EQ (ramp.target, cut);

    road.set (ParamIDs::q84In, 1.0f);
    road.run (480);
    EXPECT_FLOAT_EQ (road.processor->stage2Switch.mix, 0.5f);
    EXPECT_NEAR (ramp.current, 1.0 + (cut - 1.0) * 0.5, 1e-12);
    road.run (480);
    EXPECT_NEAR (ramp.current, cut, 1e-12);   // 960 samples: there, up to the last rounding step
}

// Switched out, stage 1 is not heard but goes on measuring and riding: its follower, its ride,
// its stabiliser's reduction and the gain-reduction values stand exactly where they stand with
// the stage in, so a host that reads them, a Key Link peer or a later switch-in sees the same.
TEST (StageSwitches, StageOneSwitchedOutGoesOnMeasuringAndRidingAsWhenIn)
{
    Road in (512), out (512);
    const auto hot = [] (int channel, juce::int64 n)
    {
        const auto t = (double) n / rate;
        return (1.2 + 0.6 * std::sin (twoPi * 3.0 * t)) * std::sin (twoPi * (440.0 + 110.0 * channel) * t);
    };
    in.signal = out.signal = hot;
    for (auto* road : { &in, &out })
        road->set (ParamIDs::q84In, 0.0f);   // stage 2 out, so that what stage 1 does is heard plainly
    out.set (ParamIDs::q73In, 0.0f);
    out.run (512);   // the switches settle

    in.run (512);
    float largestRide = 0.0f;
    for (int k = 0; k < 150; ++k)
    {
        SCOPED_TRACE (testing::Message() << "call " << k);
        in.run (512);
        out.run (512);
        const auto& a = *in.processor;
        const auto& b = *out.processor;
        ASSERT_EQ (a.curRide, b.curRide);
        ASSERT_EQ (a.prevRide, b.prevRide);
        ASSERT_EQ (a.appliedRide, b.appliedRide);
        ASSERT_EQ (a.tickMaxGr, b.tickMaxGr);
        ASSERT_EQ (a.stabiliserActive.load(), b.stabiliserActive.load());
        ASSERT_EQ (a.grDisplayValue.load(), b.grDisplayValue.load());
        largestRide = std::max (largestRide, a.curRide);
    }
    EXPECT_GT (largestRide, 0.5f);   // the programme really made the stage ride
    EXPECT_TRUE (in.processor->stabiliserActive.load());

    // What is heard is the dry road: well over full scale passes where the stage holds the ceiling.
    const auto n = out.out[0].size();
    EXPECT_GT (motionOf (out.out[0], n - 24000, n).peak, 1.5);
    EXPECT_LT (motionOf (in.out[0], n - 24000, n).peak, 1.0);
}
