#include "GlobalSettingsFile.h"
#include "SettingsFiles.h"
#include "shared/Identifiers.h"

juce::PropertiesFile::Options GlobalSettingsFile::options()
{
    return SettingsFiles::optionsFor (ProductStrings::folderName + "_Globals", "settings", 200);
}

std::unique_ptr<juce::PropertiesFile> GlobalSettingsFile::open()
{
    return SettingsFiles::open (options());
}
