#include "SettingsFiles.h"
#include "KRBankStore.h"
#include "ReadWholeFile.h"
#include "XmlSafety.h"
#include "shared/Identifiers.h"

#include <cstring>
#include <sys/stat.h>

namespace
{
const juce::String makerFolder { "Korrindel" };

// Far above any settings file of the product (a favourites list of many thousand presets stays
// below a megabyte); a bigger file is not one of ours.
constexpr juce::int64 settingsReadLimitBytes = 8 * 1024 * 1024;
// The writer nests two levels (PROPERTIES, VALUE) and a value that is itself XML adds its own.
constexpr int maxSettingsNesting = 64;
// Names tried for a damaged file kept aside before giving up and leaving it in place.
constexpr int maxDamagedCopies = 100;

juce::File userDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File folderBelow (const juce::File& base, const juce::String& relativePath)
{
    return juce::File (base.getFullPathName() + "/" + relativePath);
}

// The whole file through a descriptor that cannot block on a pipe or a device.
bool readSettingsBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    struct stat info;
    return readWholeFile (file, settingsReadLimitBytes, bytes, info);
}

// Whether the bytes of a settings file may be handed to JUCE's reader.
bool isSafeSettingsText (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // Only the XML form is ours. JUCE would take the binary forms first, and the compressed one
    // could inflate without limit.
    if (size >= 4 && (std::memcmp (data, "PROP", 4) == 0 || std::memcmp (data, "CPRP", 4) == 0))
        return false;

    // JUCE skips a UTF-8 byte-order mark and decodes the rest as UTF-8; anything else (UTF-16,
    // broken sequences, zero bytes) is no file the product wrote.
    if (size >= 3 && (unsigned char) data[0] == 0xef && (unsigned char) data[1] == 0xbb && (unsigned char) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    if (std::memchr (data, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
        return false;

    return XmlSafety::isSafeToParse (juce::String::fromUTF8 (data, (int) size), maxSettingsNesting);
}

bool pathIsTaken (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;   // a dangling link holds the name too
}

bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// The settings of the file the options name, or null when a file is there that cannot be read
// safely: not a regular file, unreadable, over the size limit, not UTF-8 XML, XML that JUCE's
// parser must not see, or no settings document. damaged tells a regular file of that kind from
// a folder, a pipe or a device in its place.
std::unique_ptr<juce::PropertiesFile> openReadable (const juce::PropertiesFile::Options& options, bool& damaged)
{
    damaged = false;
    const auto file = options.getDefaultFile();

    if (! file.exists())
        return std::make_unique<juce::PropertiesFile> (file, options);

    juce::MemoryBlock bytes;
    const auto readable = readSettingsBytes (file, bytes);

    // An empty file holds nothing to lose and nothing to parse.
    if (readable && bytes.getSize() == 0)
        return std::make_unique<juce::PropertiesFile> (file, options);

    if (readable && isSafeSettingsText (bytes))
        if (auto settings = std::make_unique<juce::PropertiesFile> (file, options); settings->isValidFile())
            return settings;

    damaged = isRegularFile (file);
    return nullptr;
}

// JUCE's writer parses every value that looks like XML to store it as elements, and its reader
// gives back the text of the first element alone: whatever follows it (the rest of a favourites
// list whose first entry reads as an element), a declaration before it and its own spelling of
// the element would be lost. Such a value is stored only when it would come back exactly.
bool isSafeToStore (const juce::String& value)
{
    if (! value.trimStart().startsWithChar ('<'))
        return true;
    if (! XmlSafety::isSafeToParse (value, maxSettingsNesting))
        return false;

    const auto element = juce::parseXML (value);
    return element == nullptr
        || element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) == value;
}
} // namespace

//==================================================================================================
juce::File SettingsFiles::settingsFolder()
{
    return folderBelow (userDataFolder(), makerFolder + "/" + ProductStrings::folderName + "/Settings");
}

juce::File SettingsFiles::legacyProductFolder()
{
    return folderBelow (userDataFolder(), makerFolder + "/" + ProductStrings::folderName);
}

juce::File SettingsFiles::legacyMakerFolder()
{
    return folderBelow (userDataFolder(), makerFolder);
}

juce::PropertiesFile::Options SettingsFiles::optionsFor (const juce::String& applicationName,
                                                         const juce::String& suffix,
                                                         int millisecondsBeforeSaving)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = suffix;
    options.folderName = settingsFolder().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    return options;
}

//==================================================================================================
std::unique_ptr<juce::PropertiesFile> SettingsFiles::open (const juce::PropertiesFile::Options& options, bool* damaged)
{
    bool foundDamaged = false;
    auto settings = openReadable (options, foundDamaged);
    if (damaged != nullptr)
        *damaged = foundDamaged;

    return settings != nullptr ? std::move (settings)
                               : std::make_unique<juce::PropertiesFile> (juce::File(), options);
}

juce::File SettingsFiles::keepDamagedAside (const juce::PropertiesFile::Options& options)
{
    const auto file = options.getDefaultFile();

    for (int attempt = 1; attempt <= maxDamagedCopies; ++attempt)
    {
        // Looked at again right before each try: another instance may have kept it aside and
        // written a good file in its place since, and a good file stays where it is.
        bool damaged = false;
        if (openReadable (options, damaged) != nullptr || ! damaged)
            return {};

        const auto keptAs = q7384p::KRBankStore::siblingWithName (file.getParentDirectory(), file.getFileName() + ".damaged"
                                                                  + (attempt > 1 ? "-" + juce::String (attempt) : juce::String()));
        if (keptAs == juce::File())
            return {};
        if (pathIsTaken (keptAs))
            continue;
        const auto& allow = saveHooks().allowKeepAside;
        if ((allow == nullptr || allow (file)) && q7384p::KRBankStore::renameNoReplace (file, keptAs))
            return keptAs;
        if (! pathIsTaken (keptAs))
            return {};   // the folder refuses the rename: the file stays and reads as defaults
    }
    return {};
}

bool SettingsFiles::saveNow (juce::PropertiesFile& file, bool keepPendingOnFailure)
{
    if (! file.needsToBeSaved())
        return true;

    bool safe = true;
    {
        const juce::ScopedLock lock (file.getLock());
        for (const auto& value : file.getAllProperties().getAllValues())
            safe = safe && isSafeToStore (value);
    }

    const auto& hooks = saveHooks();
    const auto allowed = safe && (hooks.allowSave == nullptr || hooks.allowSave (file.getFile()));

    if (allowed && file.saveIfNeeded())
        return true;

    if (! keepPendingOnFailure || ! safe)
        file.setNeedsToBeSaved (false);
    return false;
}

SettingsFiles::SaveHooks& SettingsFiles::saveHooks()
{
    static SaveHooks hooks;
    return hooks;
}
