/*
 * Moves settings files from two older folders into the Settings folder, carries the old favourites
 * list over to the bank's favourites, and loads two interface switches into shared flags. The file
 * move has to come before the favourites pass, which looks for the old list only in the Settings
 * folder; run first, the pass would find nothing there and end without its marker, so a later
 * start tries again. Both can run at every start: a moved file is gone from its old folder, and
 * the marker ends the favourites pass at once. Neither reports a failure to its caller.
 */
#include "StartupJobs.h"
#include "GlobalSettingsFile.h"
#include "KRBankStore.h"
#include "ReadWholeFile.h"
#include "SettingsFiles.h"
#include "shared/Identifiers.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

// Far above any settings file of the product; a bigger file is not one of ours and stays put.
constexpr juce::int64 movedFileLimitBytes = 8 * 1024 * 1024;

void logMove (const juce::File& file, const juce::String& text)
{
    juce::Logger::writeToLog (ProductStrings::folderName + " settings move: " + file.getFileName() + " from "
                              + file.getParentDirectory().getFullPathName() + text);
}

// The caller reads errno after a false result, so a hook that stands in for the rename must set it
// to EXDEV to bring about the copy.
bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    if (const auto& hook = settingsMoveHooks().rename)
        return hook (from, to);
    return q7384p::KRBankStore::renameNoReplace (from, to);
}

// The inode tells a file put in place by a rename from the one that was read; size and
// modification time, down to the nanosecond, tell a change made in place.
bool sameFileAsRead (const juce::File& file, const struct stat& read)
{
    struct stat now;
    return ::stat (file.getFullPathName().toRawUTF8(), &now) == 0 && now.st_dev == read.st_dev
        && now.st_ino == read.st_ino && now.st_size == read.st_size
        && now.st_mtim.tv_sec == read.st_mtim.tv_sec && now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
}

// A rename cannot cross file systems: the bytes are written as a new file in the Settings folder
// (flushed, and given the name only while it is free), read back, and only then does the old
// file go. Any failure before that leaves the old file as it was. Answers what was done, for the
// log.
juce::String moveAcrossFileSystems (const juce::File& from, const juce::File& to)
{
    juce::MemoryBlock bytes;
    struct stat source;
    if (! readWholeFile (from, movedFileLimitBytes, bytes, source))
        return " could not be read; it stays where it is.";

    if (! q7384p::KRBankStore::writeNewFile (to, bytes))
        return to.exists() ? " was not copied: a file of that name appeared in the Settings folder; it stays where it is."
                           : " could not be copied into " + to.getParentDirectory().getFullPathName() + "; it stays where it is.";

    juce::MemoryBlock copy;
    struct stat copied;
    if (! readWholeFile (to, movedFileLimitBytes, copy, copied) || copy != bytes)
        return " was copied, but the copy does not read back as the old file; both stay.";
    if (! sameFileAsRead (from, source))
        return " changed while it was copied; both stay, and the copy is the one read from now on.";

    if (::unlink (from.getFullPathName().toRawUTF8()) != 0)
        return " was copied to " + to.getParentDirectory().getFullPathName() + ", on another file system, but could not be removed ("
             + juce::String (std::strerror (errno)) + "); the copy is the one read from now on.";
    return " was copied to " + to.getParentDirectory().getFullPathName() + ", on another file system, and the old file removed.";
}
} // namespace

SettingsMoveHooks& settingsMoveHooks()
{
    static SettingsMoveHooks hooks;
    return hooks;
}

//==================================================================================================
void loadGlobalUiFlags()
{
    // An absent key leaves tooltips off and the wheel on, and odd values fall to the same side: a
    // stored 2 gives tooltips off, because only 1 turns them on, but the wheel on, because only 0
    // turns it off.
    const auto tooltip = GlobalSettingsFile::open()->getIntValue (GlobalSettingsFile::tooltipKey, 0);
    SharedFlags::tooltipsOn.exchange (tooltip == 1 ? 1 : 0);

    const auto wheel = GlobalSettingsFile::open()->getIntValue (GlobalSettingsFile::wheelKey, 1);
    SharedFlags::wheelOn.exchange (wheel != 0 ? 1 : 0);
}

void migrateLegacySettingsFiles()
{
    const auto target = SettingsFiles::settingsFolder();
    const auto pattern = ProductStrings::folderName + "_*.settings";

    // The product folder goes first, so when both folders hold a file of one name, its file is
    // moved and the maker folder's one stays behind.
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
            if (destination == juce::File() || destination.existsAsFile())
                continue;

            // A false result need not set errno; a leftover EXDEV from an earlier call would then
            // send a file to the copy for the wrong reason.
            errno = 0;
            if (renameWithoutReplacing (file, destination) || errno != EXDEV)
                continue;

            // Another file system: without this the file would stay behind at every start.
            logMove (file, moveAcrossFileSystems (file, destination));
        }
    }
}

// Sets the stars first, then the marker, and deletes the old key last, so it can be cut off at any
// point. A stop before the marker repeats the pass at the next start, where presets starred by
// then are only counted.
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
        // With doNotSave set, nothing in this block can write the old file, and the block lets it
        // go before any star is set.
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
        // juce::File expects an absolute path, so a relative line is sorted out before one is
        // built; it counts as outside the bank.
        if (! juce::File::isAbsolutePath (line))
        {
            ++outside;
            continue;
        }

        const juce::File file (line);
        // The bank test comes first, so a file that is both outside and missing counts once, as
        // outside.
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
        // A failed save drops the pending value, so the destructor cannot write the marker after
        // the log has said it is not there.
        if (! SettingsFiles::saveNow (*globals))
        {
            logMigration (": the marker could not be written, so the pass runs again at the next start "
                          "(it stars nothing twice).");
            return;
        }
    }

    // Of 10 lines with 2 outside, 1 missing and 3 starred before, the log says 7 kept (3 already
    // starred) and 3 dropped.
    const auto legacyStillThere = isRegularFile (legacy);
    logMigration (": " + juce::String (lines.size()) + " in "
                  + (legacyStillThere ? legacy.getFileName() : juce::String ("(no old file)")) + ", "
                  + juce::String (kept) + " kept (" + juce::String (already) + " already starred), "
                  + juce::String (outside + missing) + " dropped (" + juce::String (outside)
                  + " outside the bank, " + juce::String (missing) + " file missing).");

    if (legacyStillThere)
    {
        // The marker is on disk by now, so a failed deletion leaves only a key this pass no longer
        // reads. A damaged file opens as empty defaults: the key is not found and the file stays
        // untouched.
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
