#pragma once

#include "Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class PluginProcessor;

namespace q7384p
{
// The preset store: preset files and the bank folder, the rules for names, tags and notes, and
// the guarded read and atomic write every preset file goes through. A class of static functions;
// no instance exists. Its definitions are spread over files by concern: the preset record and
// file in KRBankStore.cpp, the bank folder in BankFolder.cpp, the name rules in NameRules.cpp,
// the file primitives in SafeFileWriting.cpp, the favourites in Favourites.cpp and the save
// target checks in SaveTargetChecks.cpp.
class KRBankStore
{
public:
    KRBankStore() = delete;

    // Put in front of a channel-mode word to form the mode suffix of a preset name.
    static inline const juce::String modeSeparator { juce::String::fromUTF8 (" \xe2\x80\x94 ") };
    // Joins the favourites list into one settings value.
    static inline const juce::String newline { "\n" };

    //==============================================================================================
    // Preset record and preset file
    struct ExtraStateKey
    {
        juce::String key;
        bool defaultKeepsStored;   // the Default keeps the value already stored in it for this key
    };

    static const std::vector<ExtraStateKey>& extraStateKeys();
    static std::optional<ExtraStateKey> findExtraStateKey (const juce::String& id);

    static bool writePreset (const juce::File& target, const Preset& preset,
                             PluginProcessor* processor, bool noReplace);
    static bool readPreset (const juce::File& file, Preset& out);
    static bool writeMetadata (const juce::File& file, const juce::String& note, const juce::StringArray& tags);
    static bool writeRenamed (const juce::File& file, const Preset& preset);
    static void setExtraChild (juce::XmlElement& root, const juce::String& id, const juce::String& value);

    static juce::String parameterValueText (const juce::RangedAudioParameter& parameter, float value);
    static juce::String fallbackValueText (double value);

    static juce::String mapLegacyParameterId (const juce::String& id);
    static int readVersionCode (const juce::XmlElement& element);
    static void ignoreVersionCodeInState (std::map<juce::String, float>& values, int fromVersion);
    static void ignoreVersionCodeInXml (juce::XmlElement& document, int fromVersion);

    static juce::String joinTags (const juce::StringArray& tags);
    static juce::StringArray parseTagList (const juce::String& text);

    static juce::String modeSuffix (int mode);
    static juce::String applyModeSuffix (const juce::String& name, bool append, int mode);
    static juce::String applyModeNote (const juce::String& note, bool append, int mode);

    //==============================================================================================
    // Bank folder, Default preset and factory seeding
    // The user's data folder: $XDG_DATA_HOME when it is an absolute path ("/...", "~", "~/..."),
    // else "~/.local/share". Read afresh on every call. Everything of the product that lives among
    // the user's data (the bank, the Trash, the user guides) is found through this one rule.
    static juce::File userDataFolder();
    static juce::File computeBankRoot();
    static juce::File presetBankRoot();
    static juce::Array<juce::File> factoryPresetFolders();
    static int seedBank (const juce::File& root, const juce::Array<juce::File>& factoryFolders);

    static juce::File defaultPresetFile();
    static juce::String defaultPresetProblem (const juce::File& target);
    static int readDefaultWindowWidth();
    static bool writeDefaultWindowSize (int width, std::initializer_list<bool> flags);
    static bool saveDefaultWindowSize (int width, bool flag);

    static juce::String bankRelativePath (const juce::File& file);
    static juce::File resolveBankRelativePath (const juce::String& path);

    // The one checked join of the store: the entry called name directly inside folder, or an empty
    // file when name is empty, ".", ".." or holds a separator; a leading "~" is an ordinary
    // character. Every path built from a name that came from a user, a file on disk or a host
    // state is built with it.
    static juce::File siblingWithName (const juce::File& folder, const juce::String& name);

    static void countFolderContents (const juce::File& folder, int& presets, int& others);

    //==============================================================================================
    // Favourites: bank-relative paths in the globals settings file, compared ignoring letter case
    // and read and written whole by every call (Favourites.cpp). Message thread. Operations with
    // side effects clear message first and put the user's sentence of a failure into it.
    static juce::StringArray readFavourites();
    static juce::StringArray favourites();
    static bool writeFavourites (const juce::StringArray& list);
    static bool isFavourite (const juce::File& preset);
    // Toggles the star; answers whether the preset is starred afterwards.
    static bool addFavourite (const juce::File& preset, juce::String& message);
    // Entries rewritten; minus the entries that could not follow when to is outside the bank.
    static int followFavouriteMove (const juce::File& from, const juce::File& to, juce::String& message);
    static int removeFavourite (const juce::File& presetOrFolder, juce::String& message);
    static int pruneMissingFavourites (bool enabled);
    static juce::Array<juce::File> existingFavourites();
    // The order of the favourites view: true when a is listed before b.
    static bool favouriteOrder (const juce::File& a, const juce::File& b);

