/*
 * Checks the preferences object against its file from both sides: what a setter leaves in the XML,
 * and what a getter makes of values written there by hand. open() has to come before any setter.
 * Limits are applied on setting, while reading takes a stored number as it is unless it is not
 * finite as a float. A setter returns false when its value was refused or could not be saved, and
 * after a failed save the open object still holds the value.
 */
#include "SettingsTestSupport.h"
#include "store/UiPreferences.h"
#include "ui/theme/PhosphorThemeType.h"

// The editor's preferences file: theme, intensity offset and sky time, each saved at once and
// read back by the next editor.

namespace
{
class UiPreferencesTest : public ::testing::Test
{
protected:
    // Each test starts without a file, so values stored by an earlier one cannot pass for
    // defaults.
    void SetUp() override { preferencesFile().deleteFile(); }
    // A hook may capture a local variable of the test by reference, so it must not outlive the
    // test.
    void TearDown() override { SettingsFiles::saveHooks() = {}; }

    // Reads the disk, not the object, and so tells a saved value from one that is only held in
    // memory.
    static juce::String stored (const juce::String& key) { return storedValue (preferencesFile(), key); }
};
} // namespace

TEST_F (UiPreferencesTest, TheChoicesPersistForTheNextEditor)
{
    {
        UiPreferences preferences;
        preferences.open();
        EXPECT_FALSE (preferences.isSecondTheme());
        EXPECT_EQ (preferences.getIntensityOffset(), 0.0f);
        EXPECT_EQ (preferences.getSkyTau(), 1.0f);
        EXPECT_FALSE (preferencesFile().exists());   // reading writes nothing

        EXPECT_TRUE (preferences.setTheme ((int) PhosphorThemeType::green));
        EXPECT_TRUE (preferences.setIntensityOffset (-0.25f));
        EXPECT_TRUE (preferences.setSkyTau (2.0f));

        // Saved at once, not when the file object goes.
        EXPECT_EQ (stored ("theme"), "1");
        EXPECT_EQ (stored ("intensityOffset").getDoubleValue(), -0.25);
        EXPECT_EQ (stored ("skyTau").getDoubleValue(), 2.0);
    }

    UiPreferences next;
    next.open();
    EXPECT_TRUE (next.isSecondTheme());
    EXPECT_EQ (next.getIntensityOffset(), -0.25f);
    EXPECT_EQ (next.getSkyTau(), 2.0f);
}

