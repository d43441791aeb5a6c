#include "ChannelDelay.h"

#include <algorithm>
#include <cstring>

void ChannelDelay::prepare (int delaySamples, int capacitySamples, int numListedChannels, int blockSize)
{
    writePosition = 0;
    filled = 0;
    capacity = std::max (capacitySamples > 0 ? capacitySamples : 1, delaySamples);
    delay = std::max (delaySamples, 0);
    inputBlockSize = std::max (blockSize, 1);

    const auto channels = (size_t) std::max (numListedChannels, 0);
    rings.assign (channels, std::vector<double> ((size_t) capacity, 0.0));
    input.assign (channels * (size_t) inputBlockSize, 0.0);
}

void ChannelDelay::setDelay (int samples) noexcept
{
    delay = std::min (std::max (samples, 0), capacity);
}

void ChannelDelay::clear() noexcept
{
    writePosition = 0;
    filled = 0;
}

void ChannelDelay::restartFill() noexcept
{
    filled = 0;
}

void ChannelDelay::capture (const juce::AudioBuffer<double>& source, const std::vector<int>& list, int numSamples) noexcept
{
    const auto n = std::min (numSamples, inputBlockSize);
    const auto numRings = std::min (list.size(), rings.size());

    for (size_t k = 0; k < numRings; ++k)
        if (list[k] >= 0 && list[k] < source.getNumChannels() && n > 0)
            std::memcpy (input.data() + k * (size_t) inputBlockSize, source.getReadPointer (list[k]),
                         sizeof (double) * (size_t) n);
}

// count samples of the ring from position start on (taken modulo the capacity), wrapping at its end.
void ChannelDelay::copyFromRing (const double* ring, int start, double* out, int count) const noexcept
{
    auto position = ((start % capacity) + capacity) % capacity;
    while (count > 0)
    {
        const auto length = std::min (count, capacity - position);
        std::memcpy (out, ring + position, sizeof (double) * (size_t) length);
        out += length;
        count -= length;
        position = 0;
    }
}

void ChannelDelay::copyIntoRing (double* ring, int start, const double* in, int count) const noexcept
{
    auto position = ((start % capacity) + capacity) % capacity;
    while (count > 0)
    {
        const auto length = std::min (count, capacity - position);
        std::memcpy (ring + position, in, sizeof (double) * (size_t) length);
        in += length;
        count -= length;
        position = 0;
    }
}

void ChannelDelay::process (juce::AudioBuffer<double>& destination, const std::vector<int>& list, int numSamples) noexcept
{
    const auto n = std::min (numSamples, inputBlockSize);
    const auto numRings = std::min (list.size(), rings.size());
    if (n <= 0)
        return;

    auto endPosition = writePosition;
    bool delayedAny = false;

    for (size_t k = 0; k < numRings; ++k)
    {
        const auto channel = list[k];
        if (channel < 0 || channel >= destination.getNumChannels())
            continue;

        const auto* x = input.data() + k * (size_t) inputBlockSize;
        auto* out = destination.getWritePointer (channel);

        if (delay == 0)
        {
            std::memcpy (out, x, sizeof (double) * (size_t) n);
            continue;
        }

        // Output sample j is input sample j - delay: from the ring while j < delay, from this
        // block's input after that, and silence where the ring was not yet filled. The ring is read
        // before the block is written into it, so a delay equal to the capacity still reads what was
        // written a full ring ago.
        auto* ring = rings[k].data();
        const auto silent = std::clamp (delay - filled, 0, n);
        const auto fromRing = std::min (delay, n);
        std::fill (out, out + silent, 0.0);
        copyFromRing (ring, writePosition - delay + silent, out + silent, fromRing - silent);
        if (n > delay)
            std::memcpy (out + delay, x, sizeof (double) * (size_t) (n - delay));

        // Only the newest capacity samples of a block longer than the ring stay in it.
        const auto kept = std::min (n, capacity);
        copyIntoRing (ring, writePosition + n - kept, x + n - kept, kept);
        auto write = (writePosition + n) % capacity;

        endPosition = write;
        delayedAny = true;
    }

    if (delayedAny)
    {
        writePosition = endPosition;
        filled = std::min (capacity, filled + n);
    }
}
