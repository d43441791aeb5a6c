#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The product's "_Globals" settings file: the favourites list and the process-wide switches of
// the user interface (help line, mouse wheel) that every instance of the plug-in shares.
class GlobalSettingsFile
{
public:
    GlobalSettingsFile() = delete;

    // Keys of the file.
    static inline const juce::String favouritesKey { "favourites" };
    static inline const juce::String tooltipKey { "tooltip_on" };
    static inline const juce::String wheelKey { "wheel_on" };
    static inline const juce::String favouritesMigratedKey { "favourites_migrated" };

    // Freshly built options: "<product folder>_Globals.settings" in the Settings folder, saved
    // 200 ms after a change unless saved at once.
    static juce::PropertiesFile::Options options();

    // Opens the file for one read or write; let it go right after. A damaged file reads as
    // defaults and is never written over.
    static std::unique_ptr<juce::PropertiesFile> open();
};
