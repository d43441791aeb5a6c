#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// A plain delay line for a list of channels, used to keep channels that do not take the 8x road
// aligned with it. Input is captured first, then written out delayed; everything is sized in
// prepare, so capture and process never allocate.
class ChannelDelay
{
public:
    void prepare (int delaySamples, int capacitySamples, int numListedChannels, int blockSize);
    void setDelay (int samples) noexcept;
    void clear() noexcept;
    void restartFill() noexcept;

    void capture (const juce::AudioBuffer<double>& source, const std::vector<int>& list, int numSamples) noexcept;
    void process (juce::AudioBuffer<double>& destination, const std::vector<int>& list, int numSamples) noexcept;

    int getDelay() const noexcept    { return delay; }
    int getCapacity() const noexcept { return capacity; }

private:
    void copyFromRing (const double* ring, int start, double* out, int count) const noexcept;
    void copyIntoRing (double* ring, int start, const double* in, int count) const noexcept;

    int delay = 0;
    int capacity = 1;
    int writePosition = 0;
    int filled = 0;          // ring samples written since the last clear; older contents are not heard
    int inputBlockSize = 1;
    std::vector<std::vector<double>> rings;
    std::vector<double> input;   // listed channels one after another, inputBlockSize each
};