    //==============================================================================================
    // Save target checks (SaveTargetChecks.cpp): where SAVE and SAVE AS put the preset, or why not.
    struct SaveTarget
    {
        juce::File target;       // empty when refused
        juce::File renameFrom;   // SAVE under a new name: write here first, then move to target
        juce::String problem;    // the refusal sentence; empty when the save may go ahead
    };

    static SaveTarget saveOverProblem (const juce::File& loadedFile, juce::int64 loadedTime,
                                       const juce::File& folder, bool saveAs, const juce::String& name);
    static bool changedOnDisk (const juce::File& file, juce::int64 rememberedTime);
    static juce::String findCaseVariant (const juce::File& file);
    static juce::String loadedFolderGoneMessage (const juce::File& loadedFile);
    // The one file time of the store, in milliseconds since 1970 (0 when missing), taken from stat
    // to the millisecond where JUCE's own file times are whole seconds: every "changed since"
    // decision (the save checks, the bank index and its fingerprint, the folder stamp, the loaded
    // preset's record) compares this, so two of them never disagree about an untouched file.
    static juce::int64 modificationTimeMs (const juce::File& file);

    //==============================================================================================
    // Name, tag and note rules. Validators answer empty for accepted input, else the sentence.
    static constexpr int maxNoteLength = 200;   // characters of a description, ends trimmed
    static constexpr int maxTagCount = 12;
    static constexpr int maxTagLength = 24;     // characters of one tag
    static juce::String validateName (const juce::String& name);
    static bool isTempFileName (const juce::String& name);
    static juce::String validateTag (const juce::String& tag);
    static juce::String validateTagList (const juce::String& text);
    static juce::String noteOverLengthMessage (const juce::String& note);
    static juce::String foldForSearch (const juce::String& text);
    static juce::StringArray splitSearchWords (const juce::String& text);
    static bool matchesSearchWord (const juce::String& word, const juce::String& foldedText,
                                   const juce::StringArray& foldedTags);
    static juce::String sanitiseDisplayText (const juce::String& text);

    //==============================================================================================
    // Safe file writing
    static std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file);
    static int xmlNestingDepth (const char* text, int length);
    static bool writeFileAtomically (const juce::File& target, const juce::XmlElement& document,
                                     juce::int64 expectedTime, juce::int64 expectedSize, bool noReplace);
    static bool rewritePresetFile (const juce::File& file, std::function<bool (juce::XmlElement&)> step);
    static bool renameNoReplace (const juce::File& from, const juce::File& to);
    // Writes the bytes as a new file: a temporary file beside it reaches the disk and takes the
    // name only while the name is free. False, with nothing left behind, otherwise.
    static bool writeNewFile (const juce::File& target, const juce::MemoryBlock& bytes);
    static juce::String presetFileProblem (const juce::File& file);
    static juce::Result collectMissingFolders (const juce::File& folder);

    // Seams for the tests of the write path; the product leaves them empty. Set them only while
    // no other thread writes presets.
    struct WriteHooks
    {
        // Runs when the temporary file is complete, just before the target is replaced. Returning
        // false stops the write there, as a crash or a refused rename would.
        std::function<bool (const juce::File& temporary, const juce::File& target)> beforeReplace;
        // Makes renameNoReplace take the path of a file system without RENAME_NOREPLACE.
        bool renameFlagUnsupported = false;
    };
    static WriteHooks& writeHooks();

private:
    // What stat says of a file: "unchanged since read" compares these, in nanoseconds, since JUCE
    // gives file times in whole seconds on Linux.
    struct FileStamp
    {
        bool exists = false;
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = 0, modifiedNs = 0;

        static FileStamp of (const juce::File& file);
        juce::int64 modifiedMs() const noexcept { return modifiedNs / 1000000; }
        bool operator== (const FileStamp& other) const noexcept;
    };

    // The bytes of a preset file read through the guarded reader, with the stamp of its descriptor.
    struct ReadFile
    {
        juce::MemoryBlock bytes;
        FileStamp stamp;
    };

    static bool readPresetBytes (const juce::File& file, ReadFile& out);
    static std::unique_ptr<juce::XmlElement> readPresetXmlTwice (const juce::File& file);
    static std::unique_ptr<juce::XmlElement> parsePresetBytes (const juce::MemoryBlock& bytes);
    static bool stillAsRead (const juce::File& file, const ReadFile& read);
    static bool writeBytesAtomically (const juce::File& target, const juce::MemoryBlock& bytes,
                                      const std::function<bool()>& targetStillAsExpected, bool noReplace);
};
} // namespace q7384p
