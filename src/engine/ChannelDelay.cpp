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

        // Read before write: at a delay equal to the capacity the read and write positions meet,
        // and the sample read is the one written a full ring ago.
        auto* ring = rings[k].data();
        auto write = writePosition;
        auto read = writePosition - delay;
        if (read < 0)
            read += capacity;

        for (int j = 0; j < n; ++j)
        {
            const auto delayed = (filled + j < delay) ? 0.0 : ring[read];
            ring[write] = x[j];
            out[j] = delayed;
            if (++read == capacity)  read = 0;
            if (++write == capacity) write = 0;
        }

        endPosition = write;
        delayedAny = true;
    }

    if (delayedAny)
    {
        writePosition = endPosition;
        filled = std::min (capacity, filled + n);
    }
}
