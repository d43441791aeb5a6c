#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

// The settings files of the product: juce::PropertiesFile files in JUCE's XML form, all in one
// Settings folder below the user's configuration folder. None is kept open longer than one use
// (the editor's preferences aside): every use builds its options afresh, opens, reads or writes,
// and lets the file go.
class SettingsFiles
{
public:
    SettingsFiles() = delete;

    // The user application-data folder followed by "Korrindel/<product folder>/Settings".
    static juce::File settingsFolder();
    // The two folders that held settings files before the Settings folder existed.
    static juce::File legacyProductFolder();   // "Korrindel/<product folder>"
    static juce::File legacyMakerFolder();     // "Korrindel"

    // Options of one settings file in the Settings folder; a negative delay never saves by itself.
    static juce::PropertiesFile::Options optionsFor (const juce::String& applicationName,
                                                     const juce::String& suffix,
                                                     int millisecondsBeforeSaving);

    // Opens the file the options name. A file that is there but cannot be read safely (not a
    // regular file, unreadable, over the size limit, not UTF-8 XML, XML that JUCE's parser must not
    // see, or no settings document) opens as an empty set of defaults that never saves: a damaged
    // settings file is read as defaults and left exactly as it is. damaged, when given, tells
    // whether that was a regular file (which keepDamagedAside can move out of the way).
    static std::unique_ptr<juce::PropertiesFile> open (const juce::PropertiesFile::Options& options,
                                                       bool* damaged = nullptr);

    // Renames a damaged regular file at the options' place to "<file name>.damaged" (or
    // ".damaged-2" and on) beside it, never over anything, so that the next save creates a good
    // file while the old bytes stay for the user. The new name, or an empty file when nothing was
    // moved (the file reads well by now, or the folder refuses).
    static juce::File keepDamagedAside (const juce::PropertiesFile::Options& options);

    // Writes the file now when a value changed; true when it was written or nothing needed
    // writing. A refused or failed save drops the pending change unless keepPendingOnFailure, so
    // that the file object's destructor or timer cannot write later what the caller has reported
    // as not saved. A save is refused when a value would make JUCE's writer parse unsafe XML, or
    // when a value that JUCE stores as XML elements would not read back as it was.
    static bool saveNow (juce::PropertiesFile& file, bool keepPendingOnFailure = false);

    // A seam for the tests of failing saves; the product leaves it empty. Returning false makes
    // saveNow, or keepDamagedAside, fail as a full disk or a read-only folder would.
    struct SaveHooks
    {
        std::function<bool (const juce::File& settingsFile)> allowSave;
        std::function<bool (const juce::File& settingsFile)> allowKeepAside;
    };
    static SaveHooks& saveHooks();
};
