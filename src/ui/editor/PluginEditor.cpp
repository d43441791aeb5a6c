#include "PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "shared/Identifiers.h"

PluginEditor::PluginEditor (PluginProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit)
{
    processor.applyDefaultPreset();   // a no-op after the processor's own call
    setSize (960, 600);
    startTimerHz (30);
}

PluginEditor::~PluginEditor()
{
    stopTimer();
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16160f));
    g.setColour (juce::Colour (0xffd9b36a));
    g.setFont (24.0f);
    g.drawText (ProductStrings::displayName, getLocalBounds(), juce::Justification::centred);
}

void PluginEditor::timerCallback()
{
    serviceProcessorRequests();
}

void PluginEditor::serviceProcessorRequests()
{
    // A refused Match press: the engine already runs unmatched; switch the parameter off so the
    // host shows what the engine does. No gesture: this is not a user's move.
    const std::pair<std::atomic<bool>*, const juce::String*> requests[] {
        { &processor.matchOffRequested, &ParamIDs::match },
        { &processor.klevMatchOffRequested, &ParamIDs::klevMatch } };

    for (const auto& [flag, id] : requests)
        if (flag->exchange (false))
            if (auto* parameter = processor.parameters.getParameter (*id); parameter != nullptr && parameter->getValue() > 0.5f)
                parameter->setValueNotifyingHost (0.0f);
}
