#include "processor/PluginProcessor.h"

#include <cmath>

// The host's processing calls. 32-bit blocks are carried in the prepared double buffer so that the
// road always runs in double precision.
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (preparedBlockSize <= 0)
        return;   // not prepared: nothing is sized for this block

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = std::min (buffer.getNumChannels(), doubleBuffer.getNumChannels());

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto n = std::min (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<double> piece (doubleBuffer.getArrayOfWritePointers(), numChannels, n);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* in = buffer.getReadPointer (ch, start);
            auto* x = piece.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                x[i] = (double) in[i];
        }

        processInDouble (piece);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* x = piece.getReadPointer (ch);
            auto* out = buffer.getWritePointer (ch, start);
            for (int i = 0; i < n; ++i)
                out[i] = (float) x[i];
        }
    }
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (preparedBlockSize <= 0)
        return;

    const auto numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto n = std::min (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<double> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processInDouble (piece);
    }
}

// A bypassed call leaves the audio as it is.
void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

void PluginProcessor::processInDouble (juce::AudioBuffer<double>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0;
    }

    roadDelay.capture (buffer, allChannels, n);
    roadDelay.process (buffer, allChannels, n);
}
