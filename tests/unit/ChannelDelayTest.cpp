#include "engine/ChannelDelay.h"

#include <gtest/gtest.h>

namespace
{
std::vector<double> runImpulse (ChannelDelay& delay, int numSamples, int blockSize)
{
    juce::AudioBuffer<double> block (1, blockSize);
    const std::vector<int> list { 0 };
    std::vector<double> out;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        block.clear();
        if (start == 0)
            block.setSample (0, 0, 1.0);
        delay.capture (block, list, blockSize);
        delay.process (block, list, blockSize);
        for (int i = 0; i < blockSize; ++i)
            out.push_back (block.getSample (0, i));
    }
    return out;
}

int positionOfPeak (const std::vector<double>& samples)
{
    return (int) (std::max_element (samples.begin(), samples.end()) - samples.begin());
}
} // namespace

TEST (ChannelDelay, DelaysByExactlyItsLengthAcrossBlocks)
{
    const struct { int delay, capacity, block; } cases[] { { 3, 3, 2 }, { 3, 16, 64 }, { 48, 48, 7 }, { 0, 4, 8 } };

    for (const auto& c : cases)
    {
        ChannelDelay delay;
        delay.prepare (c.delay, c.capacity, 1, c.block);
        const auto out = runImpulse (delay, 128, c.block);
        EXPECT_EQ (positionOfPeak (out), c.delay) << "delay " << c.delay << " capacity " << c.capacity;
        EXPECT_EQ (out[(size_t) c.delay], 1.0);
    }
}

TEST (ChannelDelay, StaleRingContentsAreNotHeardAfterAClear)
{
    ChannelDelay delay;
    delay.prepare (4, 4, 1, 4);
    juce::AudioBuffer<double> block (1, 4);
    const std::vector<int> list { 0 };

    block.clear();
    block.setSample (0, 2, 1.0);
    delay.capture (block, list, 4);
    delay.process (block, list, 4);   // the 1.0 now sits in the ring

    delay.clear();
    block.clear();
    delay.capture (block, list, 4);
    delay.process (block, list, 4);
    EXPECT_EQ (block.getMagnitude (0, 4), 0.0);
}

// Several channels at once, each listed channel delayed into its own destination channel, a
// channel the destination lacks passed over: delay 4 gives four zeros, then the input four
// samples late, whatever the block boundaries.
TEST (ChannelDelay, ListedChannelsComeOutShiftedAndUnlistedOnesAreLeftAlone)
{
    ChannelDelay delay;
    delay.prepare (4, 8, 3, 5);
    const std::vector<int> list { 2, 0, 7 };   // channel 7 does not exist here
    juce::AudioBuffer<double> block (3, 5);
    std::vector<std::vector<double>> out (3);

    for (int start = 0; start < 20; start += 5)
    {
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 5; ++i)
                block.setSample (ch, i, 100.0 * ch + start + i + 1);
        delay.capture (block, list, 5);
        delay.process (block, list, 5);
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 5; ++i)
                out[(size_t) ch].push_back (block.getSample (ch, i));
    }

    for (int i = 0; i < 20; ++i)
    {
        const auto shifted = [i] (int ch) { return i < 4 ? 0.0 : 100.0 * ch + (i - 4) + 1; };
        EXPECT_EQ (out[0][(size_t) i], shifted (0)) << i;
        EXPECT_EQ (out[1][(size_t) i], 100.0 + i + 1) << i;   // not listed: untouched
        EXPECT_EQ (out[2][(size_t) i], shifted (2)) << i;
    }
}

// After a restart of the fill the write position runs on, and the next `delay` samples are
// silence instead of what the ring held; the delay cannot be set beyond the ring.
TEST (ChannelDelay, ARestartedFillIsSilentForOneDelayAndTheDelayStaysWithinTheRing)
{
    ChannelDelay delay;
    delay.prepare (3, 6, 1, 4);
    const std::vector<int> list { 0 };
    juce::AudioBuffer<double> block (1, 4);

    const auto pass = [&] (double base)
    {
        for (int i = 0; i < 4; ++i)
            block.setSample (0, i, base + i);
        delay.capture (block, list, 4);
        delay.process (block, list, 4);
        return std::vector<double> { block.getReadPointer (0), block.getReadPointer (0) + 4 };
    };

    pass (1.0);
    EXPECT_EQ (pass (5.0), (std::vector<double> { 2.0, 3.0, 4.0, 5.0 }));
    delay.restartFill();
    EXPECT_EQ (pass (9.0), (std::vector<double> { 0.0, 0.0, 0.0, 9.0 }));
    EXPECT_EQ (pass (13.0), (std::vector<double> { 10.0, 11.0, 12.0, 13.0 }));

    delay.setDelay (50);
    EXPECT_EQ (delay.getDelay(), 6);
    delay.setDelay (-2);
    EXPECT_EQ (delay.getDelay(), 0);
    EXPECT_EQ (pass (17.0), (std::vector<double> { 17.0, 18.0, 19.0, 20.0 }));
}

// The ring is copied in runs; every output must still be the input delay samples earlier, silence
// before the first fill, whatever the block lengths, with a delay equal to the ring and with blocks
// longer than the ring, across clears and a change of delay.
TEST (ChannelDelay, EveryOutputIsTheInputOneDelayEarlierAtAnyBlockLengthAndRing)
{
    const struct { int delay, capacity, maxBlock; } cases[] {
        { 5, 5, 12 }, { 5, 17, 12 }, { 48, 600, 512 }, { 1, 1, 7 }, { 9, 10, 40 }, { 40, 64, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "delay " << c.delay << ", ring " << c.capacity);
        ChannelDelay delay;
        delay.prepare (c.delay, c.capacity, 1, c.maxBlock);
        const std::vector<int> list { 0 };
        juce::AudioBuffer<double> block (1, c.maxBlock);
        juce::Random random (3);

        std::vector<double> input;
        auto heardFrom = 0;   // the first input sample after the last clear
        auto currentDelay = c.delay;
        for (int round = 0; round < 200; ++round)
        {
            if (round == 80)
            {
                delay.clear();
                heardFrom = (int) input.size();
            }
            if (round == 140)
            {
                // From here on only a shorter delay's own output is checked: what the old one left
                // in the ring is not defined by it.
                currentDelay = std::max (0, c.delay - 2);
                delay.setDelay (currentDelay);
                delay.clear();
                heardFrom = (int) input.size();
            }

            const auto n = 1 + random.nextInt (c.maxBlock);
            const auto start = (int) input.size();
            for (int i = 0; i < n; ++i)
            {
                input.push_back (random.nextDouble() + 1.0);
                block.setSample (0, i, input.back());
            }
            delay.capture (block, list, n);
            delay.process (block, list, n);

            for (int i = 0; i < n; ++i)
            {
                const auto source = start + i - currentDelay;
                const auto expected = source >= heardFrom ? input[(size_t) source] : 0.0;
                ASSERT_EQ (block.getSample (0, i), expected) << "round " << round << ", sample " << i;
            }
        }
    }
}
