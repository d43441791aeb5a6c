#pragma once

#include "ProcessorFixture.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

// Instances of one process linked through Key Link, each fed on the host timeline by a play head
// of its own.
namespace keylinktest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A playing transport at a position its owner sets before each block.
struct TimelineHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position.load (std::memory_order_relaxed));
        info.setIsPlaying (true);
        return info;
    }

    std::atomic<juce::int64> position { 0 };
};

// One instance with its play head and an input of its own level.
struct Member
{
    explicit Member (float levelDb, int block = blockSize, double hostRate = sampleRate)
        : processor (makePreparedProcessor (hostRate, block, juce::AudioChannelSet::mono())),
          buffer (1, block),
          gain (std::pow (10.0f, levelDb / 20.0f)),
          rate (hostRate)
    {
        processor->setPlayHead (&head);
    }

    ~Member() { processor->setPlayHead (nullptr); }

    // One host block at the given timeline position: a 997 Hz tone.
    void process (juce::int64 position)
    {
        head.position.store (position, std::memory_order_relaxed);
        auto* x = buffer.getWritePointer (0);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            x[i] = gain * (float) std::sin (6.283185307179586 * 997.0 * (double) (position + i) / rate);
        processor->processBlock (buffer, midi);
    }

    std::unique_ptr<PluginProcessor> processor;
    TimelineHead head;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    float gain;
    double rate;
};

inline std::vector<std::unique_ptr<Member>> makeMembers (int count, bool linked)
{
    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < count; ++i)
    {
        members.push_back (std::make_unique<Member> (-6.0f - 1.5f * (float) (i % 8)));
        if (linked)
            members.back()->processor->setKeyLinkEnabled (true);
    }
    return members;
}

// Every member processes the block at k x blockSize, member by member: one thread, exact order.
inline void runInTurn (std::vector<std::unique_ptr<Member>>& members, int fromBlock, int toBlock)
{
    for (int k = fromBlock; k < toBlock; ++k)
        for (auto& member : members)
            member->process ((juce::int64) k * blockSize);
}
} // namespace keylinktest