TEST_F (UiPreferencesTest, StoredValuesAreClampedAndTheThemeIsGreenOrNot)
{
    UiPreferences preferences;
    preferences.open();

    // Green alone is stored as "1"; the other themes and the unknown numbers 7 and -1 all become
    // "0".
    const struct { int theme; const char* stored; bool second; } themes[] {
        { (int) PhosphorThemeType::green, "1", true }, { (int) PhosphorThemeType::amberStepped, "0", false },
        { (int) PhosphorThemeType::amber, "0", false }, { 7, "0", false }, { -1, "0", false },
    };
    for (const auto& t : themes)
    {
        EXPECT_TRUE (preferences.setTheme (t.theme)) << t.theme;
        EXPECT_EQ (stored ("theme"), t.stored) << t.theme;
        EXPECT_EQ (preferences.isSecondTheme(), t.second) << t.theme;
    }

    // The range is 0.3 to 3: 0.1 is raised to 0.3 and 10 is lowered to 3. The limit is a float,
    // and 0.3f widened to double is about 0.3000000119, so the expected value is written as
    // (double) 0.3f; a plain 0.3 would miss the tolerance below.
    const struct { float given; double stored; float read; } skyTaus[] {
        { 0.1f, (double) 0.3f, 0.3f }, { 10.0f, 3.0, 3.0f }, { 0.3f, (double) 0.3f, 0.3f }, { 1.5f, 1.5, 1.5f },
    };
    for (const auto& s : skyTaus)
    {
        EXPECT_TRUE (preferences.setSkyTau (s.given)) << s.given;
        EXPECT_NEAR (stored ("skyTau").getDoubleValue(), s.stored, 1.0e-15) << s.given;
        EXPECT_EQ (preferences.getSkyTau(), s.read) << s.given;
    }

    // The offset is limited to -1 to 1.
    const struct { float given; float read; } offsets[] { { 5.0f, 1.0f }, { -5.0f, -1.0f }, { 0.5f, 0.5f } };
    for (const auto& o : offsets)
    {
        EXPECT_TRUE (preferences.setIntensityOffset (o.given)) << o.given;
        EXPECT_EQ (preferences.getIntensityOffset(), o.read) << o.given;
    }

    // A value that is no number stores nothing.
    EXPECT_FALSE (preferences.setSkyTau (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE (preferences.setIntensityOffset (std::numeric_limits<float>::infinity()));
    // The last accepted values of the loops above are still in place.
    EXPECT_EQ (preferences.getSkyTau(), 1.5f);
    EXPECT_EQ (preferences.getIntensityOffset(), 0.5f);
}

TEST_F (UiPreferencesTest, ValuesAreReadAsStoredAndOnlyADamagedNumberFallsBack)
{
    writeSettings (preferencesFile(), { { "theme", "1junk" }, { "intensityOffset", "7.5" }, { "skyTau", "inf" } });
    UiPreferences preferences;
    preferences.open();
    EXPECT_TRUE (preferences.isSecondTheme());            // the leading integer counts
    EXPECT_EQ (preferences.getIntensityOffset(), 7.5f);   // not clamped on reading
    EXPECT_EQ (preferences.getSkyTau(), 1.0f);            // no finite number: the default

    // 1e300 is finite as a double but too large for a float, so it falls back like "inf" did.
    writeSettings (preferencesFile(), { { "theme", "2" }, { "skyTau", "1e300" } });
    // Nothing was set through this object, so opening again has no held value to write over the
    // new file.
    preferences.open();
    EXPECT_FALSE (preferences.isSecondTheme());
    EXPECT_EQ (preferences.getSkyTau(), 1.0f);
}

TEST_F (UiPreferencesTest, ASaveWritesOnlyWhenAValueChanged)
{
    int saves = 0;
    // Returns true, so the saves go through and are merely counted.
    SettingsFiles::saveHooks().allowSave = [&saves] (const juce::File&) { ++saves; return true; };

    UiPreferences preferences;
    preferences.open();
    EXPECT_TRUE (preferences.setTheme (1));
    EXPECT_TRUE (preferences.setTheme (1));
    EXPECT_TRUE (preferences.setSkyTau (0.1f));
    EXPECT_TRUE (preferences.setSkyTau (0.2f));   // clamps to the value already stored
    // One save for the first theme and one for 0.1, stored as 0.3. The repeated theme and 0.2,
    // also raised to 0.3, change nothing, yet their setters still return true.
    EXPECT_EQ (saves, 2);
}

TEST_F (UiPreferencesTest, AFailedSaveKeepsTheValueForTheNextSave)
{
    UiPreferences preferences;
    preferences.open();
    ASSERT_TRUE (preferences.setSkyTau (2.0f));

    {
        RefusedSaves refused (preferencesFile());
        EXPECT_FALSE (preferences.setTheme (1));
        EXPECT_TRUE (preferences.isSecondTheme());   // held in the open file
        EXPECT_EQ (stored ("theme"), "<missing>");
    }

    // This save writes everything the object holds, so the theme refused above reaches the disk
    // with it.
    EXPECT_TRUE (preferences.setIntensityOffset (0.5f));
    EXPECT_EQ (stored ("theme"), "1");

    // Opening again lets go of the old file, which writes what it still holds.
    {
        RefusedSaves refused (preferencesFile());
        EXPECT_FALSE (preferences.setSkyTau (3.0f));
    }
    // The refusal has ended by now, so the held 3.0 can be written before the file is read again.
    preferences.open();
    EXPECT_EQ (preferences.getSkyTau(), 3.0f);
}

TEST_F (UiPreferencesTest, NothingIsStoredBeforeTheFileIsOpened)
{
    UiPreferences preferences;
    EXPECT_FALSE (preferences.setTheme (1));
    // Unlike after a failed save, the value is not even held in memory.
    EXPECT_FALSE (preferences.isSecondTheme());
    EXPECT_EQ (preferences.getSkyTau(), 1.0f);
    EXPECT_FALSE (preferencesFile().exists());
}
