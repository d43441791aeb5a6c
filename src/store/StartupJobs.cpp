#include "StartupJobs.h"
#include "GlobalSettingsFile.h"
#include "KRBankStore.h"
#include "SettingsFiles.h"
#include "shared/Identifiers.h"

#include <sys/stat.h>

namespace
{
const juce::String legacyFavouritesKey { "favoritePresets" };

juce::PropertiesFile::Options legacyPresetsOptions (int millisecondsBeforeSaving)
{
    return SettingsFiles::optionsFor (ProductStrings::folderName + "_Presets", "settings", millisecondsBeforeSaving);
}

bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

void logMigration (const juce::String& text)
{
    juce::Logger::writeToLog (ProductStrings::folderName + " favourites migration" + text);
}
} // namespace

//==================================================================================================
void loadGlobalUiFlags()
{
    const auto tooltip = GlobalSettingsFile::open()->getIntValue (GlobalSettingsFile::tooltipKey, 0);
    SharedFlags::tooltipsOn.exchange (tooltip == 1 ? 1 : 0);

    const auto wheel = GlobalSettingsFile::open()->getIntValue (GlobalSettingsFile::wheelKey, 1);
    SharedFlags::wheelOn.exchange (wheel != 0 ? 1 : 0);
}

void migrateLegacySettingsFiles()
{
    const auto target = SettingsFiles::settingsFolder();
    const auto pattern = ProductStrings::folderName + "_*.settings";

    for (const auto& source : { SettingsFiles::legacyProductFolder(), SettingsFiles::legacyMakerFolder() })
    {
        if (source.getFullPathName() == target.getFullPathName() || ! source.isDirectory())
            continue;

        const auto files = source.findChildFiles (juce::File::findFiles, false, pattern, juce::File::FollowSymlinks::yes);
        if (files.isEmpty())
            continue;

        if (! target.exists())
            target.createDirectory();

        for (const auto& file : files)
        {
            // A file of the same name in the Settings folder wins; the older one stays where it is
            // and is found again at the next start. The move never replaces anything, not even a
            // file that appears there meanwhile.
            const auto destination = q7384p::KRBankStore::siblingWithName (target, file.getFileName());
            if (destination != juce::File() && ! destination.existsAsFile())
                q7384p::KRBankStore::renameNoReplace (file, destination);
        }
    }
}

void migrateLegacyFavourites()
{
    if (GlobalSettingsFile::open()->getIntValue (GlobalSettingsFile::favouritesMigratedKey, 0) == 1)
        return;

    const auto legacy = legacyPresetsOptions (-1).getDefaultFile();
    if (! isRegularFile (legacy))
        return;

    juce::StringArray lines;
    {
        auto readOptions = legacyPresetsOptions (juce::PropertiesFile::Options().millisecondsBeforeSaving);
        readOptions.doNotSave = true;
        const auto legacySettings = SettingsFiles::open (readOptions);
        if (! legacySettings->containsKey (legacyFavouritesKey))
            return;

        lines.addLines (legacySettings->getValue (legacyFavouritesKey));
        lines.removeEmptyStrings (true);
        lines.removeDuplicates (true);
    }

    int kept = 0, already = 0, outside = 0, missing = 0;
    juce::String message;

    for (const auto& line : lines)
    {
        if (! juce::File::isAbsolutePath (line))
        {
            ++outside;
            continue;
        }

        const juce::File file (line);
        if (q7384p::KRBankStore::bankRelativePath (file).isEmpty())
            ++outside;
        else if (! isRegularFile (file))
            ++missing;
        else if (q7384p::KRBankStore::isFavourite (file))
        {
            ++kept;
            ++already;
        }
        else
        {
            // Another instance may star the same preset between the look and the toggle, which
            // then takes the star away again: a second toggle puts it back.
            auto starred = q7384p::KRBankStore::addFavourite (file, message);
            if (message.isEmpty() && ! starred)
                starred = q7384p::KRBankStore::addFavourite (file, message);
            if (message.isNotEmpty())
                break;
            if (starred)
                ++kept;
        }
    }

    if (message.isNotEmpty())
    {
        logMigration (" stopped after " + juce::String (kept) + " kept: " + message);
        return;
    }

    {
        const auto globals = GlobalSettingsFile::open();
        globals->setValue (GlobalSettingsFile::favouritesMigratedKey, 1);
        if (! SettingsFiles::saveNow (*globals))
        {
            logMigration (": the marker could not be written, so the pass runs again at the next start "
                          "(it stars nothing twice).");
            return;
        }
    }

    const auto legacyStillThere = isRegularFile (legacy);
    logMigration (": " + juce::String (lines.size()) + " in "
                  + (legacyStillThere ? legacy.getFileName() : juce::String ("(no old file)")) + ", "
                  + juce::String (kept) + " kept (" + juce::String (already) + " already starred), "
                  + juce::String (outside + missing) + " dropped (" + juce::String (outside)
                  + " outside the bank, " + juce::String (missing) + " file missing).");

    if (legacyStillThere)
    {
        const auto legacySettings = SettingsFiles::open (legacyPresetsOptions (-1));
        if (legacySettings->containsKey (legacyFavouritesKey))
        {
            legacySettings->removeValue (legacyFavouritesKey);
            if (! SettingsFiles::saveNow (*legacySettings))
                logMigration (": the old favourites key could not be deleted (the marker still stops a second move).");
        }
    }
}

void migrateLegacySettingsFilesCallback() { migrateLegacySettingsFiles(); }
void migrateLegacyFavouritesCallback()    { migrateLegacyFavourites(); }
