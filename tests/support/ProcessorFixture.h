#pragma once

#include "processor/PluginProcessor.h"

#include <memory>

// A processor built as a VST3 host builds it, so it has the gain-reduction read-out.
inline std::unique_ptr<PluginProcessor> makeVst3Processor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// A VST3 processor on equal input and output buses of the layout, prepared to play.
inline std::unique_ptr<PluginProcessor> makePreparedProcessor (double sampleRate, int blockSize,
                                                                const juce::AudioChannelSet& layout = juce::AudioChannelSet::stereo())
{
    auto processor = makeVst3Processor();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! processor->setBusesLayout (buses))
        throw std::runtime_error (("layout refused: " + layout.getDescription()).toStdString());
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// Long runs go far faster than real time, but under a sanitizer on a loaded machine a block can
// come more than 50 ms after the one before, which the processor takes for a gap and answers by
// restarting its engines. Held by a test, the block clock stands still, so every block is on time.
struct StillBlockClock
{
    StillBlockClock()  { PluginProcessor::clock = [] { return 1000.0; }; }
    ~StillBlockClock() { PluginProcessor::clock = previous; }
    PluginProcessor::ClockFunction previous = PluginProcessor::clock;
};

inline juce::RangedAudioParameter& parameterOf (PluginProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *parameter;
}

inline void setPlainValue (PluginProcessor& processor, const juce::String& id, float value)
{
    auto& parameter = parameterOf (processor, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}
