/*
 * Checks how the preset store turns names, relative paths and environment variables into file
 * locations, and how it fills, counts and edits what lies there. The path tests are tables of
 * inputs and expected results that compare paths as text, so nothing has to exist on disk. Tests
 * of the XDG variables change the process environment through a scope guard, which undoes each
 * case before the next one starts. Seeding and counting work on real files in a scratch folder,
 * and the last test edits XML in memory.
 */
#include "StoreTestSupport.h"

#include <cstdlib>

using q7384p::KRBankStore;

namespace
{
// Sets an environment variable for one scope and puts the old value back afterwards.
struct ScopedEnvironment
{
    // The old value is copied before the variable is changed, because the pointer from getenv may
    // no longer be valid after setenv or unsetenv. A null value unsets the variable for the scope.
    ScopedEnvironment (const char* variable, const char* value) : name (variable)
    {
        if (const auto* old = std::getenv (variable))
            previous = old;
        // Tells a variable that was unset from one that was set to an empty string; previous is
        // empty in both cases.
        hadValue = std::getenv (variable) != nullptr;
        value != nullptr ? ::setenv (variable, value, 1) : ::unsetenv (variable);
    }

    ~ScopedEnvironment() { hadValue ? ::setenv (name, previous.c_str(), 1) : ::unsetenv (name); }

    // Held as a pointer and read again by the destructor, so the string must outlive the guard.
    // The callers here pass literals.
    const char* name;
    std::string previous;
    bool hadValue = false;
};

juce::String presetName (const juce::String& stem) { return stem + ProductStrings::presetExtension; }
} // namespace

