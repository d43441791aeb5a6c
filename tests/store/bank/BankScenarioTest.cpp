/*
 * Takes the preset bank through its first use: seeding from the factory folders, sweeping
 * leftovers of interrupted saves, and keeping the editor width and start values in the Default
 * preset. The seeding and sweeping tests prepare the disk before they call presetBankRoot, because
 * the first such call in a process does the set-up. fillFactoryFolders supplies presets to seed
 * from, and bankContents turns the resulting bank into a sorted list of relative paths to compare.
 */
#include "../StoreTestSupport.h"

// Scenarios that need a bank nobody has touched yet: the bank root is decided, created and
// seeded once per process, so CTest runs each of these in a process and a home of its own.

using q7384p::KRBankStore;
using q7384p::Preset;

namespace
{
const juce::String header { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " };

juce::String presetName (const juce::String& stem) { return stem + ProductStrings::presetExtension; }

juce::MemoryBlock factoryPreset (const juce::String& note)
{
    return presetBlob (header + "<Q7384Velloran fmt=\"1\"><EXTRA id=\"kr_q7384_presetnote\" value=\"" + note + "\"/></Q7384Velloran>");
}

// Gives two factory folders something to offer, so that a wrong choice shows: the first holds a
// preset in a sub-folder and a hidden one, the second a preset found nowhere else.
void fillFactoryFolders()
{
    const auto factories = KRBankStore::factoryPresetFolders();
    ASSERT_GE (factories.size(), 2);
    writeBytes (factories[0].getChildFile ("Drums").getChildFile (presetName ("Kick")), factoryPreset ("local kick"));
    writeBytes (factories[0].getChildFile (presetName (".x")), factoryPreset ("hidden"));
    writeBytes (factories[1].getChildFile (presetName ("Snare")), factoryPreset ("system snare"));
}

// Asking for the root sets the bank up if that has not happened yet. The iterator promises no
// order, so the names are sorted before a test compares them.
juce::StringArray bankContents()
{
    const auto root = KRBankStore::presetBankRoot();
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (root));
    names.sort (false);
    return names;
}
} // namespace

TEST (FreshBank, FirstUseSeedsFromTheFirstFactoryFolderOnly)
{
    ASSERT_FALSE (KRBankStore::computeBankRoot().exists());
    fillFactoryFolders();

    const auto root = KRBankStore::presetBankRoot();
    EXPECT_EQ (root, KRBankStore::computeBankRoot());
    // Neither the hidden .x preset nor the second folder's Snare is copied, while Kick keeps its
    // place below Drums.
    EXPECT_EQ (bankContents(), juce::StringArray ("Drums", "Drums/" + presetName ("Kick")));

    Preset kick;
    ASSERT_TRUE (KRBankStore::readPreset (root.getChildFile ("Drums").getChildFile (presetName ("Kick")), kick));
    EXPECT_EQ (kick.note, "local kick");
}

TEST (FreshBank, AnExistingEmptyBankIsNeverSeeded)
{
    // The folder has to exist before the first presetBankRoot call: its existence, not its
    // content, rules out seeding.
    ASSERT_TRUE (KRBankStore::computeBankRoot().createDirectory().wasOk());
    fillFactoryFolders();

    EXPECT_TRUE (KRBankStore::presetBankRoot().isDirectory());
    EXPECT_EQ (bankContents(), juce::StringArray());
}

TEST (FreshBank, SettingUpAnExistingBankSweepsWhatKilledSavesLeft)
{
    const auto root = KRBankStore::computeBankRoot();
    const auto stale = root.getChildFile ("Drums").getChildFile (presetName ("Kick_temp3f9a"));
    const auto fresh = root.getChildFile (presetName ("Snare_temp3f9a"));
    const auto kick = root.getChildFile ("Drums").getChildFile (presetName ("Kick"));
    for (const auto& f : { stale, fresh, kick })
        writeBytes (f, factoryPreset ("x"));
    // Ten minutes are 10 * 60 * 1000 = 600000 ms. Kick is made as old as the stale file, so its
    // survival shows that age alone removes nothing. The fresh temporary file, which a running
    // save could still own, shows that the name alone does not either.
    const auto old = juce::Time (juce::Time::currentTimeMillis() - 10 * 60 * 1000);
    ASSERT_TRUE (stale.setLastModificationTime (old) && kick.setLastModificationTime (old));

    EXPECT_EQ (KRBankStore::presetBankRoot(), root);
    EXPECT_EQ (bankContents(), juce::StringArray ("Drums", "Drums/" + presetName ("Kick"), presetName ("Snare_temp3f9a")));
}

