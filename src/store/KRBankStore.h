#pragma once

#include "Preset.h"

class PluginProcessor;

namespace q7384p
{
// The preset store's services. Preset files and the bank folder arrive with the store itself;
// until then nothing is read from or written to disk, and every operation reports that plainly.
class KRBankStore
{
public:
    KRBankStore() = delete;

    struct ExtraStateKey
    {
        juce::String key;
        bool defaultKeepsStored;
    };

    static const std::vector<ExtraStateKey>& extraStateKeys();

    static juce::File defaultPresetFile();
    static juce::String defaultPresetProblem (const juce::File& target);

    static bool writePreset (const juce::File& target, const Preset& preset,
                             PluginProcessor* processor, bool noReplace);
    static bool readPreset (const juce::File& file, Preset& out);

    static juce::String applyModeSuffix (const juce::String& name, bool append, int mode);
    static juce::String applyModeNote (const juce::String& note, bool append, int mode);
};
} // namespace q7384p