TEST (CheckedJoin, RefusesNamesThatWouldLeaveTheFolder)
{
    const juce::File folder ("/x/y/");
    // An empty result stands for the invalid juce::File, whose full path is "". Only the whole
    // names "." and ".." are special, so "..a" is joined, while a slash or backslash anywhere
    // refuses the name.
    const struct { juce::String name; juce::String result; } cases[] {
        { "z",       "/x/y/z" },
        { "z.Q7384Preset", "/x/y/z.Q7384Preset" },
        { "a~",      "/x/y/a~" },
        { "..a",     "/x/y/..a" },
        { "~x",      "/x/y/~x" },    // an ordinary character here: the join is by text
        { "~",       "/x/y/~" },
        { "..",      "" },
        { ".",       "" },
        { "a/b",     "" },
        { "/etc",    "" },
        { "a\\b",    "" },
        { "",        "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KRBankStore::siblingWithName (folder, c.name).getFullPathName(), c.result) << "name: '" << c.name << "'";

    // An invalid folder gives an invalid file instead of a path made from the name alone. The file
    // system root must not produce a doubled slash.
    EXPECT_EQ (KRBankStore::siblingWithName (juce::File(), "z"), juce::File());
    EXPECT_EQ (KRBankStore::siblingWithName (juce::File ("/"), "z").getFullPathName(), "/z");
}

TEST (BankPaths, RelativePathsNameOnlyFilesInsideTheBank)
{
    const auto root = KRBankStore::presetBankRoot();
    const auto kick = root.getChildFile ("Drums").getChildFile (presetName ("Kick"));

    // An empty File means refused. "a/../b" is refused although it would end up inside the bank,
    // so ".." is not resolved first. The "~" results are built as text because getChildFile would
    // take a leading "~" for the home folder.
    const struct { juce::String path; juce::File file; } resolved[] {
        { "Drums/" + presetName ("Kick"), kick },   // whether or not it exists
        { presetName ("a"),               root.getChildFile (presetName ("a")) },
        { "a/../" + presetName ("b"),     {} },
        { "/" + presetName ("a"),         {} },
        { "a//b",                         {} },
        { "a/",                           {} },
        { "./a",                          {} },
        { "~/a",                          juce::File (root.getFullPathName() + "/~/a") },
        { "~x/a",                         juce::File (root.getFullPathName() + "/~x/a") },
        { "",                             {} },
    };
    for (const auto& c : resolved)
        EXPECT_EQ (KRBankStore::resolveBankRelativePath (c.path), c.file) << "path: '" << c.path << "'";

    // The opposite direction, where "" means the file has no bank path: the root itself, files
    // outside it, and folders with a line break or backslash in their name.
    const struct { juce::File file; juce::String path; } relative[] {
        { kick,                                                   "Drums/" + presetName ("Kick") },
        { root,                                                   "" },
        { root.getParentDirectory().getChildFile ("elsewhere"),   "" },
        { root.getChildFile ("line\nbreak").getChildFile ("p"),   "" },
        { root.getChildFile ("back\\slash").getChildFile ("p"),   "" },
        { juce::File (root.getFullPathName() + "/~d/p"),          "~d/p" },
        { juce::File(),                                           "" },
    };
    for (const auto& c : relative)
        EXPECT_EQ (KRBankStore::bankRelativePath (c.file), c.path) << c.file.getFullPathName();
}

TEST (BankPaths, BankRootFollowsTheUsersDataFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    const juce::String tail = "/Korrindel/Q7384 Velloran/Presets";

    // Only an absolute path, "~" or "~/..." is accepted. Another user's home, a relative path, an
    // empty value and an unset variable all lead to the .local/share default.
    const struct { const char* dataHome; juce::String root; } cases[] {
        { "/srv/data",  "/srv/data" + tail },
        { "~/d",        home + "/d" + tail },
        { "~",          home + tail },
        { "data",       home + "/.local/share" + tail },   // relative: ignored
        { "~other/d",   home + "/.local/share" + tail },
        { "",           home + "/.local/share" + tail },
        { nullptr,      home + "/.local/share" + tail },
    };

    for (const auto& c : cases)
    {
        // Lives for one pass of the loop, so it must be declared before the call that reads the
        // variable.
        const ScopedEnvironment environment ("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ (KRBankStore::computeBankRoot().getFullPathName(), c.root) << (c.dataHome != nullptr ? c.dataHome : "(unset)");
    }
}

TEST (BankPaths, FactoryFoldersAreTheSystemsSharedDataFolders)
{
    const juce::String tail = "/Korrindel/Q7384 Velloran/Presets";
    // Order counts, since seeding uses the first folder that exists. In the first case "relative"
    // is dropped and the second "/opt/a" is a duplicate, which leaves /opt/a and /opt/b.
    const struct { const char* dataDirs; juce::StringArray folders; } cases[] {
        { "/opt/a:relative:/opt/b:/opt/a", { "/opt/a" + tail, "/opt/b" + tail } },
        { "",                              { "/usr/local/share" + tail, "/usr/share" + tail } },
        { nullptr,                         { "/usr/local/share" + tail, "/usr/share" + tail } },
    };

    for (const auto& c : cases)
    {
        const ScopedEnvironment environment ("XDG_DATA_DIRS", c.dataDirs);
        juce::StringArray folders;
        for (const auto& f : KRBankStore::factoryPresetFolders())
            folders.add (f.getFullPathName());
        EXPECT_EQ (folders, c.folders) << (c.dataDirs != nullptr ? c.dataDirs : "(unset)");
    }
}

using BankFolder = ScratchFolder;

TEST_F (BankFolder, SeedingCopiesTheFirstFactoryFolderAndNeverAUsersFile)
{
    const auto valid = presetBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Q7384Velloran fmt=\"1\"/>");
    const auto first = file ("local/Presets"), second = file ("system/Presets"), root = file ("bank");

    writeBytes (first.getChildFile ("Drums").getChildFile (presetName ("Kick")), valid);
    writeBytes (first.getChildFile (presetName ("Mine")), valid);
    writeBytes (first.getChildFile (presetName (".hidden")), valid);
    writeBytes (first.getChildFile (".cache").getChildFile (presetName ("inHidden")), valid);
    writeBytes (first.getChildFile (presetName ("Junk")), "not a preset", 12);
    writeBytes (first.getChildFile ("readme.txt"), "text", 4);
    writeBytes (second.getChildFile (presetName ("OnlyInSecond")), valid);

    // Deliberately not a valid preset: a user's file has to survive whatever it contains.
    writeBytes (root.getChildFile (presetName ("Mine")), "user's own", 10);

    // The result is the number of files copied. The absent folder is skipped and the first
    // existing one is used: Kick is copied, Mine is already taken, and the hidden, invalid and
    // non-preset files are left out, which gives 1.
    EXPECT_EQ (KRBankStore::seedBank (root, { file ("absent/Presets"), first, second }), 1);

    EXPECT_EQ (bytesOf (root.getChildFile ("Drums").getChildFile (presetName ("Kick"))), valid);
    EXPECT_EQ (bytesOf (root.getChildFile (presetName ("Mine"))), juce::MemoryBlock ("user's own", 10));

    // Lists hidden files too, so a wrongly copied one would show up here. Sorting is needed
    // because directory order is not fixed.
    juce::StringArray present;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles))
        present.add (entry.getFile().getRelativePathFrom (root));
    present.sort (false);
    EXPECT_EQ (present, juce::StringArray ("Drums/" + presetName ("Kick"), presetName ("Mine")));

    // A factory folder that is the bank itself is passed over.
    EXPECT_EQ (KRBankStore::seedBank (root, { root, second }), 1);
    // The bank already held files by then, so seeding is not limited to an empty bank.
    EXPECT_TRUE (root.getChildFile (presetName ("OnlyInSecond")).existsAsFile());
}

