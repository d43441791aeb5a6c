#include "KRBankStore.h"
#include "shared/Identifiers.h"

// Before the bank browser saves, the store decides where the preset goes and whether the save may
// happen at all. These checks only read the file system; the writer catches what changes between
// the check and the write (SAVE AS writes with noReplace, a SAVE under a new name moves with
// renameNoReplace).

namespace q7384p
{
namespace
{
// The name rules' limit: a file name of at most 242 bytes, extension included.
int nameLimitBytes()
{
    return 242 - (int) ProductStrings::presetExtension.getNumBytesAsUTF8();
}

juce::String capitalised (const juce::String& sentence)
{
    return sentence.substring (0, 1).toUpperCase() + sentence.substring (1);
}

KRBankStore::SaveTarget refused (const juce::String& problem)
{
    return { {}, {}, problem };
}

// A validated name always joins; were it ever refused, the separator sentence is the true one.
KRBankStore::SaveTarget unjoinable()
{
    return refused (capitalised (KRBankStore::validateName ("/")));
}

bool samePath (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName() == b.getFullPathName();
}
} // namespace

//==================================================================================================
juce::int64 KRBankStore::modificationTimeMs (const juce::File& file)
{
    const auto stamp = FileStamp::of (file);
    return stamp.exists ? stamp.modifiedMs() : 0;
}

juce::String KRBankStore::findCaseVariant (const juce::File& file)
{
    const auto name = file.getFileName();
    if (name.isEmpty())
        return {};

    juce::String variant;
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*",
                                                            juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::yes))
    {
        const auto other = entry.getFile().getFileName();
        if (other != name && other.equalsIgnoreCase (name))
            variant = other;
    }
    return variant;
}

bool KRBankStore::changedOnDisk (const juce::File& file, juce::int64 rememberedTime)
{
    if (rememberedTime == 0)
        return false;
    // A case variant beside the file may be what the file manager made of it, or what another
    // instance saved: either way the file is no longer the one that was loaded.
    return modificationTimeMs (file) != rememberedTime || findCaseVariant (file).isNotEmpty();
}

juce::String KRBankStore::loadedFolderGoneMessage (const juce::File& loadedFile)
{
    if (! loadedFile.getParentDirectory().isDirectory())
        return "The folder that held the loaded preset was renamed, moved or deleted outside Q7384. "
               "Q7384 does not guess which folder it became. Open the preset again, or use SAVE AS.";
    if (loadedFile.isDirectory())
        return "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS.";
    return "The loaded preset's file is gone (moved or deleted outside Q7384). Use SAVE AS.";
}

KRBankStore::SaveTarget KRBankStore::saveOverProblem (const juce::File& loadedFile, juce::int64 loadedTime,
                                                      const juce::File& folder, bool saveAs,
                                                      const juce::String& name)
{
    const auto loadedPathIsEmpty = loadedFile.getFullPathName().isEmpty();
    const auto fileName = name + ProductStrings::presetExtension;
    const auto nameProblem = [&name] { return capitalised (validateName (name)); };

    if (saveAs)
    {
        if (const auto problem = nameProblem(); problem.isNotEmpty())
            return refused (problem);

        const auto target = siblingWithName (folder, fileName);
        if (target == juce::File())
            return unjoinable();
        if (! loadedPathIsEmpty && samePath (target, loadedFile))
            return refused ("That IS the loaded preset. Use SAVE.");
        if (target.existsAsFile())
            return refused ("\"" + name + "\" is taken here. Pick another name, or rename the other one first.");
        // A link that leads to no file still holds the name: the write that never replaces would fail.
        if (target.isSymbolicLink())
            return refused ("\"" + name + "\" is taken here by a symbolic link that leads to no preset. "
                            "Pick another name, or remove the link first.");
        return { target, {}, {} };
    }

    // A loaded preset whose old name breaks today's rules can still be saved over under that name.
    bool sameName = false;
    if (! loadedPathIsEmpty && name == loadedFile.getFileNameWithoutExtension())
    {
        if ((int) name.getNumBytesAsUTF8() > nameLimitBytes())
            return refused ("That preset's file name is too long to save over (the limit is "
                            + juce::String (nameLimitBytes()) + " bytes). Use SAVE AS.");
        sameName = true;
    }

    if (! sameName)
        if (const auto problem = nameProblem(); problem.isNotEmpty())
            return refused (problem);

    if (loadedPathIsEmpty)
        return refused ("Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");

    if (! loadedFile.existsAsFile())
        return refused (loadedFolderGoneMessage (loadedFile));

    if (loadedTime != 0 && (modificationTimeMs (loadedFile) != loadedTime || findCaseVariant (loadedFile).isNotEmpty()))
        return refused ("Changed on disk since you loaded it (another instance, or the file manager). "
                        "Reload it, or use SAVE AS.");

    const auto target = sameName ? loadedFile : siblingWithName (loadedFile.getParentDirectory(), fileName);
    if (target == juce::File())
        return unjoinable();

    if (! samePath (target, loadedFile))
    {
        if (target.existsAsFile())
            return refused ("Renaming to \"" + name + "\" would overwrite an existing preset. Rename or delete it first.");
        // The Default stays where it is: the preset goes to the new name beside it.
        if (samePath (loadedFile, defaultPresetFile()))
            return { target, {}, {} };
        return { target, loadedFile, {} };
    }

    return { target, {}, {} };
}
} // namespace q7384p
