/*
 * Finds the user's bank folder, fills a missing one from an installed factory folder, and turns
 * names and bank-relative texts into files and back. Nearly all of it starts from presetBankRoot,
 * which does the finding, creating and seeding on its first call and afterwards returns the folder
 * it settled on. Preset paths are built from there by siblingWithName, one component at a time; a
 * refused path comes back as an empty file, which callers must test for. The Default preset is an
 * ordinary file in that folder, touched here to keep the window width.
 */
#include "KRBankStore.h"
#include "StaleTemporaryFiles.h"
#include "shared/Identifiers.h"

#include <cmath>
#include <cstdlib>

// Where the bank lives, how it is created and filled with the factory presets on first use, the
// Default preset with the editor width kept in it, and the paths that name a preset inside the bank.

namespace q7384p
{
namespace
{
const juce::String makerFolder { "Korrindel" };
const juce::String presetsFolder { "Presets" };
const juce::String presetNoteKey { "kr_q7384_presetnote" };
const juce::String windowSizeOnlyNote {
    "Window size only - no startup sound is stored here yet. Save over this preset to set one." };

// Both limits are accepted widths themselves: 721 and 16384 are read back, 720 and 16385 count as
// no width.
constexpr int minStoredWidth = 721;
constexpr int maxStoredWidth = 16384;

juce::String environment (const char* name)
{
    // An unset variable and an empty one give the same empty string, so callers test only for
    // that.
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

juce::File homeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// An absolute folder from the environment: "/..." as it is, "~" and "~/..." in the home folder;
// anything else (a relative path, "~user") names no folder.
juce::File absoluteFolderFrom (const juce::String& value)
{
    if (value.startsWithChar ('/'))
        return juce::File (value);
    // Dropping the "~" keeps the slash: "~/data" becomes the home path plus "/data", and a bare
    // "~" the home folder itself.
    if (value == "~" || value.startsWith ("~/"))
        return juce::File (homeFolder().getFullPathName() + value.substring (1));
    return {};
}

juce::File productPresetsFolderIn (const juce::File& base)
{
    return juce::File (base.getFullPathName() + "/" + makerFolder + "/" + ProductStrings::folderName + "/" + presetsFolder);
}

// A relative path whose every component goes through the checked join, or an empty file.
juce::File joinRelative (const juce::File& folder, const juce::String& relativePath)
{
    juce::StringArray components;
    // Empty tokens are kept and quotes are ordinary characters, so "a//b" yields an empty
    // component that the checked join refuses. An empty relativePath has no components and gives
    // back folder itself.
    components.addTokens (relativePath, "/", {});

    auto result = folder;
    for (const auto& component : components)
        if ((result = KRBankStore::siblingWithName (result, component)) == juce::File())
            return {};
    return result;
}

bool isPresetFileName (const juce::String& name)
{
    return name.endsWith (ProductStrings::presetExtension);
}
} // namespace

//==================================================================================================
juce::File KRBankStore::userDataFolder()
{
    // A relative XDG_DATA_HOME comes back as an empty file and so falls through to the default,
    // just like an unset one.
    auto data = absoluteFolderFrom (environment ("XDG_DATA_HOME"));
    if (data == juce::File())
        data = juce::File (homeFolder().getFullPathName() + "/.local/share");
    return data;
}

juce::File KRBankStore::computeBankRoot()
{
    return productPresetsFolderIn (userDataFolder());
}

juce::Array<juce::File> KRBankStore::factoryPresetFolders()
{
    // The system's shared data folders in the order the desktop gives them, with the standard
    // pair when it gives none.
    auto dirs = environment ("XDG_DATA_DIRS");
    if (dirs.trim().isEmpty())
        dirs = "/usr/local/share:/usr/share";

    juce::StringArray bases;
    // Empty and relative entries are dropped by the "/" test below. A folder listed twice keeps
    // its first place, which matters because seedBank takes the first usable one.
    bases.addTokens (dirs, ":", {});

    juce::Array<juce::File> folders;
    for (const auto& base : bases)
        if (base.startsWithChar ('/'))
            folders.addIfNotAlreadyThere (productPresetsFolderIn (juce::File (base)));
    return folders;
}

// Returns how many presets were copied. A folder that fails the first test passes the turn to the
// next one; a folder that passes it ends the search, even when nothing could be copied from it.
int KRBankStore::seedBank (const juce::File& root, const juce::Array<juce::File>& factoryFolders)
{
    int copied = 0;

    for (const auto& factory : factoryFolders)
    {
        // The shared folders may include the user's own data folder, which would make the bank its
        // own source.
        if (! factory.isDirectory() || factory.getFullPathName() == root.getFullPathName())
            continue;

        for (const auto& entry : juce::RangedDirectoryIterator (factory, true, "*" + ProductStrings::presetExtension,
                                                                juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            const auto source = entry.getFile();
            const auto relative = source.getRelativePathFrom (factory);
            if (relative.startsWith (".."))
                continue;

            const auto target = joinRelative (root, relative);
            if (target == juce::File() || target.exists() || ! target.isAChildOf (root))
                continue;
            if (! collectMissingFolders (target.getParentDirectory()).wasOk())
                continue;

            // Copied byte for byte, only when the reader would take it, and never over a file of the user.
            ReadFile read;
            // The parse result serves only as a test. The bytes written are the very ones that
            // were parsed, so a source that changes in between cannot slip in unchecked.
            if (readPresetBytes (source, read) && parsePresetBytes (read.bytes) != nullptr
                && writeBytesAtomically (target, read.bytes, {}, true))
                ++copied;
        }

        // One factory folder seeds the bank; a later one is never mixed in.
        break;
    }

    return copied;
}

// The root is settled once per process, and threads that arrive during the first call wait for it.
// Nothing called inside the lambda may call presetBankRoot again, because re-entering the
// initialisation of a static is undefined; that is why seedBank is handed the root.
juce::File KRBankStore::presetBankRoot()
{
    static const juce::File root = []
    {
        const auto folder = computeBankRoot();
        // Only a missing folder is seeded: a bank the user has emptied stays empty instead of
        // getting the factory presets back.
        if (! folder.exists())
        {
            // The outcome is judged by isDirectory below. If the folder could not be made, its
            // path is still returned and kept for the rest of the process.
            collectMissingFolders (folder);
            if (folder.isDirectory())
                seedBank (folder, factoryPresetFolders());
        }
        StaleTemporaryFiles::sweep (folder);
        return folder;
    }();
    return root;
}

//==================================================================================================
juce::File KRBankStore::defaultPresetFile()
{
    return siblingWithName (presetBankRoot(), "Default" + ProductStrings::presetExtension);
}

// Judges by the file's state at the time of the call, not by the error of an earlier write; the
// last sentence covers whatever the two tests do not recognise.
juce::String KRBankStore::defaultPresetProblem (const juce::File& target)
{
    if (target.isDirectory())
        return "The Default is a folder. Remove it.";
    if (target.existsAsFile() && ! target.hasWriteAccess())
        return "The Default is locked. Unlock it.";
    return "Cannot write the Default to the bank.";
}

// Returns 0 for no usable width: no readable document, another root tag, no width child, or a
// value out of range. The first width child decides, even when a later one would be valid.
int KRBankStore::readDefaultWindowWidth()
{
    const auto document = readPresetXml (defaultPresetFile());
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase (ProductStrings::stateType))
        return 0;

    for (const auto* child : document->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (StateKeys::extra)
            || child->getStringAttribute ("id") != StateKeys::windowWidth)
            continue;

        const auto value = child->getDoubleAttribute ("value");
        // Tested before the cast, since converting a NaN or a double beyond the range of int is
        // undefined.
        if (! std::isfinite (value) || std::abs (value) > 1.0e9)
            return 0;

        // The range applies to the rounded value: 720.5 becomes 720 and is refused, 721.5 becomes
        // 722 and is accepted.
        const auto width = (int) std::nearbyint (value);   // halves to even
        return width >= minStoredWidth && width <= maxStoredWidth ? width : 0;
    }

