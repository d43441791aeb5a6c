/*
 * Each open reads the shared settings anew; when damage is reported, the file is renamed aside, a
 * notice is stored behind a lock, and a second open supplies the settings.
 */
#include "GlobalSettingsFile.h"
#include "SettingsFiles.h"
#include "shared/Identifiers.h"

namespace
{
juce::CriticalSection& noticeLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::String& pendingNotice()
{
    static juce::String notice;
    return notice;
}
} // namespace

juce::PropertiesFile::Options GlobalSettingsFile::options()
{
    return SettingsFiles::optionsFor (ProductStrings::folderName + "_Globals", "settings", 200);
}

std::unique_ptr<juce::PropertiesFile> GlobalSettingsFile::open()
{
    bool damaged = false;
    auto settings = SettingsFiles::open (options(), &damaged);
    if (! damaged)
        return settings;

    // Left in place, a damaged file would refuse every star and the start-up marker for good.
    const auto keptAs = SettingsFiles::keepDamagedAside (options());
    // No new name means the file could not be moved, so the first object is returned and no notice
    // is stored.
    if (keptAs == juce::File())
        return settings;

    {
        const juce::ScopedLock lock (noticeLock());
        pendingNotice() = damagedNoticeStart + keptAs.getFileName() + damagedNoticeEnd;
    }
    return SettingsFiles::open (options());
}

juce::String GlobalSettingsFile::takeDamagedNotice()
{
    const juce::ScopedLock lock (noticeLock());
    // The exchange empties the text as it is handed out.
    return std::exchange (pendingNotice(), {});
}
