#include "SettingsTestSupport.h"
#include "store/StartupJobs.h"
#include "store/UiPreferences.h"

#include <sys/stat.h>

// Settings files come from disk: any bytes in them read as defaults. A damaged globals file is
// kept aside under a name of its own so that the stars work again; any other damaged file is
// never written over. The two UI switches read exactly as the editor's menu stores them.

using q7384p::KRBankStore;

namespace
{
juce::MemoryBlock bytes (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto byte = (char) v;
        block.append (&byte, 1);
    }
    return block;
}

juce::MemoryBlock randomBytes (int count)
{
    juce::Random random (16);
    juce::MemoryBlock block;
    for (int i = 0; i < count; ++i)
    {
        const auto byte = (char) random.nextInt (256);
        block.append (&byte, 1);
    }
    return block;
}

juce::String nested (int depth)
{
    return "<PROPERTIES>" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth)
         + "<VALUE name=\"tooltip_on\" val=\"1\"/></PROPERTIES>";
}

const juce::String saveFailedSentence { "The favorites list could not be saved (the settings file is not writable, or "
                                        "the disk is full). Nothing was changed; the stars are as they were." };

class SettingsFilesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SettingsFiles::saveHooks() = {};
        SharedFlags::tooltipsOn = 0;
        SharedFlags::wheelOn = 1;
        for (const auto& file : { globalsFile(), preferencesFile() })
            file.deleteRecursively();
    }
};

void expectFlags (int tooltips, int wheel, const juce::String& what)
{
    SharedFlags::tooltipsOn = 1 - tooltips;
    SharedFlags::wheelOn = 1 - wheel;
    loadGlobalUiFlags();
    EXPECT_EQ (SharedFlags::tooltipsOn.load(), tooltips) << what;
    EXPECT_EQ (SharedFlags::wheelOn.load(), wheel) << what;
}

// Settings files as they may be found: no reader may take them, and none holds anything JUCE
// would write back.
const struct { const char* what; juce::MemoryBlock content; } damagedContents[] {
    { "JUCE's binary form", bytes ({ 'P', 'R', 'O', 'P', 1, 0, 0, 0, 'f', 0, 'x', 0 }) },
    { "JUCE's compressed form", bytes ({ 'C', 'P', 'R', 'P', 0x1f, 0x8b, 8, 0 }) },
    { "broken UTF-8", bytes ({ '<', 'P', 0xc3, 0x28, '/', '>' }) },
    { "a zero byte", bytes ({ '<', 'P', 'R', 'O', 'P', 'E', 'R', 'T', 'I', 'E', 'S', '/', '>', 0, 'x' }) },
    { "UTF-16", bytes ({ 0xff, 0xfe, '<', 0, 'P', 0, '/', 0, '>', 0 }) },
    { "an entity declaration", bytes ("<?xml version=\"1.0\"?><!DOCTYPE P [<!ENTITY a \"aaaaaaaaaa\">]>"
                                      "<PROPERTIES><VALUE name=\"tooltip_on\" val=\"&a;\"/></PROPERTIES>") },
    { "nesting deeper than any settings file", bytes (nested (100)) },
    { "an open reference", bytes ("<PROPERTIES><VALUE name=\"tooltip_on\" val=\"&#x31") },
    { "cut off", bytes ("<PROPERTIES><VALUE name=\"tooltip_on\" val=\"1\"/><VALUE na") },
    { "another document", bytes ("<?xml version=\"1.0\"?><OTHER><VALUE name=\"tooltip_on\" val=\"1\"/></OTHER>") },
    { "no XML at all", bytes ("tooltip_on=1\nwheel_on=0\n") },
    { "random bytes", randomBytes (300) },
};

juce::File keptAside (const juce::String& suffix)
{
    return globalsFile().getSiblingFile (globalsFile().getFileName() + suffix);
}
} // namespace