    return 0;
}

bool KRBankStore::writeDefaultWindowSize (int width, std::initializer_list<bool>)
{
    const auto file = defaultPresetFile();

    // An existing Default may hold a startup sound, so only its width child is set. The width is
    // stored as given here; the limits are applied when it is read.
    if (file.existsAsFile())
        return rewritePresetFile (file, [width] (juce::XmlElement& root)
        {
            if (! root.getTagName().equalsIgnoreCase (ProductStrings::stateType))
                return false;
            setExtraChild (root, StateKeys::windowWidth, juce::String (width));
            return true;
        });

    // With no Default yet, the new document carries no sound, only the width and a note that tells
    // the user so.
    juce::XmlElement document (ProductStrings::stateType);
    document.setAttribute ("fmt", 1);
    setExtraChild (document, presetNoteKey, windowSizeOnlyNote);
    setExtraChild (document, StateKeys::windowWidth, juce::String (width));

    // The bank folder can have been deleted since presetBankRoot first ran, and that function will
    // not create it again.
    if (! file.getParentDirectory().isDirectory() && ! collectMissingFolders (file.getParentDirectory()).wasOk())
        return false;
    return writeFileAtomically (file, document, 0, -1, false);
}

bool KRBankStore::saveDefaultWindowSize (int width, bool flag)
{
    return writeDefaultWindowSize (width, { flag });
}

//==================================================================================================
juce::File KRBankStore::siblingWithName (const juce::File& folder, const juce::String& name)
{
    const auto folderPath = folder.getFullPathName();

    // Joined as text: getChildFile would read a leading "~" as a home folder, while here it is an
    // ordinary character of a name that a file manager may well have made.
    if (folderPath.isEmpty() || name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return {};

    // A folder path that ends in a slash, such as "/", must not get a second one.
    const juce::File result (folderPath.endsWithChar ('/') ? folderPath + name : folderPath + "/" + name);
    // Checked again on the finished path: whatever juce::File made of the text, the result must
    // still lie directly in folder.
    return result.getParentDirectory() == juce::File (folderPath) ? result : juce::File();
}

juce::String KRBankStore::bankRelativePath (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    const auto root = presetBankRoot();
    if (! file.isAChildOf (root))
        return {};

    const auto relative = file.getRelativePathFrom (root);
    if (relative.startsWith ("..") || relative.containsChar ('\\'))
        return {};
    // Names with control characters, a line break for one, get no relative path.
    for (auto p = relative.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20)
            return {};

    // Only a path that names the same file again is handed out.
    return resolveBankRelativePath (relative) == file ? relative : juce::String();
}

// The reverse of bankRelativePath. It does not look whether the file exists, so a path saved
// earlier may resolve to a preset that is gone.
juce::File KRBankStore::resolveBankRelativePath (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    juce::StringArray components;
    components.addTokens (path, "/", {});
    // A leading, doubled or trailing slash leaves an empty component, so "/a", "a//b" and "a/" are
    // all refused.
    for (const auto& component : components)
        if (component.isEmpty() || component == "." || component == "..")
            return {};

    const auto root = presetBankRoot();
    const auto file = joinRelative (root, path);
    // A refused join arrives here as an empty file, which is no child of the root and so stays
    // empty.
    return file.isAChildOf (root) ? file : juce::File();
}

void KRBankStore::countFolderContents (const juce::File& folder, int& presets, int& others)
{
    // Reset before the folder test, so the caller gets zeros and not old counts when folder is no
    // folder.
    presets = 0;
    others = 0;
    if (! folder.isDirectory())
        return;

    // Counts files at every depth; subfolders themselves, hidden files and whatever lies behind
    // linked folders are left out.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                            juce::File::FollowSymlinks::no))
        ++(isPresetFileName (entry.getFile().getFileName()) ? presets : others);
}
} // namespace q7384p
