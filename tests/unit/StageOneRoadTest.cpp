/*
 * Feeds whole processors synthetic input block by block and checks what stage 1 leaves behind: the
 * 8x signal, the host-rate output and a few of the processor's own state values. A shared helper
 * generates the programme, overwrites each block with the output and keeps running extremes, which
 * the ceiling and Grip tests compare. The other two tests write their own blocks, mostly silent,
 * to plant single bad samples or one impulse. State carries over between calls on the same
 * processor, so the order of quiet, loud and silent blocks is part of each test.
 */
#include "ProcessorFixture.h"
#include "shared/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::unique_ptr<PluginProcessor> preparedProcessor (double sampleRate, int blockSize, const juce::AudioChannelSet& layout)
{
    return makePreparedProcessor (sampleRate, blockSize, layout);
}

// A programme with bursts and sharp transients, scaled so that its peaks sit at the given level.
double programmeSample (int channel, int i, double sampleRate, double peakGain)
{
    const auto t = (double) i / sampleRate;
    const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 37.0 * channel) * t)
                    + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 2750.0 * t);
    // For 2 ms out of every 250 ms the tone is three times as loud: at 48 kHz, 96 samples in each
    // 12000, beginning at i = 0.
    const auto burst = (i % (int) (0.25 * sampleRate)) < (int) (0.002 * sampleRate) ? 3.0 : 1.0;
    // The two sines sum to at most 1.5 and a burst triples that to 4.5, so the division makes
    // peakGain the upper bound. Between bursts the level stays within a third of it.
    return peakGain * burst * tone / 4.5;
}

struct RunResult
{
    double largest8x = 0.0;
    double largestOutput = 0.0;
    bool allFinite = true;
};

// Sample indices restart at 0 on each call while the processor keeps its state, so a second run on
// the same processor opens with a burst.
RunResult run (PluginProcessor& processor, double sampleRate, int blockSize, double seconds, double peakGain)
{
    const auto channels = processor.getTotalNumInputChannels();
    juce::AudioBuffer<double> block (channels, blockSize);
    juce::MidiBuffer midi;
    RunResult result;
    const auto total = (int) (seconds * sampleRate);

    // Only whole blocks are processed, so the last one may pass the total: one second at 48 kHz in
    // blocks of 512 takes 94 blocks, 48128 samples.
    for (int start = 0; start < total; start += blockSize)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, programmeSample (ch, start + i, sampleRate, peakGain));
        processor.processBlock (block, midi);

        const auto& oversampled = processor.mainOversampler.getOversampledBuffer();
        // LFE channels never take the 8x road, so only the full-range ones are measured; in 5.1
        // that leaves out channel 3.
        for (const auto ch : processor.channelSplit.fullRange)
            if (ch < oversampled.getNumChannels())
                result.largest8x = std::max (result.largest8x, (double) oversampled.getMagnitude (ch, 0, 8 * blockSize));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = block.getSample (ch, i);
                // Finiteness needs its own flag because std::max keeps its first argument when the
                // second is NaN, so a NaN would not show in the largest values.
                result.allFinite = result.allFinite && std::isfinite (x);
                result.largestOutput = std::max (result.largestOutput, std::abs (x));
            }
    }
    return result;
}
} // namespace

TEST (StageOneRoad, TheCeilingHoldsOnEveryChannelOfTheEightTimesSignal)
{
    juce::AudioChannelSet sixteen;
    for (int i = 0; i < 15; ++i)
        sixteen.addChannel ((juce::AudioChannelSet::ChannelType) (juce::AudioChannelSet::discreteChannel0 + i));
    sixteen.addChannel (juce::AudioChannelSet::LFE);

    const juce::AudioChannelSet layouts[] { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(),
                                            juce::AudioChannelSet::create5point1(), sixteen };
    const auto ceilingDb = -1.0f;
    const auto ceiling = std::pow (10.0, ceilingDb / 20.0);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& layout : layouts)
        {
            auto processor = preparedProcessor (rate, 512, layout);
            setPlainValue (*processor, ParamIDs::ceiling, ceilingDb);
            const auto result = run (*processor, rate, 512, 1.0, std::pow (10.0, 11.0 / 20.0));   // 12 dB over the ceiling

            SCOPED_TRACE (layout.getDescription() + " at " + juce::String (rate));
            // The bound is tested on the 8x samples from the first block on, with no settling run.
            // The host-rate output is only checked for being finite here.
            EXPECT_LE (result.largest8x, ceiling + 1e-9);
            EXPECT_TRUE (result.allFinite);
        }
}

