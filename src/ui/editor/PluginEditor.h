#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

// The plug-in window. This first version draws the product name and carries out the duties the
// editor has towards its processor while it is open: the Default preset on start and switching a
// refused Match back off.
class PluginEditor : public juce::AudioProcessorEditor,
                     private juce::Timer
{
public:
    explicit PluginEditor (PluginProcessor& processorToEdit);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;

    // Runs the editor's periodic duties at once; the timer calls it too.
    void serviceProcessorRequests();

private:
    void timerCallback() override;

    PluginProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