TEST_F (BankFolder, ContentsAreCountedWithoutHiddenFilesOrLinkedFolders)
{
    writeBytes (file ("a" + ProductStrings::presetExtension), "1", 1);
    writeBytes (file ("sub/b" + ProductStrings::presetExtension), "1", 1);
    writeBytes (file ("notes.txt"), "1", 1);
    writeBytes (file (".hidden" + ProductStrings::presetExtension), "1", 1);
    writeBytes (file (".hiddenFolder/c" + ProductStrings::presetExtension), "1", 1);
    // Lies beside the scratch folder and is reached only through the link made next. Following
    // that link would raise the preset count from 2 to 3.
    writeBytes (file ("../outside-" + folder.getFileName() + "/d" + ProductStrings::presetExtension), "1", 1);
    ASSERT_TRUE (folder.getSiblingFile ("outside-" + folder.getFileName()).createSymbolicLink (file ("link"), true));

    // Starting at -1 makes the test fail if the call leaves either count unset.
    int presets = -1, others = -1;
    KRBankStore::countFolderContents (folder, presets, others);
    EXPECT_EQ (presets, 2);
    EXPECT_EQ (others, 1);

    // A path that is not a folder must reset both counts, which still hold 2 and 1 from the call
    // before.
    KRBankStore::countFolderContents (file ("notes.txt"), presets, others);
    EXPECT_EQ (presets, 0);
    EXPECT_EQ (others, 0);
    // Outside the scratch folder, so it is removed here by hand.
    folder.getSiblingFile ("outside-" + folder.getFileName()).deleteRecursively();
}

TEST (ExtraChildren, OneChildPerIdAfterSetting)
{
    const auto root = juce::parseXML ("<Q7384Velloran><EXTRA id=\"x\" value=\"old\"/><EXTRA id=\"note\" value=\"1\"/>"
                                      "<extra id=\"note\" value=\"2\"/><EXTRA id=\"NOTE\" value=\"3\"/></Q7384Velloran>");
    ASSERT_NE (root, nullptr);

    // The first "note" takes the new value in place and the second, under the lower-case tag, is
    // removed. "NOTE" is a different id and stays, and "fresh" has no match, so it is appended at
    // the end.
    KRBankStore::setExtraChild (*root, "note", "new");   // tags in any case, ids exactly
    KRBankStore::setExtraChild (*root, "fresh", "v");
    EXPECT_EQ (root->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Q7384Velloran><EXTRA id=\"x\" value=\"old\"/><EXTRA id=\"note\" value=\"new\"/>"
               "<EXTRA id=\"NOTE\" value=\"3\"/><EXTRA id=\"fresh\" value=\"v\"/></Q7384Velloran>");
}