TEST_F (SettingsFilesTest, ADamagedGlobalsFileIsKeptAsideAndTheStarsWorkAgain)
{
    const auto star = bankFile ("Drums/Kick" + ProductStrings::presetExtension);

    for (const auto& c : damagedContents)
    {
        writeBytes (globalsFile(), c.content);

        EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray()) << c.what;
        EXPECT_FALSE (globalsFile().exists()) << c.what;
        EXPECT_EQ (bytesOf (keptAside (".damaged")), c.content) << c.what;
        EXPECT_EQ (GlobalSettingsFile::takeDamagedNotice(),
                   "The settings file was damaged and was kept as \"" + globalsFile().getFileName()
                       + ".damaged\"; favorites and switches start afresh.") << c.what;
        EXPECT_EQ (GlobalSettingsFile::takeDamagedNotice(), juce::String()) << c.what;   // said once

        expectFlags (0, 1, c.what);
        juce::String message;
        EXPECT_TRUE (KRBankStore::addFavourite (star, message)) << c.what;
        EXPECT_EQ (message, juce::String()) << c.what;
        EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("Drums/Kick" + ProductStrings::presetExtension)) << c.what;
        EXPECT_EQ (GlobalSettingsFile::takeDamagedNotice(), juce::String()) << c.what;

        keptAside (".damaged").deleteFile();
    }

    // Earlier copies, and anything else holding a name, are never replaced.
    writeText (keptAside (".damaged"), "first");
    ASSERT_EQ (::symlink ("nowhere", keptAside (".damaged-2").getFullPathName().toRawUTF8()), 0);
    writeBytes (globalsFile(), damagedContents[0].content);
    expectFlags (0, 1, "a third damage");
    EXPECT_EQ (keptAside (".damaged").loadFileAsString(), "first");
    EXPECT_TRUE (keptAside (".damaged-2").isSymbolicLink());
    EXPECT_EQ (bytesOf (keptAside (".damaged-3")), damagedContents[0].content);
    EXPECT_TRUE (GlobalSettingsFile::takeDamagedNotice().contains (".damaged-3\""));
    for (const auto* suffix : { ".damaged", ".damaged-2", ".damaged-3" })
        keptAside (suffix).deleteFile();
}

TEST_F (SettingsFilesTest, AGlobalsFileThatCannotBeMovedAsideIsNeverWrittenOver)
{
    const auto star = bankFile ("Drums/Kick" + ProductStrings::presetExtension);
    writeBytes (globalsFile(), damagedContents[0].content);
    SettingsFiles::saveHooks().allowKeepAside = [] (const juce::File&) { return false; };   // a read-only folder

    juce::String message;
    EXPECT_FALSE (KRBankStore::addFavourite (star, message));
    EXPECT_EQ (message, saveFailedSentence);
    EXPECT_EQ (GlobalSettingsFile::takeDamagedNotice(), juce::String());
    EXPECT_EQ (bytesOf (globalsFile()), damagedContents[0].content);
    EXPECT_FALSE (keptAside (".damaged").exists());
}

TEST_F (SettingsFilesTest, ADamagedPreferencesFileReadsAsDefaultsAndIsNeverWrittenOver)
{
    for (const auto& c : damagedContents)
    {
        writeBytes (preferencesFile(), c.content);

        UiPreferences preferences;
        preferences.open();
        EXPECT_FALSE (preferences.isSecondTheme()) << c.what;
        EXPECT_EQ (preferences.getSkyTau(), 1.0f) << c.what;
        EXPECT_FALSE (preferences.setTheme (1)) << c.what;
        preferences.open();   // lets go of the file object, which must not write either

        EXPECT_EQ (bytesOf (preferencesFile()), c.content) << c.what;
    }
}

TEST_F (SettingsFilesTest, AFolderOrAPipeInPlaceOfTheGlobalsFileReadsAsNoFile)
{
    // Read as no file, not waited on, and left where it is.
    ASSERT_TRUE (globalsFile().createDirectory().wasOk());
    expectFlags (0, 1, "a folder");
    EXPECT_TRUE (globalsFile().isDirectory());
    globalsFile().deleteRecursively();
    ASSERT_EQ (::mkfifo (globalsFile().getFullPathName().toRawUTF8(), 0600), 0);
    expectFlags (0, 1, "a pipe");
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray());
    EXPECT_TRUE (globalsFile().exists());
    EXPECT_FALSE (keptAside (".damaged").exists());
}