TEST (FreshBank, TheDefaultKeepsTheEditorWidthAcrossSaves)
{
    const auto defaultFile = KRBankStore::defaultPresetFile();
    EXPECT_EQ (defaultFile, KRBankStore::presetBankRoot().getChildFile ("Default" + ProductStrings::presetExtension));
    // 0 means that no usable width is stored, whether the file is missing or its number is
    // refused.
    EXPECT_EQ (KRBankStore::readDefaultWindowWidth(), 0);

    // A width saved before any sound: the Default holds the width and a note saying so, nothing else.
    ASSERT_TRUE (KRBankStore::saveDefaultWindowSize (1200, true));
    EXPECT_EQ (textOf (bytesOf (defaultFile)),
               header + "<Q7384Velloran fmt=\"1\">"
                        "<EXTRA id=\"kr_q7384_presetnote\" value=\"Window size only - no startup sound is stored here yet. "
                        "Save over this preset to set one.\"/>"
                        "<EXTRA id=\"kr_q7384_wwidth\" value=\"1200\"/></Q7384Velloran>");
    EXPECT_EQ (KRBankStore::readDefaultWindowWidth(), 1200);

    // A full save of the Default keeps the stored width; a later width replaces it in place.
    Preset sound;
    sound.values = { { ParamIDs::gain, 2.0f } };
    ASSERT_TRUE (KRBankStore::writePreset (defaultFile, sound, nullptr, false));
    EXPECT_EQ (KRBankStore::readDefaultWindowWidth(), 1200);
    ASSERT_TRUE (KRBankStore::writeDefaultWindowSize (900, {}));
    EXPECT_EQ (KRBankStore::readDefaultWindowWidth(), 900);
    Preset read;
    ASSERT_TRUE (KRBankStore::readPreset (defaultFile, read));
    EXPECT_EQ (read.values, sound.values);

    // Widths from 721 to 16384 are accepted, and halves round to the even neighbour, so 900.5
    // gives 900 and 901.5 gives 902. Text that is no finite number gives 0.
    const struct { const char* stored; int width; } widths[] {
        { "721", 721 }, { "720", 0 }, { "16384", 16384 }, { "16385", 0 }, { "900.5", 900 }, { "901.5", 902 },
        { "nan", 0 }, { "1e999", 0 }, { "wide", 0 },
    };
    for (const auto& w : widths)
    {
        // The lower-case element comes first and wins over the 1000 in the second. A stored 720
        // reads as 0, not 1000, so a refused first entry does not hand over to the next one.
        writePresetText (defaultFile, header + "<Q7384Velloran><extra id=\"kr_q7384_wwidth\" value=\"" + w.stored + "\"/>"
                                               "<EXTRA id=\"kr_q7384_wwidth\" value=\"1000\"/></Q7384Velloran>");
        EXPECT_EQ (KRBankStore::readDefaultWindowWidth(), w.width) << w.stored;
    }

    // Out of range: a full save drops it.
    writePresetText (defaultFile, header + "<Q7384Velloran><EXTRA id=\"kr_q7384_wwidth\" value=\"700\"/></Q7384Velloran>");
    ASSERT_TRUE (KRBankStore::writePreset (defaultFile, sound, nullptr, false));
    EXPECT_FALSE (textOf (bytesOf (defaultFile)).contains (StateKeys::windowWidth));

    defaultFile.deleteFile();
    EXPECT_EQ (KRBankStore::readDefaultWindowWidth(), 0);
}

TEST (FreshBank, TheFirstProcessorWritesTheDefaultFromItsOwnValues)
{
    ASSERT_FALSE (KRBankStore::defaultPresetFile().exists());
    auto processor = makeProcessor();

    Preset stored;
    ASSERT_TRUE (KRBankStore::readPreset (KRBankStore::defaultPresetFile(), stored));
    EXPECT_EQ (stored.name, "Default");
    EXPECT_FALSE (stored.values.empty());
    for (const auto& [id, value] : stored.values)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // The preset stores values in the parameter's own units, while getDefaultValue is
        // normalised from 0 to 1, so the default is converted before the comparison.
        EXPECT_FLOAT_EQ (value, parameter->convertFrom0to1 (parameter->getDefaultValue())) << id;
    }

    // Written with the parameters' grid: every value text is short and exact.
    const auto text = textOf (bytesOf (KRBankStore::defaultPresetFile()));
    EXPECT_TRUE (text.contains ("<PARAM id=\"kr_q73_gain_s\" value=\"0.0\"/>")) << text;
}
