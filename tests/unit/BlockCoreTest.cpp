// The block core's bookkeeping around the road: the metering tap, the activity watch and what
// it resets, the input average meter and the stabiliser's hold for the editor.

#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A transport at a position its owner sets, playing or stopped.
struct Head : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (playing);
        return info;
    }

    juce::int64 position = 0;
    bool playing = true;
};

// One block of a 997 Hz tone of the given peak on every channel, at the head's position.
void runTone (PluginProcessor& processor, Head* head, double peak, juce::int64 position, int n = blockSize)
{
    juce::AudioBuffer<double> buffer (processor.getTotalNumInputChannels(), n);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, peak * std::sin (2.0 * 3.141592653589793 * 997.0 * (double) (position + i) / rate));
    if (head != nullptr)
        head->position = position;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

// While a grown link delay holds the output dry, the tap is still brought down: when measuring
// resumes its filters hold the recent signal, exactly as in an instance that never muted.
TEST (BlockCore, TheMeteringTapRunsOnWhileTheLinkDelayMuteHolds)
{
    auto muted = makePreparedProcessor (rate, blockSize);
    auto reference = makePreparedProcessor (rate, blockSize);
    for (auto* p : { muted.get(), reference.get() })
        p->linkLatency = 1000;

    // Blocks 4 and 5 are muted; block 6 is the first measured again.
    for (int k = 0; k < 7; ++k)
    {
        if (k == 4)
            muted->delayGrowA = 2 * blockSize;   // as after leaving bypass: two calls held dry

        for (auto* p : { muted.get(), reference.get() })
            runTone (*p, nullptr, 0.5, (juce::int64) k * blockSize);
    }

    ASSERT_EQ (muted->linkDelay, 1000);
    ASSERT_EQ (muted->delayGrowA, 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (muted->tapBuffer.getSample (ch, i), reference->tapBuffer.getSample (ch, i), 1e-12)
                << "channel " << ch << ", sample " << i;
}

// Audio that turns active again starts from clean meters and a clean Key Link status: what
// pooled before the pause is not shown as the state of now.
TEST (BlockCore, AudioTurningActiveResetsTheMetersAndTheKeyLinkStatus)
{
    auto processor = makePreparedProcessor (rate, blockSize);
    Head head;
    processor->setPlayHead (&head);

    runTone (*processor, &head, 0.5, 0);
    ASSERT_TRUE (processor->audioActive);

    // Stopped and silent: inactive, and the meters are left as they are.
    head.playing = false;
    runTone (*processor, &head, 0.0, blockSize);
    ASSERT_FALSE (processor->audioActive);
    processor->loudnessMeter.truePeakMaxHold = 3.0;
    juce::AudioBuffer<double> loud (2, 64);
    for (int i = 0; i < 64; ++i)
        loud.setSample (0, i, 0.9), loud.setSample (1, i, 0.9);
    processor->readoutMeter.measureOutput (loud, 64);
    const auto heldTruePeak = processor->readoutMeter.getTruePeakMax();
    ASSERT_GT (heldTruePeak, 0.8);
    processor->linkPool.statusWasPooling = true;

    runTone (*processor, &head, 0.000005, 2 * blockSize);   // at or below 0.00001: still inactive
    EXPECT_FALSE (processor->audioActive);
    EXPECT_EQ (processor->loudnessMeter.truePeakMaxHold, 3.0);
    EXPECT_EQ (processor->readoutMeter.getTruePeakMax(), heldTruePeak);
    EXPECT_TRUE (processor->linkPool.statusWasPooling.load());

    // A sample above the level turns it active: everything is cleared before this block is read.
    runTone (*processor, &head, 0.1, 3 * blockSize);
    EXPECT_TRUE (processor->audioActive);
    EXPECT_LT (processor->loudnessMeter.truePeakMaxHold, 0.2);
    EXPECT_LT (processor->readoutMeter.getTruePeakMax(), 0.2);
    EXPECT_FALSE (processor->linkPool.statusWasPooling.load());

    processor->setPlayHead (nullptr);
}

// The Key Link status is cleared by the activity watch itself, so a bypassed instance (which runs
// no pooling step) does not carry a pooling state from before the pause either.
TEST (BlockCore, ABypassedInstanceTurningActiveClearsItsKeyLinkStatus)
{
    auto processor = makePreparedProcessor (rate, blockSize);
    Head head;
    processor->setPlayHead (&head);
    setPlainValue (*processor, "kr_q7384_bypass_btn", 1.0f);
    for (int k = 0; k < 4; ++k)   // past the 30 ms Bypass crossfade
        runTone (*processor, &head, 0.5, (juce::int64) k * blockSize);

    head.playing = false;
    runTone (*processor, &head, 0.0, 4 * blockSize);
    ASSERT_FALSE (processor->audioActive);
    processor->linkPool.statusWasPooling = true;

    runTone (*processor, &head, 0.5, 5 * blockSize);
    EXPECT_TRUE (processor->audioActive);
    EXPECT_FALSE (processor->linkPool.statusWasPooling.load());

    processor->setPlayHead (nullptr);
}

// The editor's stabiliser lamp: on in the call in which the stabiliser first reduces by more
// than 1.5 dB, off 80 ms of samples after the last such call, counted in whole calls.
TEST (BlockCore, TheStabiliserLampHoldsEightyMillisecondsAfterTheLastReduction)
{
    constexpr int n = 500;   // no divisor of the 3840-sample hold
    auto processor = makePreparedProcessor (rate, n);
    ASSERT_EQ (processor->stabiliserHoldLength, 3840);

    runTone (*processor, nullptr, 0.01, 0, n);
    ASSERT_FALSE (processor->stabiliserActive);

    // A hot tone: the first call that reduces by more than 1.5 dB turns the lamp on.
    int call = 1;
    for (; call < 200 && ! processor->stabiliserActive; ++call)
        runTone (*processor, nullptr, 4.0, (juce::int64) call * n, n);
    ASSERT_TRUE (processor->stabiliserActive) << "a tone 12 dB over full scale is caught";
    EXPECT_EQ (processor->stabiliserHold, 3840) << "on in the very call that reduced";

    for (int k = 0; k < 20; ++k, ++call)
        runTone (*processor, nullptr, 4.0, (juce::int64) call * n, n);

    // Quiet again: the lamp stays on while the reduction releases, then for 3840 samples more.
    int lastReducing = -1, firstOff = -1;
    for (int k = 0; k < 2000 && firstOff < 0; ++k, ++call)
    {
        runTone (*processor, nullptr, 0.01, (juce::int64) call * n, n);
        if (processor->stabiliserHold == 3840)
            lastReducing = k;
        else if (! processor->stabiliserActive)
            firstOff = k;
        else
            EXPECT_EQ (processor->stabiliserHold, 3840 - (k - lastReducing) * n);
    }
    ASSERT_GE (firstOff, 0) << "the lamp goes off once the reduction has released";
    EXPECT_EQ (firstOff - lastReducing, 8) << "seven calls of 500 samples lie within the 3840 after it";
}

// The input meter shows two bars: a mono input on both, a stereo input one per channel, each
// the 300 ms average of the rectified input after the Gain.
TEST (BlockCore, TheInputAverageShowsAMonoInputOnBothBars)
{
    auto mono = makePreparedProcessor (rate, blockSize, juce::AudioChannelSet::mono());
    auto stereo = makePreparedProcessor (rate, blockSize);
    EXPECT_EQ (mono->inputAverageDb[0], -140.0f);
    EXPECT_EQ (mono->inputAverageDb[1], -140.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<double> one (1, blockSize), two (2, blockSize);
    for (int k = 0; k < 500; ++k)   // over five seconds: eighteen time constants
    {
        for (int i = 0; i < blockSize; ++i)
        {
            one.setSample (0, i, 0.5);
            two.setSample (0, i, 0.5);
            two.setSample (1, i, -0.125);
        }
        mono->processBlock (one, midi);
        stereo->processBlock (two, midi);
    }

    EXPECT_NEAR (mono->inputAverageDb[0], -6.0206f, 0.001f);
    EXPECT_EQ (mono->inputAverageDb[1], mono->inputAverageDb[0]);
    EXPECT_NEAR (stereo->inputAverageDb[0], -6.0206f, 0.001f);
    EXPECT_NEAR (stereo->inputAverageDb[1], -18.0618f, 0.001f);
}
