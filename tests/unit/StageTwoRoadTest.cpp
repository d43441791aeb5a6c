#include "ProcessorFixture.h"
#include "engine/KlevClipper.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

TEST (StageTwoRoad, DriveReachesEveryFullRangeChannelAndNeverRaisesAnLfe)
{
    juce::AudioChannelSet sixteen = juce::AudioChannelSet::create7point1point4();
    sixteen.addChannel (juce::AudioChannelSet::LFE2);
    sixteen.addChannel (juce::AudioChannelSet::wideLeft);
    sixteen.addChannel (juce::AudioChannelSet::wideRight);
    sixteen.addChannel (juce::AudioChannelSet::topMiddle);
    ASSERT_EQ (sixteen.size(), 16);

    for (const auto& layout : { juce::AudioChannelSet::create5point1(), sixteen })
    {
        auto processor = makePreparedProcessor (48000.0, 480, layout);
        setPlainValue (*processor, ParamIDs::q73In, 0.0f);    // stage 2 alone
        setPlainValue (*processor, ParamIDs::drive, 12.0f);

        const auto channels = layout.size();
        juce::AudioBuffer<double> block (channels, 480);
        juce::MidiBuffer midi;
        std::vector<double> peaks ((size_t) channels, 0.0);
        for (int round = 0; round < 100; ++round)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 480; ++i)
                    block.setSample (ch, i, 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (round * 480 + i) / 48000.0));
            processor->processBlock (block, midi);
            if (round > 50)
                for (int ch = 0; ch < channels; ++ch)
                    peaks[(size_t) ch] = std::max (peaks[(size_t) ch], (double) block.getMagnitude (ch, 0, 480));
        }

        const auto& lfe = processor->channelSplit.lfe;
        for (int ch = 0; ch < channels; ++ch)
        {
            SCOPED_TRACE (layout.getDescription() + " channel " + juce::String (ch));
            if (std::find (lfe.begin(), lfe.end(), ch) != lfe.end())
                EXPECT_LE (peaks[(size_t) ch], 0.25 + 1e-6);     // never driven, never raised
            else
                EXPECT_GT (peaks[(size_t) ch], 0.5);             // 12 dB of Drive reached it
        }
    }
}

TEST (StageTwoRoad, TheReadoutsMeasureWhatTheClipperDid)
{
    auto processor = makePreparedProcessor (48000.0, 480);
    setPlainValue (*processor, ParamIDs::q73In, 0.0f);
    setPlainValue (*processor, ParamIDs::drive, 12.0f);

    juce::AudioBuffer<double> block (2, 480);
    juce::MidiBuffer midi;
    for (int round = 0; round < 400; ++round)   // 4 s
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
                block.setSample (ch, i, 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * (round * 480 + i) / 48000.0));
        processor->processBlock (block, midi);
    }

    const auto& readout = processor->readoutMeter;
    EXPECT_GT (readout.getClipPercent(), 1.0f);
    EXPECT_GT (readout.getClipDepthHeld(), 1.0f);
    EXPECT_GT (readout.integratedLoudness(), -20.0f);
    EXPECT_LT (readout.integratedLoudness(), 0.0f);

    // What the editor polls follows the meter.
    const auto& published = processor->readouts;
    EXPECT_FLOAT_EQ (published.lufsIntegrated.load(), readout.integratedLoudness());
    EXPECT_FLOAT_EQ (published.clipPercent.load(), (float) readout.getClipPercent());
    EXPECT_TRUE (published.hasIntegrated.load());
    EXPECT_GT (published.truePeakMaxDb.load(), -6.0f);
    EXPECT_FLOAT_EQ (published.clipBalanceFront.load() + published.clipBalanceSurround.load() + published.clipBalanceHeight.load(),
                     readout.clipBalance (0) + readout.clipBalance (1) + readout.clipBalance (2));
}

// A steady tone through both stages, Drive stepped by tenths of a decibel from 0 to 18 dB. Stage 1
// holds the tone near -13.6 dBFS and its Trim of 1.6 dB brings that to about -12 dBFS, so the
// driven peak sweeps up to about +6 dBFS. Stage 1 also wanders slowly on its own: each level is
// judged against stage 1's own output, taken from a twin with stage 2 out that hears the same tone.
// After every step the output settles within 100 ms and then moves no more than stage 1 does plus
// 0.1 dB, and no step of Drive makes it quieter by more than 0.05 dB beyond what stage 1 itself fell.
class StageTwoSteadyTone : public testing::TestWithParam<double> {};

