#include "KRBankStore.h"
#include "shared/Identifiers.h"

namespace q7384p
{
const std::vector<KRBankStore::ExtraStateKey>& KRBankStore::extraStateKeys()
{
    static const std::vector<ExtraStateKey> keys { { StateKeys::grStripMaxRange, false } };
    return keys;
}

juce::File KRBankStore::defaultPresetFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (ProductStrings::folderName)
        .getChildFile ("Default" + ProductStrings::presetExtension);
}

juce::String KRBankStore::defaultPresetProblem (const juce::File&)
{
    return "Presets cannot be saved by this build; the plug-in starts from its built-in defaults.";
}

bool KRBankStore::writePreset (const juce::File&, const Preset&, PluginProcessor*, bool)
{
    return false;
}

bool KRBankStore::readPreset (const juce::File&, Preset&)
{
    return false;
}

juce::String KRBankStore::applyModeSuffix (const juce::String& name, bool, int)
{
    return name;
}

juce::String KRBankStore::applyModeNote (const juce::String& note, bool, int)
{
    return note;
}
} // namespace q7384p
