#pragma once

#include "../StoreTestSupport.h"
#include "store/GlobalSettingsFile.h"
#include "store/SettingsFiles.h"

#include <gtest/gtest.h>

#include <vector>

// Helpers of the settings tests. Each suite runs in a home of its own (see CMakeLists.txt), so
// the Settings folder and the bank below it belong to that suite alone.

inline juce::File settingsFile (const juce::String& applicationName)
{
    return SettingsFiles::settingsFolder().getChildFile (applicationName + ".settings");
}

inline juce::File globalsFile() { return settingsFile (ProductStrings::folderName + "_Globals"); }
inline juce::File legacyPresetsFile() { return settingsFile (ProductStrings::folderName + "_Presets"); }
inline juce::File preferencesFile() { return settingsFile ("Q7384 Velloran_Preferences"); }

// A settings file in JUCE's XML form holding exactly these keys and values.
inline void writeSettings (const juce::File& file, const std::vector<std::pair<juce::String, juce::String>>& values)
{
    juce::XmlElement document ("PROPERTIES");
    for (const auto& [key, value] : values)
    {
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", key);
        entry->setAttribute ("val", value);
    }
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (document.writeTo (file)) << file.getFullPathName();
}

// What the file holds under key, read straight from its XML; "<missing>" when the key is absent.
inline juce::String storedValue (const juce::File& file, const juce::String& key)
{
    if (const auto document = juce::parseXML (file))
        for (const auto* entry : document->getChildWithTagNameIterator ("VALUE"))
            if (entry->getStringAttribute ("name") == key)
                return entry->getStringAttribute ("val");
    return "<missing>";
}

inline void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text)) << file.getFullPathName();
}

// A file in the bank at the bank-relative path, created with its folders.
inline juce::File bankFile (const juce::String& relativePath)
{
    const auto file = q7384p::KRBankStore::presetBankRoot().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText ("preset")) << relativePath;
    return file;
}

inline juce::File inBank (const juce::String& relativePath)
{
    return q7384p::KRBankStore::presetBankRoot().getChildFile (relativePath);
}

// Every line the JUCE logger receives while it is alive.
class RecordingLogger : public juce::Logger
{
public:
    RecordingLogger() { juce::Logger::setCurrentLogger (this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray lines;

private:
    void logMessage (const juce::String& message) override { lines.add (message); }
};

// Makes every save of the named settings file fail while it lives.
class RefusedSaves
{
public:
    explicit RefusedSaves (juce::File refusedFile)
    {
        SettingsFiles::saveHooks().allowSave = [refusedFile] (const juce::File& file) { return file != refusedFile; };
    }
    ~RefusedSaves() { SettingsFiles::saveHooks() = {}; }
};
