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
