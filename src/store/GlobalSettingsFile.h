#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <utility>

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

    // Opens the file for one read or write; let it go right after. A damaged file is renamed
    // aside (never over anything) and the settings start from defaults, so the next write creates
    // a good file; where it cannot be renamed it reads as defaults and is never written over.
    static std::unique_ptr<juce::PropertiesFile> open();

    // The sentence for the help line after a damaged file was kept aside, given out once; empty
    // when there is nothing to say.
    static juce::String takeDamagedNotice();

    static inline const juce::String damagedNoticeStart { "The settings file was damaged and was kept as \"" };
    static inline const juce::String damagedNoticeEnd { "\"; favorites and switches start afresh." };
};