TEST (StageOneRoad, HigherGripHoldsTheStabilisedPeaksLower)
{
    // A level step from quiet to hot: the stabiliser catches the peaks at once, the ride follows.
    const float grips[] { 0.0f, 100.0f };
    // Holds the largest output magnitude of each loud run, not a reduction.
    double deepest[2] {};

    for (int k = 0; k < 2; ++k)
    {
        auto processor = preparedProcessor (48000.0, 512, juce::AudioChannelSet::stereo());
        setPlainValue (*processor, ParamIDs::grip, grips[k]);
        run (*processor, 48000.0, 512, 0.5, 0.05);
        const auto loud = run (*processor, 48000.0, 512, 0.5, std::pow (10.0, 6.0 / 20.0));
        deepest[k] = loud.largestOutput;
        // Shows that gain was really reduced at both settings, so the comparison below is not
        // between two untouched signals.
        EXPECT_GT (processor->grDisplayPeak.load(), 0.5f);
    }

    // Higher Grip lowers the target: the output peaks lower.
    EXPECT_LT (deepest[1], deepest[0]);
}

TEST (StageOneRoad, SilenceAndNonFiniteInputKeepEveryStateFinite)
{
    auto processor = preparedProcessor (48000.0, 256, juce::AudioChannelSet::create5point1());
    juce::AudioBuffer<double> block (6, 256);
    juce::MidiBuffer midi;
    for (int round = 0; round < 200; ++round)
    {
        block.clear();
        // Every third block carries one bad sample, followed by two silent blocks in which a
        // poisoned state would surface. Even rounds put NaN in channel 0, odd ones infinity in
        // channel 3, the LFE, and the position moves on with the round.
        if (round % 3 == 0)
            block.setSample (round % 6, round % 256, round % 2 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                                                    : std::numeric_limits<double>::infinity());
        processor->processBlock (block, midi);
        for (int ch = 0; ch < 6; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
    }
    EXPECT_TRUE (std::isfinite (processor->curRide));
    EXPECT_TRUE (std::isfinite (processor->grDisplayValue.load()));
    EXPECT_GE (processor->curRide, 0.0f);
}

TEST (StageOneRoad, ALinkDelayDelaysStageOneByExactlyItsLengthUpToTheRingsCapacity)
{
    constexpr int blockSize = 512;
    const int capacity = blockSize + 16384;   // the longest delay the rings hold

    // The shortest delay, exactly one block, and a completely full ring of 16896 samples.
    for (const auto delay : { 1, 512, capacity })
    {
        auto processor = preparedProcessor (48000.0, blockSize, juce::AudioChannelSet::stereo());
        processor->linkLatency = delay;   // the link delay follows the link latency from the first call on
        processor->restartLinkDelay();

        const auto at = 20000;
        // The extra 4096 samples leave room for the processor's latency after the delayed impulse.
        const auto length = at + delay + 4096;
        juce::AudioBuffer<double> block (2, blockSize);
        juce::MidiBuffer midi;
        int peakAt = -1;
        double peak = 0.0;

        for (int start = 0; start < length; start += blockSize)
        {
            block.clear();
            if (at >= start && at < start + blockSize)
                block.setSample (0, at - start, 0.1);
            processor->processBlock (block, midi);
            for (int i = 0; i < blockSize; ++i)
                if (std::abs (block.getSample (0, i)) > peak)
                {
                    peak = std::abs (block.getSample (0, i));
                    peakAt = start + i;
                }
        }

        // The link delay comes on top of the reported latency, which does not include it.
        EXPECT_EQ (peakAt, at + processor->getLatencySamples() + delay) << "link delay " << delay;
        EXPECT_NEAR (peak, 0.1, 0.005) << "link delay " << delay;
    }
}