TEST_P (StageTwoSteadyTone, EveryDriveStepSettlesAndNeverMakesTheOutputQuieter)
{
    const StillBlockClock stillClock;
    const double frequency = GetParam();
    constexpr double rate = 48000.0;
    constexpr int block = 960;                               // 20 ms: whole periods of every tone here
    constexpr int warmUpBlocks = 50, stepBlocks = 22;        // 1 s, then 440 ms per tenth of Drive
    constexpr int watchWindows = 17;                         // 340 ms: the slowest movement of the ride
                                                             // on a tone, on 997 Hz, takes 333 ms
    constexpr int steps = 181;
    const double amplitude = std::pow (10.0, -12.0 / 20.0);

    // The level of every 20 ms window after the warm-up, in dBFS.
    const auto windowLevels = [&] (int flavour, bool stageTwoIn)
    {
        auto processor = makePreparedProcessor (rate, block, juce::AudioChannelSet::mono());
        setPlainValue (*processor, ParamIDs::trim, 1.6f);
        setPlainValue (*processor, ParamIDs::flavor, (float) flavour);
        setPlainValue (*processor, ParamIDs::q84In, stageTwoIn ? 1.0f : 0.0f);
        setPlainValue (*processor, ParamIDs::drive, 0.0f);

        juce::AudioBuffer<double> buffer (1, block);
        juce::MidiBuffer midi;
        std::vector<double> levels;
        std::int64_t sample = 0;
        for (int b = 0; b < warmUpBlocks + steps * stepBlocks; ++b)
        {
            if (b >= warmUpBlocks && (b - warmUpBlocks) % stepBlocks == 0)
                setPlainValue (*processor, ParamIDs::drive, 0.1f * (float) ((b - warmUpBlocks) / stepBlocks));
            for (int i = 0; i < block; ++i, ++sample)
                buffer.setSample (0, i, amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) sample / rate));
            processor->processBlock (buffer, midi);
            if (b >= warmUpBlocks)
                levels.push_back (20.0 * std::log10 (buffer.getMagnitude (0, 0, block)));
        }
        return levels;
    };

    // Spread and mean of the watched windows of one step.
    struct Watch { double spread, mean; };
    const auto watch = [&] (const std::vector<double>& levels, int step)
    {
        double lowest = 1000.0, highest = -1000.0, sum = 0.0;
        for (int w = (step + 1) * stepBlocks - watchWindows; w < (step + 1) * stepBlocks; ++w)
        {
            lowest = std::min (lowest, levels[(size_t) w]);
            highest = std::max (highest, levels[(size_t) w]);
            sum += levels[(size_t) w];
        }
        return Watch { highest - lowest, sum / watchWindows };
    };

    const auto stageOne = windowLevels (KlevClipper::modern, false);
    for (int flavour = 0; flavour < 3; ++flavour)
    {
        SCOPED_TRACE (flavour == 0 ? "VINTAGE" : (flavour == 1 ? "MODERN" : "SHARP"));
        const auto output = windowLevels (flavour, true);
        ASSERT_EQ (output.size(), (size_t) (steps * stepBlocks));
        for (int step = 0; step < steps; ++step)
        {
            const auto own = watch (stageOne, step), out = watch (output, step);
            ASSERT_LE (out.spread, own.spread + 0.1) << "Drive " << 0.1 * step << " dB, at " << out.mean << " dBFS";
            if (step > 0)
            {
                const auto ownChange = own.mean - watch (stageOne, step - 1).mean;
                ASSERT_GE (out.mean - watch (output, step - 1).mean, std::min (0.0, ownChange) - 0.05)
                    << "Drive " << 0.1 * step << " dB, at " << out.mean << " dBFS";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Tones, StageTwoSteadyTone, testing::Values (50.0, 1000.0, 997.0, 10000.0),
                          [] (const testing::TestParamInfo<double>& tone) { return std::to_string ((int) tone.param) + "Hz"; });