TEST_F (SettingsFilesTest, AnEmptyFileHoldsNothingToLose)
{
    writeBytes (globalsFile(), "", 0);
    expectFlags (0, 1, "an empty file");
    EXPECT_FALSE (keptAside (".damaged").exists());
    EXPECT_TRUE (KRBankStore::writeFavourites ({ "A.Q7384Preset" }));
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("A.Q7384Preset"));
}

TEST_F (SettingsFilesTest, AValueThatJucesWriterWouldExpandIsNeverWritten)
{
    // Harmless as stored (escaped), but JUCE's writer parses a value that looks like XML.
    writeSettings (globalsFile(), { { "other", "<!DOCTYPE a [<!ENTITY b \"bbbbbbbb\">]><a>&b;&b;</a>" },
                                    { "favourites", "A.Q7384Preset" } });
    const auto before = bytesOf (globalsFile());

    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("A.Q7384Preset"));
    EXPECT_FALSE (KRBankStore::writeFavourites ({ "B.Q7384Preset" }));
    EXPECT_EQ (bytesOf (globalsFile()), before);

    // A value that is plain XML is stored as elements and read back as it was.
    writeSettings (globalsFile(), { { "other", "<a b=\"1\"/>" } });
    EXPECT_TRUE (KRBankStore::writeFavourites ({ "B.Q7384Preset" }));
    EXPECT_EQ (GlobalSettingsFile::open()->getValue ("other"), "<a b=\"1\"/>");
}

TEST_F (SettingsFilesTest, AValueThatWouldNotReadBackAsItWasIsNeverWritten)
{
    // JUCE keeps a value that parses as XML as its first element alone: a favourites list whose
    // first entry reads as an element would come back as that entry, every other star gone.
    const juce::StringArray lists[] {
        { "<a/>/P.Q7384Preset", "B.Q7384Preset" },   // text after the element
        { "<a>x</a>/P.Q7384Preset" },                 // the same after an element with text
        { "<?xml version=\"1.0\"?><a/>" },            // a declaration before it
        { "<a b='1'/>" },                             // spelled otherwise than JUCE writes it
        { " <a/>" },                                  // white space in front
    };

    for (const auto& list : lists)
    {
        ASSERT_TRUE (KRBankStore::writeFavourites ({ "A.Q7384Preset" }));
        const auto before = bytesOf (globalsFile());

        EXPECT_FALSE (KRBankStore::writeFavourites (list)) << list[0];
        EXPECT_EQ (bytesOf (globalsFile()), before) << list[0];
        EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("A.Q7384Preset")) << list[0];
    }

    // An element that reads back exactly is stored as it is.
    EXPECT_TRUE (KRBankStore::writeFavourites ({ "<a b=\"1\"/>" }));
    EXPECT_EQ (KRBankStore::readFavourites(), juce::StringArray ("<a b=\"1\"/>"));
}

TEST_F (SettingsFilesTest, TheUiSwitchesReadAsTheMenuStoresThem)
{
    const struct { const char* what; const char* tooltip; const char* wheel; int tooltips, wheelOn; } cases[] {
        { "nothing stored", nullptr, nullptr, 0, 1 },
        { "both switched", "1", "0", 1, 0 },
        { "other numbers", "2", "2", 0, 1 },
        { "leading numbers", "1 and more", "-3", 1, 1 },
        { "no number", "on", "off", 0, 0 },
        { "empty texts", "", "", 0, 0 },
    };

    for (const auto& c : cases)
    {
        std::vector<std::pair<juce::String, juce::String>> values;
        if (c.tooltip != nullptr)
            values.emplace_back ("tooltip_on", c.tooltip);
        if (c.wheel != nullptr)
            values.emplace_back ("wheel_on", c.wheel);
        writeSettings (globalsFile(), values);
        const auto before = bytesOf (globalsFile());

        expectFlags (c.tooltips, c.wheelOn, c.what);
        EXPECT_EQ (bytesOf (globalsFile()), before) << c.what;   // reading writes nothing
    }
}
